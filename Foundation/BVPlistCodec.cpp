/*
 * Converts property lists, binary or XML via libplist, to and from BVValue trees, and reads and
 * writes them as files. Decoding caps the input size, then checks the structure before libplist
 * parses it: nesting of dict and array tags for XML, and for binary a walk of the object graph
 * that refuses cycles, deep nesting, excessive expansion of shared objects and dictionary keys
 * holding U+0000. Only then does libplist build its nodes, which fromPlist copies into a BVValue
 * while PlistPtr frees them. Encoding goes the other way through toPlist, and the file helpers
 * wrap these with BVFileIO.
 */
#include "Foundation/BVPlistCodec.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "Foundation/BVFileIO.h"

namespace {

constexpr double kPlistEpochOffset = 978307200.0;  // 2001-01-01 in seconds since 1970

// Lets unique_ptr own a libplist tree; freeing the root releases the whole tree, so only the root
// needs an owner.
struct PlistDeleter {
    void operator()(plist_t p) const {
        if (p) plist_free(p);
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

BVValue fromPlist(plist_t node) {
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
            // A null pointer yields an empty string; the explicit length keeps any embedded NUL
            // bytes.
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
            // With sec = 0 and usec = 500000 the result is 978307200.5 seconds since 1970.
            return BVValue(BVDate{kPlistEpochOffset + sec + usec / 1e6});
        }
        case PLIST_UID: {
            uint64_t u = 0;
            plist_get_uid_val(node, &u);
            // A UID node becomes a one-entry dictionary keyed "CF$UID", since BVValue has no UID
            // kind of its own.
            return BVValue(BVDictionary{{"CF$UID", BVValue(int64_t(u))}});
        }
        case PLIST_ARRAY: {
            BVArray a;
            uint32_t n = plist_array_get_size(node);
            a.reserve(n);
            for (uint32_t i = 0; i < n; ++i) a.push_back(fromPlist(plist_array_get_item(node, i)));
            return BVValue(std::move(a));
        }
        case PLIST_DICT: {
            BVDictionary d;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            // libplist allocates each key, so it is freed after being copied; emplace keeps the
            // first value when a key repeats.
            while (it) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                // A null key marks the end of the dictionary.
                if (!key) break;
                d.emplace(key, fromPlist(value));
                free(key);
            }
            free(it);
            return BVValue(std::move(d));
        }
        // Any other node type decodes to an empty BVValue.
        default: return BVValue();
    }
}

