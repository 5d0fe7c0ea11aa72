// What a folder swapped underneath, a link another user made and the file flags of the savegame
// and its folder may do to a refresh: each is refused before anything is written, or the refresh
// goes through the folder it was given and nowhere else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "party/fill_up.hpp"
#include "party/party_block.hpp"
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

const std::string kBackupLine = "writing 'qlm_backup.bak' ... ";

Bytes refreshed(Bytes bytes) {
    party::refresh_party(bytes);
    return bytes;
}

// The inode flags of a file or folder, or -1 where they cannot be read.
int flags_of(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = -1;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        flags = -1;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return flags;
}

// Sets or clears inode flags; false where the file system or the rights do not allow it.
bool set_flags(const fs::path& path, int wanted, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | wanted) : (flags & ~wanted);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// What a refresh must leave untouched when it refuses: the savegame's bytes and inode, the
// previous backup, and every name of the folder.
struct Untouched {
    explicit Untouched(const fs::path& folder) : folder(folder) {
        save = fixture::read_file(folder / "GAME1.SGM");
        backup = fixture::read_file(folder / "qlm_backup.bak");
        names = fixture::file_names(folder);
        ::stat((folder / "GAME1.SGM").c_str(), &before);
    }
    void check(const std::string& what) const {
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(folder / "GAME1.SGM"), save)) << what;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(folder / "qlm_backup.bak"), backup))
            << what << ": the previous backup was replaced";
        EXPECT_EQ(fixture::file_names(folder), names) << what << ": a file was added or left";
        struct stat after {};
        ::stat((folder / "GAME1.SGM").c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino) << what << ": the savegame was replaced";
    }
    fs::path folder;
    Bytes save;
    Bytes backup;
    std::vector<std::string> names;
    struct stat before {};
};

void lay_folder(const fs::path& folder) {
    fs::create_directories(folder);
    fixture::write_file(folder / "GAME1.SGM", fixture::make_savegame(5000));
    fixture::write_file(folder / "qlm_backup.bak",
                        fixture::make_savegame(4000, fixture::kDefaultParty, 5));
}

// Each of these used to fail only at the rename, after the previous backup was replaced.
TEST(LateRefusals, AreKnownBeforeAnythingIsWritten) {
    struct Case {
        const char* title;
        // Makes the case; false (with the reason in errno) where this system cannot.
        std::function<bool(const fs::path& folder)> arrange;
        std::function<void(const fs::path& folder)> undo;
        std::string expected_line;
    };
    const Case cases[] = {
        {"an append-only savegame",
         [](const fs::path& f) { return set_flags(f / "GAME1.SGM", FS_APPEND_FL, true); },
         [](const fs::path& f) { set_flags(f / "GAME1.SGM", FS_APPEND_FL, false); },
         kBackupLine +
             "skipped, nothing was changed: 'GAME1.SGM' may only be appended to (chattr +a)"},
        {"an append-only folder",
         [](const fs::path& f) { return set_flags(f, FS_APPEND_FL, true); },
         [](const fs::path& f) { set_flags(f, FS_APPEND_FL, false); },
         kBackupLine + "skipped, nothing was changed: the folder 'saves' may only be added to "
                       "(chattr +a): no file in it can be "
                       "replaced"},
        {"a savegame that is a mount point",
         [](const fs::path& f) {
             fixture::write_file(f.parent_path() / "other.sgm",
                                 fixture::make_savegame(5000, fixture::kDefaultParty, 9));
             return ::mount((f.parent_path() / "other.sgm").c_str(), (f / "GAME1.SGM").c_str(),
                            nullptr, MS_BIND, nullptr) == 0;
         },
         [](const fs::path& f) { fixture::unmount(f / "GAME1.SGM"); },
         kBackupLine + "skipped, nothing was changed: 'GAME1.SGM' is a mount point, not a file of "
                       "this folder"},
    };
    for (const Case& c : cases) {
        fixture::TempDir dir;
        const fs::path folder = dir / "saves";
        lay_folder(folder);
        if (!c.arrange(folder)) {
            std::printf("skipped '%s': not allowed here (%s)\n", c.title, std::strerror(errno));
            continue;
        }
        const Untouched untouched(folder);
        const fixture::RecordingUi ui = fixture::refresh_in(folder);
        untouched.check(c.title);
        c.undo(folder);
        ASSERT_FALSE(ui.lines.empty()) << c.title;
        EXPECT_EQ(ui.lines.back(), c.expected_line) << c.title;
        ASSERT_EQ(ui.messages.size(), 1u) << c.title;
        EXPECT_NE(ui.messages[0].text.find("Nothing was changed."), std::string::npos) << c.title;
    }
}

