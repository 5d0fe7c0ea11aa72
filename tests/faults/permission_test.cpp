// Read-only savegames and folders where permission bits alone prove nothing because the tests
// run as root: an immutable file, a read-only mount, and the refresh run without root's rights.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>

#include "party/fill_up.hpp"
#include "party/kept_copy.hpp"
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
using fixture::shell;

// Sets or clears the immutable attribute; false where the file system or the rights do not
// allow it.
bool set_immutable(const fs::path& file, bool on) {
    // Opening for reading is enough, because the attribute belongs to the inode and is set through
    // an ioctl. Opening for writing would fail on a file that is already immutable, so the flag
    // could not be cleared again. The same open works for a folder.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // The flags are read first and one bit is changed, so the file's other attributes stay.
        // With flags 0x80000 and FS_IMMUTABLE_FL 0x10, turning it on gives 0x80010, and turning it
        // off gives 0x80000 again.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// An immutable file answers even root with EPERM, so the refresh can run inside the test process
// and its refusal is read from the recorded lines.
TEST(Permissions, ImmutableSavegameIsRefusedBeforeItIsWritten) {
    fixture::TempDir dir;
    const Bytes old = fixture::make_savegame(5000);
    fixture::write_file(dir / "GAME1.SGM", old);
    if (!set_immutable(dir / "GAME1.SGM", true)) {
        GTEST_SKIP() << "cannot make a file immutable here: " << std::strerror(errno);
    }
    const fixture::RecordingUi ui = fixture::refresh_in(dir.path());
    // Cleared before the first check, so that no failed assertion can leave the file immutable;
    // the temporary folder could not be removed with such a file in it.
    set_immutable(dir / "GAME1.SGM", false);

    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), old));
    // The refusal must be the last line recorded: a later line would mean that the refresh went on
    // after it.
    EXPECT_EQ(ui.lines.back(),
              "writing 'qlm_backup.bak' ... skipped, nothing was changed: cannot write "
              "'GAME1.SGM': Operation not "
              "permitted");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_FALSE(ui.exit_status);
}

// Here the savegame itself may be written, but an immutable folder takes no new entries. What is
// refused is therefore the creation of a file, and the expected text names the folder, not
// GAME1.SGM.
TEST(Permissions, ImmutableFolderRefusesTheBackup) {
    fixture::TempDir dir;
    const Bytes old = fixture::make_savegame(5000);
    fixture::write_file(dir / "GAME1.SGM", old);
    // A folder inside the temporary one is made immutable, which leaves the outer one as it is.
    fs::create_directory(dir / "sg");
    fixture::write_file(dir / "sg" / "GAME1.SGM", old);
    if (!set_immutable(dir / "sg", true)) {
        GTEST_SKIP() << "cannot make a folder immutable here: " << std::strerror(errno);
    }
    const fixture::RecordingUi ui = fixture::refresh_in(dir / "sg");
    set_immutable(dir / "sg", false);

    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "sg" / "GAME1.SGM"), old));
    // The list must hold the savegame alone: neither a backup nor a half-made temporary file may
    // appear.
    EXPECT_EQ(fixture::file_names(dir / "sg"), std::vector<std::string>{"GAME1.SGM"});
    EXPECT_EQ(ui.lines.back(),
              "writing 'qlm_backup.bak' ... skipped, nothing was changed: cannot create a file in "
              "the folder: "
              "Operation not permitted");
}

