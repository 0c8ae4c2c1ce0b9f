/*
 * Builds the stale-update sources for the macos layout and defines how each one finds its
 * leftovers. standard() returns a Java, a Chrome and a Viber source that share the file manager.
 * Each brokenUpdates() call lists a folder and turns every qualifying entry into a
 * BVBrokenUpdateInfo whose updateURL is that entry. infoValue reads one key of a bundle's
 * Info.plist, which is how the Java installer is recognised and how the installed Chrome and Viber
 * versions are found. A source keeps nothing between calls beyond its folder and services.
 */
#include "SystemJunkModule/BVBrokenUpdateSources.h"

#include <regex>

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/Core/BVPlistCodec.h"
#include "Foundation/Core/BVVersionComparator.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

// Two infos are equal only if the other object is a BVBrokenUpdateInfo and all five fields match.
// hash() uses only updateURL, so equal objects still hash equally.
bool BVBrokenUpdateInfo::isEqual(const BVObject& other) const {
    auto o = dynamic_cast<const BVBrokenUpdateInfo*>(&other);
    return o && o->applicationName_ == applicationName_ && o->version_ == version_ && o->updateURL_ == updateURL_ &&
           o->imageURL_ == imageURL_ && o->isPrefPane_ == isPrefPane_;
}

namespace {

// Yields the empty string when the Info.plist is missing, cannot be decoded or is not a
// dictionary. Java then finds no installer, Chrome skips the copy, and Viber lists every versioned
// entry.
std::string infoValue(const std::string& bundle, const char* key) {
    auto info = BVPlistCodec::decodeFile(BVFileIO::appendPathComponent(bundle, "Contents/Info.plist"));
    return info && info->isDictionary() ? (*info)[key].stringValue() : std::string();
}

// "Java 8u351" is version "8u351": the word taken out, and the spaces around what is left.
std::string removingAll(std::string text, const std::string& word) {
    // Each pass searches again from the start, so every occurrence goes. Only spaces at the two
    // ends are trimmed: "Java 8u351" becomes " 8u351", then "8u351".
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word)) text.erase(at, word.size());
    return BVASCIITrim(text, " ");
}

// Java: an entry of the Java folder that is a real folder holding the JRE installer bundle.
class JavaSource : public BVBrokenUpdatesDataSource {
public:
    JavaSource(std::string folder, BVFileManagerPtr fileManager) : folder_(std::move(folder)), fileManager_(std::move(fileManager)) {}

    std::vector<BVBrokenUpdateInfoPtr> brokenUpdates() override {
        std::vector<BVBrokenUpdateInfoPtr> out;
        for (const auto& entry : fileManager_->contentsOfDirectoryAtURL(folder_, nullptr, 0)) {
            // Only a real folder can hold the installer bundle; plain files in the Java folder are
            // passed over.
            if (!fileManager_->isDirectoryAtPath(entry)) continue;  // a link to a folder is not one
            bool installer = false;
            // Once one installer is found, the short-circuiting || stops reading the remaining
            // Info.plists, though the loop still runs to the end.
            for (const auto& child : fileManager_->contentsOfDirectoryAtURL(entry, nullptr, 0))
                installer = installer || (BVFileIO::pathExtension(child) == "app" && fileManager_->isDirectoryAtPath(child) &&
                                          infoValue(child, "CFBundleIdentifier") == "Oracle.MacJREInstaller");
            if (!installer) continue;
            // The whole version folder is the update to remove. Its icon comes from the Java
            // folder, and it is the only source that marks its updates as preference panes.
            out.push_back(std::make_shared<BVBrokenUpdateInfo>("Java", removingAll(BVFileIO::lastPathComponent(entry), "Java"), entry,
                                                               folder_, true));
        }
        return out;
    }

private:
    std::string folder_;
    BVFileManagerPtr fileManager_;
};

// Chrome: framework versions older than the one the application runs ("KSVersion").
class ChromeSource : public BVBrokenUpdatesDataSource {
public:
    ChromeSource(BVFileManagerPtr fileManager, BVSystemInfoPtr systemInfo)
        : fileManager_(std::move(fileManager)), systemInfo_(std::move(systemInfo)) {}

