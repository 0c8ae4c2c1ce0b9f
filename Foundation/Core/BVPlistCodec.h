// Property-list encoding and decoding of BVValue (libplist underneath).
//
// Decoding accepts binary and XML property lists and never throws or crashes, whatever the
// bytes: a binary list is checked against the format's rules before libplist sees it (libplist
// asserts or recurses without limit on some input), and nesting is capped while converting.
// A failure says whether the bytes break the format's rules (Malformed: empty, cut short, bad
// offsets or references, a cycle, XML that is not well-formed) or hold a property list this
// codec cannot represent (Unsupported: deeper or larger than its caps, kinds or text libplist
// refuses). libplist keeps integers as unsigned 64-bit: a stored negative number reads back as
// a value above 2^63, so such values are returned as negative int64.
//
// Encoding refuses (an empty result and an error) what it cannot write so that it reads back
// equal: text that is not UTF-8 or holds U+0000, null, integers above 2^63-1, dates outside the
// format's 32-bit seconds around 2001 (about 1933-2069), nesting beyond the cap. Dates keep
// microseconds in binary (libplist may read one less back) and whole seconds in XML. Stateless;
// any thread.
#pragma once

#include <optional>
#include <string>

#include "Foundation/Core/BVValue.h"

namespace BVPlistCodec {

inline constexpr size_t kMaximumInputBytes = 64u * 1024 * 1024;
inline constexpr size_t kMaximumDepth = 256;

enum class Format { Binary, XML };
enum class Failure { Malformed, Unsupported };

std::optional<BVValue> decode(const std::string& bytes, std::string* error = nullptr, Failure* failure = nullptr);
std::string encode(const BVValue& value, Format format = Format::Binary, std::string* error = nullptr);

// Reads and decodes a file; a missing or unreadable file is an error like a corrupt one.
std::optional<BVValue> decodeFile(const std::string& path, std::string* error = nullptr);
// Writes atomically (temporary file, then rename) so a reader never sees half a file; what
// cannot be encoded leaves the file as it was.
bool encodeToFile(const BVValue& value, const std::string& path, Format format, std::string* error = nullptr);

}  // namespace BVPlistCodec
