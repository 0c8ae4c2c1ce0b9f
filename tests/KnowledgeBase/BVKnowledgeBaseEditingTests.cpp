// Adding and removing user entries: duplicates, notifications, the ignore list through module
// handles, update callbacks on their queue, and lookups running while the list changes.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "Foundation/Core/BVThreadSafety.h"
#include "KnowledgeBase/BVKnowledgeBaseWrapper.h"
#include "tests/KnowledgeBase/BVKnowledgeBaseFixture.h"
#include "tests/fixtures/BVMainQueueWaiter.h"

namespace {

// Notifications collected by the observers. The mutex guards the vector because posts may arrive
// from other threads, as in the callback test.
struct Recorded {
    std::vector<BVNotification> notifications;
    BVMutex lock;
    size_t count() {
        BVLockGuard guard(lock);
        return notifications.size();
    }
};

// Registers one observer for each of the add and remove notifications. They capture recorded by
// reference, so it must live as long as the center may post to them.
void record(BVNotificationCenter& center, Recorded& recorded) {
    for (const char* name : {BVKnowledgeBaseDidAddItemNotification, BVKnowledgeBaseDidRemoveItemNotification})
        center.addObserver(name, [&recorded](const BVNotification& n) {
            BVLockGuard guard(recorded.lock);
            recorded.notifications.push_back(n);
        });
}

// Decodes the scanner set carried in a notification's userInfo. at() throws if the key is absent.
BVScannerSet scannersOf(const BVNotification& n) { return BVScannerSetFromValue(n.userInfo.at(BVKnowledgeBaseScanners)); }

}  // namespace

TEST(BVKnowledgeBaseEditing, AddingTwiceStoresOnceAndPostsOnce) {
    BVKnowledgeBaseFixture f;
    // A shipped rule for scanner 10, used below to show that an entry already in the application
    // database is refused.
    f.buildShipped({BVRule(3, "~/.cache/shipped", 10)});
    auto kb = f.makeKnowledgeBase();
    Recorded recorded;
    record(f.center, recorded);
    BVDictionary info{{BVItemInfoValueKey, "~/.cache/a_b"}, {BVItemInfoAdditionalInfoKey, BVDictionary{{"path", "~/.cache/a_b"}}}};
    // The first add stores and posts. The identical second add returns false and posts nothing.
    EXPECT_TRUE(kb->addItemWithItemInfo(info, 3, {10}));
    EXPECT_FALSE(kb->addItemWithItemInfo(info, 3, {10}));
    // "_" is not a wildcard: a different name is not a duplicate.
    EXPECT_TRUE(kb->addItemWithItemInfo({{BVItemInfoValueKey, "~/.cache/aXb"}}, 3, {10}));
    // Already a rule of the application database for the same scanner.
    EXPECT_FALSE(kb->addItemWithItemInfo({{BVItemInfoValueKey, "~/.cache/shipped"}}, 3, {10}));
    // An empty value is refused.
    EXPECT_FALSE(kb->addItemWithItemInfo({{BVItemInfoValueKey, ""}}, 3, {10}));
    // Two posts, for "~/.cache/a_b" and "~/.cache/aXb"; the three refused adds posted nothing.
    ASSERT_EQ(recorded.count(), 2u);
    EXPECT_EQ(scannersOf(recorded.notifications[0]), BVScannerSet{10});
    EXPECT_EQ(recorded.notifications[0].userInfo.at(BVKnowledgeBaseItemType).int64Value(), 3);
    EXPECT_TRUE(kb->isBlackItem(f.home() + "/.cache/a_b", 10, false));
    // The entry holds only for the scanner it was added for.
    EXPECT_FALSE(kb->isBlackItem(f.home() + "/.cache/a_b", 9, false));
    auto items = kb->userIgnoreItemsForScanners({10});
    // Both user entries for scanner 10 are listed, not the shipped rule; the one added first comes
    // first.
    ASSERT_EQ(items.size(), 2u);
    // AdditionalInfo supplied on add comes back with the item.
    EXPECT_EQ(items[0].at(BVItemInfoAdditionalInfoKey)["path"].stringValue(), "~/.cache/a_b");
}

