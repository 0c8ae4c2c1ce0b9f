/*
 * Finds the processes connected to a given local port by reading a /proc tree: clientSockets
 * collects the socket inodes of established TCP connections whose remote port is that port, and
 * BVUIViewerProcesses then scans every process's descriptor links for those inodes and adds each
 * match's parent chain. The proc root is a parameter, so another tree of the same layout can be
 * read in its place.
 */
#include "App/UI/BVUIViewers.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Foundation/FileSystem/BVDirectoryReader.h"
#include "Foundation/Platform/BVProcessItemUse.h"

namespace {

// The inodes of connected sockets whose remote end is `port` on this host (TCP over IPv4 and
// IPv6: "sl local rem st ... inode", addresses as HEX:PORT).
std::set<std::string> clientSockets(uint16_t port, const std::string& procRoot) {
    std::set<std::string> inodes;
    // IPv4 and IPv6 connections sit in separate tables with the same columns, so both are read the
    // same way; a table that cannot be opened simply yields no lines.
    for (const char* table : {"/net/tcp", "/net/tcp6"}) {
        std::ifstream file(procRoot + table);
        std::string line;
        std::getline(file, line);  // the heading
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            // A line with fewer than ten fields is skipped rather than half-parsed.
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) continue;
            auto colon = remote.rfind(':');
            // rfind finds the colon before the port even in an IPv6 address; a remote field such
            // as "...:1F90" gives port 0x1F90, which is 8080.
            if (colon == std::string::npos || state != "01") continue;  // established only
            if (std::strtoul(remote.c_str() + colon + 1, nullptr, 16) == port) inodes.insert(inode);
        }
    }
    return inodes;
}

}  // namespace

// Returns early with no processes when no connection matches, so the per-process scan is skipped.
std::set<pid_t> BVUIViewerProcesses(uint16_t port, const std::string& procRoot) {
    std::set<pid_t> viewers;
    auto sockets = clientSockets(port, procRoot);
    if (sockets.empty()) return viewers;
    BVFd proc = BVDirectoryReader::openTrusted(procRoot);
    if (!proc) return viewers;
    BVDirectoryReader processes(proc.get());
    while (auto entry = processes.next()) {
        char* end = nullptr;
        long pid = std::strtol(entry->name, &end, 10);
        // Only names that are wholly digits count as processes; the server's own process is left
        // out even if it holds a matching socket.
        if (*end || pid <= 0 || pid == ::getpid()) continue;
        std::string fds = procRoot + "/" + entry->name + "/fd";
        BVFd dir = BVDirectoryReader::openTrusted(fds);
        if (!dir) continue;
        BVDirectoryReader descriptors(dir.get());
        while (auto fd = descriptors.next()) {
            char target[64];
            ssize_t n = ::readlink((fds + "/" + fd->name).c_str(), target, sizeof target - 1);
            // A socket link is "socket:[" plus "]", nine characters, so anything of nine or fewer
            // cannot carry an inode; links longer than 63 bytes are cut short.
            if (n <= 9) continue;
            std::string link(target, size_t(n));  // "socket:[INODE]"
            // For "socket:[12345]" (14 characters), substr(8, 5) yields "12345", the inode as the
            // tcp table writes it.
            if (link.rfind("socket:[", 0) == 0 && sockets.count(link.substr(8, link.size() - 9))) {
                viewers.insert(pid_t(pid));
                break;
            }
        }
    }
    // Their ancestors too, up to (not including) init and this server.
    std::set<pid_t> withAncestors = viewers;
    // The walk stops at pid 1 or below, at this server, or at a parent already in the set, so
    // ancestors shared by several viewers are walked only once.
    for (pid_t pid : viewers)
        for (pid_t p = BVParentProcess(procRoot, pid); p > 1 && p != ::getpid() && withAncestors.insert(p).second; p = BVParentProcess(procRoot, p)) {
        }
    return withAncestors;
}
