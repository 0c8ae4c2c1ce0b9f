// The photo-library trashes over a scripted library (this host has none): the library trash and
// the duplicate finder's album are listed with their files' sizes, hidden or trashed albums are
// skipped, the library is always closed, and the clean tasks change the library and report
// every photo, including when the library does not open.
#include <gtest/gtest.h>

#include "Foundation/FileSystem/BVFileManager.h"
#include "ScanningService/CoreScanning/BVCleanTaskResult.h"
#include "ScanningService/CoreScanning/BVRemovalResult.h"
#include "TrashAndMediaJunkModule/Trash/BVPhotosItemModel.h"
#include "TrashAndMediaJunkModule/Trash/BVPhotosTrashCleanTasks.h"
#include "TrashAndMediaJunkModule/Trash/BVPhotosTrashScanTasks.h"
#include "TrashAndMediaJunkModule/Trash/BVTrashModule.h"
#include "tests/fixtures/BVTemporaryFolder.h"
#include "tests/fixtures/BVTestFileManager.h"
#include "tests/fixtures/BVTestRemover.h"

namespace {

// A library held in memory; the files its versions name are real, so sizes are measured.
class ScriptedLibrary final : public BVPhotos {
public:
    // Keeps the path handed in by SetUp, which is a real folder, so libraryURL() names a library
    // whose files the tests create and measure.
    explicit ScriptedLibrary(std::string url) : url_(std::move(url)) {}
    // Records the requested timeout and counts each call. When openFails is set, it fills the
    // error (if one is asked for) with code 9 and "timed out" and returns false. The clean test
    // expects that description back on each photo's result.
    bool openLibraryWithTimeout(double seconds, BVError* error) override {
        timeout = seconds;
        ++opens;
        if (openFails && error) *error = BVError(BVPhotosErrorDomain, 9, BVDictionary{{BVLocalizedDescriptionKey, BVValue("timed out")}});
        return !openFails;
    }
    // Counted so the tests can check that every scan closes the library once, including a scan of
    // an empty trash.
    void closeLibrary() override { ++closes; }
    std::string libraryURL() const override { return url_; }
    // Album requests are filtered by evaluating the predicate on name, isHidden and isInTrash.
    // Version requests use the trash pool for TrashedModels and the all pool for any other kind,
    // filtered on uuid. A request without a predicate matches everything.
    BVPhotosRequestResult executeRequest(const BVPhotosLibraryRequest& request) override {
        BVPhotosRequestResult r;
        if (request.kind == BVPhotosLibraryRequest::Kind::Albums) {
            for (const auto& a : albums)
                if (!request.predicate || request.predicate->evaluate({{"name", BVValue(a.name)},
                                                                       {"isHidden", BVValue(a.isHidden)},
                                                                       {"isInTrash", BVValue(a.isInTrash)}}))
                    r.albums.push_back(a);
        } else {
            const auto& pool = request.kind == BVPhotosLibraryRequest::Kind::TrashedModels ? trash : all;
            for (const auto& v : pool)
                if (!request.predicate || request.predicate->evaluate({{"uuid", BVValue(v.uuid)}})) r.versions.push_back(v);
        }
        return r;
    }
    // Gives each version bare thumbnail and preview names built from its uuid; version() writes
    // derivative files with the same names.
    void loadImageProxyState(BVPhotosVersion& v) override {
        v.thumbnailPath = v.uuid + "_thumb.jpg";
        v.fullSizePreviewPath = v.uuid + "_preview.jpg";
    }
    // Only a move into the trash with reason 2 is recorded, so movedToTrash lists exactly the
    // album photos a clean task sent to the library trash.
    void setIsInTrash(const BVPhotosVersion& v, bool inTrash, int reason) override {
        if (inTrash && reason == 2) movedToTrash.push_back(v.uuid);
    }
    // One entry per call holding the uuids asked for. The result is clearError, where an empty
    // optional means success.
    std::optional<BVError> clearModelFromTrashSynchronously(const std::set<std::string>& uuids) override {
        cleared.push_back(uuids);
        return clearError;
    }

