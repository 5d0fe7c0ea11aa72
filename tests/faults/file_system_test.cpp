// Refreshes and restores on the file systems players keep savegames on: FAT, exFAT and NTFS
// through their FUSE drivers (no owners or permissions to keep on the first two), ext4, xfs and
// btrfs on loop devices. A file system that cannot be made or mounted here is skipped, and says
// so; with QLM_TESTS_REQUIRE_TOOLS set (the test command sets it), a missing tool is a failure
// instead, since that skip would only hide a set-up that lacks a package.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "catalogue/catalogue.hpp"
#include "party/restore.hpp"
#include "platform/file_system.hpp"
#include "recording_ui.hpp"
#include "refresh.hpp"
#include "run_command.hpp"
#include "savegame_fixture.hpp"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::shell;

struct Tool {
    const char* program;
    const char* package;  // the Debian package that has it
};

struct Kind {
    const char* title;
    const char* make;   // makes the file system in IMAGE
    const char* mount;  // mounts IMAGE on MOUNT
    Tool tools[2];      // what the two commands run

    friend void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.title; }
};

const Kind kKinds[] = {
    {"FatThroughFusefat",
     "mkfs.vfat IMAGE",
     "fusefat -o rw+ IMAGE MOUNT",
     {{"mkfs.vfat", "dosfstools"}, {"fusefat", "fusefat"}}},
    // exfat-fuse run by root wants a block device.
    {"ExfatThroughExfatFuse",
     "mkfs.exfat IMAGE",
     "mount.exfat-fuse \"$(losetup -f --show IMAGE)\" MOUNT",
     {{"mkfs.exfat", "exfatprogs"}, {"mount.exfat-fuse", "exfat-fuse"}}},
    {"NtfsThroughNtfs3g",
     "mkntfs -F -f -q IMAGE",
     "ntfs-3g IMAGE MOUNT",
     {{"mkntfs", "ntfs-3g"}, {"ntfs-3g", "ntfs-3g"}}},
    {"Ext4OnALoopDevice",
     "mkfs.ext4 -q IMAGE",
     "mount -o loop IMAGE MOUNT",
     {{"mkfs.ext4", "e2fsprogs"}, {"losetup", "mount"}}},
    {"XfsOnALoopDevice",
     "mkfs.xfs -q IMAGE",
     "mount -o loop IMAGE MOUNT",
     {{"mkfs.xfs", "xfsprogs"}, {"losetup", "mount"}}},
    {"BtrfsOnALoopDevice",
     "mkfs.btrfs -q IMAGE",
     "mount -o loop IMAGE MOUNT",
     {{"mkfs.btrfs", "btrfs-progs"}, {"losetup", "mount"}}},
};

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "'" + std::string at -O3.
std::string quoted(const fs::path& path) {
    std::string text;
    text += '\'';
    text += path.string();
    text += '\'';
    return text;
}

std::string with(std::string command, const fs::path& image, const fs::path& mount) {
    for (const auto& [word, path] : {std::pair{"IMAGE", image}, std::pair{"MOUNT", mount}}) {
        if (const auto at = command.find(word); at != std::string::npos) {
            command.replace(at, std::string(word).size(), quoted(path));
        }
    }
    return command;
}

void detach_loop_devices(const fs::path& image) {
    std::string command = "losetup -j ";
    command += quoted(image);
    command += " | cut -d: -f1 | xargs -r -n1 losetup -d";
    shell(command);
}

class FileSystems : public ::testing::TestWithParam<Kind> {};