// The mount-point check asks the system (statx); where it cannot answer, the refresh cannot
// know whether the rename will reach the file, and refuses before the previous backup goes.
TEST(LateRefusals, ACheckThatCannotBeMadeRefusesBeforeTheBackup) {
    if (!fs::exists(QLM_STRACE)) {
        GTEST_SKIP() << "strace is not installed: no way to make the check fail";
    }
    for (const char* error : {"EACCES", "EIO", "ENOMEM"}) {
        fixture::TempDir dir;
        const fs::path folder = dir / "saves";
        lay_folder(folder);
        const Untouched untouched(folder);
        const auto [exit_status, output] =
            fixture::run("ASAN_OPTIONS=detect_leaks=0 " + std::string(QLM_STRACE) +
                         " -o /dev/null -e trace=statx -e inject=statx:error=" + error + " " +
                         QLM_REFRESH_DRIVER + " " + folder.string() + " GAME1.SGM");
        untouched.check(error);
        EXPECT_EQ(exit_status, 3) << error << "\n" << output;
        EXPECT_NE(output.find("line: " + kBackupLine +
                              "skipped, nothing was changed: cannot open 'GAME1.SGM': "),
                  std::string::npos)
            << error << "\n"
            << output;
        if (std::string_view(error) == "ENOMEM") {
            EXPECT_NE(output.find("cannot open 'GAME1.SGM': The computer ran out of memory\n"),
                      std::string::npos)
                << output;
            EXPECT_NE(output.find("Close some other programs and try again."), std::string::npos)
                << output;
        }
    }
}

// No-dump and no-atime, set by the player, stay on the refreshed savegame and on its backup.
TEST(FileFlags, ThoseAUserMaySetAreKeptOnBothNewFiles) {
    fixture::TempDir dir;
    lay_folder(dir.path());
    const int wanted = FS_NODUMP_FL | FS_NOATIME_FL;
    if (!set_flags(dir / "GAME1.SGM", wanted, true)) {
        GTEST_SKIP() << "this file system takes no such flags: " << std::strerror(errno);
    }
    const Bytes old = fixture::read_file(dir / "GAME1.SGM");
    const fixture::RecordingUi ui = fixture::refresh_in(dir.path());
    EXPECT_EQ(ui.lines.back(), fixture::kFinishedLine);
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), refreshed(old)));
    EXPECT_EQ(flags_of(dir / "GAME1.SGM") & wanted, wanted) << "the savegame lost its flags";
    EXPECT_EQ(flags_of(dir / "qlm_backup.bak") & wanted, wanted) << "the backup lacks them";
}