    std::string url_;
    std::vector<BVPhotosAlbum> albums;
    // trash answers TrashedModels requests and all answers every other version request; the clean
    // test leaves D2 out of all so the library no longer knows it.
    std::vector<BVPhotosVersion> trash, all;
    bool openFails = false;
    std::optional<BVError> clearError;
    int opens = 0, closes = 0;
    double timeout = 0;
    std::vector<std::string> movedToTrash;
    // One set per clear call, in call order; tests clear it before a later step to inspect only
    // that step's call.
    std::vector<std::set<std::string>> cleared;
};

// Each test gets a fresh temporary folder holding a library folder, plus a scripted library whose
// URL is that folder.
class PhotosTrash : public ::testing::Test {
protected:
    void SetUp() override { library = std::make_shared<ScriptedLibrary>(t.folder("Photos Library.photoslibrary")); }
    // Writes the original with the given size, a 100-byte thumbnail and a 5000-byte preview, and
    // returns a version naming only the original. Calling it twice with one uuid rewrites those
    // files.
    BVPhotosVersion version(const std::string& uuid, uint64_t bytes) {
        BVPhotosVersion v;
        v.uuid = uuid;
        v.masterPath = t.file("Photos Library.photoslibrary/originals/" + uuid + ".heic", bytes);
        t.file("Photos Library.photoslibrary/resources/derivatives/masters/" + uuid + "_thumb.jpg", 100);
        t.file("Photos Library.photoslibrary/resources/derivatives/" + uuid + "_preview.jpg", 5000);
        return v;
    }
    // A result with no items gives an empty list; an entity that is not a photo model would be a
    // null entry.
    std::vector<std::shared_ptr<BVPhotosItemModel>> photos(const BVScanResultPtr& r) {
        std::vector<std::shared_ptr<BVPhotosItemModel>> list;
        for (const auto& e : r->items().value_or(std::vector<BVEntityPtr>{})) list.push_back(std::dynamic_pointer_cast<BVPhotosItemModel>(e));
        return list;
    }
    BVTemporaryFolder t;
    BVFileManagerPtr files = BVTestFileManager();
    std::shared_ptr<ScriptedLibrary> library;
};

}  // namespace

TEST_F(PhotosTrash, TheLibraryTrashListsEveryPhotoWithItsFiles) {
    BVTemporaryFolder removerHome;
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    // A is 20000 bytes and B is 3000, each with its two derivatives.
    library->trash = {version("A", 20000), version("B", 3000)};
    BVPhotosTrashScanTask task(library, files);
    auto models = photos(task.scan());
    ASSERT_EQ(models.size(), 2u);
    // The scan opens the library with a 60-second timeout and closes it exactly once.
    EXPECT_EQ(library->timeout, 60);
    EXPECT_EQ(library->closes, 1);
    const auto& a = *models[0];
    EXPECT_EQ(a.versionUuid(), "A");
    EXPECT_EQ(a.name(), "A.heic");
    EXPECT_EQ(a.type(), uint64_t(BVPhotosItemTypeLibraryTrash));
    EXPECT_EQ(a.libraryURL(), library->libraryURL());
    EXPECT_EQ(a.thumbnails().size(), 2u);
    // A's size is its two derivatives plus its original: about 100 + 5000 + 20000 bytes, as the
    // file manager measures them.
    uint64_t expected = 0;
    for (const auto& p : a.thumbnails()) expected += files->itemSizeAtPath(p);
    EXPECT_EQ(a.size(), expected + files->itemSizeAtPath(t / "Photos Library.photoslibrary/originals/A.heic"));
    EXPECT_TRUE(a.autoselected());
    // Removing a photo as a file is refused: only the library may drop it.
    EXPECT_TRUE(models[0]->remove(*remover)->error());
    EXPECT_TRUE(BVTestFileManager()->fileExistsAtPath(t / "Photos Library.photoslibrary/originals/A.heic"));

    // Same photo, other list: not equal.
    auto twin = BVPhotosItemModel::modelWithPhoto(std::dynamic_pointer_cast<const BVValueObject>(a.value())->value().dictionaryValue(),
                                                  BVPhotosItemTypeTwinaraAlbum, a.libraryURL(), true, *files);
    // Built from A's own dictionary with only the type changed, so the inequality shows that the
    // list type takes part in equality.
    EXPECT_FALSE(twin->isEqual(a));

    // An empty trash still opens and closes the library; one that does not open gives nothing.
    library->trash.clear();
    EXPECT_TRUE(photos(task.scan()).empty());
    // The second scan opened and closed again, so both counters read 2.
    EXPECT_EQ(library->opens, 2);
    EXPECT_EQ(library->closes, 2);
    library->openFails = true;
    auto failed = task.scan();
    // A library that does not open gives no error and no items here, unlike the clean task below,
    // which reports the open error.
    EXPECT_FALSE(failed->error());
    EXPECT_TRUE(failed->items()->empty());
}