// One folder is seen under two paths. The refresh works through view, which is read-only, while
// the files are laid out and checked through source, which stays writable.
TEST(Permissions, ReadOnlyMountChangesNothing) {
    fixture::TempDir source;
    fixture::TempDir view;
    const Bytes old = fixture::make_savegame(5000);
    const Bytes old_backup = fixture::make_savegame(4000, fixture::kDefaultParty, 5);
    fixture::write_file(source / "GAME1.SGM", old);
    // A previous backup is put there as well, to show that a refused refresh leaves both files of
    // the pair alone.
    fixture::write_file(source / "qlm_backup.bak", old_backup);
    if (::mount(source.path().c_str(), view.path().c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot bind-mount here (needs root): " << std::strerror(errno);
    }
    // Declared after both temporary folders, so it is destroyed before them. The order matters,
    // since a folder that is still a mount point cannot be removed.
    const fixture::Unmount unmount{view.path()};
    // Linux ignores MS_RDONLY in the call that makes a bind mount, so it takes this second call.
    // MS_REMOUNT with MS_BIND changes the flags of this one mount and not those of the file system
    // below it. It is an ASSERT because on a writable view the refresh would simply succeed.
    ASSERT_EQ(
        ::mount(nullptr, view.path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
        0)
        << std::strerror(errno);

    const fixture::RecordingUi ui = fixture::refresh_in(view.path());
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(source / "GAME1.SGM"), old));
    EXPECT_TRUE(fixture::same_bytes(fixture::read_file(source / "qlm_backup.bak"), old_backup));
    EXPECT_EQ(ui.lines.back(),
              "writing 'qlm_backup.bak' ... skipped, nothing was changed: cannot write "
              "'GAME1.SGM': Read-only file "
              "system");
    ASSERT_EQ(ui.messages.size(), 1u);
}

