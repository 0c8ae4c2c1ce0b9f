/*
 * Builds a new controller for one browser or chat store on each call, once that store's account
 * folder is found. The account path is worked out first, from the Firefox profile in use, the
 * Safari folder if it is a directory, or the Skype account path. When none is found, `make`
 * answers nullptr and no controller exists. Each controller shares the factory's file manager,
 * paths and knowledge base, but two calls never share a connection.
 */
#include "PrivacyModule/Sources/Tools/Database/BVPrivacyDatabaseControllerFactory.h"

#include "ScanningService/Browsers/BVFirefoxProfiles.h"
#include "PrivacyModule/Sources/Tools/Skype/BVSkypeAccount.h"
#include "Foundation/FileSystem/BVPathsFolders.h"

BVPrivacyDatabaseControllerFactory::BVPrivacyDatabaseControllerFactory(std::shared_ptr<const BVPaths> paths,
                                                                       BVFileManagerPtr fileManager,
                                                                       std::shared_ptr<BVKnowledgeBase> knowledgeBase)
    : paths_(std::move(paths)), fileManager_(std::move(fileManager)), knowledgeBase_(std::move(knowledgeBase)) {}

// Asks BVFirefoxProfiles again on every call and caches nothing, so each controller sees the
// profile in use at the moment it is made.
BVFirefoxProfileChoice BVPrivacyDatabaseControllerFactory::firefoxProfile() const {
    return BVFirefoxProfiles::profileInUseOnDisk(*paths_, *fileManager_);
}

// Only the path of the choice is kept, so a choice without a path leaves no Firefox controller to
// be made.
std::optional<std::string> BVPrivacyDatabaseControllerFactory::firefoxAccountPath() const { return firefoxProfile().path; }

std::optional<std::string> BVPrivacyDatabaseControllerFactory::safariAccountPath() const {
    auto folder = paths_->folder(BVFolder::safariURL);
    // The folder must be known to `paths_` and must also be a directory; a plain file at that path
    // counts as no Safari folder.
    if (!folder || !fileManager_->isDirectoryAtPath(*folder)) return std::nullopt;
    return folder;
}

BVPrivacyDatabaseControllerPtr BVPrivacyDatabaseControllerFactory::make(const std::optional<std::string>& account,
                                                                        const std::string& name,
                                                                        const std::string& application) const {
    // No account folder means no controller, so every caller of the public makers must check for
    // nullptr.
    if (!account) return nullptr;
    return std::make_shared<BVPrivacyDatabaseController>(*account, name, application, fileManager_, paths_, knowledgeBase_);
}

BVPrivacyDatabaseControllerPtr BVPrivacyDatabaseControllerFactory::firefoxCookiesDatabaseController() const {
    return firefoxDatabseControllerWithDatabase("cookies.sqlite");
}
BVPrivacyDatabaseControllerPtr BVPrivacyDatabaseControllerFactory::firefoxBrowsingHistoryDatabaseController() const {
    return firefoxDatabseControllerWithDatabase("places.sqlite");
}
// Downloads and browsing history are both read from places.sqlite, each through its own controller
// and so its own connection to the same file.
BVPrivacyDatabaseControllerPtr BVPrivacyDatabaseControllerFactory::firefoxDownloadsHistoryDatabaseController() const {
    return firefoxDatabseControllerWithDatabase("places.sqlite");
}
BVPrivacyDatabaseControllerPtr BVPrivacyDatabaseControllerFactory::firefoxAutofillItemsDatabaseController() const {
    return firefoxDatabseControllerWithDatabase("formhistory.sqlite");
}
// Every Firefox store lives in the current profile folder and is reported under the name
// "Firefox".
BVPrivacyDatabaseControllerPtr BVPrivacyDatabaseControllerFactory::firefoxDatabseControllerWithDatabase(const std::string& name) const {
    return make(firefoxAccountPath(), name, "Firefox");
}
BVPrivacyDatabaseControllerPtr BVPrivacyDatabaseControllerFactory::safariBrowsingHistoryDatabaseController() const {
    return make(safariAccountPath(), "History.db", "Safari");
}
BVPrivacyDatabaseControllerPtr BVPrivacyDatabaseControllerFactory::skypeDatabaseController() const {
    // The chat account folder comes from BVSkypeAccount, using the same paths and file manager
    // that the factory holds.
    return make(BVSkypeAccount::skypeAccountPath(*paths_, *fileManager_), "main.db", "Skype");
}
