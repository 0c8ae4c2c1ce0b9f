// BVPrivilegedReader: what a scan may ask the privileged agent, and nothing more: whether it is
// authorised already, the size of an item and whether an item exists, for what the user cannot
// read. It never asks for administrator rights and cannot change the disk, so a scan task that
// holds one cannot remove anything; removal goes through the clean's remover and its performer.
// The environment makes the real one over its performer (BVPerformerPrivilegedReader); tests
// hand scans a fake. Safe from any thread; the sizes and existence block the caller until the
// agent answers, so they must not be asked for on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/Core/BVProgress.h"

class BVPrivilegedReader {
public:
    virtual ~BVPrivilegedReader() = default;

    // Whether the agent is installed and authorised now; never raises a dialog.
    virtual bool isAuthorized() = 0;
    // The agent's size of the item, 0 when asking fails or `progress` is cancelled first.
    virtual uint64_t sizeOfItemAtPath(const std::string& path, const BVProgressPtr& progress) = 0;
    // Whether the agent sees an item at `path`; false when asking fails.
    virtual bool fileExistsAtPath(const std::string& path) = 0;
};

using BVPrivilegedReaderPtr = std::shared_ptr<BVPrivilegedReader>;
