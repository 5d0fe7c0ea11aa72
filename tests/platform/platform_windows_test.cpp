// What only the Windows build meets: files held open by another program.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include "party/fill_up.hpp"
#include "platform/file_system.hpp"
#include "recording_ui.hpp"
#include "refresh.hpp"
#include "refreshed_lines.hpp"
#include "savegame_fixture.hpp"

namespace qlm {
namespace {

namespace fs = std::filesystem;

// Another program's handle, as a viewer, a backup tool or a virus scanner opens one. Sharing
// is decided per handle, so a handle of this process stands in for another program's.
struct Holder {
    // A bare name, looked up in the folder of the running test, and also the name expected in the
    // message.
    const char* file;
    // What the holder itself may do with the file; share below is what it lets others do
    // meanwhile. Windows checks both against each later open.
    DWORD access;
    DWORD share;
};

// Gives the tests below their Holder; the rows are listed further down, after the constants they
// use.
class WindowsSharing : public ::testing::TestWithParam<Holder> {};

TEST_P(WindowsSharing, AHeldFileIsRefusedBeforeTheBackupIsTouched) {
    const Holder& holder = GetParam();
    fixture::TempDir dir;
    const auto old = fixture::make_savegame(5000);
    // Differs from the savegame in size and content, so a backup overwritten too early cannot go
    // unnoticed.
    const auto previous_backup = fixture::make_savegame(4000, {"OLDBAK"});
    fixture::write_file(dir / "GAME1.SGM", old);
    fixture::write_file(dir / "qlm_backup.bak", previous_backup);
    // Opened before the refresh starts and kept open throughout, so every step of the refresh
    // meets it.
    HANDLE held = CreateFileW((dir / holder.file).c_str(), holder.access, holder.share, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    const fixture::RecordingUi ui = fixture::refresh_in(dir.path());
    // Closed before the checks: a failed ASSERT leaves the test at once and would otherwise leave
    // the handle open, and the folder could not be cleared away.
    CloseHandle(held);

    // A single line means the refresh stopped at its first step.
    ASSERT_EQ(ui.lines.size(), 1u);
    // The line speaks of writing the backup, but the name at its end is that of the held file.
    // With GAME1.SGM held, it ends in "'GAME1.SGM' is in use by another program".
    EXPECT_EQ(ui.lines.back(),
              std::string("writing 'qlm_backup.bak' ... skipped, nothing was changed: '") +
                  holder.file + "' is in use by another program");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("Close the program that holds it"), std::string::npos)
        << ui.messages[0].text;
    EXPECT_NE(ui.messages[0].text.find("The previous backup is as it was."), std::string::npos);
    EXPECT_EQ(fixture::read_file(dir / "GAME1.SGM"), old);
    EXPECT_EQ(fixture::read_file(dir / "qlm_backup.bak"), previous_backup);
    // No temporary may be left by the refused attempt.
    EXPECT_EQ(fixture::file_names(dir.path()),
              (std::vector<std::string>{"GAME1.SGM", "qlm_backup.bak"}));
    EXPECT_FALSE(ui.exit_status);

    // Once the other program lets go, the refresh goes through.
    const fixture::RecordingUi again = fixture::refresh_in(dir.path());
    EXPECT_EQ(again.lines.back(), fixture::kFinishedLine);
    // The backup now holds the savegame as it was before this refresh, in place of the older one.
    EXPECT_EQ(fixture::read_file(dir / "qlm_backup.bak"), old);
}

constexpr DWORD kRead = GENERIC_READ;
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
// Sharing delete as well lets others open the file to rename or delete it, so with these flags a
// plain attempt to open the file finds no obstacle.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The rows go from sharing nothing to sharing everything. Each one has to end in the same refusal,
// though the system may report the conflict at a different step.
INSTANTIATE_TEST_SUITE_P(
    Holders, WindowsSharing,
    ::testing::Values(Holder{"GAME1.SGM", kReadWrite, 0}, Holder{"GAME1.SGM", kRead, 0},
                      Holder{"GAME1.SGM", kRead, FILE_SHARE_READ},
                      Holder{"GAME1.SGM", kRead, FILE_SHARE_READ | FILE_SHARE_WRITE},
                      Holder{"GAME1.SGM", kReadWrite, FILE_SHARE_READ | FILE_SHARE_WRITE},
                      // Even a handle that shares everything keeps a rename from replacing it.
                      Holder{"GAME1.SGM", kRead, kShareAll}, Holder{"qlm_backup.bak", kRead, 0},
                      Holder{"qlm_backup.bak", kRead, FILE_SHARE_READ},
                      Holder{"qlm_backup.bak", kReadWrite, FILE_SHARE_READ | FILE_SHARE_WRITE}));

// Another program takes the savegame only after every check, just before the rename: its
// handle shares everything, so even the last look at the savegame succeeds.
class HeldAtTheRename : public FileSystem {
  public:
    // Stands in for the step that writes a file. It adds the foreign handle around the real call
    // and passes the result on unchanged.
    platform::Replaced replace_file(const platform::Folder& folder, const fs::path& name,
                                    std::span<const std::uint8_t> bytes,
                                    const platform::FileContent& model,
                                    platform::ReplaceMode mode) override {
        // Without this flag the call goes straight through. That lets the backup be written
        // normally, so that only the replace of the savegame meets the handle.
        if (!mode.only_if_unchanged) {
            return FileSystem::replace_file(folder, name, bytes, model, mode);
        }
        // Opened just before the real replace and closed right after it, so the earlier checks of
        // the refresh never see it.
        HANDLE held = CreateFileW((folder.path() / name).c_str(), GENERIC_READ, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns one.
        EXPECT_NE(held, INVALID_HANDLE_VALUE);
        auto replaced = FileSystem::replace_file(folder, name, bytes, model, mode);
        CloseHandle(held);
        return replaced;
    }
};

TEST(WindowsSharing, AFileTakenJustBeforeTheRenameReadsAsInUse) {
    fixture::TempDir dir;
    const auto old = fixture::make_savegame(5000);
    fixture::write_file(dir / "GAME1.SGM", old);
    HeldAtTheRename files;
    // The refresh does its file work through the object passed here, which is how the handle gets
    // in between its steps.
    const fixture::RecordingUi ui = fixture::refresh_in(dir.path(), files);

    ASSERT_FALSE(ui.lines.empty());
    // The failure shows at the last step and not at the backup, unlike with a file held from the
    // start.
    EXPECT_EQ(ui.lines.back(), "closing file ... failed: 'GAME1.SGM' is in use by another program");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("Close the program that holds it"), std::string::npos);
    EXPECT_NE(ui.messages[0].text.find("It was not changed; the backup holds its content."),
              std::string::npos)
        << ui.messages[0].text;
    EXPECT_EQ(fixture::read_file(dir / "GAME1.SGM"), old);
    // The backup was written before the savegame was to be replaced, so it already holds the same
    // content.
    EXPECT_EQ(fixture::read_file(dir / "qlm_backup.bak"), old);
    // The new content had been written to a temporary by then; the failed rename must still remove
    // it.
    EXPECT_TRUE(fixture::temporaries_in(dir.path()).empty());
}

TEST(WindowsReasons, AFolderWithTheSavegamesNameIsNotAFile) {
    fixture::TempDir dir;
    fs::create_directory(dir / "GAME1.SGM");
    const fixture::RecordingUi ui = fixture::refresh_in(dir.path());
    ASSERT_FALSE(ui.lines.empty());
    EXPECT_EQ(
        ui.lines.back(),
        "writing 'qlm_backup.bak' ... skipped, nothing was changed: 'GAME1.SGM' is not a file");
    // Nothing was created either: with no savegame to read, no backup is begun.
    EXPECT_EQ(fixture::file_names(dir.path()), std::vector<std::string>{"GAME1.SGM"});
}

// Refused before anything is written: only a plain file is ever replaced.
TEST(WindowsReasons, AFolderWithTheBackupsNameIsNotAFile) {
    fixture::TempDir dir;
    const auto old = fixture::make_savegame(5000);
    fixture::write_file(dir / "GAME1.SGM", old);
    // Takes the name the refresh wants to write to, while the savegame itself is in order.
    fs::create_directory(dir / "qlm_backup.bak");
    const fixture::RecordingUi ui = fixture::refresh_in(dir.path());
    ASSERT_FALSE(ui.lines.empty());
    EXPECT_EQ(ui.lines.back(),
              "writing 'qlm_backup.bak' ... skipped, nothing was changed: 'qlm_backup.bak' is not "
              "a file");
    // The obstacle at the backup also keeps the savegame from being touched, since without a
    // backup it must not be changed.
    EXPECT_EQ(fixture::read_file(dir / "GAME1.SGM"), old);
    EXPECT_TRUE(fixture::temporaries_in(dir.path()).empty());
}

TEST(WindowsAttributes, HiddenAndSystemStayOnTheSavegameAndTheBackupIsVisible) {
    fixture::TempDir dir;
    const auto old = fixture::make_savegame(5000);
    fixture::write_file(dir / "GAME1.SGM", old);
    // The archive attribute is set with the others but not looked at again below, so the test
    // makes no demand on it.
    const DWORD had = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesW((dir / "GAME1.SGM").c_str(), had));

