/*
 * Builds the Safari compound scan from what the factory can locate. The public constructor calls
 * the static members() to build the member tasks and the empty groups, then passes both through
 * the private constructor to BVPrivacyCompoundScanTask along with the Safari bundle id. Without an
 * account folder every kind becomes an empty group and no task runs. Otherwise, browsing history
 * depends on a database controller and cookies on a cookie store. The file-based kinds and local
 * storage are always scanned under the folder.
 */
#include "PrivacyModule/Sources/Tasks/Safari/BVSafariItemsTask.h"

#include "Foundation/Core/BVFileIO.h"
#include "PrivacyModule/Sources/BVPrivacyFilesTask.h"
#include "PrivacyModule/Sources/Tasks/Safari/BVSafariCleanTasks.h"
#include "PrivacyModule/Sources/Tasks/Safari/BVSafariScanTasks.h"

// The base initializer must receive finished lists, so members() builds them first and the private
// constructor unpacks the returned struct.
BVSafariItemsTask::BVSafariItemsTask(const BVPrivacyDatabaseControllerFactory& factory, BVHTTPCookieStoragePtr cookies,
                                     const BVScanSwitches& switches)
    : BVSafariItemsTask(members(factory, cookies, switches), switches) {}

BVSafariItemsTask::BVSafariItemsTask(Members m, const BVScanSwitches& switches)
    : BVPrivacyCompoundScanTask(BVPrivacyModuleScanIdentifierSafari, std::move(m.tasks), {BVSafariBundleIdentifier}, std::move(m.emptyGroups),
                                switches) {}

BVSafariItemsTask::Members BVSafariItemsTask::members(const BVPrivacyDatabaseControllerFactory& factory, const BVHTTPCookieStoragePtr& cookies,
                                                      const BVScanSwitches& switches) {
    Members m;
    std::vector<std::string> bundle{BVSafariBundleIdentifier};
    auto folder = factory.safariAccountPath();
    // Without the folder no path can be built, so all six kinds are reported as empty groups and
    // none is scanned.
    if (!folder) {
        for (const char* kind : {BVPrivacyModuleScanIdentifierSafariBrowsingHistory, BVPrivacyModuleScanIdentifierSafariAutofillValues,
                                 BVPrivacyModuleScanIdentifierSafariLastSessionTabs, BVPrivacyModuleScanIdentifierSafariCookies,
                                 BVPrivacyModuleScanIdentifierSafariDownloadsHistory, BVPrivacyModuleScanIdentifierSafariLocalStorage})
            m.emptyGroups.push_back(std::make_shared<BVPrivacyGroupModel>(kind));
        return m;
    }
    // When the factory gives no history database controller, no history task is added here.
    if (auto c = factory.safariBrowsingHistoryDatabaseController())
        m.tasks.push_back(std::make_shared<BVSafariBrowsingHistoryTask>(std::make_shared<BVSafariBrowsingHistoryDataController>(c), bundle,
                                                                               switches));
    // Form values and the last session are plain files under the account folder, handled by the
    // generic files task with one name each.
    m.tasks.push_back(std::make_shared<BVPrivacyFilesTask>(BVPrivacyModuleScanIdentifierSafariAutofillValues, *folder,
                                                           std::vector<std::string>{"Form Values"}, bundle, factory.fileManager(), switches));
    m.tasks.push_back(std::make_shared<BVPrivacyFilesTask>(BVPrivacyModuleScanIdentifierSafariLastSessionTabs, *folder,
                                                           std::vector<std::string>{"LastSession.plist"}, bundle, factory.fileManager(),
                                                           switches));
    // A null store still leaves the cookies kind visible, as an empty group.
    if (cookies) m.tasks.push_back(std::make_shared<BVSafariCookiesTask>(cookies, bundle, switches));
    else m.emptyGroups.push_back(std::make_shared<BVPrivacyGroupModel>(BVPrivacyModuleScanIdentifierSafariCookies));
    // The downloads list is read from Downloads.plist inside the account folder. The same paths
    // object goes to the task for tilde expansion.
    m.tasks.push_back(std::make_shared<BVSafariDownloadsHistoryTask>(
        std::make_shared<BVSafariDownloadsHistoryDataController>(factory.paths(), BVFileIO::appendPathComponent(*folder, "Downloads.plist")),
        factory.paths(), factory.fileManager(), bundle, switches));
    // Local storage is walked from the LocalStorage folder under the account folder.
    m.tasks.push_back(std::make_shared<BVSafariLocalStorageTask>(*folder, factory.fileManager(), bundle, switches));
    return m;
}
