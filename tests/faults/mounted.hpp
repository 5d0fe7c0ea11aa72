#pragma once

// The file systems players keep savegames on, each made in an image and mounted for a test:
// FAT, exFAT and NTFS through their FUSE drivers, ext4, xfs and btrfs on loop devices. A file
// system that cannot be made or mounted here is skipped, and says so; with
// QLM_TESTS_REQUIRE_TOOLS set (the test command sets it), a missing tool is a failure instead,
// since that skip would only hide a set-up that lacks a package.
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>

#include "run_command.hpp"
#include "savegame_fixture.hpp"
#include "unmount.hpp"

namespace qlm::fixture {

struct Tool {
    const char* program;
    const char* package;  // the Debian package that has it
};

struct Kind {
    const char* title;
    const char* make;   // makes the file system in IMAGE
    const char* mount;  // mounts IMAGE on MOUNT
    Tool tools[2];      // what the two commands run
    bool fuse;          // served by a FUSE driver, not by the kernel

    friend void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.title; }
};

inline const Kind kFileSystemKinds[] = {
    {"FatThroughFusefat",
     "mkfs.vfat IMAGE",
     "fusefat -o rw+ IMAGE MOUNT",
     {{"mkfs.vfat", "dosfstools"}, {"fusefat", "fusefat"}},
     true},
    // exfat-fuse run by root wants a block device.
    {"ExfatThroughExfatFuse",
     "mkfs.exfat IMAGE",
     "mount.exfat-fuse \"$(losetup -f --show IMAGE)\" MOUNT",
     {{"mkfs.exfat", "exfatprogs"}, {"mount.exfat-fuse", "exfat-fuse"}},
     true},
    {"NtfsThroughNtfs3g",
     "mkntfs -F -f -q IMAGE",
     "ntfs-3g IMAGE MOUNT",
     {{"mkntfs", "ntfs-3g"}, {"ntfs-3g", "ntfs-3g"}},
     true},
    {"Ext4OnALoopDevice",
     "mkfs.ext4 -q IMAGE",
     "mount -o loop IMAGE MOUNT",
     {{"mkfs.ext4", "e2fsprogs"}, {"losetup", "mount"}},
     false},
    {"XfsOnALoopDevice",
     "mkfs.xfs -q IMAGE",
     "mount -o loop IMAGE MOUNT",
     {{"mkfs.xfs", "xfsprogs"}, {"losetup", "mount"}},
     false},
    {"BtrfsOnALoopDevice",
     "mkfs.btrfs -q IMAGE",
     "mount -o loop IMAGE MOUNT",
     {{"mkfs.btrfs", "btrfs-progs"}, {"losetup", "mount"}},
     false},
};

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "'" + std::string at -O3.
inline std::string quoted(const std::filesystem::path& path) {
    std::string text;
    text += '\'';
    text += path.string();
    text += '\'';
    return text;
}

inline std::string with(std::string command, const std::filesystem::path& image,
                        const std::filesystem::path& mount) {
    for (const auto& [word, path] : {std::pair{"IMAGE", image}, std::pair{"MOUNT", mount}}) {
        if (const auto at = command.find(word); at != std::string::npos) {
            command.replace(at, std::string(word).size(), quoted(path));
        }
    }
    return command;
}

inline void detach_loop_devices(const std::filesystem::path& image) {
    std::string command = "losetup -j ";
    command += quoted(image);
    command += " | cut -d: -f1 | xargs -r -n1 losetup -d";
    shell(command);
}

// A file system of one kind made in an image inside dir and mounted beside it; unmounted, and
// its loop devices detached, when it goes. problem says why it could not be had; missing_tool
// whether that was a tool the test command installs.
class MountedFileSystem {
  public:
    MountedFileSystem(const Kind& kind, const std::filesystem::path& dir)
        : image_(dir / "image"), mount_(dir / "mount") {
        for (const Tool& tool : kind.tools) {
            std::string look = "command -v ";
            look += tool.program;
            if (!shell(look)) {
                problem = std::string(tool.program) + " is missing: install the package " +
                          tool.package + " (scripts/deps.sh test)";
                missing_tool = true;
                return;
            }
        }
        std::filesystem::create_directory(mount_);
        write_file(image_, {});
        std::filesystem::resize_file(image_, 320 << 20);  // sparse; xfs wants 300 MB at least
        if (!shell(with(kind.make, image_, mount_))) {
            problem = "cannot make this file system here (is its mkfs installed?)";
            return;
        }
        if (!shell(with(kind.mount, image_, mount_))) {
            detach_loop_devices(image_);
            problem = "cannot mount this file system here (needs root, FUSE or loop devices)";
            return;
        }
        mounted_ = true;
        // A folder of its own: some file systems keep folders of theirs at the top.
        std::filesystem::create_directory(folder());
    }
    MountedFileSystem(const MountedFileSystem&) = delete;
    MountedFileSystem& operator=(const MountedFileSystem&) = delete;
    ~MountedFileSystem() {
        if (mounted_) {
            unmount(mount_);
            detach_loop_devices(image_);
        }
    }

    bool mounted() const { return mounted_; }
    std::filesystem::path folder() const { return mount_ / "WIZ"; }

    std::string problem;
    bool missing_tool = false;

  private:
    std::filesystem::path image_;
    std::filesystem::path mount_;
    bool mounted_ = false;
};

// Whether a missing tool must fail the test rather than skip it.
inline bool tools_required() {
    return std::getenv("QLM_TESTS_REQUIRE_TOOLS") != nullptr;
}

}  // namespace qlm::fixture