// The refresh run as an ordinary user, in a process of its own with root's rights dropped.
TEST(Permissions, WithoutRootsRightsForeignFilesAreRefused) {
    // Root is needed to give files to other users and to start a process under another user id;
    // setpriv does the latter.
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "needs root and setpriv to drop to an ordinary user";
    }
    fixture::TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);  // the temporary folder itself is the user's
    constexpr uid_t kUser = 65534;                // the ordinary user the refresh runs as
    // ASSERT_EQ returns from the function it stands in, which must return void. A failed chown
    // thus leaves this lambda and marks the test failed, but does not end the test by itself.
    const auto own = [](const fs::path& file, uid_t user, gid_t group, fs::perms perms) {
        ASSERT_EQ(::chown(file.c_str(), user, group), 0) << file;
        fs::permissions(file, perms);
    };
    using P = fs::perms;
    // This is mode 0644. The cases below add bits to it: group_write gives 0664, and group_write
    // with others_write gives 0666.
    const P rw_r_r = P::owner_read | P::owner_write | P::group_read | P::others_read;
    const std::string failed = "line: writing 'qlm_backup.bak' ... skipped, nothing was changed: ";
    struct Case {
        const char* title;
        // Lays out the folder, made by root, with GAME1.SGM in it.
        std::function<void(const fs::path&)> arrange;
        // Held without its newline. The check adds one, so the reason must also end where the
        // expected text ends.
        std::string expected_line;
    };
    // Each case leaves one obstacle for the user, so that the reason given can come from that
    // obstacle alone.
    const Case cases[] = {
        {"folder not the user's",
         // Where the folder is what is refused, the savegame itself may be written by anyone.
         [&](const fs::path& f) { own(f / "GAME1.SGM", 0, 0, P::all); },
         failed + "cannot create a file in the folder: Permission denied"},
        {"savegame not the user's",
         [&](const fs::path& f) {
             // The user owns the folder and may create files in it, so what is refused below is
             // the savegame: it is root's with mode 0644, which lets others read but not write.
             own(f, kUser, kUser, P::owner_all);
             own(f / "GAME1.SGM", 0, 0, rw_r_r);
         },
         failed + "cannot write 'GAME1.SGM': Permission denied"},
        {"another player's savegame that anyone may write",
         [&](const fs::path& f) {
             own(f, kUser, kUser, P::owner_all);
             // With mode 0666 the write itself is allowed. A new file put in its place would
             // belong to the user who made it, though, so ownership is the reason expected here.
             own(f / "GAME1.SGM", 0, 0, rw_r_r | P::group_write | P::others_write);
         },
         failed +
             "'GAME1.SGM' belongs to another user; refreshed by you, it would be yours, no longer "
             "theirs"},
        {"the user's savegame in a group the user is not in",
         [&](const fs::path& f) {
             own(f, kUser, kUser, P::owner_all);
             // Group 0 is not one of the user's groups, and an ordinary user may give a file only
             // to a group they belong to. A new file could not get this group back, although the
             // user owns the savegame and may write it.
             own(f / "GAME1.SGM", kUser, 0, rw_r_r | P::group_write);
         },
         failed +
             "'GAME1.SGM' belongs to a group you are not in; refreshed by you, it would lose that "
             "group"},
        {"the user's own backup, write-protected",
         [&](const fs::path& f) {
             own(f, kUser, kUser, P::owner_all);
             own(f / "GAME1.SGM", kUser, kUser, rw_r_r);
             fixture::write_file(f / "qlm_backup.bak", fixture::make_savegame(4000));
             // Mode 0440 on a file the user owns, in a folder the user owns. A rename could
             // replace it regardless of its mode, so the refusal has to come from looking at the
             // mode.
             own(f / "qlm_backup.bak", kUser, kUser, P::owner_read | P::group_read);
         },
         failed + "'qlm_backup.bak' is read-only"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path folder = dir / std::to_string(++n);
        fs::create_directory(folder);
        const Bytes old = fixture::make_savegame(5000);
        fixture::write_file(folder / "GAME1.SGM", old);
        c.arrange(folder);
        // Taken after arrange, so that the backup laid out by the last case is in the expected
        // list.
        const auto names = fixture::file_names(folder);
        struct stat before {};
        ASSERT_EQ(::stat((folder / "GAME1.SGM").c_str(), &before), 0);
        // Empty bytes stand for a case without a backup; the comparison after the run is left out
        // for those.
        const Bytes backup = fs::exists(folder / "qlm_backup.bak")
                                 ? fixture::read_file(folder / "qlm_backup.bak")
                                 : Bytes{};

        // The process needs both ids changed and the supplementary groups cleared. If it kept
        // root's group 0, the case of a group the user is not in would no longer be one.
        const std::string command = "/usr/bin/setpriv --reuid=" + std::to_string(kUser) +
                                    " --regid=" + std::to_string(kUser) + " --clear-groups " +
                                    std::string(QLM_REFRESH_DRIVER) + " " + folder.string() +
                                    " GAME1.SGM";
        const auto [exit_status, output] = fixture::run(command);
        EXPECT_EQ(exit_status, 3) << c.title << "\n" << output;
        EXPECT_NE(output.find(c.expected_line + "\n"), std::string::npos) << c.title << "\n"
                                                                          << output;
        EXPECT_NE(output.find("Nothing was changed. The previous backup is as it was."),
                  std::string::npos)
            << c.title << "\n"
            << output;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(folder / "GAME1.SGM"), old)) << c.title;
        struct stat after {};
        ASSERT_EQ(::stat((folder / "GAME1.SGM").c_str(), &after), 0);
        // Equal bytes do not prove that the file was left alone, since a copy renamed over it
        // would hold the same. A new file would have another inode number.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.title << ": the savegame was replaced";
        EXPECT_EQ(after.st_uid, before.st_uid) << c.title;
        EXPECT_EQ(after.st_gid, before.st_gid) << c.title;
        if (!backup.empty()) {
            EXPECT_TRUE(fixture::same_bytes(fixture::read_file(folder / "qlm_backup.bak"), backup))
                << c.title;
        }
        EXPECT_EQ(fixture::file_names(folder), names) << c.title << ": a file was left";
    }
}

