// BVURLIterator: walks a list of URLs with progress, pause and cancellation, measuring each
// kept item (allocated bytes, the item and all it contains) and handing it to a handler on the
// calling thread. One walk per iterator, on one thread.
#pragma once

#include <functional>
#include <vector>

#include "Foundation/Core/BVComputableProgress.h"
#include "Foundation/Core/BVObject.h"
#include "Foundation/FileSystem/BVFileManager.h"

class BVURLIterator {
public:
    using Filter = std::function<bool(const BVURLPtr&)>;  // true keeps the URL
    using Handler = std::function<void(const BVURLPtr&, uint64_t size)>;

    // Sizes through `fileManager`, which must outlive the iterator.
    BVURLIterator(const BVFileManager& fileManager, std::shared_ptr<BVComputableProgress> progress, Filter filter = {})
        : fileManager_(fileManager), progress_(std::move(progress)), filter_(std::move(filter)) {}
    void enumerate(const std::vector<BVURLPtr>& urls, const Handler& withHandler);

private:
    const BVFileManager& fileManager_;
    std::shared_ptr<BVComputableProgress> progress_;
    Filter filter_;
};
