// The file trashes on fixture homes and volumes: the user's, cloud and per-application trashes
// of both layouts, the mounted volumes that get a task, the mount table, and mail trashes with
// and without downloaded attachments.
#include <gtest/gtest.h>

#include "Foundation/FileSystem/BVPOSIXFileManager.h"
#include <unistd.h>

#include <set>

#include "Foundation/FileSystem/BVMountedVolumes.h"
#include "ScanningService/CoreScanning/BVStoreItemModels.h"
#include "ScanningService/CoreScanning/BVURLRepresentableModel.h"
#include "TrashAndMediaJunkModule/Trash/BVMailTrashScanTask.h"
#include "TrashAndMediaJunkModule/Trash/BVMountedTrashesScanTask.h"
#include "TrashAndMediaJunkModule/Trash/BVTrashedFileModel.h"
#include "TrashAndMediaJunkModule/Trash/BVTrashesScanTask.h"
#include "tests/fixtures/BVTemporaryFolder.h"
#include "tests/fixtures/BVTestFileManager.h"

namespace {

// A non-tree entity gives an empty list rather than a null dereference.
std::vector<BVEntityPtr> childrenOf(const BVEntityPtr& e) {
    auto tree = std::dynamic_pointer_cast<BVTreeEntity>(e);
    return tree ? tree->children() : std::vector<BVEntityPtr>{};
}

// Expects a file model with a URL; any other entity would be dereferenced as null.
std::string pathOf(const BVEntityPtr& e) { return std::dynamic_pointer_cast<BVFileModel>(e)->url()->path(); }

// The one group entity of a trash result (none for a trash that holds nothing), and its items'
// paths relative to `base`.
std::set<std::string> itemsOf(const BVScanResultPtr& result, const std::string& base, BVEntityPtr* group = nullptr) {
    // EXPECT rather than ASSERT, so the paths are still returned and the calling test goes on
    // after a reported failure.
    EXPECT_FALSE(result->error());
    auto items = result->items().value_or(std::vector<BVEntityPtr>{});
    EXPECT_LE(items.size(), 1u);
    if (items.empty()) return {};
    if (group) *group = items[0];
    std::set<std::string> paths;
    // Strips the base and its slash: base "/tmp/x/home" and "/tmp/x/home/.Trash/old.txt" give
    // ".Trash/old.txt". Every item must lie under base.
    for (const auto& c : childrenOf(items[0])) paths.insert(pathOf(c).substr(base.size() + 1));
    return paths;
}

// A mailbox stub: trashMailBoxURL is the optional trash folder, and trashes() returns the message
// paths exactly as given, including ones that do not exist.
class Mailbox final : public BVMailBox {
public:
    Mailbox(std::string name, std::string type, bool enabled, std::optional<std::string> trash, std::vector<std::string> messages)
        : name_(std::move(name)), type_(std::move(type)), enabled_(enabled), trash_(std::move(trash)), messages_(std::move(messages)) {}
    std::string name() const override { return name_; }
    // Without a trash folder the folder path is the empty string.
    std::string folderPath() const override { return trash_.value_or(""); }
    std::string accountType() const override { return type_; }
    bool isEnabled() const override { return enabled_; }
    std::optional<std::string> trashMailBoxURL() const override { return trash_; }
    std::vector<std::string> trashes() const override { return messages_; }
    // Equality and hash both use the name alone, so two stubs with one name count as the same
    // mailbox.
    bool isEqual(const BVObject& o) const override {
        auto* m = dynamic_cast<const Mailbox*>(&o);
        return m && m->name_ == name_;
    }
    size_t hash() const override { return std::hash<std::string>{}(name_); }
    std::string description() const override { return name_; }

private:
    std::string name_, type_;
    bool enabled_;
    std::optional<std::string> trash_;
    std::vector<std::string> messages_;
};

// Reports a fixed list so each case decides exactly which volume the factory sees.
struct Volumes final : BVMountedVolumes {
    std::vector<BVVolume> list;
    std::vector<BVVolume> mountedVolumes() const override { return list; }
};

}  // namespace