TEST(BVKnowledgeBaseEditing, GrayItemsOfLanguageAndBinaryScannersAreStoredForAllThree) {
    BVKnowledgeBaseFixture f;
    f.buildShipped({});
    auto kb = f.makeKnowledgeBase();
    BVDictionary info{{BVItemInfoValueKey, "/Applications/Vendor.app"},
                      {BVItemInfoApplicationInfoKey, BVKBApplicationInfo("Vendor", "com.vendor").value()}};
    // A gray item added for scanner 30 alone is expected on all three scanners of its group.
    ASSERT_TRUE(kb->addItemWithItemInfo(info, 4, {30}));
    FMDatabase& db = kb->userDatabase()->unguarded();
    // One row and one AppNote per scanner, but the application itself is stored once.
    EXPECT_EQ(db.longForQuery("SELECT count(*) FROM Item WHERE ItemType = 4"), 3);
    EXPECT_EQ(db.longForQuery("SELECT count(*) FROM AppNote"), 3);
    EXPECT_EQ(db.longForQuery("SELECT count(*) FROM Application"), 1);
    bool isUser = false;
    // A lookup with different letter case and scanner 11 still finds it. isUser reports that the
    // match came from the user database.
    EXPECT_TRUE(kb->isGrayItem("/Applications/vendor.app", 11, &isUser));
    EXPECT_TRUE(isUser);
    // Quitting and application files must name an application.
    EXPECT_FALSE(kb->addItemWithItemInfo({{BVItemInfoValueKey, "~/x"}}, 0, {10}));
}

TEST(BVKnowledgeBaseEditing, ModuleHandlesStoreForEveryMemberAndListOnce) {
    BVKnowledgeBaseFixture f;
    f.buildShipped({});
    auto kb = f.makeKnowledgeBase();
    Recorded recorded;
    record(f.center, recorded);
    // systemJunk's identifier stands for a group, so adding through it writes a row for every
    // member scanner. userCaches is scanner 10 on its own.
    BVKnowledgeBaseWrapper systemJunk(kb, 1000001, 25, &f.center);
    BVKnowledgeBaseWrapper userCaches(kb, 10, 29, &f.center);
    BVKnowledgeBaseWrapper mail(kb, 1000004, 25, &f.center);
    ASSERT_TRUE(systemJunk.createIgnoreItemWithInfo(BVIgnoreItemInfo("~/.cache/mine")));
    ASSERT_TRUE(mail.createIgnoreItemWithInfo(BVIgnoreItemInfo("~/Mail/.*\\.eml", true)));
    // Sixteen rows for one entry, yet fetchIgnoreItems below lists it once.
    EXPECT_EQ(kb->userDatabase()->unguarded().longForQuery("SELECT count(*) FROM Item WHERE Value = '~/.cache/mine'"), 16);
    auto listed = systemJunk.fetchIgnoreItems();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->item(), "~/.cache/mine");
    ASSERT_EQ(mail.fetchIgnoreItems().size(), 1u);
    EXPECT_TRUE(mail.fetchIgnoreItems()[0]->isItemRegex());
    // The scanner-10 handle sees the entry added through the group, because scanner 10 has a row
    // of it.
    EXPECT_TRUE(userCaches.isIgnoreItem(f.home() + "/.cache/mine"));
    // The regex matches regardless of case: ".eml" matches "x.EML".
    EXPECT_TRUE(mail.isIgnoreItem(f.home() + "/Mail/x.EML"));

    // Removing through the single-scanner handle deletes only scanner 10's row. The other members
    // keep theirs, as the scanner 9 check shows.
    ASSERT_TRUE(userCaches.removeIgnoreItem("~/.cache/mine"));  // only scanner 10's row
    EXPECT_FALSE(userCaches.isIgnoreItem(f.home() + "/.cache/mine"));
    EXPECT_TRUE(kb->isBlackItem(f.home() + "/.cache/mine", 9, false));
    // Removes all of the group's entries and leaves the mail handle's entry.
    ASSERT_TRUE(systemJunk.removeIgnoreItems());
    EXPECT_TRUE(systemJunk.fetchIgnoreItems().empty());
    EXPECT_EQ(mail.fetchIgnoreItems().size(), 1u);
    // Clears every user entry, mail's included.
    ASSERT_TRUE(kb->resetUserIgnoreList());
    EXPECT_TRUE(mail.fetchIgnoreItems().empty());
    EXPECT_FALSE(mail.isIgnoreItem(f.home() + "/Mail/x.eml"));
    // Five posts: two adds, the single-row removal, the group removal and the reset. The third is
    // the removal through userCaches, which names scanner 10 only.
    ASSERT_EQ(recorded.count(), 5u);
    EXPECT_EQ(recorded.notifications[2].name, BVKnowledgeBaseDidRemoveItemNotification);
    EXPECT_EQ(scannersOf(recorded.notifications[2]), BVScannerSet{10});
}