// In a folder others may write, another user's file under a name of the kept copy's form is
// never taken for one: not under the old name, not under the very name and content a restore
// would have given it. The restore, run as the victim, says "nothing to restore" where the
// pair is the same, restores by renames where it differs (the name taken passed over), and
// leaves the other user's file as it was.
TEST(Permissions, AnotherUsersFileNamedLikeTheKeptCopyIsNeverTakenForIt) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv") || !fs::exists(QLM_STRACE)) {
        GTEST_SKIP() << "needs root, setpriv and strace";
    }
    // Three users take part: root lays out the folder, kUser owns the pair and runs the restore,
    // and kOther owns the planted file.
    constexpr uid_t kUser = 65534;
    constexpr uid_t kOther = 65533;
    const Bytes old = fixture::make_savegame(5000, fixture::kDefaultParty, 81);
    const Bytes refreshed = fixture::as_refreshed(old);
    const Bytes theirs = fixture::make_savegame(5000, fixture::kDefaultParty, 82);
    // The name is built from the contents of both files, backup first and savegame second, with
    // number 1. Swapping the two arguments would describe another pair.
    const auto tagged = [](const Bytes& backup, const Bytes& save) {
        return party::kept_name("GAME1.SGM", party::kept_tag("GAME1.SGM", backup, save), 1);
    };
    // save, backup and planted_content are what the folder holds before the restore; status and
    // out are what it must return and print. planted_mode is 0644 unless a case gives its own, as
    // the last one does with 0600, where the user cannot even read the planted file.
    struct Case {
        const char* title;
        Bytes save;
        Bytes backup;
        fs::path planted;
        Bytes planted_content;
        int status;
        std::string out;
        fs::perms planted_mode = fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read;
    };
    const std::string restoring = "restoring 'GAME1.SGM' from 'qlm_backup.bak' ... ";
    const std::string nothing = restoring +
                                "nothing to restore: 'GAME1.SGM' and 'qlm_backup.bak' hold the "
                                "same content already\n";
    // A restore exchanges the two contents. In the second case the savegame would have held theirs
    // and the backup refreshed; cut off after the savegame was written, both hold refreshed and
    // the copy holds theirs. The tag is therefore made from (refreshed, theirs). In the fourth
    // case the savegame about to be replaced holds refreshed, so the planted file has both the
    // name and the content of the copy this restore would make.
    const Case cases[] = {
        {"the old name, the pair the same", refreshed, refreshed, "GAME1.SGM.qlm_old", theirs, 3,
         nothing},
        // As a restore cut off after the savegame was written would have left it.
        {"the name and content of a cut-off restore's copy, the pair the same", refreshed,
         refreshed, tagged(refreshed, theirs), theirs, 3, nothing},
        {"the old name, after a refresh", refreshed, old, "GAME1.SGM.qlm_old", theirs, 0,
         restoring + "done\n"},
        // The name this restore needs for its own copy: it takes the next.
        {"the name this restore needs", refreshed, old, tagged(old, refreshed), refreshed, 0,
         restoring + "done\n"},
        {"the name this restore needs, closed to the user", refreshed, old, tagged(old, refreshed),
         refreshed, 0, restoring + "done\n", fs::perms::owner_read | fs::perms::owner_write},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        fixture::TempDir dir;
        fs::permissions(dir.path(), fs::perms::all);
        const fs::path folder = dir / "shared";
        fs::create_directory(folder);
        // Anyone may add files, as to a shared games folder; only a file's owner removes it.
        fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
        // The elements of the braced list must have one type, which is why the plain names are
        // wrapped in fs::path like c.planted.
        for (const auto& [name, content, owner] :
             {std::tuple{fs::path("GAME1.SGM"), c.save, kUser},
              std::tuple{fs::path("qlm_backup.bak"), c.backup, kUser},
              std::tuple{c.planted, c.planted_content, kOther}}) {
            fixture::write_file(folder / name, content);
            ASSERT_EQ(::chown((folder / name).c_str(), owner, owner), 0);
        }
        fs::permissions(folder / c.planted, c.planted_mode);
        // The planted file is in this list. The same list is expected afterwards, so a restore
        // that succeeds must also have removed its own copy.
        const std::vector<std::string> names = fixture::file_names(folder);
        // Without a swap, as on FAT, where the restore goes by renames and needs its copy.
        const auto [exit_status, output] = fixture::run(
            "ASAN_OPTIONS=detect_leaks=0 /usr/bin/setpriv --reuid=" + std::to_string(kUser) +
            " --regid=" + std::to_string(kUser) + " --clear-groups " + QLM_STRACE +
            " -o /dev/null -e trace=renameat2 -e inject=renameat2:error=EINVAL " +
            QLM_CONSOLE_DRIVER + " " + (dir / ".marker").string() + " --restore " +
            (folder / "GAME1.SGM").string() + " 2>/dev/null");
        EXPECT_EQ(exit_status, c.status) << output;
        // Compared whole, not searched: a warning or an extra line on standard output fails the
        // case. Standard error is discarded by the command.
        EXPECT_EQ(output, c.out);
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(folder / c.planted), c.planted_content));
        struct stat planted {};
        ASSERT_EQ(::stat((folder / c.planted).c_str(), &planted), 0);
        EXPECT_EQ(planted.st_uid, kOther) << "the other user's file was replaced";
        const bool restored = c.status == 0;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(folder / "GAME1.SGM"),
                                        restored ? c.backup : c.save));
        // After a restore the backup holds what the savegame held, so that it can be undone. In
        // the third case GAME1.SGM goes from refreshed to old, and the backup from old to
        // refreshed.
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(folder / "qlm_backup.bak"),
                                        restored ? c.save : c.backup));
        struct stat backup {};
        ASSERT_EQ(::stat((folder / "qlm_backup.bak").c_str(), &backup), 0);
        // Content alone would not show a mix-up where the planted file holds refreshed, as that is
        // also what the backup must hold afterwards. The owner tells the two files apart.
        EXPECT_EQ(backup.st_uid, kUser) << "the backup is another user's file now";
        EXPECT_EQ(fixture::file_names(folder), names);
    }
}