TEST(BVTrashesScan, ListsEveryTrashOfTheLayoutAndNeverALinkedTrashFolder) {
    BVTemporaryFolder t;
    std::string home = t.folder("home");
    // Empty trashes give no group at all (nothing to tick, nothing named "/").
    t.folder("home/.Trash");
    t.folder("home/.local/share/Trash/files");
    // The same home is scanned under both layouts, and each layout's trash is empty here.
    for (BVLayout layout : {BVLayout::macos, BVLayout::linux})
        EXPECT_TRUE(BVTrashesScanTask(BVTestFileManager(), std::make_shared<BVPaths>(layout, home)).scan()->items()->empty());

    t.file("home/.Trash/old.txt", 3000);
    t.file("home/.Trash/Folder/inside.txt", 5000);
    // Hidden entries in a trash are listed like any other.
    t.file("home/.Trash/.hidden", 10);
    t.file("home/Library/Mobile Documents/.Trash/cloud.key", 10);
    t.file("home/Library/Mobile Documents/com~apple~Pages/Documents/.Trash/draft.pages", 10);
    // A file outside a .Trash folder under Mobile Documents is not trash. The com~other container
    // below has no .Trash and adds nothing.
    t.file("home/Library/Mobile Documents/com~apple~Pages/Documents/kept.pages", 10);
    t.folder("home/Library/Mobile Documents/com~other/Documents");  // no trash of its own
    BVEntityPtr group;
    BVTrashesScanTask mac(BVTestFileManager(), std::make_shared<BVPaths>(BVLayout::macos, home));
    // Each trash's direct entries are its items: Folder is one item, and inside.txt is not listed
    // on its own.
    EXPECT_EQ(itemsOf(mac.scan(), home, &group),
              (std::set<std::string>{".Trash/.hidden", ".Trash/Folder", ".Trash/old.txt", "Library/Mobile Documents/.Trash/cloud.key",
                                     "Library/Mobile Documents/com~apple~Pages/Documents/.Trash/draft.pages"}));
    // The group stands for several folders: it is named, it is no path.
    EXPECT_EQ(group->value()->description(), "Trash");
    // The group is not URL-representable, since it covers several folders.
    EXPECT_FALSE(std::dynamic_pointer_cast<BVURLRepresentableModel>(group));
    // Each item is measured whole (a folder with what it holds); the group adds them up.
    uint64_t sum = 0;
    for (const auto& c : childrenOf(group)) {
        if (pathOf(c).ends_with("/Folder")) {
            // A folder item's size is the folder's own allocated bytes plus those of the file it
            // holds.
            EXPECT_EQ(c->size(), BVAllocatedBytes(home + "/.Trash/Folder") + BVAllocatedBytes(home + "/.Trash/Folder/inside.txt"));
        }
        sum += c->size();
    }
    EXPECT_EQ(group->size(), sum);
    // Every item is preselected: the autoselected size equals the whole group size.
    EXPECT_EQ(group->autoselectedSize(), group->size());

    // The linux layout: only the freedesktop trash, whose items know their records.
    t.file("home/.local/share/Trash/files/report.odt", 100);
    t.fileWithText("home/.local/share/Trash/info/report.odt.trashinfo", "[Trash Info]\nPath=/x/report.odt\n");
    // The macOS .Trash files still exist in this home, but the linux layout lists only the
    // freedesktop files folder.
    BVTrashesScanTask linux(BVTestFileManager(), std::make_shared<BVPaths>(BVLayout::linux, home));
    EXPECT_EQ(itemsOf(linux.scan(), home, &group), (std::set<std::string>{".local/share/Trash/files/report.odt"}));
    auto item = std::dynamic_pointer_cast<BVTrashedFileModel>(childrenOf(group).at(0));
    ASSERT_TRUE(item);
    // The record path pairs files/<name> with info/<name>.trashinfo in the same trash.
    EXPECT_EQ(item->infoRecordPath(), home + "/.local/share/Trash/info/report.odt.trashinfo");

    // A trash folder that is a link to elsewhere is not listed: its items are not trash.
    std::string elsewhere = t.folder("precious");
    t.file("precious/thesis.tex", 10);
    BVTemporaryFolder other;
    std::string home2 = other.folder("home");
    // A second home whose .Trash is a symlink to the precious folder; thesis.tex must not be
    // offered.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (home2 + "/.Trash").c_str()), 0);
    BVTrashesScanTask linked(BVTestFileManager(), std::make_shared<BVPaths>(BVLayout::macos, home2));
    EXPECT_TRUE(itemsOf(linked.scan(), home2).empty());
}

