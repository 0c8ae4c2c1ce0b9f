/*
 * Reads and edits an XBEL recent-documents list. `load` reads the file through the safe resolver
 * (at most 64 MiB) and parses it, keeping every node and all whitespace. `snapshot` turns each
 * <bookmark> with an href into an item. `removeItem` first tries to cut the matching bookmarks
 * straight out of the file's bytes, checking the result by parsing it again. If that fails, it
 * removes them from the parsed tree and writes the tree out raw. Either way the file is then
 * replaced whole.
 */
#include "PrivacyModule/Sources/Tools/Finder/BVXBELRecentItems.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <sstream>

#include <pugixml.hpp>

#include "Foundation/FileSystem/BVFileReplacement.h"
#include "PrivacyModule/Sources/Tools/BVURLText.h"

namespace {

// The byte limit `BVFileReplacement::readFile` enforces, for both snapshot and removal.
constexpr size_t kMaximumBytes = 64u * 1024 * 1024;
// Everything the file holds is kept as it is: the declaration, comments, processing
// instructions and the whitespace between elements.
constexpr unsigned kParseOptions = pugi::parse_full | pugi::parse_ws_pcdata;

bool load(const BVSafeResolver& resolver, const std::string& path, pugi::xml_document& document, BVError* error) {
    std::string text;
    if (!BVFileReplacement::readFile(resolver, path, text, kMaximumBytes, error)) return false;
    auto parsed = document.load_buffer(text.data(), text.size(), kParseOptions);
    if (!parsed) {
        // The message carries the path and pugixml's own description of the parse failure, under
        // code 1.
        BVSetError(error, BVError::withDescription("BVXBELErrorDomain", 1, path + ": " + parsed.description()));
        return false;
    }
    return true;
}

std::string nameOf(const pugi::xml_node& bookmark, const std::string& href) {
    std::string title = bookmark.child("title").text().as_string();
    if (!title.empty()) return title;
    std::string path = BVURLText::path(href);
    size_t slash = path.find_last_of('/');
    // With no <title>, the name is the part after the last slash of the URL's path,
    // percent-decoded: a path ending "/a%20b.txt" gives "a b.txt". A path with no slash is used
    // whole.
    return BVURLText::percentDecoded(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::optional<BVDate> BVXBELRecentItems::parseTime(const std::string& text) {
    std::tm tm{};
    int consumed = 0;
    // `%n` records how many characters the six fields took, so the optional fraction and the 'Z'
    // are checked from that point.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec,
                    &consumed) != 6)
        return std::nullopt;
    double fraction = 0;
    size_t at = size_t(consumed);
    if (at < text.size() && text[at] == '.') {
        size_t end = at + 1;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        std::string digits = "0";
        // The digits after '.' are appended to "0", so ".25" becomes "0.25" and adds a quarter
        // second. A '.' with no digits adds 0.
        fraction = std::stod(digits.append(text, at, end - at));
        at = end;
    }
    // Only a trailing 'Z' is accepted; a numeric offset such as "+01:00" makes the whole time
    // none.
    if (at >= text.size() || text[at] != 'Z') return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // struct tm counts years from 1900 and months from 0, so both are shifted before `timegm`
    // reads the fields as UTC.
    return BVDate{double(::timegm(&tm)) + fraction};
}

std::vector<BVSharedFileListItem> BVXBELRecentItems::snapshot(BVSharedFileListKind kind) const {
    std::vector<BVSharedFileListItem> items;
    pugi::xml_document document;
    // A missing list, an unreadable file and unparsable XML all give an empty snapshot; the error
    // is dropped because nullptr is passed.
    if (!hasList(kind) || !load(paths_->resolver(), path_, document, nullptr)) return items;
    for (auto bookmark : document.child("xbel").children("bookmark")) {
        std::string href = bookmark.attribute("href").as_string();
        if (href.empty()) continue;
        // The href fills both leading fields; `removeItem` later matches `item.identifier` against
        // the href.
        BVSharedFileListItem item{href, href, std::nullopt, std::nullopt};
        std::string name = nameOf(bookmark, href);
        if (!name.empty()) item.displayName = name;
        for (const char* attribute : {"visited", "modified", "added"})
            if (!item.lastUsedDate) item.lastUsedDate = parseTime(bookmark.attribute(attribute).as_string());
        items.push_back(std::move(item));
    }
    return items;
}

namespace {

// The text without the bookmarks `gone` (each with the line break and indentation before it),
// cut from the file's own bytes so that nothing else changes; none when the cut does not leave
// exactly the other bookmarks (the caller then writes the parsed document instead).
std::optional<std::string> cutBookmarks(const std::string& text, const std::vector<pugi::xml_node>& gone, size_t remaining) {
    std::vector<std::pair<size_t, size_t>> ranges;
    for (const auto& bookmark : gone) {
        ptrdiff_t name = bookmark.offset_debug();
        // `offset_debug` points at the element's name, so its '<' must be the byte just before it.
        // Anything else abandons the byte cut.
        if (name <= 0 || text[size_t(name) - 1] != '<') return std::nullopt;
        size_t begin = size_t(name) - 1, end;
        auto next = bookmark.next_sibling();
        if (next) {
            ptrdiff_t at = next.offset_debug();
            if (at <= 0) return std::nullopt;
            // A following element's offset is its name, so the cut stops at its '<'. A following
            // text node's offset is its first byte. After the last bookmark, the cut runs up to
            // the closing "</xbel".
            end = next.type() == pugi::node_element ? size_t(at) - 1 : size_t(at);
        } else {
            end = text.rfind("</xbel");
            if (end == std::string::npos) return std::nullopt;
        }
        auto before = bookmark.previous_sibling();
        if (before.type() == pugi::node_pcdata && std::string(before.value()).find_first_not_of(" \t\r\n") == std::string::npos)
            begin -= std::string(before.value()).size();
        if (end < begin) return std::nullopt;
        ranges.push_back({begin, end});
    }
    std::string out = text;
    // Ranges are in document order and erased from the last one back, so each earlier offset still
    // points into unchanged text.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) out.erase(it->first, it->second - it->first);
    pugi::xml_document check;
    if (!check.load_buffer(out.data(), out.size(), kParseOptions)) return std::nullopt;
    size_t count = 0;
    for (auto b : check.child("xbel").children("bookmark")) count += b ? 1 : 0;
    // The cut text must parse and hold exactly the bookmarks that were kept; otherwise the caller
    // falls back to writing the tree.
    if (count != remaining) return std::nullopt;
    return out;
}

}  // namespace

std::optional<BVError> BVXBELRecentItems::removeItem(BVSharedFileListKind kind, const BVSharedFileListItem& item) {
    // Only the recent-documents kind exists here; any other kind gets this error and the file is
    // not read.
    if (!hasList(kind)) return BVError::withDescription("NSOSStatusErrorDomain", -43, "there is no such list");
    std::string text;
    BVError error;
    if (!BVFileReplacement::readFile(paths_->resolver(), path_, text, kMaximumBytes, &error)) return error;
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size(), kParseOptions))
        return BVError::withDescription("BVXBELErrorDomain", 1, path_ + " is not a valid recent-items list");
    auto root = document.child("xbel");
    std::vector<pugi::xml_node> gone;
    size_t all = 0;
    for (auto bookmark : root.children("bookmark")) {
        ++all;
        // Every bookmark whose href equals the identifier is removed, so duplicates go together,
        // while `all` counts every bookmark.
        if (item.identifier == bookmark.attribute("href").as_string()) gone.push_back(bookmark);
    }
    // No match means nothing to do: no error is returned and the file is not written.
    if (gone.empty()) return std::nullopt;
    auto contents = cutBookmarks(text, gone, all - gone.size());
    if (!contents) {
        for (auto& bookmark : gone) root.remove_child(bookmark);
        std::ostringstream out;
        unsigned flags = pugi::format_raw;
        // `format_raw` adds no indentation, so the whitespace nodes kept by parsing stay as they
        // were. A declaration is written only if the file began with one.
        if (document.first_child().type() != pugi::node_declaration) flags |= pugi::format_no_declaration;
        document.save(out, "", flags, pugi::encoding_utf8);
        contents = out.str();
    }
    // Any failure of the whole-file replacement is returned as the error.
    if (!BVFileReplacement::replaceFile(paths_->resolver(), path_, *contents, &error)) return error;
    return std::nullopt;
}