// A restore replaces the backup too: an append-only backup, or one with another file mounted
// on it, is refused before anything is written, and the message names the backup.
TEST(LateRefusals, OfTheBackupNameTheBackupInARestore) {
    struct Case {
        const char* title;
        std::function<bool(const fs::path& folder)> arrange;
        std::function<void(const fs::path& folder)> undo;
        std::string reason;
    };
    const Case cases[] = {
        {"an append-only backup",
         [](const fs::path& f) { return set_flags(f / "qlm_backup.bak", FS_APPEND_FL, true); },
         [](const fs::path& f) { set_flags(f / "qlm_backup.bak", FS_APPEND_FL, false); },
         "'qlm_backup.bak' may only be appended to (chattr +a)"},
        {"a backup that is a mount point",
         [](const fs::path& f) {
             fixture::write_file(f.parent_path() / "other.bak",
                                 fixture::read_file(f / "qlm_backup.bak"));
             return ::mount((f.parent_path() / "other.bak").c_str(), (f / "qlm_backup.bak").c_str(),
                            nullptr, MS_BIND, nullptr) == 0;
         },
         [](const fs::path& f) { fixture::unmount(f / "qlm_backup.bak"); },
         "'qlm_backup.bak' is a mount point, not a file of this folder"},
    };
    for (const Case& c : cases) {
        fixture::TempDir dir;
        const fs::path folder = dir / "saves";
        fs::create_directories(folder);
        const Bytes old = fixture::make_savegame(5000);
        fixture::write_file(folder / "GAME1.SGM", refreshed(old));
        fixture::write_file(folder / "qlm_backup.bak", old);
        if (!c.arrange(folder)) {
            std::printf("skipped '%s': not allowed here (%s)\n", c.title, std::strerror(errno));
            continue;
        }
        const Untouched untouched(folder);
        const platform::Folder held = fixture::hold(folder);
        FileSystem files;
        fixture::RecordingUi ui;
        restore(held, Selection{"GAME1.SGM", folder / "GAME1.SGM"}, files, ui, false);
        untouched.check(c.title);
        c.undo(folder);
        EXPECT_EQ(ui.lines, std::vector<std::string>{"restoring 'GAME1.SGM' from 'qlm_backup.bak' "
                                                     "... failed: " +
                                                     c.reason})
            << c.title;
    }
}

// Through a restore the savegame keeps its own file flags, whatever the backup had; the
// backup has the savegame's, as a refresh gives them.
TEST(FileFlags, ARestoreLeavesTheSavegameItsOwn) {
    const int wanted = FS_NODUMP_FL | FS_NOATIME_FL;
    for (const bool on_savegame : {true, false}) {
        fixture::TempDir dir;
        const Bytes old = fixture::make_savegame(5000);
        fixture::write_file(dir / "GAME1.SGM", refreshed(old));
        fixture::write_file(dir / "qlm_backup.bak", old);
        if (!set_flags(dir / (on_savegame ? "GAME1.SGM" : "qlm_backup.bak"), wanted, true)) {
            GTEST_SKIP() << "this file system takes no such flags: " << std::strerror(errno);
        }
        const platform::Folder held = fixture::hold(dir.path());
        FileSystem files;
        fixture::RecordingUi ui;
        restore(held, Selection{"GAME1.SGM", dir / "GAME1.SGM"}, files, ui, false);
        const std::string what = on_savegame ? "flags on the savegame" : "flags on the backup";
        EXPECT_EQ(ui.lines,
                  std::vector<std::string>{"restoring 'GAME1.SGM' from 'qlm_backup.bak' ... done"})
            << what;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), old)) << what;
        const int expected = on_savegame ? wanted : 0;
        EXPECT_EQ(flags_of(dir / "GAME1.SGM") & wanted, expected) << what << ": the savegame's";
        EXPECT_EQ(flags_of(dir / "qlm_backup.bak") & wanted, expected) << what << ": the backup's";
    }
}

// The folder the player started in is renamed after the listing, and a link to another
// player's folder put in its place: the refresh still goes to the folder it holds.
TEST(HeldFolder, ALinkPutInItsPlaceAfterTheListingIsNotWrittenThrough) {
    fixture::TempDir dir;
    lay_folder(dir / "saves");
    lay_folder(dir / "victim");
    const Untouched victim(dir / "victim");
    const Bytes mine = fixture::read_file(dir / "saves" / "GAME1.SGM");

    const platform::Folder held = fixture::hold(dir / "saves");
    fs::rename(dir / "saves", dir / "moved");
    fs::create_directory_symlink(dir / "victim", dir / "saves");
    FileSystem files;
    fixture::RecordingUi ui;
    fill_up(held, Selection{"GAME1.SGM", dir / "saves"}, files, ui);

    victim.check("the other folder");
    EXPECT_EQ(ui.lines.back(), fixture::kFinishedLine);
    EXPECT_TRUE(
        fixture::same_bytes(fixture::read_file(dir / "moved" / "GAME1.SGM"), refreshed(mine)));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "moved" / "qlm_backup.bak"), mine));
}