// Returns a new node owned by the caller; children are handed to their container by the append and
// set calls, so only the root needs freeing.
plist_t toPlist(const BVValue& v) {
    struct Visitor {
        // BVNull has no plist node, so it is written as an empty string and reads back as a
        // string, not as null.
        plist_t operator()(const BVNull&) const { return plist_new_string(""); }
        plist_t operator()(bool b) const { return plist_new_bool(b); }
        // Signed integers are written through a cast to uint64_t, the only integer node created
        // here.
        plist_t operator()(int64_t i) const { return plist_new_uint(uint64_t(i)); }
        plist_t operator()(uint64_t u) const { return plist_new_uint(u); }
        plist_t operator()(double d) const { return plist_new_real(d); }
        plist_t operator()(const std::string& s) const { return plist_new_string(s.c_str()); }
        plist_t operator()(const BVData& d) const { return plist_new_data(d.bytes.data(), d.bytes.size()); }
        plist_t operator()(const BVDate& d) const {
            double since2001 = d.secondsSince1970 - kPlistEpochOffset;
            // floor keeps the microseconds non-negative before 2001: since2001 = -1.25 gives whole
            // = -2 and 750000 microseconds.
            double whole = std::floor(since2001);
            return plist_new_date(int32_t(whole), int32_t((since2001 - whole) * 1e6));
        }
        plist_t operator()(const std::shared_ptr<const BVArray>& a) const {
            plist_t out = plist_new_array();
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

// Depth of an XML property list, counted on its container tags.
size_t xmlDepth(const std::string& text) {
    // Every '<' is examined: an opening dict or array tag raises the depth unless self-closing, a
    // closing tag lowers it but never below zero, and the deepest level seen is returned;
    // "<dict><array/></dict>" gives 1.
    size_t depth = 0, maximum = 0;
    for (size_t i = text.find('<'); i != std::string::npos; i = text.find('<', i + 1)) {
        if (text.compare(i, 5, "<dict") == 0 || text.compare(i, 6, "<array") == 0) {
            size_t close = text.find('>', i);
            // close is past i, so close - 1 stays inside the text.
            if (close != std::string::npos && text[close - 1] == '/') continue;  // <dict/>
            maximum = std::max(maximum, ++depth);
        } else if (text.compare(i, 7, "</dict>") == 0 || text.compare(i, 8, "</array>") == 0) {
            if (depth) --depth;
        }
    }
    return maximum;
}

// Walks the object graph of a binary property list without building it, to refuse cycles and
// excessive depth. Returns false when the structure is malformed in a way that would make the
// walk itself unsafe; libplist then reports any remaining format errors.
class BinaryDepthChecker {
public:
    // Keeps only a reference to the bytes, so the checker must not outlive the string it checks.
    explicit BinaryDepthChecker(const std::string& b) : b_(b) {}

    bool check(std::string* error) {
        // A binary property list needs at least an 8-byte header and a 32-byte trailer.
        if (b_.size() < 8 + 32) return fail(error, "binary property list too short");
        // In the trailer, bytes 6 and 7 give the sizes of offset-table entries and of object
        // references, followed by three big-endian 64-bit fields: the object count, the top
        // object's index and the offset table's start.
        const unsigned char* t = reinterpret_cast<const unsigned char*>(b_.data()) + b_.size() - 32;
        offsetSize_ = t[6];
        refSize_ = t[7];
        objects_ = readBE(t + 8, 8);
        uint64_t top = readBE(t + 16, 8);
        tableOffset_ = readBE(t + 24, 8);
        // These bounds keep every offset-table entry inside the buffer: with 100 bytes, a table at
        // 90 and 2-byte entries, at most 5 objects are accepted.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || objects_ == 0 ||
            top >= objects_ || tableOffset_ >= b_.size() ||
            objects_ > (b_.size() - tableOffset_) / offsetSize_) {
            return fail(error, "binary property list has a malformed trailer");
        }
        // Iterative post-order walk computing, per object, the height of the tree below it and
        // the number of nodes it expands to (libplist copies shared objects, so a small file of
        // shared references could otherwise expand without bound).
        std::vector<std::pair<uint64_t, bool>> work{{top, false}};
        // An object found as a child while still marked 1 is an ancestor on the current path,
        // which means a cycle.
        std::vector<uint8_t> state(objects_, 0);  // 0 unseen, 1 on the current path, 2 done
        std::vector<uint32_t> height(objects_, 0);
        std::vector<uint64_t> expanded(objects_, 0);
        std::vector<uint64_t> children;
        while (!work.empty()) {
            // Each object is handled twice: on entering it pushes its leaving entry and then its
            // children, so the leaving entry is popped only after every child is done and their
            // heights and counts are final.
            auto [object, leaving] = work.back();
            work.pop_back();
            children.clear();
            // The children are read again on leaving, since only the object index is kept on the
            // stack.
            if (!childrenOf(object, children)) return fail(error, "binary property list has a malformed object");
            if (leaving) {
                uint32_t h = 0;
                uint64_t n = 1;
                for (uint64_t child : children) {
                    h = std::max(h, height[child]);
                    // Counts stop at kMaximumNodes + 1 so the sum cannot overflow; an array of 5
                    // leaves referenced twice from one dictionary counts 6 each time, giving the
                    // dictionary 13, the size of the copied tree.
                    n = std::min<uint64_t>(n + expanded[child], kMaximumNodes + 1);
                }
                height[object] = h + 1;
                expanded[object] = n;
                state[object] = 2;
                if (height[object] > BVPlistCodec::kMaximumDepth) return fail(error, "property list nested too deeply");
                if (n > kMaximumNodes) return fail(error, "property list expands to too many objects");
                continue;
            }
            // An object pushed by two parents before it was entered arrives here a second time
            // already done and is skipped.
            if (state[object] == 2) continue;
            state[object] = 1;
            work.emplace_back(object, true);
            for (uint64_t child : children) {
                if (child >= objects_) return fail(error, "binary property list refers to a missing object");
                if (state[child] == 1) return fail(error, "binary property list contains a cycle");
                // Children already done are not pushed again; their stored height and count are
                // reused.
                if (state[child] == 0) work.emplace_back(child, false);
            }
        }
        return true;
    }

private:
    // Reads n bytes as a big-endian unsigned number; every caller passes n of at most 8.
    static uint64_t readBE(const unsigned char* p, size_t n) {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
        return v;
    }
    static bool fail(std::string* error, const char* text) {
        if (error) *error = text;
        return false;
    }
    // Fails when an offset or a reference list would reach into or past the offset table; an
    // object that is not a container succeeds with no children.
    bool childrenOf(uint64_t object, std::vector<uint64_t>& out) {
        const auto* data = reinterpret_cast<const unsigned char*>(b_.data());
        uint64_t offset = readBE(data + tableOffset_ + object * offsetSize_, offsetSize_);
        if (offset >= tableOffset_) return false;
        // The high nibble is the object's type and the low nibble its count; 0xA, 0xC and 0xD are
        // arrays, sets and dictionaries.
        unsigned marker = data[offset] >> 4;
        if (marker != 0xA && marker != 0xC && marker != 0xD) return true;  // not a container
        uint64_t count = data[offset] & 0x0f;
        uint64_t position = offset + 1;
        // A count nibble of 0xF means the real count follows as an integer object whose low nibble
        // is the log2 of its byte width: a marker byte of 0x12 means 4 bytes.
        if (count == 0x0f) {
            if (position >= tableOffset_ || (data[position] >> 4) != 0x1) return false;
            size_t bytes = size_t(1) << (data[position] & 0x0f);
            if (bytes > 8 || position + 1 + bytes > tableOffset_) return false;
            count = readBE(data + position + 1, bytes);
            position += 1 + bytes;
        }
        // A dictionary stores all its key references and then all its value references, hence
        // twice the count.
        uint64_t refs = marker == 0xD ? count * 2 : count;
        // Bounding count by twice the object count first keeps refs * refSize far from overflow
        // before it is compared with the table start.
        if (count > objects_ * 2 || position + refs * refSize_ > tableOffset_) return false;
        for (uint64_t i = 0; i < refs; ++i) out.push_back(readBE(data + position + i * refSize_, refSize_));
        // libplist asserts (aborts the process) when a dictionary key holds U+0000.
        if (marker == 0xD)
            for (uint64_t i = 0; i < count; ++i)
                if (out[out.size() - refs + i] < objects_ && !isSafeKey(out[out.size() - refs + i])) return false;
        return true;
    }
    // A key that is not a string is left to libplist, which refuses it; a string key must not
    // hold U+0000 in either of its encodings (ASCII, UTF-16 big-endian).
    bool isSafeKey(uint64_t object) const {
        const auto* data = reinterpret_cast<const unsigned char*>(b_.data());
        uint64_t offset = readBE(data + tableOffset_ + object * offsetSize_, offsetSize_);
        if (offset >= tableOffset_) return false;
        unsigned marker = data[offset] >> 4;
        // Markers 0x5 and 0x6 are ASCII and UTF-16 strings; any other key is accepted here and
        // judged by libplist.
        if (marker != 0x5 && marker != 0x6) return true;
        uint64_t count = data[offset] & 0x0f;
        uint64_t position = offset + 1;
        if (count == 0x0f) {
            if (position >= tableOffset_ || (data[position] >> 4) != 0x1) return false;
            size_t bytes = size_t(1) << (data[position] & 0x0f);
            if (bytes > 8 || position + 1 + bytes > tableOffset_) return false;
            count = readBE(data + position + 1, bytes);
            position += 1 + bytes;
        }
        // The count is in code units, so a UTF-16 key is read two bytes at a time and any unit
        // equal to zero refuses it.
        size_t unit = marker == 0x6 ? 2 : 1;
        if (count > tableOffset_ || position + count * unit > tableOffset_) return false;
        for (uint64_t i = 0; i < count; ++i)
            if (readBE(data + position + i * unit, unit) == 0) return false;
        return true;
    }

    // The cap on how many nodes the decoded tree may copy out to.
    static constexpr uint64_t kMaximumNodes = 10'000'000;
    const std::string& b_;
    // Filled from the trailer by check, which must run before childrenOf or isSafeKey reads them.
    size_t offsetSize_ = 0, refSize_ = 0;
    uint64_t objects_ = 0, tableOffset_ = 0;
};

}  // namespace

namespace BVPlistCodec {

// Every refusal returns nullopt and writes its message to error when error is not null; the order
// is size cap, empty input, format detection, structure check, parse, then conversion.
std::optional<BVValue> decode(const std::string& bytes, std::string* error) {
    if (bytes.size() > kMaximumInputBytes) {
        if (error) *error = "property list larger than " + std::to_string(kMaximumInputBytes) + " bytes";
        return std::nullopt;
    }
    if (bytes.empty()) {
        if (error) *error = "empty property list";
        return std::nullopt;
    }
    // Anything not detected as binary is treated as XML.
    bool binary = plist_is_binary(bytes.data(), uint32_t(bytes.size()));
    if (binary) {
        if (!BinaryDepthChecker(bytes).check(error)) return std::nullopt;
    } else if (xmlDepth(bytes) > kMaximumDepth) {
        if (error) *error = "property list nested too deeply";
        return std::nullopt;
    }
    plist_t root = nullptr;
    if (binary) plist_from_bin(bytes.data(), uint32_t(bytes.size()), &root);
    else plist_from_xml(bytes.data(), uint32_t(bytes.size()), &root);
    // The owner frees libplist's tree on every return, including after fromPlist, which copies
    // everything out.
    PlistPtr owner(root);
    if (!root) {
        if (error) *error = "not a valid property list";
        return std::nullopt;
    }
    return fromPlist(root);
}

// When libplist produces no output the result is an empty string; the buffer is released with the
// free call matching its format.
std::string encode(const BVValue& value, Format format) {
    PlistPtr root(toPlist(value));
    char* out = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary) plist_to_bin(root.get(), &out, &length);
    else plist_to_xml(root.get(), &out, &length);
    std::string result(out ? out : "", out ? length : 0);
    if (format == Format::Binary) plist_to_bin_free(out);
    else plist_to_xml_free(out);
    return result;
}

std::optional<BVValue> decodeFile(const std::string& path, std::string* error) {
    std::string bytes;
    // The read is bounded by the same size limit that decode applies.
    if (!BVFileIO::readFile(path, bytes, kMaximumInputBytes, error)) return std::nullopt;
    return decode(bytes, error);
}

bool encodeToFile(const BVValue& value, const std::string& path, Format format, std::string* error) {
    // Returns what BVFileIO::writeFileAtomically returns for the encoded bytes, with its error
    // message.
    return BVFileIO::writeFileAtomically(path, encode(value, format), error);
}

}  // namespace BVPlistCodec
