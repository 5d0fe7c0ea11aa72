// Refreshes and restores on the file systems players keep savegames on (mounted.hpp): FAT, exFAT
// and NTFS through their FUSE drivers (no owners or permissions to keep on the first two), ext4,
// xfs and btrfs on loop devices.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "catalogue/catalogue.hpp"
#include "console/console_command.hpp"
#include "core/command_line.hpp"
#include "mounted.hpp"
#include "party/restore.hpp"
#include "platform/file_system.hpp"
#include "recording_ui.hpp"
#include "refresh.hpp"
#include "refreshed_lines.hpp"
#include "run_command.hpp"
#include "same_bytes.hpp"
#include "savegame_fixture.hpp"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

using fixture::Kind;

class FileSystems : public ::testing::TestWithParam<Kind> {};

TEST_P(FileSystems, RefreshTwiceRestoreTwiceAndCleanUpAfterAKilledRun) {
    fixture::TempDir dir;
    const fixture::MountedFileSystem mounted(GetParam(), dir.path());
    if (!mounted.mounted()) {
        if (mounted.missing_tool && fixture::tools_required()) {
            FAIL() << mounted.problem;
        }
        GTEST_SKIP() << mounted.problem;
    }
    const fs::path folder = mounted.folder();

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
        EXPECT_EQ(ui.lines.back(), fixture::kFinishedLine) << "refresh " << round;
        EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(folder / "GAME1.SGM"), refreshed))
            << "refresh " << round;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(folder / "qlm_backup.bak"),
                                        round == 1 ? old : refreshed))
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
            way = swapped ? "in one swap" : "by renames";
            return swapped;
        }
        std::string way = "not at all";
    } watching;
    // Removed first: fusefat cannot write over a file it truncated.
    fs::remove(folder / "qlm_backup.bak");
    fixture::write_file(folder / "qlm_backup.bak", old);
    for (const auto& [save, backup] : {std::pair{old, refreshed}, std::pair{refreshed, old}}) {
        fixture::RecordingUi ui;
        restore(state.folder, Selection{"GAME1.SGM", folder}, watching, ui, false);
        EXPECT_EQ(ui.lines,
                  std::vector<std::string>{"restoring 'GAME1.SGM' from 'qlm_backup.bak' ... done"});
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(folder / "GAME1.SGM"), save));
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(folder / "qlm_backup.bak"), backup));
        EXPECT_EQ(fixture::file_names(folder),
                  (std::vector<std::string>{"GAME1.SGM", "qlm_backup.bak"}));
    }
    std::printf("%s: restored %s\n", GetParam().title, watching.way.c_str());

    // The case typed finds the savegame where the file system ignores case, and the new files
    // take the name the folder lists, not the one typed. Elsewhere that name is no file.
    const bool ignores_case = fs::exists(folder / "game1.sgm");
    fs::remove(folder / "GAME1.SGM");
    fixture::write_file(folder / "GAME1.SGM", old);
    for (const auto& [option, typed] :
         {std::pair{"--rest", "game1.sgm"}, std::pair{"--restore", "Game1.Sgm"}}) {
        const Bytes before = fixture::read_file(folder / "GAME1.SGM");
        std::ostringstream out;
        std::ostringstream err;
        const int status =
            run_console_command(parse_command_line({option, folder / typed}), files, out, err);
        if (ignores_case) {
            EXPECT_EQ(status, 0) << option << ": " << out.str() << err.str();
            EXPECT_NE(fixture::read_file(folder / "GAME1.SGM"), before) << option;
        } else {
            EXPECT_EQ(status, 1) << option << ": " << out.str() << err.str();
            EXPECT_TRUE(fixture::same_bytes(fixture::read_file(folder / "GAME1.SGM"), before))
                << option;
        }
        EXPECT_EQ(fixture::file_names(folder),
                  (std::vector<std::string>{"GAME1.SGM", "qlm_backup.bak"}))
            << option << " " << typed;
    }
    std::printf("%s: %s\n", GetParam().title, ignores_case ? "ignores case" : "keeps case apart");
}

INSTANTIATE_TEST_SUITE_P(Real, FileSystems, ::testing::ValuesIn(fixture::kFileSystemKinds),
                         [](const auto& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace qlm
