// BVAgentRequestHandler: answers one decoded request of the table in
// PrivilegedOperationsPerformer/BVAgentRequests.h with its reply values. Each request of the
// table has its answer here (the agent does not link without it). `pleaseTerminate` is the
// server's business: the server ends the agent before a handler sees it.
// Safe from any thread; requests run concurrently.
#pragma once

#include <functional>
#include <memory>

#include "Agent/BVAgentFileOperations.h"
#include "Agent/BVAgentPathPolicy.h"
#include "Agent/BVAgentSystemOperations.h"
#include "Foundation/Core/BVProgress.h"
#include "PrivilegedOperationsPerformer/BVAgentProtocol.h"

class BVAgentRequestHandler {
public:
    using Output = BVAgentSystemOperations::Output;

    BVAgentRequestHandler(std::shared_ptr<const BVPaths> paths, BVAgentSystemContext context);

    // `output` streams a tool's output to the client; `progress` is cancelled when the agent
    // is asked to terminate.
    BVArray handle(const BVAgentProtocol::Request& request, const BVProgressPtr& progress, const Output& output) const;

private:
    // One request's arguments (checked against its shape when it was decoded) and its channels.
    struct Call {
        const BVArray& arguments;
        const BVProgressPtr& progress;
        const Output& output;
        std::string text(size_t index) const { return arguments[index].stringValue(); }
    };
    // The answer to `request`; one for each request of the table.
    template <BVAgentProtocol::RequestId request>
    BVArray answer(const Call& call) const;

    std::shared_ptr<const BVPaths> paths_;
    BVAgentPathPolicy policy_;
    BVAgentFileOperations files_;
    BVAgentSystemOperations system_;
};
