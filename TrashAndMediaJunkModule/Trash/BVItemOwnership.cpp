#include "TrashAndMediaJunkModule/Trash/BVItemOwnership.h"

namespace {

class KernelOwnership final : public BVItemOwnership {
public:
    std::optional<BVOwnership> ownershipAtPath(const std::string& path) const override {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
        return BVOwnership{st.st_uid, st.st_mode};
    }
};

}  // namespace

std::shared_ptr<const BVItemOwnership> BVItemOwnership::standard() {
    static const auto kernel = std::make_shared<KernelOwnership>();
    return kernel;
}