TEST_P(FileSystems, RefreshTwiceRestoreTwiceAndCleanUpAfterAKilledRun) {
    const Kind& kind = GetParam();
    for (const Tool& tool : kind.tools) {
        std::string look = "command -v ";
        look += tool.program;
        if (shell(look)) {
            continue;
        }
        if (std::getenv("QLM_TESTS_REQUIRE_TOOLS") != nullptr) {
            FAIL() << tool.program << " is missing: install the package " << tool.package
                   << " (scripts/deps.sh test)";
        }
        GTEST_SKIP() << tool.program << " is missing (package " << tool.package << ")";
    }
    fixture::TempDir dir;
    const fs::path image = dir / "image";
    const fs::path mount = dir / "mount";
    fs::create_directory(mount);
    fixture::write_file(image, {});
    fs::resize_file(image, 320 << 20);  // sparse; xfs wants 300 MB at least
    if (!shell(with(kind.make, image, mount))) {
        GTEST_SKIP() << "cannot make this file system here (is its mkfs installed?)";
    }
    if (!shell(with(kind.mount, image, mount))) {
        detach_loop_devices(image);
        GTEST_SKIP() << "cannot mount this file system here (needs root, FUSE or loop devices)";
    }
    // Loop devices set up for the image go when the test ends, after the unmount.
    struct Detach {
        const fs::path& image;
        ~Detach() { detach_loop_devices(image); }
    } const detach{image};
    const fixture::Unmount unmount{mount};
    // A folder of its own: some file systems keep folders of theirs at the top.
    const fs::path folder = mount / "WIZ";
    fs::create_directory(folder);

    const Bytes old = fixture::make_savegame(17000);
    fixture::write_file(folder / "GAME1.SGM", old);
    fixture::write_file(folder / ".qlm_Ab12Cd.tmp", old);  // what a killed run leaves
    fixture::make_old(folder / ".qlm_Ab12Cd.tmp");
    fixture::CoreState state;
    state.gamepath = folder;
    state.folder = fixture::hold(state.gamepath);
    FileSystem files;
    ASSERT_TRUE(scan_folder(state.catalogue, state.folder, files).status.ok());
    EXPECT_EQ(fixture::file_names(folder), std::vector<std::string>{"GAME1.SGM"})
        << "the leftover is still there";

    const Bytes refreshed = fixture::as_refreshed(old);
    for (int round = 1; round <= 2; ++round) {
        const fixture::RecordingUi ui = fixture::refresh_in(folder, files);
        ASSERT_FALSE(ui.lines.empty());
        EXPECT_EQ(ui.lines.back(), "closing file ... done.   ready_______________________")
            << "refresh " << round;
        EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
        EXPECT_EQ(fixture::read_file(folder / "GAME1.SGM"), refreshed) << "refresh " << round;
        EXPECT_EQ(fixture::read_file(folder / "qlm_backup.bak"), round == 1 ? old : refreshed)
            << "refresh " << round;
        EXPECT_EQ(fixture::file_names(folder),
                  (std::vector<std::string>{"GAME1.SGM", "qlm_backup.bak"}));
    }

    // A restore, and a restore of that: in one swap where the file system has it, else by two
    // replaces; either way the two trade their contents.
    class Watching : public FileSystem {
      public:
        platform::Replaced exchange_files(const platform::Folder& first_folder,
                                          const fs::path& first,
                                          const platform::FileContent& first_model,
                                          const platform::Folder& second_folder,
                                          const fs::path& second,
                                          const platform::FileContent& second_model) override {
            auto swapped = FileSystem::exchange_files(first_folder, first, first_model,
                                                      second_folder, second, second_model);
            way = swapped ? "in one swap" : "by two replaces";
            return swapped;
        }
        std::string way = "not at all";
    } watching;
    // Removed first: fusefat cannot write over a file it truncated.
    fs::remove(folder / "qlm_backup.bak");
    fixture::write_file(folder / "qlm_backup.bak", old);
    for (const auto& [save, backup] : {std::pair{old, refreshed}, std::pair{refreshed, old}}) {
        fixture::RecordingUi ui;
        restore(state.folder, Selection{"GAME1.SGM", folder / "GAME1.SGM"}, watching, ui, false);
        EXPECT_EQ(ui.lines,
                  std::vector<std::string>{"restoring 'GAME1.SGM' from 'qlm_backup.bak' ... done"});
        EXPECT_EQ(fixture::read_file(folder / "GAME1.SGM"), save);
        EXPECT_EQ(fixture::read_file(folder / "qlm_backup.bak"), backup);
        EXPECT_EQ(fixture::file_names(folder),
                  (std::vector<std::string>{"GAME1.SGM", "qlm_backup.bak"}));
    }
    std::printf("%s: restored %s\n", kind.title, watching.way.c_str());
}

INSTANTIATE_TEST_SUITE_P(Real, FileSystems, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace qlm
