// The review window's routes by subject, each file registering its own on the server (the
// routes themselves are listed in BVUIServer.h):
//   BVUIPageRoutes.cpp     the page, its scripts and style, and its event stream
//   BVUIScanRoutes.cpp     the modules, and starting, reading and stopping scans
//   BVUICleanRoutes.cpp    what a clean would take, and starting, reading and stopping cleans
//   BVUIIgnoreRoutes.cpp   the ignore lists
//   BVUIStartupRoutes.cpp  what starts by itself
// BVUIServer::start registers them behind its access policy. The handlers reach the server's
// shared state as its friends, and run on the server's threads.
#pragma once

#include <string>

#include "Foundation/Core/BVValue.h"

namespace httplib {
struct Response;
}
class BVUIServer;

void BVUIAddPageRoutes(BVUIServer& server);
void BVUIAddScanRoutes(BVUIServer& server);
void BVUIAddCleanRoutes(BVUIServer& server);
void BVUIAddIgnoreRoutes(BVUIServer& server);
void BVUIAddStartupRoutes(BVUIServer& server);

// A JSON answer. The documents go uncompressed: on the loopback address compressing costs time
// and saves nothing, and the server's compressor would spend seconds on a scan of many
// entities. The server compresses "application/json" exactly, not the type with its charset.
void BVUISendJSON(httplib::Response& response, const BVValue& document, int status = 200);
// {"error": message}, with `status`.
void BVUISendError(httplib::Response& response, int status, const std::string& message);
