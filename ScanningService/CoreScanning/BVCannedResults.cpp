/*
 * Keeps a mutex-guarded map from class name to entity factory and turns a canned JSON file into a
 * scan result. The text is read, its whole-line "//" comments are dropped so the JSON decoder
 * accepts it, and the decoded value goes to BVScanResult with the registry that builds its
 * entities.
 */
#include "ScanningService/CoreScanning/BVCannedResults.h"

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVJSONCodec.h"
#include "Foundation/Core/BVLogger.h"

void BVCannedEntityRegistry::registerClass(const std::string& className, Factory factory) {
    BVLockGuard lock(mutex_);
    // Registering a name again replaces its factory.
    factories_[className] = std::move(factory);
}

bool BVCannedEntityRegistry::hasClass(const std::string& className) const {
    BVLockGuard lock(mutex_);
    return factories_.count(className) > 0;
}

BVEntityPtr BVCannedEntityRegistry::entityFromJSONDictionary(const BVValue& dictionary) const {
    Factory factory;
    {
        BVLockGuard lock(mutex_);
        auto it = factories_.find(dictionary["classname"].stringValue());
        if (it == factories_.end()) return nullptr;
        // The factory is copied out and called after the lock is released, so building an entity
        // never runs under the mutex.
        factory = it->second;
    }
    return factory(dictionary);
}

std::string brk_stripCommentLines(const std::string& text) {
    std::string out;
    size_t start = 0;
    bool first = true;
    // `<=` also visits the piece after a final newline, so "a\n" comes back as "a\n" and an empty
    // text as itself; "a\n  // x\nb" gives "a\nb", a comment line going with its newline.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        size_t b = line.find_first_not_of(" \t\r\f\v");
        bool comment = b != std::string::npos && line.compare(b, 2, "//") == 0;
        if (!comment) {
            if (!first) out += '\n';
            out += line;
            first = false;
        }
        start = end + 1;
    }
    return out;
}

BVScanResultPtr brk_scanResultFromJSONAtPath(const std::string& path, const BVCannedEntityRegistry& registry) {
    std::string text;
    // Reads at most the codec's maximum input size; a failed read is logged at info level and
    // yields null.
    if (!BVFileIO::readFile(path, text, BVJSONCodec::kMaximumInputBytes)) {
        BVLogger::info(fmt::format("Cannot read json. Will go with empty implementation [{}]", path));
        return nullptr;
    }
    return brk_scanResultFromJSONText(text, path, registry);
}

BVScanResultPtr brk_scanResultFromJSONText(const std::string& text, const std::string& path, const BVCannedEntityRegistry& registry) {
    std::string cleaned = brk_stripCommentLines(text);
    BVError error;
    auto value = BVJSONCodec::decode(cleaned, &error);
    if (!value) {
        BVLogger::error(fmt::format("Cannot read json (incorrect format). Will go with empty implementation [{}], ({})\n{}",
                                    path, error.localizedDescription(), cleaned));
        return nullptr;
    }
    return BVScanResult::fromJSONDictionary(*value, registry);
}