// A file's extended attributes, its access control list among them.
std::map<std::string, std::string> attributes_of(const fs::path& file) {
    std::map<std::string, std::string> attributes;
    // Linux limits both the list of names and a single value to 65536 bytes, so one call with a
    // buffer of this size is enough for each.
    std::string names(65536, '\0');
    const ssize_t size = ::listxattr(file.c_str(), names.data(), names.size());
    // The list is a run of names, each ended by a zero byte. For "user.a" and "user.bc" the size
    // is 15, and at goes 0, 7, 15. On failure size is -1, the loop does not run and the map is
    // empty.
    for (ssize_t at = 0; at < size;) {
        const std::string name = names.c_str() + at;
        at += static_cast<ssize_t>(name.size()) + 1;
        std::string value(65536, '\0');
        const ssize_t got = ::getxattr(file.c_str(), name.c_str(), value.data(), value.size());
        // An attribute whose value cannot be read still gets its name into the map, with an empty
        // value, so its presence is compared all the same.
        attributes[name] = value.substr(0, got < 0 ? 0 : static_cast<std::size_t>(got));
    }
    return attributes;
}

struct Attributed {
    const char* title;
    // Gives the savegame (and maybe its folder) what the new file must keep; false where this
    // file system cannot.
    std::function<bool(const fs::path& folder)> arrange;
};

// The order of the rows matters: the fault injection test picks rows 0 and 1 by index and expects
// the message that belongs to each.
const Attributed kAttributed[] = {
    {"an access list with an entry for another user and a group narrower than its mask",
     [](const fs::path& d) {
         // With an access list, the group bits of the mode show the mask. The file's 0644 turns
         // into 0664 here while the owning group still has r-- only, so copying the mode without
         // the list would let that group write.
         return shell("setfacl -m u:nobody:rw-,g::r--,m::rw- '" + (d / "GAME1.SGM").string() + "'");
     }},
    {"a user attribute",
     [](const fs::path& d) {
         // The value is 6 bytes, "castle" without its terminating zero.
         return ::setxattr((d / "GAME1.SGM").c_str(), "user.origin", "castle", 6, 0) == 0;
     }},
    {"no access list, in a folder whose default list would give new files one",
     [](const fs::path& d) { return shell("setfacl -d -m u:nobody:rwx '" + d.string() + "'"); }},
};