TEST(BVKnowledgeBaseEditing, SelectionMemoryStopsPreselection) {
    BVKnowledgeBaseFixture f;
    f.buildShipped({});
    auto kb = f.makeKnowledgeBase();
    BVKnowledgeBaseWrapper caches(kb, 10, 29, &f.center);
    // A path containing a single quote, which must reach the database and come back intact.
    std::string path = f.home() + "/.cache/it's";
    EXPECT_TRUE(caches.shouldSelectItem(path));
    // Selection memory is stored through group 1000001, and scanner 10's handle consults it.
    ASSERT_TRUE(kb->addItemsToSelectionMemory({path}, {1000001}));
    EXPECT_FALSE(caches.shouldSelectItem(path));
    // Resetting item type 7 for scanner 10 clears that memory, so preselection returns.
    EXPECT_TRUE(kb->resetUserKnowledgeBaseForItemTypes({7}, {10}));
    EXPECT_TRUE(caches.shouldSelectItem(path));
}

TEST(BVKnowledgeBaseEditing, UpdateCallbacksRunOnTheirQueueForTheirScanners) {
    BVKnowledgeBaseFixture f;
    f.buildShipped({});
    auto kb = f.makeKnowledgeBase();
    BVKnowledgeBaseWrapper caches(kb, 1000001, 25, &f.center);
    BVKnowledgeBaseWrapper mail(kb, 1000004, 25, &f.center);
    std::atomic<int> cachesCalls{0}, mailCalls{0};
    std::atomic<bool> onMain{false};
    auto main = BVDispatchQueue::main();
    // The callback records whether it ran on the main queue and how often it was called.
    caches.handleUpdate([&] {
        onMain = main->isCurrent();
        ++cachesCalls;
    });
    mail.handleUpdate([&] { ++mailCalls; });
    // The write happens on another thread, so the callback has to be dispatched to the main queue
    // and not run on the writer.
    std::thread writer([&] { kb->addItemWithItemInfo({{BVItemInfoValueKey, "~/.cache/x"}}, 3, {10}); });
    writer.join();
    // Runs the main queue until the callback has run once; false means the waiter gave up.
    ASSERT_TRUE(BVRunMainQueueUntil([&] { return cachesCalls == 1; }));
    // Drains what is still queued, so an extra or stray callback would be counted before the
    // checks.
    BVRunLoop::drain();
    EXPECT_TRUE(onMain);
    // The add touched scanner 10 only, which does not reach the mail handle's callback.
    EXPECT_EQ(mailCalls, 0);
}