TEST(BVMountedTrashes, OnlyLocalWritableRemovableVolumesGetATask) {
    struct Case {
        BVLayout layout;
        BVVolume volume;
        bool cleanable;
    };
    // BVVolume fields run path, browsable, an unnamed false, local, read-only, hidden. The
    // defaults build a local, writable, visible, browsable volume.
    auto v = [](std::string path, bool local = true, bool readOnly = false, bool hidden = false, bool browsable = true) {
        return BVVolume{std::move(path), browsable, false, local, readOnly, hidden};
    };
    // On macos only a child of /Volumes qualifies, matched case-insensitively. On linux only a
    // child of the user's /media/<user> or /run/media/<user> qualifies. A read-only, non-local,
    // hidden or non-browsable volume is rejected.
    const Case cases[] = {
        {BVLayout::macos, v("/Volumes/USB"), true},
        {BVLayout::macos, v("/VOLUMES/Backup Disk"), true},
        {BVLayout::macos, v("/mnt/USB"), false},
        {BVLayout::macos, v("/Volumes"), false},
        {BVLayout::macos, v("/Volumes/CD", true, true), false},
        {BVLayout::macos, v("/Volumes/Share", false), false},
        {BVLayout::macos, v("/Volumes/Recovery", true, false, true), false},
        {BVLayout::macos, v("/Volumes/Quiet", true, false, false, false), false},
        {BVLayout::linux, v("/media/alice/USB"), true},
        {BVLayout::linux, v("/run/media/alice/USB"), true},
        {BVLayout::linux, v("/media/bob/USB"), false},
        {BVLayout::linux, v("/media/alice"), false},
        {BVLayout::linux, v("/media/alice/DVD", true, true), false},
        {BVLayout::linux, v("/media/alice/nas", false), false},
        {BVLayout::linux, v("/Volumes/USB"), false},
    };
    for (const auto& c : cases) {
        auto volumes = std::make_shared<Volumes>();
        volumes->list = {c.volume};
        // The user is named alice with uid 1000, which is why /media/bob/USB and /media/alice
        // itself are not the user's volumes.
        auto paths = std::make_shared<BVPaths>(c.layout, "/home/alice");
        BVMountedTrashesScanTasksFactory factory(volumes, paths, "alice", 1000, std::make_shared<BVPOSIXFileManager>(paths),
                                                 std::make_shared<BVKernelItemOwnership>());
        // A cleanable volume gets exactly one task; any other gets none.
        EXPECT_EQ(factory.tasks().size(), c.cleanable ? 1u : 0u) << c.volume.path;
    }
}

