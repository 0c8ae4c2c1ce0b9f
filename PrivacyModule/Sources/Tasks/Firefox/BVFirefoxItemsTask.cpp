/*
 * Builds the compound scan for one browser profile. members() asks the factory for the profile and
 * the store controllers. It makes one child scan task for each item kind that can be read and an
 * empty group for each kind that cannot, then the private constructor hands these lists, the
 * bundle identifier and any profile problem to BVPrivacyCompoundScanTask. Every choice is made
 * once, while the task is being constructed.
 */
#include "PrivacyModule/Sources/Tasks/Firefox/BVFirefoxItemsTask.h"

#include "PrivacyModule/Sources/Tasks/Firefox/BVFirefoxScanTasks.h"

// The base class needs the finished task and group lists in its own initializer, so a static
// function computes them before the base is built.
BVFirefoxItemsTask::BVFirefoxItemsTask(const BVPrivacyDatabaseControllerFactory& factory, const BVScanSwitches& switches)
    : BVFirefoxItemsTask(members(factory, switches), switches) {}

// Each Members field is moved into the base, so m must not be read after this line.
BVFirefoxItemsTask::BVFirefoxItemsTask(Members m, const BVScanSwitches& switches)
    : BVPrivacyCompoundScanTask(BVPrivacyModuleScanIdentifierFirefox, std::move(m.tasks), {BVFirefoxBundleIdentifier},
                                std::move(m.emptyGroups), switches, std::move(m.problem)) {}

// Child tasks run in the order they are pushed here: cookies, browsing history, downloads, form
// values, last-session tabs, saved logins.
BVFirefoxItemsTask::Members BVFirefoxItemsTask::members(const BVPrivacyDatabaseControllerFactory& factory, const BVScanSwitches& switches) {
    Members m;
    std::vector<std::string> bundle{BVFirefoxBundleIdentifier};
    // An empty group named by the kind's scan identifier keeps that kind in the result, shown with
    // nothing in it.
    auto missing = [&](const char* identifier) { m.emptyGroups.push_back(std::make_shared<BVPrivacyGroupModel>(identifier)); };
    auto choice = factory.firefoxProfile();
    auto profile = choice.path;
    // The choice's problem is passed on whether or not a path came back, so a listed profile that
    // was skipped still reports why.
    m.problem = choice.problem;
    // Without a profile path none of the six kinds can be scanned. All six become empty groups, no
    // task is made, and the problem may still be set.
    if (!profile) {
        for (const char* kind : {BVPrivacyModuleScanIdentifierFirefoxCookies, BVPrivacyModuleScanIdentifierFirefoxBrowsingHistory,
                                 BVPrivacyModuleScanIdentifierFirefoxDownloadsHistory, BVPrivacyModuleScanIdentifierFirefoxAutofillValues,
                                 BVPrivacyModuleScanIdentifierFirefoxLastSessionTabs, BVPrivacyModuleScanIdentifierFirefoxSavedPasswords})
            missing(kind);
        return m;
    }
    // Each database controller may be absent. Then only that kind becomes an empty group, while
    // the other kinds still get their tasks.
    if (auto c = factory.firefoxCookiesDatabaseController())
        m.tasks.push_back(std::make_shared<BVFirefoxCookiesScanTask>(std::make_shared<BVFirefoxCookiesController>(c), bundle, switches));
    else missing(BVPrivacyModuleScanIdentifierFirefoxCookies);
    if (auto c = factory.firefoxBrowsingHistoryDatabaseController())
        m.tasks.push_back(std::make_shared<BVFirefoxBrowsingHistoryScanTask>(std::make_shared<BVFirefoxBrowsingHistoryController>(c), bundle,
                                                                                  switches));
    else missing(BVPrivacyModuleScanIdentifierFirefoxBrowsingHistory);
    if (auto c = factory.firefoxDownloadsHistoryDatabaseController())
        m.tasks.push_back(std::make_shared<BVFirefoxDownloadsHistoryScanTask>(std::make_shared<BVFirefoxDownloadsHistoryController>(c), bundle,
                                                                                   switches));
    else missing(BVPrivacyModuleScanIdentifierFirefoxDownloadsHistory);
    if (auto c = factory.firefoxAutofillItemsDatabaseController())
        m.tasks.push_back(std::make_shared<BVFirefoxAutofillItemsScanTask>(std::make_shared<BVFirefoxAutofillItemsController>(c), bundle,
                                                                                switches));
    else missing(BVPrivacyModuleScanIdentifierFirefoxAutofillValues);
    // The last-session tabs and saved-logins tasks need only the profile path, not a database
    // controller, so both are added whenever a profile exists. The tabs task takes the
    // dereferenced path and the logins task takes the optional.
    m.tasks.push_back(BVFirefoxLastSessionTabsTask(*profile, bundle, factory.fileManager(), switches));
    m.tasks.push_back(std::make_shared<BVFirefoxSavedPasswordsScanTask>(profile, factory.paths(), bundle, switches));
    return m;
}
