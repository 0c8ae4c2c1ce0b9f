// Prints the bytes the file manager measures for a path, for whole-command timings against du.
// usage: bv-size-tree PATH [THREADS]
#include <cstdio>
#include <filesystem>
#include <cstdlib>

#include "Foundation/FileSystem/BVPOSIXFileManager.h"
#include "Foundation/FileSystem/BVPaths.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH [THREADS]\n", argv[0]);
        return 2;
    }
    unsigned threads = argc > 2 ? unsigned(std::atoi(argv[2])) : 0;
    BVPOSIXFileManager manager(BVPaths::sharedInstance());
    std::printf("%llu\n", (unsigned long long)manager.itemSizeAtPath(std::filesystem::absolute(argv[1]), threads));
    return 0;
}