    const fixture::RecordingUi ui = fixture::refresh_in(dir.path());
    ASSERT_EQ(ui.lines.back(), fixture::kFinishedLine);
    const DWORD savegame = GetFileAttributesW((dir / "GAME1.SGM").c_str());
    const DWORD backup = GetFileAttributesW((dir / "qlm_backup.bak").c_str());
    // Both bits must still be there although the name now belongs to newly written content, so
    // they have to be carried over on purpose.
    EXPECT_EQ(savegame & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // The backup is made from a hidden system file and must not take that over, or the player
    // would not see it in the folder.
    EXPECT_EQ(backup & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY),
              0u);
    EXPECT_EQ(fixture::read_file(dir / "qlm_backup.bak"), old);
    EXPECT_TRUE(fixture::temporaries_in(dir.path()).empty());
}

TEST(WindowsLinks, APlainFileIsItsOwnRealFile) {
    fixture::TempDir dir;
    fixture::write_file(dir / "GAME1.SGM", fixture::make_savegame(5000));
    const platform::Folder folder = fixture::hold(dir.path());
    // The second name does not exist. It counts as its own real file too, so a caller can go on
    // with the name it asked for.
    for (const char* name : {"GAME1.SGM", "GONE.SGM"}) {
        const auto real = platform::real_file(folder, name);
        ASSERT_TRUE(real.ok()) << name;
        EXPECT_FALSE(real.value().linked()) << name;
        EXPECT_EQ(real.value().name, name);
    }
}

TEST(WindowsPaths, SelectionJoinsWithOneBackslash) {
    fixture::CoreState state;
    state.gamepath = L"C:\\WIZGOLD";
    state.catalogue.entries = {make_entry("GAME1.SGM", {})};
    // Entries are numbered from 1: the 1 here picks the only entry there is.
    select_entry(state.catalogue, state.gamepath, 1, state.selection);
    // The native string is compared, so a doubled or forward slash in the joined path would be
    // noticed.
    EXPECT_EQ(state.selection.selected_path().native(), L"C:\\WIZGOLD\\GAME1.SGM");
}

}  // namespace
}  // namespace qlm
#endif
