/*
 * Builds desktop entries with BVKeyFile's desktop-entry syntax and stores typed values as raw
 * text.
 */
#include "Foundation/Startup/BVDesktopEntry.h"

BVResult<BVDesktopEntry> BVDesktopEntry::parse(const std::string& text) {
    auto file = BVKeyFile::parse(text, Syntax::desktopEntry);
    // A parse failure passes the key file's error through unchanged.
    if (!file) return file.error();
    return BVDesktopEntry(std::move(*file));
}

void BVDesktopEntry::setStringValue(const std::string& group, const std::string& key, const std::string& value) {
    setRawValue(group, key, escape(value));
}

void BVDesktopEntry::setBoolValue(const std::string& group, const std::string& key, bool value) {
    // Booleans are written as the literals "true" and "false".
    setRawValue(group, key, value ? "true" : "false");
}
