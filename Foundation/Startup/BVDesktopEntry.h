// BVDesktopEntry: a freedesktop desktop entry file (autostart entries, application launchers),
// read by BVKeyFile in its desktop-entry syntax: groups in brackets, "Key=value" and localised
// "Key[ll_CC@mod]=value" lines, "#" comments and blank lines. A line that is none of these, a
// key before the first group, a group or key given twice, a NUL byte or text that is not UTF-8
// makes the whole file fail to parse: such a file is reported, never guessed at.
//
// Values are kept as written; the typed readers undo the escapes (\s \n \t \r \\, and \; inside
// lists). Changing a value rewrites only that line, so comments, order and unknown keys survive
// a round trip. A value, not thread-safe; copy it to share.
#pragma once

#include <string>
#include <utility>

#include "Foundation/Core/BVKeyFile.h"
#include "Foundation/Core/BVResult.h"

class BVDesktopEntry : public BVKeyFile {
public:
    static constexpr const char* kMainGroup = "Desktop Entry";

    // The entry, or the error that names the line and the reason.
    [[nodiscard]] static BVResult<BVDesktopEntry> parse(const std::string& text);

    // Sets the unlocalised key (escaping the text), appending it at the end of the group when it
    // is new; the group is created at the end when missing.
    void setStringValue(const std::string& group, const std::string& key, const std::string& value);
    void setBoolValue(const std::string& group, const std::string& key, bool value);

private:
    explicit BVDesktopEntry(BVKeyFile file) : BVKeyFile(std::move(file)) {}
};
