/*
 * lstat answers for a link itself; any failure, a missing item included, gives none.
 */
#include "TrashAndMediaJunkModule/Trash/BVItemOwnership.h"

std::optional<BVOwnership> BVKernelItemOwnership::ownershipAtPath(const std::string& path) const {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return BVOwnership{st.st_uid, st.st_mode};
}
