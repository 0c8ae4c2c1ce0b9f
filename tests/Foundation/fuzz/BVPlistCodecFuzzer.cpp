// libFuzzer target for the property-list codec on bytes from a home: decoding never crashes,
// and what decodes and can be written again reads back the same, byte for byte in binary.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Foundation/BVPlistCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto failure = BVPlistCodec::Failure::Malformed;
    auto value = BVPlistCodec::decode(bytes, &error, &failure);
    if (!value) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (auto format : {BVPlistCodec::Format::Binary, BVPlistCodec::Format::XML}) {
        std::string written = BVPlistCodec::encode(*value, format, &error);
        if (written.empty()) continue;  // refused: text that is not UTF-8, an integer above 2^63-1, ...
        auto back = BVPlistCodec::decode(written, &error);
        if (!back) std::abort();
        if (BVPlistCodec::encode(*back, format) != written) std::abort();
    }
    return 0;
}
