// libFuzzer target for systemd unit files and their ExecStart= command lines: parsing, reading
// every setting, splitting command lines and expanding specifiers never crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Foundation/Startup/BVSystemdUnitFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto unit = BVSystemdUnitFile::parse(text);
    if (!unit) {
        if (unit.error().localizedDescription().empty()) std::abort();
        return 0;
    }
    const BVSystemdSpecifiers specifiers{"/home/ann", "ann", "1000", "sync@x.service"};
    for (const char* key : {"ExecStart", "ExecStartPre", "Environment", "Description"}) {
        for (const auto& value : unit->values("Service", key)) {
            auto command = BVSystemdCommandFromExecLine(value);
            if (!command && command.error().localizedDescription().empty()) std::abort();
            if (command) (void)BVSystemdExpandSpecifiers(command->program, specifiers);
        }
        (void)unit->value("Unit", key);
    }
    (void)BVSystemdSearchPath(*unit);
    // A unit given again as its own drop-in keeps its last assignments.
    auto copy = *unit;
    copy.append(*unit);
    if (copy.value("Service", "ExecStart") != unit->value("Service", "ExecStart")) std::abort();
    return 0;
}