// The same race timed by a helper: while the refresh waits at its first sync, the folder is
// exchanged atomically with another one.
TEST(HeldFolder, AFolderExchangedDuringTheRefreshIsNotWrittenThrough) {
    if (!fs::exists(QLM_STRACE)) {
        GTEST_SKIP() << "strace is not installed: no way to hold the refresh";
    }
    fixture::TempDir dir;
    lay_folder(dir / "saves");
    lay_folder(dir / "victim");
    const Bytes victim_save = fixture::read_file(dir / "victim" / "GAME1.SGM");
    const Bytes victim_backup = fixture::read_file(dir / "victim" / "qlm_backup.bak");
    const Bytes mine = fixture::read_file(dir / "saves" / "GAME1.SGM");

    FILE* pipe = ::popen(("ASAN_OPTIONS=detect_leaks=0 " + std::string(QLM_STRACE) +
                          " -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=400000 " +
                          QLM_REFRESH_DRIVER + " " + (dir / "saves").string() + " GAME1.SGM 2>&1")
                             .c_str(),
                         "r");
    ASSERT_NE(pipe, nullptr);
    bool exchanged = false;
    for (int waited = 0; waited < 5000 && !exchanged; ++waited) {
        if (!fixture::temporaries_in(dir / "saves").empty()) {
            exchanged = ::renameat2(AT_FDCWD, (dir / "saves").c_str(), AT_FDCWD,
                                    (dir / "victim").c_str(), RENAME_EXCHANGE) == 0;
            ASSERT_TRUE(exchanged) << std::strerror(errno);
        }
        ::usleep(1000);
    }
    std::string output;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    ::pclose(pipe);
    ASSERT_TRUE(exchanged) << "the refresh's temporary never showed\n" << output;

    // The other player's folder now has the path the refresh was started on.
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "saves" / "GAME1.SGM"), victim_save))
        << output;
    EXPECT_TRUE(
        fixture::same_bytes(fixture::read_file(dir / "saves" / "qlm_backup.bak"), victim_backup))
        << output;
    EXPECT_EQ(fixture::file_names(dir / "saves"),
              (std::vector<std::string>{"GAME1.SGM", "qlm_backup.bak"}));
    EXPECT_TRUE(
        fixture::same_bytes(fixture::read_file(dir / "victim" / "GAME1.SGM"), refreshed(mine)))
        << output;
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "victim" / "qlm_backup.bak"), mine))
        << output;
}

// A savegame that is a link is followed only where the link is ours or the folder owner's.
TEST(LinkedSavegame, ALinkAnotherUserMadeIsNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the link and the folder other owners";
    }
    constexpr uid_t kFolderOwner = 65534;
    constexpr uid_t kOtherUser = 65533;
    struct Case {
        const char* title;
        uid_t link_owner;
        bool followed;
    };
    const Case cases[] = {
        {"made by another user", kOtherUser, false},
        {"made by the folder's owner", kFolderOwner, true},
        {"made by the user running the program", 0, true},
    };
    for (const Case& c : cases) {
        fixture::TempDir dir;
        fs::create_directories(dir / "saves");
        fs::create_directories(dir / "private");
        const Bytes old = fixture::make_savegame(5000);
        fixture::write_file(dir / "private" / "GAME1.SGM", old);
        fixture::write_file(dir / "private" / ".qlm_Zz99Yy.tmp", {1});
        fixture::make_old(dir / "private" / ".qlm_Zz99Yy.tmp");
        fs::create_symlink(dir / "private" / "GAME1.SGM", dir / "saves" / "GAME1.SGM");
        ASSERT_EQ(::chown((dir / "saves").c_str(), kFolderOwner, kFolderOwner), 0);
        ASSERT_EQ(::lchown((dir / "saves" / "GAME1.SGM").c_str(), c.link_owner, c.link_owner), 0);

        const fixture::RecordingUi ui = fixture::refresh_in(dir / "saves");
        if (c.followed) {
            EXPECT_EQ(ui.lines.back(), fixture::kFinishedLine) << c.title;
            EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "private" / "GAME1.SGM"),
                                            refreshed(old)))
                << c.title;
            continue;
        }
        EXPECT_EQ(
            ui.lines.back(),
            kBackupLine +
                "skipped, nothing was changed: 'GAME1.SGM' is a link made by another user; it "
                "is not followed")
            << c.title;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "private" / "GAME1.SGM"), old))
            << c.title;
        EXPECT_FALSE(fs::exists(dir / "saves" / "qlm_backup.bak")) << c.title;
        EXPECT_TRUE(fs::exists(dir / "private" / ".qlm_Zz99Yy.tmp"))
            << c.title << ": a refused refresh cleaned another folder";
    }
}

