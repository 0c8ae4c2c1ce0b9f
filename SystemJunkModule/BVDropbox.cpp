/*
 * Reads the cloud-storage client's account description file and turns its members into accounts.
 * fetchAccounts checks that the file exists, reads it under a size cap and decodes it as JSON. It
 * then hands every member whose value is an object, together with that member's key, to
 * withDictionary, which drops members without an absolute string path. defaultAccount and dropbox
 * build their values from a home folder alone, without touching the disk.
 */
#include "SystemJunkModule/BVDropbox.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVJSONCodec.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/FileSystem/BVPaths.h"

namespace {
// The info file lists a handful of accounts; anything larger is not one.
constexpr size_t kMaximumInfoFileBytes = 1 << 20;
}

// typeString is the member's key in the info file: "personal" gives Personal, "business" gives
// Business, and any other key gives BVDropboxNotFound.
std::optional<BVDropboxAccount> BVDropboxAccount::withDictionary(const BVDictionary& dictionary, const std::string& typeString) {
    auto path = dictionary.find("path");
    if (path == dictionary.end() || !path->second.isString()) return std::nullopt;
    // The folder comes from another program's file and its cache is offered for removal: a
    // relative path would be taken against whatever folder this process runs in.
    if (path->second.stringValue().empty() || path->second.stringValue().front() != '/') return std::nullopt;
    auto host = dictionary.find("host");
    // A missing or non-numeric "host" gives 0, not BVDropboxNotFound as defaultAccount uses.
    int64_t userHost = host != dictionary.end() && host->second.isNumber() ? host->second.int64Value() : 0;
    int64_t type = typeString == "personal" ? Personal : typeString == "business" ? Business : BVDropboxNotFound;
    // Trailing slashes are stripped next, keeping at least one character: "/a/Dropbox//" becomes
    // "/a/Dropbox" and "/" stays "/". Accounts then compare equal and join with "/.dropbox.cache"
    // the same way, whatever the file wrote.
    std::string folder = path->second.stringValue();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return BVDropboxAccount(folder, userHost, type);
}

BVDropboxAccount BVDropboxAccount::defaultAccount(const std::string& home) {
    return BVDropboxAccount(home + "/Dropbox", BVDropboxNotFound, BVDropboxNotFound);
}

std::shared_ptr<BVDropbox> BVDropbox::dropbox(const BVPaths& paths) {
    return std::make_shared<BVDropbox>(paths.home() + "/.dropbox/info.json", paths.home());
}

std::vector<BVDropboxAccount> BVDropbox::fetchAccounts() const {
    // A missing file is logged with errno's text before any read is tried; in every failure case
    // the result is empty, and the caller falls back on its own default.
    if (access(url_.c_str(), F_OK) != 0) {
        BVLogger::debug("Dropbox info.json is unreachable - " + std::string(strerror(errno)));
        return {};
    }
    std::string text;
    BVError error;
    // The read is capped at kMaximumInfoFileBytes (1 MiB, from 1 << 20).
    if (!BVFileIO::readFile(url_, text, kMaximumInfoFileBytes, &error)) {
        BVLogger::debug("Cannot obtain info.json data from disk - " + error.localizedDescription());
        return {};
    }
    auto document = BVJSONCodec::decode(text, &error);
    if (!document) {
        BVLogger::debug("Cannot parse dropbox info.json - " + error.localizedDescription());
        return {};
    }
    std::vector<BVDropboxAccount> accounts;
    // Each member gives at most one account, in the decoded dictionary's order; members whose
    // value is not an object, and members that withDictionary rejects, are skipped without a log.
    for (const auto& [type, value] : document->dictionaryValue()) {
        if (!value.isDictionary()) continue;
        if (auto account = BVDropboxAccount::withDictionary(value.dictionaryValue(), type)) accounts.push_back(*account);
    }
    return accounts;
}
