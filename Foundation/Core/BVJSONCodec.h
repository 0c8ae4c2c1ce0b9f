// JSON encoding and decoding of BVValue (nlohmann-json underneath).
//
// Decoding caps input size and nesting depth and never throws: a failure is reported through
// `error` (of BVJSONCodecErrorDomain, described by the parser's message) and an empty optional. Encoding never fails: text that is not
// valid UTF-8 (file names on this host can be any bytes) is written with replacement characters.
// Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "Foundation/Core/BVError.h"
#include "Foundation/Core/BVValue.h"

inline constexpr const char* BVJSONCodecErrorDomain = "BVJSONCodecErrorDomain";
// The text is not JSON.
inline constexpr int64_t BVJSONCodecErrorMalformed = 1;
// JSON larger or nested deeper than the caps.
inline constexpr int64_t BVJSONCodecErrorTooLarge = 2;

namespace BVJSONCodec {

inline constexpr size_t kMaximumInputBytes = 256u * 1024 * 1024;
inline constexpr size_t kMaximumDepth = 512;

// `allowComments` accepts // and /* */ comments as the parser defines them.
[[nodiscard]] std::optional<BVValue> decode(const std::string& text, BVError* error = nullptr, bool allowComments = false);

// Data is written as base64 text, dates as seconds since 1970.
[[nodiscard]] std::string encode(const BVValue& value, int indent = -1);

}  // namespace BVJSONCodec
