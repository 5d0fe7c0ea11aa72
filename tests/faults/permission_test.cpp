// Read-only savegames and folders where permission bits alone prove nothing because the tests
// run as root: an immutable file, a read-only mount, and the refresh run without root's rights.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "party/fill_up.hpp"
#include "platform/file_system.hpp"
#include "recording_ui.hpp"
#include "refresh.hpp"
#include "savegame_fixture.hpp"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

// Sets or clears the immutable attribute; false where the file system or the rights do not
// allow it.
bool set_immutable(const fs::path& file, bool on) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

TEST(Permissions, ImmutableSavegameIsRefusedBeforeItIsWritten) {
    fixture::TempDir dir;
    const Bytes old = fixture::make_savegame(5000);
    fixture::write_file(dir / "GAME1.SGM", old);
    if (!set_immutable(dir / "GAME1.SGM", true)) {
        GTEST_SKIP() << "cannot make a file immutable here: " << std::strerror(errno);
    }
    const fixture::RecordingUi ui = fixture::refresh_in(dir.path());
    set_immutable(dir / "GAME1.SGM", false);

    EXPECT_EQ(fixture::read_file(dir / "GAME1.SGM"), old);
    EXPECT_EQ(ui.lines.back(),
              "writing 'qlm_backup.bak' ... failed: cannot write 'GAME1.SGM': Operation not "
              "permitted");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_FALSE(ui.exit_status);
}

TEST(Permissions, ImmutableFolderRefusesTheBackup) {
    fixture::TempDir dir;
    const Bytes old = fixture::make_savegame(5000);
    fixture::write_file(dir / "GAME1.SGM", old);
    fs::create_directory(dir / "sg");
    fixture::write_file(dir / "sg" / "GAME1.SGM", old);
    if (!set_immutable(dir / "sg", true)) {
        GTEST_SKIP() << "cannot make a folder immutable here: " << std::strerror(errno);
    }
    const fixture::RecordingUi ui = fixture::refresh_in(dir / "sg");
    set_immutable(dir / "sg", false);

    EXPECT_EQ(fixture::read_file(dir / "sg" / "GAME1.SGM"), old);
    EXPECT_EQ(fixture::file_names(dir / "sg"), std::vector<std::string>{"GAME1.SGM"});
    EXPECT_EQ(ui.lines.back(),
              "writing 'qlm_backup.bak' ... failed: cannot create a file in the folder: "
              "Operation not permitted");
}

TEST(Permissions, ReadOnlyMountChangesNothing) {
    fixture::TempDir source;
    fixture::TempDir view;
    const Bytes old = fixture::make_savegame(5000);
    const Bytes old_backup = fixture::make_savegame(4000, fixture::kDefaultParty, 5);
    fixture::write_file(source / "GAME1.SGM", old);
    fixture::write_file(source / "qlm_backup.bak", old_backup);
    if (::mount(source.path().c_str(), view.path().c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot bind-mount here (needs root): " << std::strerror(errno);
    }
    const fixture::Unmount unmount{view.path()};
    ASSERT_EQ(
        ::mount(nullptr, view.path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
        0)
        << std::strerror(errno);

    const fixture::RecordingUi ui = fixture::refresh_in(view.path());
    EXPECT_EQ(fixture::read_file(source / "GAME1.SGM"), old);
    EXPECT_EQ(fixture::read_file(source / "qlm_backup.bak"), old_backup);
    EXPECT_EQ(ui.lines.back(),
              "writing 'qlm_backup.bak' ... failed: cannot write 'GAME1.SGM': Read-only file "
              "system");
    ASSERT_EQ(ui.messages.size(), 1u);
}

// The refresh run as an ordinary user, in a process of its own with root's rights dropped.
TEST(Permissions, WithoutRootsRightsForeignFilesAreRefused) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "needs root and setpriv to drop to an ordinary user";
    }
    fixture::TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);  // the temporary folder itself is the user's
    struct Case {
        const char* title;
        bool folder_writable;  // by the ordinary user
        std::string expected_line;
    };
    const Case cases[] = {
        {"folder not the user's", false,
         "line: writing 'qlm_backup.bak' ... failed: cannot create a file in the folder: "
         "Permission denied"},
        {"savegame not the user's", true,
         "line: writing 'qlm_backup.bak' ... failed: cannot write 'GAME1.SGM': Permission "
         "denied"},
    };
    for (const Case& c : cases) {
        const fs::path folder = dir / (c.folder_writable ? "mine" : "theirs");
        fs::create_directory(folder);
        const Bytes old = fixture::make_savegame(5000);
        fixture::write_file(folder / "GAME1.SGM", old);
        // Where the folder is what is refused, the savegame itself may be written by anyone.
        fs::permissions(folder / "GAME1.SGM",
                        c.folder_writable ? fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_read
                                          : fs::perms::all);
        if (c.folder_writable) {
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        }
        const std::string command = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                    std::string(QLM_REFRESH_DRIVER) + " " + folder.string() +
                                    " GAME1.SGM 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[1024];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        const int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << c.title << "\n" << output;
        EXPECT_NE(output.find(c.expected_line + "\n"), std::string::npos) << c.title << "\n"
                                                                          << output;
        EXPECT_EQ(fixture::read_file(folder / "GAME1.SGM"), old) << c.title;
        for (const auto& name : fixture::file_names(folder)) {
            EXPECT_FALSE(name.starts_with(".qlm_")) << c.title;
        }
    }
}

}  // namespace
}  // namespace qlm
