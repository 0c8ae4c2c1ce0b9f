/*
 * Validates UTF-8 one sequence at a time: the lead byte fixes the length and the allowed range of
 * the second byte, and every later byte must be a continuation byte.
 */
#include "Foundation/Core/BVUTF8.h"

size_t BVUTF8SequenceLength(const std::string& text, size_t at) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t size = text.size();
    unsigned char c = s[at];
    size_t length;
    // Narrowed per lead byte: E0 80 80 is rejected because after E0 the second byte must be at
    // least 0xA0.
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    // Lead bytes 0x80 to 0xC1 and 0xF5 and above reach the final else and give 0.
    if (c < 0x80) length = 1;
    else if (c >= 0xC2 && c <= 0xDF) length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;       // overlong
        else if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;        // overlong
        else if (c == 0xF4) high = 0x8F;  // above U+10FFFF
    } else return 0;
    if (size - at < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        unsigned char b = s[at + k];
        if (k == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) return 0;
    }
    return length;
}

bool BVIsValidUTF8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        size_t length = BVUTF8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// Checks single bytes, so bytes of multi-byte characters, including U+0080 to U+009F, are never
// reported.
bool BVHasControlCharacter(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}
