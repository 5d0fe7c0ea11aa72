#pragma once

#ifdef __linux__
#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qlm::fixture {

// Detaches a mount a test made: the one way every test's mount goes. Root detaches anything
// with the system call; an ordinary user may not, and ends a FUSE file system of its own through
// fusermount3 (fusermount for a driver built on the older FUSE library), whose driver process
// then ends. False when the mount is still there.
inline bool unmount(const std::filesystem::path& path) {
    if (::umount2(path.c_str(), MNT_DETACH) == 0) {
        return true;
    }
    for (const char* tool : {"fusermount3", "fusermount"}) {
        std::string command = tool;
        command += " -u -z '";
        command += path.string();
        command += "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace qlm::fixture
#endif