TEST(BVKnowledgeBaseEditing, LookupsRunWhileTheListChanges) {
    BVKnowledgeBaseFixture f;
    std::vector<BVRuleRecord> rules;
    // Two hundred literal rules and one regex for scanner 10, so lookups exercise both kinds of
    // match.
    for (int i = 0; i < 200; ++i) rules.push_back(BVRule(3, "~/.cache/rule" + std::to_string(i), 10));
    rules.push_back(BVRule(3, "~/\\.cache/re[0-9]+", 10, true));
    f.buildShipped(rules);
    auto kb = f.makeKnowledgeBase();
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            // Each reader makes its own handle on the shared knowledge base.
            BVKnowledgeBaseWrapper handle(kb, 10, 29, &f.center);
            while (!done) {
                // Shipped rules must hold at every moment while user entries are added and
                // removed. Every wrong answer is counted and checked once the threads are joined.
                if (!handle.isIgnoreItem(f.home() + "/.cache/rule7")) ++wrong;
                if (!handle.isIgnoreItem(f.home() + "/.cache/re42")) ++wrong;
                if (handle.isIgnoreItem(f.home() + "/.cache/nothing")) ++wrong;
            }
        });
    // Twenty adds, with every odd one removed again straight away, while the readers keep looking.
    for (int i = 0; i < 20; ++i) {
        std::string value = "~/.cache/user" + std::to_string(i);
        ASSERT_TRUE(kb->addItemWithItemInfo({{BVItemInfoValueKey, value}}, 3, {10}));
        // An add is visible to lookups as soon as it returns.
        EXPECT_TRUE(kb->isBlackItem(f.home() + "/.cache/user" + std::to_string(i), 10, false));
        if (i % 2) {
            ASSERT_TRUE(kb->removeItemWithFullItemValue(value, 3, {10}));
        }
    }
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(wrong, 0);
}

TEST(BVKnowledgeBaseEditing, EightStartingTogetherOnANewHomeMakeOneUserDatabaseAndKeepEveryEntry) {
    // Eight knowledge bases of one home, as eight programs starting at once have: each opens the
    // user database at the same moment (none exists yet) and adds an entry of its own.
    BVKnowledgeBaseFixture f;
    f.buildShipped({});
    std::vector<std::shared_ptr<BVKnowledgeBase>> programs;
    // All eight knowledge bases exist before any user database is on disk.
    for (int i = 0; i < 8; ++i) programs.push_back(f.makeKnowledgeBase());
    std::atomic<int> ready{0};
    std::vector<BVUserDatabaseState> states(programs.size());
    // char rather than bool, because std::vector<bool> packs bits and writes from different
    // threads to neighboring elements would race.
    std::vector<char> added(programs.size());  // one byte each: the threads write their own
    std::vector<std::thread> threads;
    for (size_t i = 0; i < programs.size(); ++i)
        threads.emplace_back([&, i] {
            // A barrier: each thread spins until all eight have arrived, so the opens happen
            // together.
            ready.fetch_add(1);
            while (ready.load() < int(programs.size())) std::this_thread::yield();
            // The state is read right after the barrier, while the user database may still be
            // being created by another thread.
            states[i] = programs[i]->userDatabaseState();
            added[i] = programs[i]->addItemWithItemInfo({{BVItemInfoValueKey, "~/.cache/app" + std::to_string(i)}}, 3, {10});
        });
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < programs.size(); ++i) {
        EXPECT_EQ(states[i], BVUserDatabaseState::Open) << i;
        EXPECT_TRUE(added[i]) << i;
    }
    // One database, nothing half-made beside it, holding what every one of them added.
    std::vector<std::string> names;
    // The folder may hold only the database file, with no journal, temporary file or second copy
    // left behind.
    for (const auto& entry : std::filesystem::directory_iterator(f.paths->knowledgeBaseFolder())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"userInfo.brkkb"});
    // A ninth knowledge base reads back all eight entries, one per program.
    EXPECT_EQ(f.makeKnowledgeBase()->userIgnoreItemsForScanners({10}).size(), programs.size());
}