// Every link on the way to the savegame is judged, directory links too, and a link the user
// running the program did not make leads only to a file of its own maker's: the refresh and the
// restore (with a backup planted beside the link) then touch nothing of another user's.
TEST(LinkedSavegame, EveryLinkOnTheWayIsJudged) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the links and folders other owners";
    }
    constexpr uid_t kPlanter = 65533;  // makes the links in the shared folder
    constexpr uid_t kVictim = 65532;   // whose savegame a link could reach
    struct Case {
        const char* title;
        uid_t folder_owner;  // of F, where the savegame's name lies
        // F/GAME1.SGM and F/sub: each a link (to the target, by the maker) or, where the
        // target is empty, a real file or folder.
        const char* save_target;
        uid_t save_maker;
        const char* sub_target;  // relative to the test's folder
        uid_t sub_maker;
        uid_t end_owner;  // of the savegame the links reach, in END
        bool followed;
        const char* refused_link = "";  // the link the refusal names: another user's
    };
    const Case cases[] = {
        {"root's link through a folder another user replaced by a link", 0, "sub/GAME1.SGM", 0,
         "END", kPlanter, kVictim, false, "sub"},
        {"the folder owner's link to a third user's savegame", kPlanter, "END/GAME1.SGM", kPlanter,
         "", 0, kVictim, false, "GAME1.SGM"},
        {"the folder owner's folder link to a third user's folder", kPlanter, "sub/GAME1.SGM", 0,
         "END", kPlanter, kVictim, false, "sub"},
        {"the folder owner's link to a savegame of their own", kPlanter, "END/GAME1.SGM", kPlanter,
         "", 0, kPlanter, true},
        {"the folder owner's folder link to a folder of their own", kPlanter, "sub/GAME1.SGM", 0,
         "END", kPlanter, kPlanter, true},
        {"root's own links to another user's savegame", 0, "sub/GAME1.SGM", 0, "END", 0, kVictim,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        fixture::TempDir dir;
        const fs::path shared = dir / "F";
        const fs::path end = dir / "END";
        fs::create_directories(shared);
        fs::create_directories(end);
        const Bytes theirs = fixture::make_savegame(5000, fixture::kDefaultParty, 71);
        const Bytes planted = fixture::make_savegame(5000, fixture::kDefaultParty, 72);
        fixture::write_file(end / "GAME1.SGM", theirs);
        ASSERT_EQ(::chown((end / "GAME1.SGM").c_str(), c.end_owner, c.end_owner), 0);
        ASSERT_EQ(::chown(end.c_str(), c.end_owner, c.end_owner), 0);
        fs::permissions(end, fs::perms::owner_all);
        const fs::path save_target =
            std::string(c.save_target).starts_with("END") ? dir / c.save_target : c.save_target;
        fs::create_symlink(save_target, shared / "GAME1.SGM");
        ASSERT_EQ(::lchown((shared / "GAME1.SGM").c_str(), c.save_maker, c.save_maker), 0);
        if (*c.sub_target != '\0') {
            fs::create_symlink(dir / c.sub_target, shared / "sub");
            ASSERT_EQ(::lchown((shared / "sub").c_str(), c.sub_maker, c.sub_maker), 0);
        }
        fixture::write_file(shared / "qlm_backup.bak", planted);
        ASSERT_EQ(::chown((shared / "qlm_backup.bak").c_str(), c.folder_owner, c.folder_owner), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
        fs::permissions(shared, fs::perms::all);

        const fixture::RecordingUi refreshed_ui = fixture::refresh_in(shared);
        const platform::Folder held = fixture::hold(shared);
        FileSystem files;
        fixture::RecordingUi restored_ui;
        restore(held, Selection{"GAME1.SGM", shared}, files, restored_ui, true);
        if (c.followed) {
            EXPECT_EQ(refreshed_ui.lines.back(),
                      "closing file ... done.   ready_______________________");
            EXPECT_EQ(
                restored_ui.lines,
                std::vector<std::string>{"restoring 'GAME1.SGM' from 'qlm_backup.bak' ... done"});
            EXPECT_TRUE(fixture::same_bytes(fixture::read_file(end / "GAME1.SGM"), theirs))
                << "restored";
            continue;
        }
        std::string refused(1, '\'');
        refused += c.refused_link;
        refused += "' is a link made by another user; it is not followed";
        EXPECT_EQ(refreshed_ui.lines.back(),
                  kBackupLine + "skipped, nothing was changed: " + refused);
        ASSERT_FALSE(restored_ui.lines.empty());
        EXPECT_TRUE(restored_ui.lines.back().ends_with(refused)) << restored_ui.lines.back();
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(end / "GAME1.SGM"), theirs))
            << "their savegame was touched";
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(shared / "qlm_backup.bak"), planted));
        EXPECT_EQ(fixture::file_names(end), std::vector<std::string>{"GAME1.SGM"});
    }
}