TEST(BVMountedTrashes, ScansTheUsersTrashOnTheVolume) {
    BVTemporaryFolder t;
    std::string volume = t.folder("USB");
    // The user is the one who owns the fixture; another user's folder is named after another uid.
    uid_t me = ::geteuid();
    std::string mine = std::to_string(me), theirs = std::to_string(me + 1);
    t.file("USB/.Trashes/" + mine + "/photo.jpg", 2000);
    t.file("USB/.Trashes/" + theirs + "/not-mine.jpg", 2000);
    t.file("USB/.Trash-" + mine + "/files/song.ogg", 2000);
    t.fileWithText("USB/.Trash-" + mine + "/info/song.ogg.trashinfo", "[Trash Info]\n");
    BVEntityPtr group;
    auto files = BVTestFileManager();
    auto ownership = std::make_shared<BVKernelItemOwnership>();
    BVMountedTrashesScanTask mac(volume, files, BVLayout::macos, me, ownership);
    // The macos layout reads only .Trashes/<uid> for this uid; the other uid's folder and the
    // freedesktop folder are skipped.
    EXPECT_EQ(itemsOf(mac.scan(), volume, &group), (std::set<std::string>{".Trashes/" + mine + "/photo.jpg"}));
    // A volume's group is named by the volume's path.
    EXPECT_EQ(group->value()->description(), volume);
    // The linux layout reads only .Trash-<uid>/files, and each item points to its record under the
    // info folder next to it.
    BVMountedTrashesScanTask linux(volume, files, BVLayout::linux, me, ownership);
    EXPECT_EQ(itemsOf(linux.scan(), volume, &group), (std::set<std::string>{".Trash-" + mine + "/files/song.ogg"}));
    EXPECT_EQ(std::dynamic_pointer_cast<BVTrashedFileModel>(childrenOf(group).at(0))->infoRecordPath(),
              volume + "/.Trash-" + mine + "/info/song.ogg.trashinfo");
    // A uid with no trash folder on the volume gives no items.
    BVMountedTrashesScanTask nobody(volume, files, BVLayout::linux, 7, ownership);
    EXPECT_TRUE(nobody.scan()->items()->empty());
    // A trash folder named after a user but owned by another is not that user's trash.
    BVMountedTrashesScanTask named(volume, files, BVLayout::macos, me + 1, ownership);
    EXPECT_TRUE(named.scan()->items()->empty());
}

TEST(BVMountedTrashes, TheMountTableGivesPathsReadOnlyAndNetworkVolumes) {
    // Mountinfo fields: id, parent, device, root, mount point, mount options, optional tags, a "-"
    // separator, then type, source and super-block options.
    const std::string text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/alice/My\\040Disk rw,nosuid shared:20 - vfat /dev/sdb1 rw,uid=1000\n"
        "41 22 11:0 / /media/alice/DVD ro,nosuid - iso9660 /dev/sr0 ro\n"
        "42 22 0:50 / /media/alice/nas rw - nfs4 server:/export rw\n"
        "43 22 0:51 / /media/alice/lock rw - ext4 /dev/sdc1 ro\n"
        "garbage line\n";
    // The malformed line is dropped, leaving the five well-formed mounts in table order.
    auto volumes = BVParseMountInfo(text);
    ASSERT_EQ(volumes.size(), 5u);
    // The \040 escape in a mount point decodes to a space.
    EXPECT_EQ(volumes[1].path, "/media/alice/My Disk");
    EXPECT_FALSE(volumes[1].isReadOnly);
    EXPECT_TRUE(volumes[2].isReadOnly);
    // An nfs4 mount counts as a network volume.
    EXPECT_FALSE(volumes[3].isLocal);
    EXPECT_TRUE(volumes[4].isReadOnly);  // read-only by the file system's own options
    // Reads this host's real table, which always has at least the root mount.
    EXPECT_FALSE(BVProcMountedVolumes().mountedVolumes().empty());  // this host's table
}

