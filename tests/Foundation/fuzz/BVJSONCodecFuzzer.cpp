// libFuzzer target for the JSON codec, with and without comments: decoding never crashes or
// throws, and what decodes is written and read back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Foundation/Core/BVJSONCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool comments : {false, true}) {
        BVError error;
        auto value = BVJSONCodec::decode(text, &error, comments);
        if (!value) {
            if (error.domain() != BVJSONCodecErrorDomain || error.localizedDescription().empty()) std::abort();
            continue;
        }
        (void)value->int64Value();
        (void)value->uint64Value();
        if (!BVJSONCodec::decode(BVJSONCodec::encode(*value))) std::abort();
    }
    return 0;
}