TEST(Permissions, AccessListsAndExtendedAttributesAreKept) {
    for (const Attributed& c : kAttributed) {
        fixture::TempDir dir;
        const Bytes old = fixture::make_savegame(5000);
        fixture::write_file(dir / "GAME1.SGM", old);
        // Set explicitly, so that the starting mode does not depend on the umask of whoever runs
        // the tests.
        fs::permissions(dir / "GAME1.SGM", fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read | fs::perms::others_read);
        if (!c.arrange(dir.path())) {
            GTEST_SKIP() << "this file system or system lacks what is needed for: " << c.title;
        }
        // Attributes and mode are recorded after arrange, since setfacl changes the mode too.
        const auto attributes = attributes_of(dir / "GAME1.SGM");
        const auto mode = fs::status(dir / "GAME1.SGM").permissions();
        const fixture::RecordingUi ui = fixture::refresh_in(dir.path());

        EXPECT_EQ(ui.lines.back(), fixture::kFinishedLine) << c.title;
        EXPECT_TRUE(
            fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), fixture::as_refreshed(old)))
            << c.title;
        EXPECT_EQ(attributes_of(dir / "GAME1.SGM"), attributes) << c.title;
        EXPECT_EQ(fs::status(dir / "GAME1.SGM").permissions(), mode) << c.title;
        // The backup must carry the savegame's attributes as well, not those a new file would get
        // from the folder.
        EXPECT_EQ(attributes_of(dir / "qlm_backup.bak"), attributes) << c.title << ": the backup";
    }
}

// Where an attribute the savegame has cannot be given to the new file, nothing is written.
TEST(Permissions, AttributesThatCannotBeKeptAreRefusedBeforeTheBackup) {
    if (!fs::exists(QLM_STRACE)) {
        GTEST_SKIP() << "strace is not installed: no fault injection";
    }
    struct Case {
        std::size_t attributed;  // row of kAttributed
        std::string expected_line;
    };
    const std::string failed = "line: writing 'qlm_backup.bak' ... skipped, nothing was changed: ";
    const Case cases[] = {
        {0, failed + "cannot keep the access control list of 'GAME1.SGM': Operation not supported"},
        {1, failed + "cannot keep the extended attributes of 'GAME1.SGM': Operation not supported"},
    };
    for (const Case& c : cases) {
        fixture::TempDir dir;
        const Bytes old = fixture::make_savegame(5000);
        const Bytes old_backup = fixture::make_savegame(4000, fixture::kDefaultParty, 3);
        fixture::write_file(dir / "GAME1.SGM", old);
        fixture::write_file(dir / "qlm_backup.bak", old_backup);
        if (!kAttributed[c.attributed].arrange(dir.path())) {
            GTEST_SKIP() << "this file system lacks what is needed for: "
                         << kAttributed[c.attributed].title;
        }
        // strace makes every fsetxattr call of the driver fail with EOPNOTSUPP, whose text ends
        // the expected lines. The attributes were set before, outside strace, so they are really
        // there. The trace goes to /dev/null to stay out of the output, and leak detection is off
        // because LeakSanitizer does not work under ptrace.
        const std::string command = "ASAN_OPTIONS=detect_leaks=0 " + std::string(QLM_STRACE) +
                                    " -o /dev/null -e trace=fsetxattr -e "
                                    "inject=fsetxattr:error=EOPNOTSUPP " +
                                    QLM_REFRESH_DRIVER + " " + dir.path().string() + " GAME1.SGM";
        const auto [exit_status, output] = fixture::run(command);
        EXPECT_EQ(exit_status, 3) << output;
        EXPECT_NE(output.find(c.expected_line + "\n"), std::string::npos) << output;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "GAME1.SGM"), old));
        // The old backup must survive too, which shows that the refusal comes before the backup is
        // replaced and not between the two writes.
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(dir / "qlm_backup.bak"), old_backup));
        EXPECT_EQ(fixture::file_names(dir.path()),
                  (std::vector<std::string>{"GAME1.SGM", "qlm_backup.bak"}));
    }
}

}  // namespace
}  // namespace qlm
