#include "App/BVTerminalText.h"

#include <cstdint>
#include <cstdio>

#include "Foundation/Core/BVUTF8.h"

namespace {

// The code point of the well-formed sequence of `length` bytes at `at`.
uint32_t codePointAt(const std::string& text, size_t at, size_t length) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // The lead byte keeps only its payload bits, with mask 0x7F >> length. For "é" (C3 A9) that
    // gives (0x03 << 6) | 0x29 = 0xE9.
    uint32_t c = length == 1 ? byte(at) : byte(at) & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) c = (c << 6) | (byte(at + i) & 0x3F);
    return c;
}

std::string hex(const char* format, uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

bool isDirectionOverride(uint32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F; }

}  // namespace

std::string BVTerminalText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t length = BVUTF8SequenceLength(text, at);
        // Only the one bad byte is escaped, and scanning resumes at the next byte, so valid text
        // after it is kept.
        if (length == 0) {
            out += hex("\\x%02x", static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        uint32_t c = codePointAt(text, at, length);
        switch (c) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\v': out += "\\v"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case 0x1B: out += "\\e"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c == 0x7F) out += hex("\\x%02x", c);
            else if ((c >= 0x80 && c <= 0x9F) || isDirectionOverride(c)) out += hex("\\u%04x", c);
            else out.append(text, at, length);
        }
        at += length;
    }
    return out;
}