// The same rule for an ordinary user in a shared folder, the refresh run with root's rights
// dropped: another player's link to a savegame of this user's is refused, as the last name or
// as a folder on the way.
TEST(LinkedSavegame, AsAnOrdinaryUserAnotherPlayersLinkIsRefused) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "needs root and setpriv to drop to an ordinary user";
    }
    constexpr uid_t kUser = 65534;
    constexpr uid_t kOtherUser = 65533;
    struct Case {
        const char* title;
        const char* other_users_link;  // its name in the shared folder
        const char* users_link;        // the user's own link GAME1.SGM's target, if any
    };
    const Case cases[] = {
        {"the savegame's name", "GAME1.SGM", nullptr},
        {"a folder on the way", "sub", "sub/GAME1.SGM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        fixture::TempDir dir;
        fs::permissions(dir.path(), fs::perms::all);
        fs::create_directories(dir / "shared");
        fs::create_directories(dir / "mine");
        const Bytes old = fixture::make_savegame(5000);
        fixture::write_file(dir / "mine" / "GAME1.SGM", old);
        const fs::path others = dir / "shared" / c.other_users_link;
        fs::create_symlink(c.users_link != nullptr ? dir / "mine" : dir / "mine" / "GAME1.SGM",
                           others);
        if (c.users_link != nullptr) {
            fs::create_symlink(c.users_link, dir / "shared" / "GAME1.SGM");
            ASSERT_EQ(::lchown((dir / "shared" / "GAME1.SGM").c_str(), kUser, kUser), 0);
        }
        // A folder anyone may write, owned by root, as shared folders are.
        fs::permissions(dir / "shared", fs::perms::all | fs::perms::sticky_bit);
        ASSERT_EQ(::chown((dir / "mine").c_str(), kUser, kUser), 0);
        ASSERT_EQ(::chown((dir / "mine" / "GAME1.SGM").c_str(), kUser, kUser), 0);
        ASSERT_EQ(::lchown(others.c_str(), kOtherUser, kOtherUser), 0);
        const std::vector<std::string> names = fixture::file_names(dir / "shared");

        const auto [exit_status, output] = fixture::run(
            "/usr/bin/setpriv --reuid=" + std::to_string(kUser) +
            " --regid=" + std::to_string(kUser) + " --clear-groups " +
            std::string(QLM_REFRESH_DRIVER) + " " + (dir / "shared").string() + " GAME1.SGM");
        EXPECT_EQ(exit_status, 3) << output;
        // Named is the other user's link, not the user's own that leads through it.
        EXPECT_NE(output.find("line: " + kBackupLine + "skipped, nothing was changed: '" +
                              c.other_users_link +
                              "' is a link made by another user; it is not followed\n"),
                  std::string::npos)
            << output;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "mine" / "GAME1.SGM"), old));
        EXPECT_EQ(fixture::file_names(dir / "shared"), names);
    }
}

