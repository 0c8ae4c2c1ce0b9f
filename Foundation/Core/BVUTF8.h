// UTF-8 checks for text that comes from users and files: well-formed sequences only (no
// overlong forms, no surrogates, nothing above U+10FFFF). Pure; safe from any thread.
#pragma once

#include <string>

[[nodiscard]] bool BVIsValidUTF8(const std::string& text);
// The length of the well-formed sequence that starts at `at` (before the end); 0 when malformed.
size_t BVUTF8SequenceLength(const std::string& text, size_t at);
// True when the text holds a control character (U+0000 to U+001F or U+007F).
[[nodiscard]] bool BVHasControlCharacter(const std::string& text);
