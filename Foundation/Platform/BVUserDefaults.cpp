/*
 * Reads and writes one property-list defaults file per object, through a cache of parsed files
 * that the whole process shares and that is keyed by path. Each read stats the file. It reuses the
 * cached dictionary when the device, inode, size and modification time all match, and otherwise
 * parses the file again and stores the result with its damage flag. Writers hold a separate
 * process-wide lock, read through the same cache, refuse a damaged file and then encode the whole
 * dictionary back as XML.
 */
#include "Foundation/Platform/BVUserDefaults.h"

#include <sys/stat.h>

#include <map>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVLogger.h"
#include "Foundation/Core/BVThreadSafety.h"
#include "Foundation/Core/BVPlistCodec.h"

namespace {

// A defaults file as last parsed, and what the file was then.
struct ParsedFile {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec modified {};
    BVDictionary contents;
    // True when the file did not decode to a dictionary; `contents` is then left empty.
    bool damaged = false;
};

struct ParsedFiles {
    BVMutex mutex;
    std::map<std::string, ParsedFile> files BV_GUARDED_BY(mutex);
};

ParsedFiles& parsedFiles() {
    // Allocated once and never deleted, so no destructor runs for the cache at exit.
    static auto* files = new ParsedFiles();
    return *files;
}

// A replacement by rename changes the inode, and an in-place rewrite changes the size or the
// modification time; either forces a new parse.
bool sameFile(const ParsedFile& p, const struct stat& st) {
    return p.device == st.st_dev && p.inode == st.st_ino && p.size == st.st_size &&
           p.modified.tv_sec == st.st_mtim.tv_sec && p.modified.tv_nsec == st.st_mtim.tv_nsec;
}

}  // namespace

BVUserDefaults::BVUserDefaults(std::string filePath) : filePath_(std::move(filePath)) {}

BVDictionary BVUserDefaults::read(bool* damaged) const {
    if (damaged) *damaged = false;
    auto& shared = parsedFiles();
    struct stat st {};
    // A path that cannot be stat'ed drops its cache entry and reads as an empty dictionary that is
    // not damaged.
    if (::stat(filePath_.c_str(), &st) != 0) {
        BVLockGuard lock(shared.mutex);
        shared.files.erase(filePath_);
        return {};
    }
    {
        BVLockGuard lock(shared.mutex);
        auto it = shared.files.find(filePath_);
        if (it != shared.files.end() && sameFile(it->second, st)) {
            if (damaged) *damaged = it->second.damaged;
            return it->second.contents;
        }
    }
    BVError error;
    // Parsing runs outside the lock, so two threads may parse the same state at once; the later
    // store wins.
    auto value = BVPlistCodec::decodeFile(filePath_, &error);
    ParsedFile parsed{st.st_dev, st.st_ino, st.st_size, st.st_mtim, {}, !value || !value->isDictionary()};
    bool isDamaged = parsed.damaged;
    if (!isDamaged) parsed.contents = value->dictionaryValue();
    if (damaged) *damaged = isDamaged;
    bool first;  // no other thread parsed this same state of the file meanwhile
    BVDictionary contents = parsed.contents;
    {
        BVLockGuard lock(shared.mutex);
        auto it = shared.files.find(filePath_);
        // For example, threads A and B both parse a damaged file that has no cache entry: A stores
        // first with `first` true and logs; B then finds A's entry matching `st`, so it does not
        // log.
        first = it == shared.files.end() || !sameFile(it->second, st);
        shared.files[filePath_] = std::move(parsed);
    }
    if (first && isDamaged)
        BVLogger::error("[defaults] cannot read " + filePath_ + ": " + (value ? "not a dictionary" : error.localizedDescription()));
    return contents;
}

std::optional<BVValue> BVUserDefaults::objectForKey(const std::string& key) const {
    auto all = read(nullptr);
    auto it = all.find(key);
    if (it == all.end()) return std::nullopt;
    return it->second;
}

bool BVUserDefaults::boolForKey(const std::string& key) const {
    auto v = objectForKey(key);
    return v && v->boolValue(false);
}

BVDictionary BVUserDefaults::dictionaryRepresentation() const { return read(nullptr); }

// Writes in this process take turns (read, change, replace the file) under a lock of their own.
static BVMutex& writeMutex() {
    // A separate lock from the cache mutex; writers take it first and `read` takes the cache mutex
    // inside it, always in that order.
    static auto* m = new BVMutex();
    return *m;
}

namespace {
BVError damagedFile(const std::string& path) {
    return BVError::withDescription(BVUserDefaultsErrorDomain, BVUserDefaultsErrorDamaged,
                                    "the defaults file " + path + " is damaged; it is left as it is");
}
}  // namespace

bool BVUserDefaults::setObject(const std::string& key, const BVValue& value, BVError* error) {
    BVLockGuard lock(writeMutex());
    bool damaged = false;
    auto all = read(&damaged);
    // A damaged file is refused before anything is changed, so its bytes stay as they are.
    if (damaged) {
        BVSetError(error, damagedFile(filePath_));
        return false;
    }
    all[key] = value;
    // Creates the parent folders so that the first write into a fresh home succeeds.
    if (!BVFileIO::createDirectories(BVFileIO::parentPath(filePath_), error)) return false;
    return BVPlistCodec::encodeToFile(BVValue(std::move(all)), filePath_, BVPlistCodec::Format::XML, error);
}

bool BVUserDefaults::removeObjectForKey(const std::string& key, BVError* error) {
    BVLockGuard lock(writeMutex());
    bool damaged = false;
    auto all = read(&damaged);
    if (damaged) {
        BVSetError(error, damagedFile(filePath_));
        return false;
    }
    // Removing a key that is absent writes nothing and succeeds, even when the file does not
    // exist.
    if (all.erase(key) == 0) return true;
    return BVPlistCodec::encodeToFile(BVValue(std::move(all)), filePath_, BVPlistCodec::Format::XML, error);
}