TEST(BVMailTrash, MessagesWithTheirAttachmentsAndOnlyEligibleAccounts) {
    BVTemporaryFolder t;
    // The data folder doubles as the mailbox's trash folder path, under which Messages and
    // Attachments sit.
    std::string data = t.folder("Mail/V10/IMAP-a@b/Deleted Messages.mbox/UUID/Data");
    std::string with = t.file("Mail/V10/IMAP-a@b/Deleted Messages.mbox/UUID/Data/Messages/12.emlx", 3000);
    std::string partial = t.file("Mail/V10/IMAP-a@b/Deleted Messages.mbox/UUID/Data/Messages/13.emlxpart", 100);
    std::string plain = t.file("Mail/V10/IMAP-a@b/Deleted Messages.mbox/UUID/Data/Messages/14.emlx", 100);
    std::string other = t.file("Mail/V10/IMAP-a@b/Deleted Messages.mbox/UUID/Data/Messages/notes.txt", 100);
    std::string pdf = t.file("Mail/V10/IMAP-a@b/Deleted Messages.mbox/UUID/Data/Attachments/12/2/invoice.pdf", 9000);
    std::string png = t.file("Mail/V10/IMAP-a@b/Deleted Messages.mbox/UUID/Data/Attachments/12/3/logo.png", 500);
    t.file("Mail/V10/IMAP-a@b/Deleted Messages.mbox/UUID/Data/Attachments/12/stray", 10);  // depth 1: not a part
    // Of five paths, the .emlx and .emlxpart files become messages; notes.txt and the missing file
    // are dropped.
    auto box = std::make_shared<Mailbox>("Work", "IMAPAccount", true, data, std::vector<std::string>{with, partial, plain, other, data + "/missing.emlx"});
    BVMailTrashScanTask task(box, BVTestFileManager());
    auto result = task.scan();
    ASSERT_EQ(result->items()->size(), 1u);
    auto mailbox = std::dynamic_pointer_cast<BVMailboxModel>(result->items()->at(0));
    ASSERT_TRUE(mailbox);
    auto messages = mailbox->children();
    // Messages keep the order given: 12.emlx, 13.emlxpart, then 14.emlx.
    ASSERT_EQ(messages.size(), 3u);
    auto first = std::dynamic_pointer_cast<BVFileURLSequenceModel>(messages[0]);
    // The message file itself is removed along with its attachment children.
    EXPECT_TRUE(first->shouldRemoveSelf());
    std::set<std::string> attachments;
    for (const auto& a : first->children()) attachments.insert(pathOf(a));
    // Only the attachments under folder 12 belong to 12.emlx.
    EXPECT_EQ(attachments, (std::set<std::string>{pdf, png}));
    // A message's size is its file plus each attachment's allocated bytes.
    EXPECT_EQ(first->size(), BVAllocatedBytes(with) + BVAllocatedBytes(pdf) + BVAllocatedBytes(png));
    // A message without an attachments folder is one entity with no children.
    EXPECT_TRUE(std::dynamic_pointer_cast<BVTreeEntity>(messages[2])->children().empty());
    EXPECT_EQ(messages[2]->size(), BVAllocatedBytes(plain));
    // A trash mailbox without a message is not offered.
    auto empty = std::make_shared<Mailbox>("Empty", "IMAPAccount", true, data, std::vector<std::string>{other, data + "/missing.emlx"});
    // With no real message left, the mailbox yields no item.
    EXPECT_TRUE(BVMailTrashScanTask(empty, BVTestFileManager()).scan()->items()->empty());

    struct Info final : BVMailInfo {
        std::vector<BVMailBoxPtr> boxes;
        std::vector<BVMailBoxPtr> mailboxes() const override { return boxes; }
    };
    auto info = std::make_shared<Info>();
    // Work and Cloud pass. Pop's account type, NoTrash's missing trash folder and Off's disabled
    // account each exclude a mailbox.
    info->boxes = {box,
                   std::make_shared<Mailbox>("Cloud", "AosImapAccount", true, "/t", std::vector<std::string>{}),
                   std::make_shared<Mailbox>("Pop", "POPAccount", true, "/t", std::vector<std::string>{}),
                   std::make_shared<Mailbox>("NoTrash", "IMAPAccount", true, std::nullopt, std::vector<std::string>{}),
                   std::make_shared<Mailbox>("Off", "IMAPAccount", false, "/t", std::vector<std::string>{})};
    std::vector<std::string> names;
    for (const auto& task : BVMailTrashScanTasksFactory(info, BVTestFileManager()).tasks())
        names.push_back(std::dynamic_pointer_cast<BVMailTrashScanTask>(task)->mailbox()->name());
    // Cloud gets a task though it lists no messages, because the factory does not look at
    // messages. Tasks follow the input order.
    EXPECT_EQ(names, (std::vector<std::string>{"Work", "Cloud"}));
}
