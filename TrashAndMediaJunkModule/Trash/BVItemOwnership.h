// BVItemOwnership: who owns an item and its mode, read without following a link (a link answers
// for itself). A trash on a shared volume is used only after asking it (see
// BVMountedTrashesScanTask). BVKernelItemOwnership asks the kernel; it may be used from any thread.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

struct BVOwnership {
    uid_t owner = 0;
    mode_t mode = 0;  // the type and permission bits

    bool isDirectory() const { return S_ISDIR(mode); }  // a link to a folder is not one
    bool isSticky() const { return (mode & S_ISVTX) != 0; }
};

class BVItemOwnership {
public:
    virtual ~BVItemOwnership() = default;
    // None when nothing is there or it cannot be read.
    virtual std::optional<BVOwnership> ownershipAtPath(const std::string& path) const = 0;
};

class BVKernelItemOwnership final : public BVItemOwnership {
public:
    std::optional<BVOwnership> ownershipAtPath(const std::string& path) const override;
};
