/*
 * Reads the mount table of the running process and turns each line into a BVVolume. The mount
 * point has its octal escapes undone. A volume is read-only when "ro" is among either the mount's
 * or the super block's options, and it is not local when its file-system type is in a fixed set of
 * network types. BVProcMountedVolumes only reads the file and BVParseMountInfo does the parsing,
 * so tests can feed it text.
 */
#include "Foundation/FileSystem/BVMountedVolumes.h"

#include <set>
#include <sstream>

#include "Foundation/Core/BVFileIO.h"

namespace {

// Mount points write space, tab, newline and backslash as octal escapes ("\040").
std::string unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three octal digits is decoded, so "my\040disk" becomes "my
        // disk"; any other backslash is kept as written.
        if (field[i] == '\\' && i + 3 < field.size()) {
            std::string octal = field.substr(i + 1, 3);
            if (octal.find_first_not_of("01234567") == std::string::npos) {
                out += char(std::stoi(octal, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool isNetworkFileSystem(const std::string& type) {
    static const std::set<std::string> network = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p",
                                                  "ceph", "glusterfs", "fuse.sshfs", "sshfs", "davfs", "fuse.davfs2",
                                                  "fuse.rclone", "fuse.s3fs", "lustre", "gfs2", "ocfs2"};
    // The type must match exactly; any type outside the set, an unlisted FUSE type included,
    // counts as local.
    return network.count(type) > 0;
}


}  // namespace

std::vector<BVVolume> BVProcMountedVolumes::mountedVolumes() const {
    std::string text;
    // An unreadable table, or one over 16 MiB, yields no volumes at all.
    if (!BVFileIO::readFile("/proc/self/mountinfo", text, 16u << 20)) return {};
    return BVParseMountInfo(text);
}

std::vector<BVVolume> BVParseMountInfo(const std::string& text) {
    std::vector<BVVolume> volumes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string field; fields >> field;) f.push_back(field);
        size_t dash = 0;
        // The separator is searched from field 6 on, past the fixed fields, because optional
        // fields may come before it; the type, source and super options follow it.
        for (size_t i = 6; i < f.size(); ++i)
            if (f[i] == "-") {
                dash = i;
                break;
            }
        // Lines that are too short, have no separator or have nothing after it are skipped
        // silently.
        if (f.size() < 7 || dash == 0 || dash + 1 >= f.size()) continue;
        // Only path, isReadOnly and isLocal are set; browsable, internal and hidden keep the
        // struct's defaults.
        BVVolume v;
        v.path = unescape(f[4]);
        // Both option lists are wrapped in commas so that ",ro," matches only a whole option. In
        // "24 1 8:1 / /data rw shared:5 - ext4 /dev/sda1 ro" the super options ",ro," make /data
        // read-only although the mount says rw.
        std::string options = "," + f[5] + ",", super = dash + 3 < f.size() ? "," + f[dash + 3] + "," : ",";
        v.isReadOnly = options.find(",ro,") != std::string::npos || super.find(",ro,") != std::string::npos;
        v.isLocal = !isNetworkFileSystem(f[dash + 1]);
        volumes.push_back(std::move(v));
    }
    return volumes;
}
