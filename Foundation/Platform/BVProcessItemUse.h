// BVProcessItemUse: what items on disk a running process uses, read once from /proc. A program
// that keeps its data per profile (a browser, a mail client, an editor) touches only the
// profile it was started with: two instances with other profiles, or the headless browser a
// test or the review window starts with a throw-away data folder, do not use the default
// profile's caches. A process uses an item when one of its open files (or one of its direct
// children's: a browser's helpers hold its cache files) lies at or below it, or when the profile
// or data folder its command line names (--user-data-dir, --profile, -profile) lies inside the
// item or holds it; a data folder in ~/.config also has its disk cache at the same place in
// ~/.cache. A process that names no such folder works in its
// default places and is taken to use every item (the safe answer), as is one whose command
// line cannot be read. Immutable once read; safe from any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The parent of process `pid` (under `procRoot`), from its stat file; 0 when unknown.
pid_t BVParentProcess(const std::string& procRoot, pid_t pid);

class BVProcessItemUse {
public:
    // What process `pid` (under `procRoot`, "/proc") uses now.
    static BVProcessItemUse ofProcess(const std::string& procRoot, pid_t pid);
    // The folders a command line names as its profile or data folder, as written.
    static std::vector<std::string> profileFolders(const std::vector<std::string>& arguments);

    // True when the process may be using the item at `path`.
    bool usesItem(const std::string& path) const;

private:
    bool everywhere_ = true;
    std::vector<std::string> openFiles_;
    std::vector<std::string> profiles_;  // absolute
};