TEST_F(PhotosTrash, TheDuplicatesAlbumInAnyLanguageUnlessHiddenOrTrashed) {
    // Each album is name, hidden, trashed, versions. Only visible, untrashed albums with a
    // duplicates name pass, so D1 and J1/J2 remain, while H1, T1 and the Holidays album's X1 are
    // dropped.
    library->albums = {{"Doublons Twinara", false, false, {version("D1", 100)}},
                       {"Twinara Duplicates", true, false, {version("H1", 100)}},
                       {"Twinara Duplicates", false, true, {version("T1", 100)}},
                       {"Holidays", false, false, {version("X1", 100)}},
                       {"Twinara の重複項目", false, false, {version("J1", 100), version("J2", 100)}}};
    BVTwinaraTrashScanTask task(library, files);
    std::vector<std::string> uuids;
    for (const auto& m : photos(task.scan())) {
        uuids.push_back(m->versionUuid());
        EXPECT_EQ(m->type(), uint64_t(BVPhotosItemTypeTwinaraAlbum));
    }
    // Albums are listed in library order, each with its versions in order.
    EXPECT_EQ(uuids, (std::vector<std::string>{"D1", "J1", "J2"}));
    EXPECT_EQ(library->closes, 1);

    // Older systems keep thumbnails beside the version and do not preselect.
    BVSystemVersion::setCurrent({10, 13, 0});
    library->albums = {{"Twinara Duplicates", false, false, {version("OLD", 100)}}};
    library->albums[0].versions[0].adjustmentUuid = "ADJ";
    // 255 appears in the proxy names as lowercase hex "ff".
    library->albums[0].versions[0].modelId = 255;
    library->albums[0].versions[0].proxyFolder = "/lib/proxies";
    auto old = photos(task.scan());
    BVSystemVersion::resetCurrent();
    ASSERT_EQ(old.size(), 1u);
    EXPECT_FALSE(old[0]->autoselected());
    EXPECT_EQ(old[0]->thumbnailPath(), "/lib/proxies/ADJ_thumb_ff.jpg");
    EXPECT_EQ(old[0]->miniThumbnailPath(), "/lib/proxies/ADJ_mini_ff.jpg");
}

TEST_F(PhotosTrash, CleanTasksChangeTheLibraryAndReportEveryPhoto) {
    BVTemporaryFolder removerHome;
    auto remover = BVTestRemover(std::make_shared<BVPaths>(BVLayout::linux, removerHome.path()));
    library->trash = {version("A", 20000), version("B", 3000)};
    auto trashed = photos(BVPhotosTrashScanTask(library, files).scan());
    // The two scanned photos go to the library in one clear call.
    auto cleaned = BVPhotosTrashCleanTask(trashed, library).perform(*remover);
    ASSERT_EQ(library->cleared.size(), 1u);
    EXPECT_EQ(library->cleared[0], (std::set<std::string>{"A", "B"}));
    EXPECT_EQ(cleaned->state(), uint64_t(BVRemovalStateSucceeded));
    // On success the freed size is the sum of both photos' measured sizes.
    EXPECT_EQ(cleaned->cleanedSize(), trashed[0]->size() + trashed[1]->size());

    // The library's own error is every photo's; nothing counts as freed.
    library->clearError = BVError(BVPhotosErrorDomain, 5);
    cleaned = BVPhotosTrashCleanTask(trashed, library).perform(*remover);
    EXPECT_EQ(cleaned->state(), uint64_t(BVRemovalStateFailed));
    EXPECT_EQ(cleaned->cleanedSize(), 0u);
    library->clearError.reset();
    library->openFails = true;
    cleaned = BVPhotosTrashCleanTask(trashed, library).perform(*remover);
    // When the library does not open there is still one result per photo, each carrying the "timed
    // out" error.
    ASSERT_EQ(cleaned->results().size(), 2u);
    EXPECT_EQ(cleaned->results()[1]->error()->localizedDescription(), "timed out");
    library->openFails = false;
    // An empty photo list yields a result with no entries.
    EXPECT_TRUE(BVPhotosTrashCleanTask({}, library).perform(*remover)->results().empty());

    // The album's photos go to the library trash first, then out of it; one the library no
    // longer has frees nothing.
    library->albums = {{"Twinara Duplicates", false, false, {version("D1", 4000), version("D2", 4000)}}};
    auto album = photos(BVTwinaraTrashScanTask(library, files).scan());
    // Only D1 can be found by uuid, so D2 is neither moved to the trash nor cleared.
    library->all = {library->albums[0].versions[0]};
    library->cleared.clear();
    // Both album photos of one library become a single clean task.
    auto tasks = BVTrashCleanTasks({album[0], album[1]}, library);
    ASSERT_EQ(tasks.size(), 1u);
    cleaned = tasks[0]->perform(*remover);
    EXPECT_EQ(library->movedToTrash, (std::vector<std::string>{"D1"}));
    EXPECT_EQ(library->cleared.at(0), (std::set<std::string>{"D1"}));
    // One of two photos freed, so the state is PartlySucceeded and only D1's size counts.
    EXPECT_EQ(cleaned->state(), uint64_t(BVRemovalStatePartlySucceeded));
    EXPECT_EQ(cleaned->cleanedSize(), album[0]->size());
}
