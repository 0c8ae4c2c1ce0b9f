/*
 * Decodes binary and XML property lists into BVValue trees and encodes BVValue trees back through
 * libplist, refusing first whatever libplist would stop on, recurse through too deeply or abort
 * the process on. decodeOrRefuse checks size and emptiness, and only then hands the bytes to
 * libplist's parser. Binary input must first pass a BinaryPlistCheck walk of the raw bytes, and
 * XML input an XMLNestingScan depth reading. convert then copies libplist's tree into BVValues
 * with an explicit stack. Each refusal is a Refusal marked Malformed or Unsupported, which decode
 * turns into a BVError and an optional Failure. Encoding runs unwritable over the whole value
 * before toPlist builds the libplist tree that libplist serializes. The file variants wrap this
 * with capped reads and atomic writes.
 */
#include "Foundation/Core/BVPlistCodec.h"

#include <plist/plist.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVUTF8.h"

namespace {

using BVPlistCodec::Failure;
using BVPlistCodec::kMaximumDepth;

constexpr double kPlistEpochOffset = 978307200.0;  // 2001-01-01 in seconds since 1970

// Lets PlistPtr own a libplist tree, so that it is freed on every return path; a null node is
// skipped.
struct PlistDeleter {
    void operator()(plist_t p) const {
        if (p) plist_free(p);
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Why a decode stopped, before it is handed to the caller.
struct Refusal {
    // Malformed means the bytes break the binary format or are not well-formed XML; Unsupported
    // means input this codec will not or cannot take. decode maps them to
    // BVPlistCodecErrorMalformed and BVPlistCodecErrorUnsupported.
    Failure failure;
    std::string reason;
};

// Reads n bytes as a big-endian unsigned number, most significant byte first: bytes 01 02 give
// 258. Every caller passes n from 1 to 8, so the value fits.
uint64_t readBE(const unsigned char* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// A binary property list checked against the format's rules without building it: the trailer
// and offset table inside the file, every object reachable from the top inside the object area
// with a marker the format defines, references to existing objects, no cycle. The walk also
// measures what libplist would build (its parser recurses once per level and copies shared
// objects) and finds what libplist cannot take: kinds it lacks, and dictionary keys that are not
// strings or hold U+0000 (libplist aborts the process on those).
class BinaryPlistCheck {
public:
    // Only points into the string, so the string must outlive the check; decodeOrRefuse uses a
    // temporary within one statement.
    explicit BinaryPlistCheck(const std::string& bytes)
        : data_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()) {}

    std::optional<Refusal> check() {
        // The smallest possible file is the 8-byte header, a one-byte object, a one-byte
        // offset-table entry and the 32-byte trailer, 42 bytes in all.
        if (size_ < 8 + 1 + 1 + 32) return malformed("binary property list cut short");
        const unsigned char* t = data_ + size_ - 32;
        // Trailer layout as read here: byte 6 is the offset width, byte 7 the reference width,
        // then three big-endian 8-byte fields for the object count, the top object's index and the
        // offset table's position.
        offsetSize_ = t[6];
        refSize_ = t[7];
        objects_ = readBE(t + 8, 8);
        uint64_t top = readBE(t + 16, 8);
        tableOffset_ = readBE(t + 24, 8);
        // The table must start after the header and at least one object byte, and it must end
        // before the trailer with room for every entry. For example, a 50-byte file with its table
        // at 10 and 2-byte offsets holds at most (50-32-10)/2 = 4 objects. Dividing avoids
        // overflow, and bounding objects_ by the file size also bounds the three per-object
        // vectors below.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || objects_ == 0 || top >= objects_ ||
            tableOffset_ < 9 || tableOffset_ > size_ - 32 || objects_ > (size_ - 32 - tableOffset_) / offsetSize_)
            return malformed("binary property list has a malformed trailer or offset table");

        // Iterative post-order walk: per object, the number of containers nested in it and the
        // number of nodes it expands to once shared references are copied.
        std::vector<std::pair<uint64_t, bool>> work{{top, false}};
        std::vector<uint8_t> state(objects_, 0);  // 0 unseen, 1 on the current path, 2 done
        std::vector<uint32_t> height(objects_, 0);
        std::vector<uint64_t> expanded(objects_, 0);
        std::vector<uint64_t> children;
        std::optional<Refusal> unsupported;
        // Each object is pushed once to enter and once to leave. On leaving it is read again, so
        // that its children, all done by then, can be summed.
        while (!work.empty()) {
            auto [index, leaving] = work.back();
            work.pop_back();
            children.clear();
            Object object;
            if (auto refused = read(index, object)) {
                // A Malformed result beats any Unsupported one found earlier: the first
                // Unsupported is only remembered and the walk goes on, so broken bytes later in
                // the file are still reported as broken.
                if (refused->failure == Failure::Malformed) return refused;
                if (!unsupported) unsupported = refused;
            }
            if (object.container) references(object, children);
            if (leaving) {
                uint32_t h = 0;
                uint64_t n = 1;
                for (uint64_t child : children) {
                    h = std::max(h, height[child]);
                    // Sizes saturate at one past the cap, so shared subtrees reached many times
                    // cannot overflow. For example, an array holding the same string twice expands
                    // to 1 + 1 + 1 = 3 nodes.
                    n = std::min<uint64_t>(n + expanded[child], kMaximumNodes + 1);
                }
                // A leaf has height 0 and a container one more than its tallest child. An array of
                // strings has height 1, so up to kMaximumDepth nested containers pass.
                height[index] = object.container ? h + 1 : 0;
                expanded[index] = n;
                state[index] = 2;
                if (!unsupported && height[index] > kMaximumDepth)
                    unsupported = Refusal{Failure::Unsupported, "property list nested too deeply"};
                if (!unsupported && n > kMaximumNodes)
                    unsupported = Refusal{Failure::Unsupported, "property list expands to too many objects"};
                continue;
            }
            // An object can be pushed by two parents before it is first entered; the second entry
            // is dropped here.
            if (state[index] == 2) continue;
            state[index] = 1;
            work.emplace_back(index, true);
            for (uint64_t child : children) {
                // Every reference is range-checked here before any other use, so the leaving pass
                // and checkKey index by it without checking again.
                if (child >= objects_) return malformed("binary property list refers to a missing object");
                // A child still on the current path is an ancestor of this object.
                if (state[child] == 1) return malformed("binary property list contains a cycle");
                if (state[child] == 0) work.emplace_back(child, false);
            }
            // A dictionary's keys are its first count references. Keys are checked only while
            // nothing else has been refused, and checking stops at the first bad key.
            if (object.marker == 0xD && !unsupported)
                for (uint64_t i = 0; i < object.count; ++i)
                    if (auto refused = checkKey(children[i])) {
                        if (refused->failure == Failure::Malformed) return refused;
                        unsupported = refused;
                        break;
                    }
        }
        // nullopt means nothing was refused, and decodeOrRefuse then passes the bytes to libplist.
        return unsupported;
    }

private:
    // Cap on the nodes libplist would build after copying shared objects; the saturating sums
    // above stay at most one past it.
    static constexpr uint64_t kMaximumNodes = 10'000'000;

    // What read learns of one object: the marker nibble, a count from the low nibble or an
    // extended length, and where its payload starts.
    struct Object {
        unsigned marker = 0;    // high nibble
        uint64_t count = 0;     // elements, bytes or code units
        uint64_t position = 0;  // first byte after the marker and its count
        bool container = false;
    };

    static std::optional<Refusal> malformed(const char* text) { return Refusal{Failure::Malformed, text}; }
    static std::optional<Refusal> unsupportedKind(const char* text) { return Refusal{Failure::Unsupported, text}; }

    // Reads object `index`'s marker and extent; a refusal says what the format or libplist
    // makes of it. The object lies wholly before the offset table.
    std::optional<Refusal> read(uint64_t index, Object& out) const {
        // index is below objects_ by now, and the table was checked to fit, so this read stays
        // inside the file. An offset below 8 would point into the header.
        uint64_t offset = readBE(data_ + tableOffset_ + index * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= tableOffset_) return malformed("binary property list has an object offset outside its objects");
        unsigned marker = data_[offset] >> 4, low = data_[offset] & 0x0f;
        out.marker = marker;
        out.position = offset + 1;
        // room is the payload space left before the offset table, which bounds every object.
        uint64_t room = tableOffset_ - out.position;
        switch (marker) {
            case 0x0:
                // Low nibbles 0x8 and 0x9 are accepted, with no payload to check.
                if (low == 0x8 || low == 0x9) return std::nullopt;
                if (low == 0x0 || low == 0xF) return unsupportedKind("binary property list holds a null or fill object");
                return malformed("binary property list has an unknown marker");
            case 0x1:
                if (low > 4) return malformed("binary property list has an integer of an unknown size");
                // The low nibble gives the width as a power of two: low 3 means 8 bytes and low 4
                // means 16.
                return (uint64_t(1) << low) <= room ? std::nullopt : malformed("binary property list object runs past its objects");
            case 0x2:
                if (low != 2 && low != 3) return malformed("binary property list has a real of an unknown size");
                return (uint64_t(1) << low) <= room ? std::nullopt : malformed("binary property list object runs past its objects");
            case 0x3:
                if (low != 3) return malformed("binary property list has a date of an unknown size");
                return 8 <= room ? std::nullopt : malformed("binary property list object runs past its objects");
            case 0x8:
                if (low + 1u > room) return malformed("binary property list object runs past its objects");
                // A UID takes low + 1 bytes, so low 0x7, 8 bytes, is the widest one accepted.
                return low + 1u <= 8 ? std::nullopt : unsupportedKind("binary property list holds a UID wider than 64 bits");
            case 0x4: case 0x5: case 0x6: case 0xA: case 0xB: case 0xC: case 0xD: {
                out.count = low;
                // Low nibble 0xF means the count follows as an integer object of 1, 2, 4 or 8
                // bytes. For example, bytes 0x11 0x01 0x2C give count 300 and move the payload
                // start by 3.
                if (low == 0x0f) {
                    if (room < 1 || (data_[out.position] >> 4) != 0x1 || (data_[out.position] & 0x0f) > 3)
                        return malformed("binary property list has a malformed length");
                    size_t bytes = size_t(1) << (data_[out.position] & 0x0f);
                    if (1 + bytes > room) return malformed("binary property list object runs past its objects");
                    out.count = readBE(data_ + out.position + 1, bytes);
                    out.position += 1 + bytes;
                    room -= 1 + bytes;
                }
                // Bytes per counted element: two per code unit for 0x6, two references per
                // dictionary entry, one reference for the other containers, and one byte
                // otherwise.
                uint64_t unit = marker == 0x6 ? 2 : marker == 0xD ? 2 * refSize_ : marker >= 0xA ? refSize_ : 1;
                // Dividing room instead of multiplying count keeps a huge count from overflowing.
                // For example, count 5 with unit 2 and 9 bytes of room is refused, since 9 / 2 =
                // 4.
                if (out.count > room / unit) return malformed("binary property list object runs past its objects");
                out.container = marker >= 0xA;
                // Sets are refused only after container is set, so the walk still follows and
                // checks their references.
                if (marker == 0xB || marker == 0xC) return unsupportedKind("binary property list holds a set");
                return std::nullopt;
            }
            default: return malformed("binary property list has an unknown marker");
        }
    }

    // A container's references; a dictionary lists its keys first, then its values.
    void references(const Object& object, std::vector<uint64_t>& out) const {
        // Each reference is refSize_ bytes wide, read from a payload that read already placed
        // before the offset table.
        uint64_t refs = object.marker == 0xD ? object.count * 2 : object.count;
        for (uint64_t i = 0; i < refs; ++i) out.push_back(readBE(data_ + object.position + i * refSize_, refSize_));
    }

    // A key libplist can take: a string without U+0000 in either encoding (ASCII, UTF-16).
    std::optional<Refusal> checkKey(uint64_t index) const {
        Object key;
        if (auto refused = read(index, key)) return refused;
        // The key goes through read, so a key whose bytes break the format is still Malformed.
        // Only 0x5 and 0x6, the one-byte and two-byte string kinds, pass.
        if (key.marker != 0x5 && key.marker != 0x6) return unsupportedKind("binary property list has a dictionary key that is not a string");
        size_t unit = key.marker == 0x6 ? 2 : 1;
        for (uint64_t i = 0; i < key.count; ++i)
            if (readBE(data_ + key.position + i * unit, unit) == 0) return unsupportedKind("binary property list has a dictionary key holding U+0000");
        return std::nullopt;
    }

    // Set from the trailer by check before read or checkKey uses them.
    const unsigned char* data_;
    size_t size_;
    size_t offsetSize_ = 0, refSize_ = 0;
    uint64_t objects_ = 0, tableOffset_ = 0;
};

// How deep the tree is that libplist's XML reader builds from `text`, found by reading the text
// the way that reader does (its rules for tags, processing instructions, comments, DOCTYPE, and
// comments and CDATA inside text) without building anything. libplist frees what it built
// recursively, also when it stops at an error, so a deep document must never reach it. Returns
// nullopt where this reading stops at something it does not follow exactly (libplist is then not
// asked); a quoted part that holds a bracket is not followed, since readers differ on quotes.
class XMLNestingScan {
public:
    // Holds pointers into the text, so the string must outlive the scan.
    explicit XMLNestingScan(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

    // At this level only whitespace, processing instructions, comments, a DOCTYPE and tags may
    // appear; any other text gives nullopt. Reaching the end returns the deepest nesting seen,
    // even with tags still open.
    std::optional<size_t> deepest() {
        while (true) {
            skipSpace();
            if (p_ >= end_) return maximum_;
            if (*p_ != '<' || ++p_ >= end_) return std::nullopt;
            if (*p_ == '?') {
                // The instruction must end with ?> outside quotes. findString leaves p_ at the end
                // when the ?> is missing, and startsWith then rejects it.
                if (!findString("?>", true) || !startsWith("?>")) return std::nullopt;
                p_ += 2;
            } else if (*p_ == '!') {
                if (!skipDeclaration()) return std::nullopt;
            } else {
                std::optional<bool> done = tag();
                if (!done) return std::nullopt;
                if (*done) return maximum_;
            }
        }
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void skipSpace() {
        while (p_ < end_ && isSpace(*p_)) ++p_;
    }
    bool startsWith(const char* s) const {
        size_t n = std::strlen(s);
        return size_t(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
    }
    // Moves past a quoted part starting at p_; false when it does not close or holds a bracket.
    bool skipQuoted() {
        // Stops on the closing quote, which the caller's loop then steps over.
        for (++p_; p_ < end_ && *p_ != '"'; ++p_)
            if (*p_ == '<' || *p_ == '>' || *p_ == '[' || *p_ == ']') return false;
        return p_ < end_;
    }
    // Moves to the first occurrence of `s` (quoted parts skipped when `quotes`); false at a quoted
    // part it will not skip. p_ ends at end_ when `s` is absent.
    bool findString(const char* s, bool quotes) {
        size_t n = std::strlen(s);
        for (; p_ < end_; ++p_) {
            if (size_t(end_ - p_) >= n && std::memcmp(p_, s, n) == 0) return true;
            if (*p_ == '"' && quotes && !skipQuoted()) return false;
        }
        // Also true when s is absent; callers tell the two cases apart with startsWith or p_ >=
        // end_.
        return true;
    }
    bool findAny(const char* chars, bool quotes) {
        for (; p_ < end_; ++p_) {
            if (*p_ == '"' && quotes) {
                if (!skipQuoted()) return false;
                continue;
            }
            // strchr also matches the terminating NUL of chars, so a NUL byte in the text is
            // excluded here.
            if (std::strchr(chars, *p_) && *p_ != '\0') return true;
        }
        return true;
    }

    // After "<!": a comment or a DOCTYPE (an internal subset is not followed).
    bool skipDeclaration() {
        // Comment bodies are not read for quotes. The length test needs at least one byte after
        // "!--".
        if (end_ - p_ > 3 && startsWith("!--")) {
            p_ += 3;
            findString("-->", false);
            if (!startsWith("-->")) return false;
            p_ += 3;
            return true;
        }
        if (end_ - p_ > 8 && startsWith("!DOCTYPE")) {
            p_ += 8;
            // A '[' opens an internal subset, which is not followed, so only a DOCTYPE closed
            // directly by '>' passes.
            if (!findAny("[>", true) || p_ >= end_ || *p_ != '>') return false;
            ++p_;
            return true;
        }
        return false;
    }

    // A tag after "<": true when reading can stop (the top value is complete, as libplist stops
    // there, or the nesting is already beyond the cap).
    std::optional<bool> tag() {
        const char* name = p_;
        while (p_ < end_ && !isSpace(*p_) && *p_ != '<' && *p_ != '>') ++p_;
        if (p_ >= end_) return std::nullopt;
        size_t length = p_ - name;
        // Attributes are skipped, with quotes honoured, up to the '>'; a '<' before it makes the
        // tag unreadable.
        if (*p_ != '>' && (!findAny("<>", true) || p_ >= end_ || *p_ != '>')) return std::nullopt;
        // A '/' just before '>' marks a self-closing tag, such as <array/>.
        bool empty = *(p_ - 1) == '/';
        // libplist copies the name as a C string: it ends at a NUL byte, or at the '/' of "<x/>".
        std::string tagName(name, length);
        tagName = tagName.substr(0, tagName.find('\0'));
        // For <x/> the scanned name is "x/" of length 2, and p_ - name - 1 is 1, so the name
        // becomes "x". In <array /> the slash lies past the name, and nothing is cut.
        if (empty && size_t(p_ - name - 1) < tagName.size()) tagName.resize(p_ - name - 1);
        ++p_;
        if (tagName == "plist") {
            if (empty) return std::nullopt;
            // plist tags are tracked in path_ but do not count toward the depth.
            path_.push_back('p');
            return false;
        }
        if (!tagName.empty() && tagName[0] == '/') {
            char kind = tagName == "/plist" ? 'p' : tagName == "/array" ? 'a' : tagName == "/dict" ? 'd' : 0;
            // Any other closing tag, or one that does not match the innermost open tag, is not
            // followed.
            if (!kind || path_.empty() || path_.back() != kind) return std::nullopt;
            path_.pop_back();
            if (kind == 'p') return false;
            // Closing the outermost container brings treeDepth_ back to 0; the top value is then
            // complete and reading stops.
            return --treeDepth_ == 0;
        }
        if (tagName == "array" || tagName == "dict") {
            // The first container sets the depth to 1. A later self-closed container adds no level
            // and only records the current one.
            if (!root_) {
                root_ = true;
                treeDepth_ = 1;
            } else if (!empty) {
                ++treeDepth_;
            }
            if (!empty) path_.push_back(tagName == "array" ? 'a' : 'd');
            maximum_ = std::max(maximum_, treeDepth_);
            return maximum_ > kMaximumDepth;  // deep enough to refuse: no need to read on
        }
        static const char* const leaves[] = {"key", "string", "integer", "real", "true", "false", "data", "date"};
        if (std::none_of(std::begin(leaves), std::end(leaves), [&](const char* leaf) { return tagName == leaf; }))
            return std::nullopt;
        // A leaf's text is skipped to its closing tag; any element inside it ends the scan with
        // nullopt.
        if (!empty && !skipText(name, length)) return std::nullopt;
        if (!root_) return true;  // a single value
        return false;
    }

    // The text of a value up to its closing tag, comments and CDATA sections included.
    bool skipText(const char* name, size_t length) {
        while (true) {
            while (p_ < end_ && *p_ != '<') ++p_;
            // At a '<' the next byte decides: '/' ends the text, '!' may start a comment or CDATA,
            // and anything else is not followed.
            if (p_ >= end_ || ++p_ >= end_) return false;
            if (*p_ == '/') break;
            // The bound leaves two bytes to compare against "--".
            if (*p_ != '!' || ++p_ >= end_ - 1) return false;
            if (p_[0] == '-' && p_[1] == '-') {
                p_ += 2;
                findString("-->", false);
                if (!startsWith("-->")) return false;
                p_ += 3;
            } else if (startsWith("[CDATA[")) {
                p_ += 7;
                findString("]]>", false);
                if (!startsWith("]]>")) return false;
                p_ += 3;
            } else {
                return false;
            }
        }
        ++p_;
        // The closing name must match the opening one byte for byte and be followed by at least
        // one byte. For example, </key> closes <key>, while </keys> fails at the '>' test.
        if (size_t(end_ - p_) <= length || std::memcmp(p_, name, length) != 0) return false;
        p_ += length;
        skipSpace();
        if (p_ >= end_ || *p_ != '>') return false;
        ++p_;
        return true;
    }

    const char* p_;
    const char* end_;
    std::vector<char> path_;  // open plist, array and dict tags
    bool root_ = false;
    // treeDepth_ counts the open array and dict levels, and maximum_ is the largest count seen;
    // root_ records that a container has begun the value.
    size_t treeDepth_ = 0, maximum_ = 0;
};

// Maps one libplist leaf to a BVValue; a kind not listed here gives a default-constructed BVValue.
// A null string or data pointer gives an empty value.
BVValue leafValue(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return BVValue(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            return BVValue(int64_t(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return BVValue(d);
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* s = plist_get_string_ptr(node, &length);
            return BVValue(std::string(s ? s : "", s ? length : 0));
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* d = plist_get_data_ptr(node, &length);
            return BVValue(BVData{std::string(d ? d : "", d ? length : 0)});
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // libplist reads the fraction of a binary date before 2001 without its sign: -5.5
            // seconds come as (-5, 500000). A correct reading never has the two signs differ.
            double fraction = usec / 1e6;
            // A date after 2001 keeps its positive fraction: (10, 250000) is 10.25 seconds past
            // the 2001 epoch.
            if (sec < 0 && usec > 0) fraction = -fraction;
            return BVValue(BVDate{kPlistEpochOffset + sec + fraction});
        }
        case PLIST_UID: {
            uint64_t u = 0;
            plist_get_uid_val(node, &u);
            // A UID becomes a one-entry dictionary holding its number under "CF$UID".
            return BVValue(BVDictionary{{"CF$UID", BVValue(int64_t(u))}});
        }
        default: return BVValue();
    }
}

// libplist's tree as a BVValue, built with an explicit stack that refuses nesting beyond the cap.
std::optional<BVValue> convert(plist_t root, std::optional<Refusal>& refusal) {
    // One open container: its node, its next array index or dictionary iterator, the key awaiting
    // its value, and the children converted so far.
    struct Frame {
        plist_t node;
        bool dictionary;
        uint32_t next = 0;
        plist_dict_iter iterator = nullptr;
        std::string key = {};
        BVArray array = {};
        BVDictionary entries = {};
    };
    std::vector<Frame> stack;
    std::optional<BVValue> result;
    // Puts a finished value into the innermost open container, under the pending key for a
    // dictionary. With no container open, the value becomes the result.
    auto deliver = [&](BVValue value) {
        if (stack.empty()) result = std::move(value);
        else if (stack.back().dictionary) stack.back().entries.emplace(std::move(stack.back().key), std::move(value));
        else stack.back().array.push_back(std::move(value));
    };
    auto enter = [&](plist_t node) {
        plist_type type = plist_get_node_type(node);
        if (type != PLIST_ARRAY && type != PLIST_DICT) {
            deliver(leafValue(node));
            return true;
        }
        // Refuses the container that would nest one level past kMaximumDepth. This matches
        // BinaryPlistCheck's height limit and unwritable's depth limit.
        if (stack.size() >= kMaximumDepth) return false;
        stack.push_back(Frame{node, type == PLIST_DICT});
        if (type == PLIST_DICT) plist_dict_new_iter(node, &stack.back().iterator);
        return true;
    };
    auto release = [&] {
        // Frees every dictionary iterator still open when conversion stops early; array frames
        // hold a null iterator.
        for (auto& frame : stack) free(frame.iterator);
    };
    if (!enter(root)) {
        refusal = Refusal{Failure::Unsupported, "property list nested too deeply"};
        return std::nullopt;
    }
    while (!stack.empty()) {
        // frame must not be used after enter below, since enter's push_back may move the stack's
        // elements.
        Frame& frame = stack.back();
        plist_t child = nullptr;
        if (frame.dictionary) {
            char* key = nullptr;
            // The key comes back allocated and is freed below; a null key ends the dictionary.
            plist_dict_next_item(frame.node, frame.iterator, &key, &child);
            if (key) frame.key = key;
            else child = nullptr;
            free(key);
        } else if (frame.next < plist_array_get_size(frame.node)) {
            child = plist_array_get_item(frame.node, frame.next++);
        }
        if (!child) {
            // The finished container is moved out before its frame is popped, and it is delivered
            // after the pop so that it lands in the parent.
            BVValue done = frame.dictionary ? BVValue(std::move(frame.entries)) : BVValue(std::move(frame.array));
            free(frame.iterator);
            stack.pop_back();
            deliver(std::move(done));
            continue;
        }
        if (!enter(child)) {
            release();
            refusal = Refusal{Failure::Unsupported, "property list nested too deeply"};
            return std::nullopt;
        }
    }
    return result;
}

// True for empty input or input of only spaces, tabs, line ends and NUL bytes; the explicit length
// 5 keeps the NUL in the set.
bool holdsNothing(const std::string& bytes) {
    return bytes.find_first_not_of(std::string(" \t\r\n\0", 5)) == std::string::npos;
}

// An XML document libplist did not read: broken when it is not well-formed XML, otherwise a
// property list this codec cannot represent.
Refusal xmlVerdict(const std::string& bytes) {
    // Used only after the scan or libplist gave up, to tell broken XML from XML that is just not a
    // readable property list.
    pugi::xml_document document;
    auto parsed = document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_doctype);
    if (!parsed) return {Failure::Malformed, std::string("not well-formed XML: ") + parsed.description()};
    return {Failure::Unsupported, "XML that libplist cannot read as a property list"};
}

std::optional<BVValue> decodeOrRefuse(const std::string& bytes, std::optional<Refusal>& refusal) {
    // The size cap applies before any parsing, to both formats.
    if (bytes.size() > BVPlistCodec::kMaximumInputBytes) {
        refusal = Refusal{Failure::Unsupported, "property list larger than " + std::to_string(BVPlistCodec::kMaximumInputBytes) + " bytes"};
        return std::nullopt;
    }
    if (holdsNothing(bytes)) {
        refusal = Refusal{Failure::Malformed, "empty property list"};
        return std::nullopt;
    }
    plist_t root = nullptr;
    // bplist00 input is walked by BinaryPlistCheck before libplist sees it, and any refusal from
    // the walk is final.
    if (bytes.compare(0, 8, "bplist00") == 0) {
        if ((refusal = BinaryPlistCheck(bytes).check())) return std::nullopt;
        plist_from_bin(bytes.data(), uint32_t(bytes.size()), &root);
        if (!root) {
            refusal = Refusal{Failure::Unsupported, "binary property list that libplist cannot read"};
            return std::nullopt;
        }
    } else if (bytes.compare(0, 6, "bplist") == 0) {
        refusal = Refusal{Failure::Unsupported, "binary property list of a version this codec does not read"};
        return std::nullopt;
    } else if (bytes[bytes.find_first_not_of(" \t\r\n")] != '<') {
        refusal = Refusal{Failure::Unsupported, "not a binary or XML property list"};
        return std::nullopt;
    } else {
        // When the scan cannot follow the text, libplist is not asked, and pugixml decides between
        // Malformed and Unsupported.
        std::optional<size_t> depth = XMLNestingScan(bytes).deepest();
        if (!depth) {
            refusal = xmlVerdict(bytes);
            return std::nullopt;
        }
        if (*depth > kMaximumDepth) {
            refusal = Refusal{Failure::Unsupported, "property list nested too deeply"};
            return std::nullopt;
        }
        plist_from_xml(bytes.data(), uint32_t(bytes.size()), &root);
        if (!root) {
            refusal = xmlVerdict(bytes);
            return std::nullopt;
        }
    }
    // owner frees libplist's tree once convert has copied it, on success and on refusal alike.
    PlistPtr owner(root);
    return convert(root, refusal);
}

// What encoding refuses, found before libplist sees the value.
std::optional<std::string> unwritable(const BVValue& value, size_t depth) {
    // depth counts the containers above the value. Starting at 0, it allows at most kMaximumDepth
    // nested containers, the same as convert accepts.
    struct Visitor {
        size_t depth;
        std::optional<std::string> text(const std::string& s, const char* what) const {
            // Strings and keys reach libplist as C strings, so a NUL would cut them short; invalid
            // UTF-8 is refused as well.
            if (!BVIsValidUTF8(s)) return std::string(what) + " that is not UTF-8";
            if (s.find('\0') != std::string::npos) return std::string(what) + " holding U+0000";
            return std::nullopt;
        }
        std::optional<std::string> operator()(const BVNull&) const { return "a null, which property lists do not hold"; }
        std::optional<std::string> operator()(bool) const { return std::nullopt; }
        std::optional<std::string> operator()(int64_t) const { return std::nullopt; }
        std::optional<std::string> operator()(uint64_t u) const {
            // Values above 2^63-1 are refused, since decode reads every integer back as int64_t.
            if (u > uint64_t(std::numeric_limits<int64_t>::max())) return "an integer above 2^63-1";
            return std::nullopt;
        }
        std::optional<std::string> operator()(double) const { return std::nullopt; }
        std::optional<std::string> operator()(const std::string& s) const { return text(s, "a string"); }
        std::optional<std::string> operator()(const BVData&) const { return std::nullopt; }
        std::optional<std::string> operator()(const BVDate& d) const {
            // The whole seconds since 2001 must fit int32_t, because toPlist passes them to
            // plist_new_date. NaN fails both comparisons and is refused too.
            double since2001 = std::floor(d.secondsSince1970 - kPlistEpochOffset);
            if (!(since2001 >= double(std::numeric_limits<int32_t>::min()) && since2001 <= double(std::numeric_limits<int32_t>::max())))
                return "a date outside 1932-12-13 to 2069-01-19, the format's range";
            return std::nullopt;
        }
        std::optional<std::string> operator()(const std::shared_ptr<const BVArray>& a) const {
            if (depth >= kMaximumDepth) return "nesting deeper than " + std::to_string(kMaximumDepth) + " levels";
            for (const auto& e : *a)
                if (auto refused = unwritable(e, depth + 1)) return refused;
            return std::nullopt;
        }
        std::optional<std::string> operator()(const std::shared_ptr<const BVDictionary>& d) const {
            if (depth >= kMaximumDepth) return "nesting deeper than " + std::to_string(kMaximumDepth) + " levels";
            for (const auto& [k, e] : *d) {
                if (auto refused = text(k, "a key")) return refused;
                if (auto refused = unwritable(e, depth + 1)) return refused;
            }
            return std::nullopt;
        }
    };
    return std::visit(Visitor{depth}, value.storage());
}

plist_t toPlist(const BVValue& v) {
    struct Visitor {
        // unwritable refuses nulls first, so encode never reaches this branch.
        plist_t operator()(const BVNull&) const { return plist_new_string(""); }
        plist_t operator()(bool b) const { return plist_new_bool(b); }
        plist_t operator()(int64_t i) const { return plist_new_uint(uint64_t(i)); }
        plist_t operator()(uint64_t u) const { return plist_new_uint(u); }
        plist_t operator()(double d) const { return plist_new_real(d); }
        plist_t operator()(const std::string& s) const { return plist_new_string(s.c_str()); }
        plist_t operator()(const BVData& d) const { return plist_new_data(d.bytes.data(), d.bytes.size()); }
        plist_t operator()(const BVDate& d) const {
            double since2001 = d.secondsSince1970 - kPlistEpochOffset;
            double whole = std::floor(since2001);
            // Whole seconds are floored, which keeps the fraction nonnegative: -5.5 gives (-6,
            // 500000). A fraction that rounds up to a full second is clamped, so 0.9999996 gives
            // 999999 rather than 1000000.
            int32_t micro = int32_t(std::min(999999.0, std::round((since2001 - whole) * 1e6)));
            return plist_new_date(int32_t(whole), micro);
        }
        plist_t operator()(const std::shared_ptr<const BVArray>& a) const {
            plist_t out = plist_new_array();
            // The recursion here stays within the depth that unwritable has already checked.
            for (const auto& e : *a) plist_array_append_item(out, toPlist(e));
            return out;
        }
        plist_t operator()(const std::shared_ptr<const BVDictionary>& d) const {
            plist_t out = plist_new_dict();
            for (const auto& [k, e] : *d) plist_dict_set_item(out, k.c_str(), toPlist(e));
            return out;
        }
    };
    return std::visit(Visitor{}, v.storage());
}

}  // namespace

namespace BVPlistCodec {

// error and failure are set only when the decode was refused.
std::optional<BVValue> decode(const std::string& bytes, BVError* error, Failure* failure) {
    std::optional<Refusal> refusal;
    auto value = decodeOrRefuse(bytes, refusal);
    if (!value && refusal) {
        BVSetError(error, BVError::withDescription(BVPlistCodecErrorDomain,
                                                   refusal->failure == Failure::Malformed ? BVPlistCodecErrorMalformed
                                                                                          : BVPlistCodecErrorUnsupported,
                                                   refusal->reason));
        if (failure) *failure = refusal->failure;
    }
    return value;
}

std::string encode(const BVValue& value, Format format, BVError* error) {
    // The whole value is checked before any libplist node is built.
    if (auto refused = unwritable(value, 0)) {
        BVSetError(error, BVError::withDescription(BVPlistCodecErrorDomain, BVPlistCodecErrorUnwritable,
                                                   "cannot write " + *refused + " in a property list"));
        return std::string();
    }
    PlistPtr root(toPlist(value));
    char* out = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary) plist_to_bin(root.get(), &out, &length);
    else plist_to_xml(root.get(), &out, &length);
    // Copies libplist's output, then frees its buffer with the free function that matches the
    // format.
    std::string result(out ? out : "", out ? length : 0);
    if (format == Format::Binary) plist_to_bin_free(out);
    else plist_to_xml_free(out);
    // An empty result is the failure signal that encodeToFile relies on.
    if (result.empty())
        BVSetError(error, BVError::withDescription(BVPlistCodecErrorDomain, BVPlistCodecErrorUnwritable, "libplist wrote nothing"));
    return result;
}

std::optional<BVValue> decodeFile(const std::string& path, BVError* error) {
    std::string bytes;
    if (!BVFileIO::readFile(path, bytes, kMaximumInputBytes, error)) return std::nullopt;
    return decode(bytes, error);
}

bool encodeToFile(const BVValue& value, const std::string& path, Format format, BVError* error) {
    std::string bytes = encode(value, format, error);
    // encode has already set error whenever it returns nothing.
    if (bytes.empty()) return false;
    return BVFileIO::writeFileAtomically(path, bytes, error);
}

}  // namespace BVPlistCodec
