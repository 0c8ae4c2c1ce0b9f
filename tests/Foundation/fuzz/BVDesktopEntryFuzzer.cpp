// libFuzzer target for desktop entries: parsing never crashes, a parsed entry is written back
// as text that parses to the same text, and a value that is set reads back as set. GLib's
// key-file reader, which desktops read their entries with, is the reference: a text it refuses
// is refused, and where both read a value they read the same.
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Foundation/Startup/BVDesktopEntry.h"

namespace {

// GLib trims every ASCII space around lines and values where desktop entries trim spaces and
// tabs, so texts with the other ones (vertical tab, form feed, carriage return) are not compared.
bool comparable(const std::string& text) { return text.find_first_of("\v\f\r") == std::string::npos; }

void compareWithGLib(const std::string& text, const BVResult<BVDesktopEntry>& entry) {
    GKeyFile* theirs = g_key_file_new();
    GError* error = nullptr;
    bool read = g_key_file_load_from_data(theirs, text.data(), text.size(), G_KEY_FILE_KEEP_TRANSLATIONS, &error);
    // GLib also refuses a file whose first group says "Encoding=" anything but UTF-8, a key the
    // format no longer has; such a file is read here as any other.
    bool encoding = error && error->domain == G_KEY_FILE_ERROR && error->code == G_KEY_FILE_ERROR_UNKNOWN_ENCODING;
    g_clear_error(&error);
    if (!read && entry && !encoding) std::abort();
    if (read && entry) {
        for (const auto& group : entry->groupNames()) {
            for (const auto& [key, raw] : entry->entries(group)) {
                gchar* value = g_key_file_get_value(theirs, group.c_str(), key.c_str(), &error);
                if (!value || raw != value) std::abort();
                g_free(value);
                if (key.find('[') != std::string::npos) continue;
                gchar* string = g_key_file_get_string(theirs, group.c_str(), key.c_str(), &error);
                if (error) g_clear_error(&error);
                else if (entry->stringValue(group, key) != std::string(string)) std::abort();
                g_free(string);
                gsize count = 0;
                gchar** list = g_key_file_get_string_list(theirs, group.c_str(), key.c_str(), &count, &error);
                if (error) {
                    g_clear_error(&error);
                } else {
                    std::vector<std::string> items(list, list + count);
                    if (entry->listValue(group, key) != items) std::abort();
                }
                g_strfreev(list);
            }
        }
    }
    g_key_file_free(theirs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto entry = BVDesktopEntry::parse(text);
    if (text.find('\0') == std::string::npos && comparable(text)) compareWithGLib(text, entry);
    if (!entry) {
        if (entry.error().localizedDescription().empty()) std::abort();
        return 0;
    }
    std::string last;
    for (const auto& group : entry->groupNames()) {
        for (const auto& [key, raw] : entry->entries(group)) {
            const std::string bare = key.substr(0, key.find('['));
            (void)entry->localizedValue(group, bare, "de_AT.UTF-8@euro");
            (void)entry->boolValue(group, bare);
            (void)entry->listValue(group, bare);
            if (auto value = entry->stringValue(group, bare)) last = *value;
            (void)raw;
        }
    }
    auto again = BVDesktopEntry::parse(entry->text());
    if (!again || again->text() != entry->text()) std::abort();

    // Any value read from the file, set again, is written so that it reads back unchanged.
    entry->setStringValue(BVDesktopEntry::kMainGroup, "X-Fuzz", last);
    auto written = BVDesktopEntry::parse(entry->text());
    if (!written || written->stringValue(BVDesktopEntry::kMainGroup, "X-Fuzz") != last) std::abort();
    return 0;
}