    std::vector<BVBrokenUpdateInfoPtr> brokenUpdates() override {
        std::vector<BVBrokenUpdateInfoPtr> out;
        // Every registered copy of Chrome is considered, but only those on the startup volume pass
        // the checks below.
        auto copies = systemInfo_->applicationsWithBundleIdentifier("com.google.Chrome");
        for (const auto& copy : copies) {
            // A copy whose volume cannot be told is logged and skipped rather than assumed to be
            // on the startup volume.
            if (copy.volumeURL.empty()) {
                BVLogger::debug("Cannot detect application volume - " + copy.url);
                continue;
            }
            if (copy.volumeURL != "/") continue;  // only the startup volume's copies
            std::string current = infoValue(copy.url, "KSVersion");
            if (current.empty()) {
                BVLogger::debug("Cannot get current chrome framework version at url - " + copy.url);
                continue;
            }
            std::string versions = BVFileIO::appendPathComponent(copy.url, "Contents/Versions");
            for (const auto& entry : fileManager_->contentsOfDirectoryAtURL(versions, nullptr, 0)) {
                std::string name = BVFileIO::lastPathComponent(entry);
                // Only versions strictly older than KSVersion are listed. With current
                // "119.0.6045.105", an entry "118.0.5993.88" compares Ascending and is kept, while
                // an equal or newer entry is skipped.
                if (BVVersionComparator::compareVersion(name, current) != BVComparisonResult::Ascending) continue;
                // The image is the first listed copy's URL, which need not be the copy whose
                // Versions folder is being scanned.
                out.push_back(std::make_shared<BVBrokenUpdateInfo>("Google Chrome", name, entry, copies.front().url, false));
            }
        }
        return out;
    }
    // Chrome must quit before any of its old framework versions is removed.
    std::vector<std::string> relatedApplicationsToBeQuitted() const override { return {"com.google.Chrome"}; }

private:
    BVFileManagerPtr fileManager_;
    BVSystemInfoPtr systemInfo_;
};

// Viber: downloaded updates (entries named with a version) not newer than the installed Viber.
class ViberSource : public BVBrokenUpdatesDataSource {
public:
    ViberSource(std::string folder, BVFileManagerPtr fileManager, BVSystemInfoPtr systemInfo)
        : folder_(std::move(folder)), fileManager_(std::move(fileManager)), systemInfo_(std::move(systemInfo)) {}

    std::vector<BVBrokenUpdateInfoPtr> brokenUpdates() override {
        // The pattern is compiled once and shared by all calls. It needs two or more dot-separated
        // digit groups anywhere in the name, so "Viber_20.1.0" matches and "Viber20" does not.
        static const std::regex versionLike(R"(\d+(?:\.\d+)+)", std::regex::icase);
        std::vector<BVBrokenUpdateInfoPtr> out;
        auto copies = systemInfo_->applicationsWithBundleIdentifier("com.viber.osx");
        // With no installed Viber, current stays empty, so the version test below is skipped and
        // every versioned entry is listed.
        std::string current = copies.empty() ? std::string() : infoValue(copies.front().url, "CFBundleShortVersionString");
        // The installed Viber's icon is used when there is one, otherwise the update folder's.
        std::string image = copies.empty() ? folder_ : copies.front().url;
        for (const auto& entry : fileManager_->contentsOfDirectoryAtURL(folder_, nullptr, 0)) {
            // The entry's own name must carry the version: digits with dots elsewhere in the path
            // (a home folder named "v1.2") say nothing about it.
            std::string name = BVFileIO::lastPathComponent(entry);
            if (!std::regex_search(name, versionLike)) continue;
            // Only an entry newer than the installed version is kept back. With current "20.8.0",
            // "21.0.1" compares Descending and is skipped, while "20.8.0" and "19.3" are listed.
            if (!current.empty() && BVVersionComparator::compareVersion(name, current) == BVComparisonResult::Descending) continue;
            out.push_back(std::make_shared<BVBrokenUpdateInfo>("Viber", name, entry, image, false));
        }
        return out;
    }

private:
    std::string folder_;
    BVFileManagerPtr fileManager_;
    BVSystemInfoPtr systemInfo_;
};

}  // namespace

namespace BVBrokenUpdateSources {

std::vector<BVBrokenUpdatesDataSourcePtr> standard(std::shared_ptr<const BVPaths> paths, BVFileManagerPtr fileManager,
                                                   BVSystemInfoPtr systemInfo) {
    // The list is empty on any other layout, and also when the layout has no user Application
    // Support folder.
    if (paths->layout() != BVLayout::macos || !paths->folder(BVFolder::userApplicationSupport)) return {};
    std::string support = *paths->folder(BVFolder::userApplicationSupport);
    // This order (Java, Chrome, Viber) is the order the scan task lists their results in.
    return {std::make_shared<JavaSource>(BVFileIO::appendPathComponent(support, "Java"), fileManager),
            std::make_shared<ChromeSource>(fileManager, systemInfo),
            std::make_shared<ViberSource>(BVFileIO::appendPathComponent(support, "ViberPC"), fileManager, systemInfo)};
}

}  // namespace BVBrokenUpdateSources
