// Property-list encoding and decoding of BVValue (libplist underneath).
//
// Decoding accepts binary and XML property lists and never throws or crashes, whatever the
// bytes: a binary list is checked against the format's rules before libplist sees it (libplist
// asserts or recurses without limit on some input), and nesting is capped while converting.
// A failure (an error of BVPlistCodecErrorDomain) says whether the bytes break the format's rules
// (Malformed: empty, cut short, bad offsets or references, a cycle, XML that is not well-formed)
// or hold a property list this codec cannot represent (Unsupported: deeper or larger than its
// caps, kinds or text libplist refuses). libplist keeps integers as unsigned 64-bit: a stored negative number reads back as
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

#include "Foundation/Core/BVError.h"
#include "Foundation/Core/BVValue.h"

inline constexpr const char* BVPlistCodecErrorDomain = "BVPlistCodecErrorDomain";
// The bytes are not a property list (Failure::Malformed).
inline constexpr int64_t BVPlistCodecErrorMalformed = 1;
// A property list this codec cannot represent (Failure::Unsupported).
inline constexpr int64_t BVPlistCodecErrorUnsupported = 2;
// A value that cannot be written so that it reads back equal, or libplist wrote nothing.
inline constexpr int64_t BVPlistCodecErrorUnwritable = 3;

namespace BVPlistCodec {

inline constexpr size_t kMaximumInputBytes = 64u * 1024 * 1024;
inline constexpr size_t kMaximumDepth = 256;

enum class Format { Binary, XML };
enum class Failure { Malformed, Unsupported };

[[nodiscard]] std::optional<BVValue> decode(const std::string& bytes, BVError* error = nullptr, Failure* failure = nullptr);
[[nodiscard]] std::string encode(const BVValue& value, Format format = Format::Binary, BVError* error = nullptr);

// Reads and decodes a file; a missing or unreadable file is an error (of the POSIX domain) like
// a corrupt one.
[[nodiscard]] std::optional<BVValue> decodeFile(const std::string& path, BVError* error = nullptr);
// Writes atomically (temporary file, then rename) so a reader never sees half a file; what
// cannot be encoded leaves the file as it was.
[[nodiscard]] bool encodeToFile(const BVValue& value, const std::string& path, Format format, BVError* error = nullptr);

}  // namespace BVPlistCodec
