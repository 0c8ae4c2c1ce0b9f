/*
 * Keeps the process-wide delays switch in an atomic that starts undecided. The environment
 * variable is read on the first query, unless the setter has decided the value first.
 */
#include "ScanningService/CoreScanning/BVEnvironment.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<int>& delaysDisabled() {
    static std::atomic<int> value{-1};  // -1: not decided, read the environment on first use
    return value;
}
}  // namespace

bool BVEnvironment::brkHumanFriendlyDelaysDisabled() {
    int v = delaysDisabled().load();
    // Two threads querying first may both read the variable, but they store the same value. Only
    // the exact text "1" turns the switch on.
    if (v < 0) {
        const char* e = std::getenv("BRENVIK_HUMAN_FRIENDLY_DELAYS_DISABLED");
        v = (e && std::strcmp(e, "1") == 0) ? 1 : 0;
        delaysDisabled().store(v);
    }
    return v == 1;
}
// A value set here wins over the environment variable, which is then never read.
void BVEnvironment::setBrkHumanFriendlyDelaysDisabled(bool disabled) { delaysDisabled().store(disabled ? 1 : 0); }