// The backup of a linked savegame lies in another folder than the savegame, where others may
// reach it: it is its owner's alone, whatever the savegame's mode.
TEST(LinkedSavegame, ItsBackupMakesItReadableByNobodyElse) {
    fixture::TempDir dir;
    fs::create_directories(dir / "saves");
    fs::create_directories(dir / "private");
    const Bytes old = fixture::make_savegame(5000);
    fixture::write_file(dir / "private" / "GAME1.SGM", old);
    using P = fs::perms;
    fs::permissions(dir / "private" / "GAME1.SGM",
                    P::owner_read | P::owner_write | P::group_read | P::others_read);
    fs::permissions(dir / "private", P::owner_all);  // only its owner may enter
    fs::create_symlink(dir / "private" / "GAME1.SGM", dir / "saves" / "GAME1.SGM");

    const fixture::RecordingUi ui = fixture::refresh_in(dir / "saves");
    EXPECT_EQ(ui.lines.back(), fixture::kFinishedLine);
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "saves" / "qlm_backup.bak"), old));
    EXPECT_EQ(fs::status(dir / "saves" / "qlm_backup.bak").permissions(),
              P::owner_read | P::owner_write);
    EXPECT_EQ(fs::status(dir / "private" / "GAME1.SGM").permissions(),
              P::owner_read | P::owner_write | P::group_read | P::others_read)
        << "the savegame itself keeps its mode";
}

// A restore of it, too: the two lie in different folders, so they do not trade places (the
// savegame's own file would move into the shared folder); the backup stays its owner's alone.
TEST(LinkedSavegame, ItsRestoreLeavesTheBackupReadableByNobodyElse) {
    fixture::TempDir dir;
    fs::create_directories(dir / "saves");
    fs::create_directories(dir / "private");
    const Bytes old = fixture::make_savegame(5000);
    fixture::write_file(dir / "private" / "GAME1.SGM", old);
    using P = fs::perms;
    const P rw_r_r = P::owner_read | P::owner_write | P::group_read | P::others_read;
    fs::permissions(dir / "private" / "GAME1.SGM", rw_r_r);
    fs::permissions(dir / "private", P::owner_all);
    fs::create_symlink(dir / "private" / "GAME1.SGM", dir / "saves" / "GAME1.SGM");
    ASSERT_EQ(fixture::refresh_in(dir / "saves").lines.back(), fixture::kFinishedLine);

    const platform::Folder held = fixture::hold(dir / "saves");
    FileSystem files;
    fixture::RecordingUi ui;
    restore(held, Selection{"GAME1.SGM", dir / "saves"}, files, ui, false);
    EXPECT_EQ(ui.lines,
              std::vector<std::string>{"restoring 'GAME1.SGM' from 'qlm_backup.bak' ... done"});
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "private" / "GAME1.SGM"), old));
    EXPECT_TRUE(
        fixture::same_bytes(fixture::read_file(dir / "saves" / "qlm_backup.bak"), refreshed(old)));
    EXPECT_EQ(fs::status(dir / "saves" / "qlm_backup.bak").permissions(),
              P::owner_read | P::owner_write);
    EXPECT_EQ(fs::status(dir / "private" / "GAME1.SGM").permissions(), rw_r_r);
    EXPECT_TRUE(fs::is_symlink(dir / "saves" / "GAME1.SGM")) << "the link is a link still";
}

// The folder a linked savegame points into is cleaned only by a refresh that goes ahead.
TEST(LinkedSavegame, ARefusedOneLeavesTheFolderItPointsIntoAlone) {
    fixture::TempDir dir;
    fs::create_directories(dir / "saves");
    fs::create_directories(dir / "elsewhere");
    fixture::write_file(dir / "elsewhere" / "data.bin", Bytes(5000, 0));  // holds no party
    fixture::write_file(dir / "elsewhere" / ".qlm_Zz99Yy.tmp", {1});
    fixture::make_old(dir / "elsewhere" / ".qlm_Zz99Yy.tmp");
    fs::create_symlink(dir / "elsewhere" / "data.bin", dir / "saves" / "GAME1.SGM");

    const fixture::RecordingUi ui = fixture::refresh_in(dir / "saves");
    EXPECT_EQ(ui.lines.back(), kBackupLine +
                                   "skipped, nothing was changed: 'GAME1.SGM' holds no party of "
                                   "Wizardry 7 or Wizardry Gold");
    EXPECT_EQ(fixture::file_names(dir / "elsewhere"),
              (std::vector<std::string>{".qlm_Zz99Yy.tmp", "data.bin"}));
}

}  // namespace
}  // namespace qlm
