/*
 * Reads a JSON file through the path resolver into an ordered document, and writes one back by
 * replacing the file. Input is capped at the codec's maximum size. A parse failure becomes an
 * error in this file's domain carrying the path and the parser's message.
 */
#include "PrivacyModule/Sources/Tools/BVJSONReader.h"

#include "Foundation/FileSystem/BVFileReplacement.h"
#include "Foundation/Core/BVJSONCodec.h"

namespace {
constexpr const char* kDomain = "BVJSONReaderErrorDomain";
}

std::optional<nlohmann::ordered_json> BVJSONReader::readJsonAtPath(const std::string& path, BVError* error) const {
    std::string text;
    if (!BVFileReplacement::readFile(paths_->resolver(), path, text, BVJSONCodec::kMaximumInputBytes, error)) return std::nullopt;
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const std::exception& e) {
        BVSetError(error, BVError::withDescription(kDomain, 2, path + ": " + e.what()));
        return std::nullopt;
    }
}

bool BVJSONReader::canWrite(const std::string& path, BVError* error) const {
    return BVFileReplacement::checkReplaceable(paths_->resolver(), path, error);
}

bool BVJSONReader::writeJSON(const nlohmann::ordered_json& object, const std::string& path, BVError* error, bool pretty) const {
    // An indent of -1 gives one line; invalid UTF-8 in strings is replaced instead of throwing, so
    // serialising does not fail.
    std::string text = object.dump(pretty ? 4 : -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return BVFileReplacement::replaceFile(paths_->resolver(), path, text, error);
}
