// BVUIViewers: the processes that show the review window: those holding a TCP connection to its
// port, and every process above them (a browser's network service runs under the browser's
// main process, which is the application a clean would quit). The window never offers to quit
// them: that would close the page the user is reading. Read from /proc afresh on each call;
// processes of other users are not seen. Stateless; any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>

std::set<pid_t> BVUIViewerProcesses(uint16_t port, const std::string& procRoot = "/proc");
