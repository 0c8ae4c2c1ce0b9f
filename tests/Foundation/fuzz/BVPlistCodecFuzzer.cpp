// libFuzzer target for the property-list codec on bytes from a home: decoding never crashes,
// and what decodes and can be written again reads back the same (dates to the microsecond in
// binary, where libplist may read one less, and to the second in XML).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Foundation/Core/BVPlistCodec.h"

namespace {

bool same(const BVValue& a, const BVValue& b, double dateTolerance) {
    if (a.isArray() || b.isArray()) {
        if (!a.isArray() || !b.isArray() || a.arrayValue().size() != b.arrayValue().size()) return false;
        for (size_t i = 0; i < a.arrayValue().size(); ++i)
            if (!same(a.arrayValue()[i], b.arrayValue()[i], dateTolerance)) return false;
        return true;
    }
    if (a.isDictionary() || b.isDictionary()) {
        if (!a.isDictionary() || !b.isDictionary() || a.dictionaryValue().size() != b.dictionaryValue().size()) return false;
        for (const auto& [key, value] : a.dictionaryValue())
            if (!b.contains(key) || !same(value, b[key], dateTolerance)) return false;
        return true;
    }
    if (a.dateValue() || b.dateValue())
        return a.dateValue() && b.dateValue() &&
               std::fabs(a.dateValue()->secondsSince1970 - b.dateValue()->secondsSince1970) <= dateTolerance;
    if (a.isNumber() && !a.isInteger() && b.isNumber() && !b.isInteger()) {
        double x = a.doubleValue(), y = b.doubleValue();
        return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
    }
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    BVError error;
    auto failure = BVPlistCodec::Failure::Malformed;
    auto value = BVPlistCodec::decode(bytes, &error, &failure);
    if (!value) {
        if (error.domain() != BVPlistCodecErrorDomain || error.localizedDescription().empty()) std::abort();
        return 0;
    }
    for (auto format : {BVPlistCodec::Format::Binary, BVPlistCodec::Format::XML}) {
        std::string written = BVPlistCodec::encode(*value, format, &error);
        if (written.empty()) continue;  // refused: text that is not UTF-8, an integer above 2^63-1, ...
        auto back = BVPlistCodec::decode(written, &error);
        if (!back || !same(*value, *back, format == BVPlistCodec::Format::Binary ? 2e-6 : 1.0)) std::abort();
    }
    return 0;
}
