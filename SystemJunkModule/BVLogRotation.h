// BVLogRotation: how a log file's name tells a rotated copy from the log a program writes now.
// Log rotation renames the current log to a numbered, dated or compressed copy ("syslog.1",
// "dpkg.log.2.gz", "messages-20250101", "Xorg.0.log.old") and the program carries on in a new
// file of the old name. Only such copies are finished: the current log is still written, so
// deleting it loses what is written next into an unlinked file and frees nothing. Pure; any
// thread.
#pragma once

#include <string>

namespace BVLogRotation {

// True for a rotated copy: a name ending in ".gz", ".xz", ".bz2", ".zst", ".lz4" or ".old", in
// a rotation number (".1" ... ".N", where the rest does not itself end in a number, so that a
// log named after an address such as "log.192.168.1.5" is not taken for one), or in a date
// ("-YYYYMMDD", up to "-YYYYMMDDHHMMSS", before an optional ".log").
bool isRotatedName(const std::string& name);

}  // namespace BVLogRotation
