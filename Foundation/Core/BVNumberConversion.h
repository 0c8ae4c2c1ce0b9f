// The one conversion of a parsed number to an integer. A value read from a file can be anything
// a double holds (1e300, -inf, NaN), and casting one outside the integer's range is undefined
// behaviour: such a value converts to nothing. Fractions are cut toward zero. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>

[[nodiscard]] inline std::optional<int64_t> BVInt64FromDouble(double value) {
    // 2^63 is exact as a double; every double below it (and at or above -2^63) fits.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return std::nullopt;
    return int64_t(value);
}

[[nodiscard]] inline std::optional<uint64_t> BVUInt64FromDouble(double value) {
    if (!(value > -1.0 && value < 18446744073709551616.0)) return std::nullopt;
    return uint64_t(value);
}
