/*
 * Decides whether standard output gets ANSI colour and how sizes are written, then wraps text in
 * escape codes only when colour is on. forStandardOutput reads the terminal state and the
 * environment once and hands them to wantsColour, which can therefore be called with plain
 * arguments. ticked, failure and strong all go through wrap with the style's colour flag.
 */
#include "App/BVOutputStyle.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Foundation/FileSystem/QLFileSizer.h"

namespace {

// With colour off the text comes back unchanged. With it on, wrap(true, "32", "ok") gives ESC[32m,
// then ok, then ESC[0m, so the reset ends each span.
std::string wrap(bool on, const char* code, const std::string& text) {
    return on ? std::string("\033[") + code + "m" + text + "\033[0m" : text;
}

}  // namespace

std::optional<BVColorWhen> BVColorWhenNamed(const std::string& name) {
    if (name == "never") return BVColorWhen::Never;
    if (name == "auto") return BVColorWhen::Auto;
    if (name == "always") return BVColorWhen::Always;
    return std::nullopt;
}

// The order of the checks sets precedence. JSON or Never turns colour off whatever else holds, and
// Always turns it on. After those, a non-empty NO_COLOR or TERM=dumb turns it off. An empty
// NO_COLOR counts as unset.
bool BVOutputStyle::wantsColour(BVColorWhen when, bool json, bool outputIsTerminal, const char* noColor, const char* term) {
    if (json || when == BVColorWhen::Never) return false;
    if (when == BVColorWhen::Always) return true;
    if (noColor && *noColor) return false;
    if (term && std::strcmp(term, "dumb") == 0) return false;
    return outputIsTerminal;
}

BVOutputStyle BVOutputStyle::forStandardOutput(BVColorWhen when, bool json, bool exactBytes) {
    BVOutputStyle style;
    style.colour = wantsColour(when, json, ::isatty(STDOUT_FILENO) == 1, std::getenv("NO_COLOR"), std::getenv("TERM"));
    style.exactBytes = exactBytes;
    return style;
}

std::string BVOutputStyle::size(uint64_t bytes) const {
    return exactBytes ? std::to_string(bytes) : QLFileSizer::nonLocalizedDisplayItemSizeFromSize(bytes);
}

std::string BVOutputStyle::ticked(const std::string& text) const { return wrap(colour, "32", text); }
std::string BVOutputStyle::failure(const std::string& text) const { return wrap(colour, "31", text); }
std::string BVOutputStyle::strong(const std::string& text) const { return wrap(colour, "1", text); }

// A count of 1 takes the singular. Any other count, zero included, takes the plural, and an empty
// plural adds "s": BVCountOf(3, "item") gives "3 items".
std::string BVCountOf(size_t count, const std::string& singular, const std::string& plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural.empty() ? singular + "s" : plural);
}
