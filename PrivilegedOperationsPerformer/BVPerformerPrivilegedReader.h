// BVPerformerPrivilegedReader: the privileged reader over a performer. It asks the performer's
// authorisation state without prompting and sends the agent read requests only; the performer
// itself stays with whoever made the reader. Safe from any thread, as the performer is.
#pragma once

#include "PrivilegedOperationsPerformer/BVPrivilegedReader.h"

class BVPrivilegedOperationsPerformer;

class BVPerformerPrivilegedReader : public BVPrivilegedReader {
public:
    // The reader over `performer`; none when there is no performer (no agent to ask).
    static BVPrivilegedReaderPtr make(std::shared_ptr<BVPrivilegedOperationsPerformer> performer);
    explicit BVPerformerPrivilegedReader(std::shared_ptr<BVPrivilegedOperationsPerformer> performer);

    bool isAuthorized() override;
    uint64_t sizeOfItemAtPath(const std::string& path, const BVProgressPtr& progress) override;
    bool fileExistsAtPath(const std::string& path) override;

private:
    std::shared_ptr<BVPrivilegedOperationsPerformer> performer_;
};
