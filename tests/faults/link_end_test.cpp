// What a name leads to in the end: only a plain file is ever read, written or replaced, and
// the file judged is the file read. Device nodes are made in the test's own folder (never the
// real /dev), as root; the ordinary user's runs drop root's rights through setpriv.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "party/fill_up.hpp"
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

const std::string kBackupLine = "writing 'qlm_backup.bak' ... ";
const std::string kRestoreLine = "restoring 'GAME1.SGM' from 'qlm_backup.bak' ... ";

constexpr uid_t kUser = 65534;  // the ordinary user, and the owner of the savegame folder

// What lies at the end, made as root by its kind: none of them a plain file.
enum class End { device, fifo, socket, folder };

const char* end_name(End end) {
    switch (end) {
        case End::device:
            return "node";
        case End::fifo:
            return "fifo";
        case End::socket:
            return "sock";
        case End::folder:
            return "folder";
    }
    return "";
}

// Makes the end at path, open to everyone; false where this system or file system cannot.
bool make_end(End end, const fs::path& path) {
    switch (end) {
        case End::device:
            // A character device of the memory driver, as /dev/null is, in the test's folder.
            return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0 &&
                   ::chmod(path.c_str(), 0666) == 0;
        case End::fifo:
            return ::mkfifo(path.c_str(), 0666) == 0 && ::chmod(path.c_str(), 0666) == 0;
        case End::socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (path.native().size() >= sizeof address.sun_path) {
                return false;
            }
            std::strcpy(address.sun_path, path.c_str());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address),
                                                 sizeof address) == 0;
            if (fd >= 0) {
                ::close(fd);
            }
            return bound && ::chmod(path.c_str(), 0777) == 0;
        }
        case End::folder:
            return fs::create_directory(path) && ::chmod(path.c_str(), 0777) == 0;
    }
    return false;
}

struct Node {
    ino_t inode = 0;
    mode_t mode = 0;
    dev_t rdev = 0;
    bool operator==(const Node&) const = default;
};

std::optional<Node> node_of(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return Node{st.st_ino, st.st_mode, st.st_rdev};
}

// Where the odd file lies: behind qlm_backup.bak's link, as qlm_backup.bak itself, or behind
// the savegame's link.
enum class Place { backup_link, backup_itself, savegame_link };

// Every kind of end, at every place, refreshed and restored, as root and as an ordinary user:
// each is refused as not a file, naming it, before anything is touched; the node stays the
// node it was and no temporary is left anywhere. The ends behind a link lie in a folder only
// root may write, as /dev is (the ordinary user was told the folder refused a new file).
TEST(LinkEnds, OnlyAPlainFileIsEverWrittenOrReplaced) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "needs root to make device nodes, and setpriv to drop to an ordinary user";
    }
    struct As {
        const char* title;
        std::string prefix;  // of the drivers' command lines
    };
    const As runners[] = {
        {"as root", ""},
        {"as an ordinary user", "/usr/bin/setpriv --reuid=" + std::to_string(kUser) +
                                    " --regid=" + std::to_string(kUser) + " --clear-groups "},
    };
    const Bytes save = fixture::make_savegame(5000, fixture::kDefaultParty, 41);
    const Bytes old_backup = fixture::make_savegame(5000, fixture::kDefaultParty, 42);
    int tried = 0;
    for (const As& as : runners) {
        for (const End end : {End::device, End::fifo, End::socket, End::folder}) {
            for (const Place place :
                 {Place::backup_link, Place::backup_itself, Place::savegame_link}) {
                if (place == Place::backup_itself && end == End::folder) {
                    continue;  // a folder named like the backup: tests/faults/bad_input_test.cpp
                }
                fixture::TempDir dir;
                fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                                fs::perms::group_exec | fs::perms::others_read |
                                                fs::perms::others_exec);
                const fs::path devices = dir / "devices";  // root's, as /dev
                const fs::path saves = dir / "saves";      // the user's
                fs::create_directory(devices);
                fs::create_directory(saves);
                const fs::path odd = place == Place::backup_itself ? saves / "qlm_backup.bak"
                                                                   : devices / end_name(end);
                if (!make_end(end, odd)) {
                    GTEST_SKIP() << "cannot make a " << end_name(end)
                                 << " here: " << std::strerror(errno);
                }
                const std::string shown =
                    place == Place::backup_itself ? "qlm_backup.bak" : end_name(end);
                const fs::path savegame =
                    place == Place::savegame_link ? devices / "GAME1.real" : saves / "GAME1.SGM";
                fixture::write_file(
                    place == Place::savegame_link ? saves / "qlm_backup.bak" : savegame,
                    place == Place::savegame_link ? old_backup : save);
                if (place == Place::savegame_link) {
                    fs::create_symlink(odd, saves / "GAME1.SGM");
                } else if (place == Place::backup_link) {
                    fs::create_symlink(odd, saves / "qlm_backup.bak");
                }
                for (const auto& item : fs::directory_iterator(saves)) {
                    ASSERT_EQ(::lchown(item.path().c_str(), kUser, kUser), 0);
                }
                ASSERT_EQ(::chown(saves.c_str(), kUser, kUser), 0);
                const std::string title =
                    std::string(as.title) + ", a " + end_name(end) +
                    (place == Place::backup_link     ? " behind the backup's link"
                     : place == Place::backup_itself ? " as the backup"
                                                     : " behind the savegame's link");
                SCOPED_TRACE(title);
                ++tried;
                const auto node = node_of(odd);
                const auto saves_names = fixture::file_names(saves);
                const auto devices_names = fixture::file_names(devices);

                const auto refreshed = fixture::run(as.prefix + QLM_REFRESH_DRIVER + " " +
                                                    saves.string() + " GAME1.SGM");
                EXPECT_EQ(refreshed.exit_status, 3) << refreshed.output;
                EXPECT_NE(refreshed.output.find("line: " + kBackupLine +
                                                "skipped, nothing was changed: '" + shown +
                                                "' is not a file\n"),
                          std::string::npos)
                    << refreshed.output;
                const auto restored =
                    fixture::run(as.prefix + QLM_CONSOLE_DRIVER + " " + (dir / "marker").string() +
                                 " --restore " + (saves / "GAME1.SGM").string());
                EXPECT_EQ(restored.exit_status, 1) << restored.output;
                EXPECT_NE(
                    restored.output.find(kRestoreLine + "failed: '" + shown + "' is not a file\n"),
                    std::string::npos)
                    << restored.output;

                EXPECT_EQ(node_of(odd), node) << "the " << end_name(end) << " was replaced";
                if (place == Place::savegame_link) {
                    EXPECT_TRUE(fixture::read_file(saves / "qlm_backup.bak") == old_backup);
                } else {
                    EXPECT_TRUE(fixture::read_file(savegame) == save);
                }
                EXPECT_EQ(fixture::file_names(saves), saves_names) << "a file was left or taken";
                EXPECT_EQ(fixture::file_names(devices), devices_names)
                    << "a file was left or taken where the link leads";
            }
        }
    }
    std::printf("odd ends refused: %d, each refreshed and restored\n", tried);
}

// Renames another user's savegame into the name at a chosen moment: after the link rule has
// judged (and opened) the file, just before it is read, or just after.
class SwappingFileSystem : public FileSystem {
  public:
    enum class When { before_the_read, after_the_read };
    When when = When::before_the_read;
    std::function<void()> swap;
    std::vector<Bytes> read;  // what each read of the swapped name gave

    Result<platform::FileContent> read_held_file(const platform::Folder& named_in,
                                                 const platform::RealFile& real,
                                                 std::uint64_t size_limit) override {
        const bool swapped_name = real.name == "own.sgm" && swap;
        if (swapped_name && when == When::before_the_read) {
            std::exchange(swap, nullptr)();
        }
        auto content = FileSystem::read_held_file(named_in, real, size_limit);
        if (swapped_name) {
            read.push_back(content ? content.value().bytes : Bytes{});
            if (when == When::after_the_read) {
                std::exchange(swap, nullptr)();
            }
        }
        return content;
    }
};

// As root in the folder of user F, F's link leads to F's own savegame; then F renames the
// savegame of user C over her own. C's savegame must be neither read nor written nor copied,
// and the pair must stay as it was: the refresh and the restore refuse before writing.
class SwappedIn : public ::testing::Test {
  protected:
    static constexpr uid_t kF = 65534;
    static constexpr uid_t kC = 65533;

    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root to give the folders and files other owners";
        }
    }

    // F/GAME1.SGM, F's link to F/kept/own.sgm, her savegame; C's savegame F/kept/c.sgm; F's
    // backup. For the restore, the pair of a refresh: the savegame refreshed, the backup before.
    void lay(bool restoring) {
        fs::remove_all(folder);
        fs::create_directories(kept);
        fixture::write_file(kept / "own.sgm", restoring ? fixture::as_refreshed(hers) : hers);
        fixture::write_file(kept / "c.sgm", theirs);
        fs::create_symlink("kept/own.sgm", folder / "GAME1.SGM");
        fixture::write_file(folder / "qlm_backup.bak", restoring ? hers : planted);
        for (const fs::path& p :
             {folder / "GAME1.SGM", folder / "qlm_backup.bak", kept / "own.sgm", kept, folder}) {
            ASSERT_EQ(::lchown(p.c_str(), kF, kF), 0) << p;
        }
        ASSERT_EQ(::chown((kept / "c.sgm").c_str(), kC, kC), 0);
        ASSERT_EQ(::chmod((kept / "c.sgm").c_str(), 0600), 0);
        ASSERT_EQ(::stat((kept / "c.sgm").c_str(), &c_before), 0);
        backup_before = fixture::read_file(folder / "qlm_backup.bak");
    }

    // What F does, as the test's moment comes.
    void swap() { fs::rename(kept / "c.sgm", kept / "own.sgm"); }

    // The outcome: refused with these words, C's savegame (now under F's name) the same file,
    // bytes and owner, the backup as it was, nothing left or taken.
    void expect_refused_and_untouched(const std::string& last_line, bool restoring) {
        const std::string refused = "'own.sgm' was replaced by another file while it was read";
        EXPECT_EQ(last_line, restoring ? kRestoreLine + "failed: " + refused
                                       : kBackupLine + "skipped, nothing was changed: " + refused);
        struct stat c_after {};
        ASSERT_EQ(::stat((kept / "own.sgm").c_str(), &c_after), 0);
        EXPECT_EQ(c_after.st_ino, c_before.st_ino) << "C's savegame was replaced";
        EXPECT_EQ(c_after.st_uid, kC);
        EXPECT_EQ(c_after.st_mode, c_before.st_mode);
        // Compared whole, not printed: a savegame's bytes say nothing in a test's output.
        EXPECT_TRUE(fixture::read_file(kept / "own.sgm") == theirs) << "C's savegame written";
        EXPECT_TRUE(fixture::read_file(folder / "qlm_backup.bak") == backup_before)
            << "the backup was written";
        EXPECT_EQ(fixture::file_names(folder),
                  (std::vector<std::string>{"GAME1.SGM", "kept", "qlm_backup.bak"}));
        EXPECT_EQ(fixture::file_names(kept), std::vector<std::string>{"own.sgm"});
    }

    const Bytes hers = fixture::make_savegame(5000, fixture::kDefaultParty, 51);
    const Bytes theirs =
        fixture::make_savegame(6000, {"Cedric", "Cora", "Calla", "Cato", "Cyra", "Corin"}, 52);
    const Bytes planted = fixture::make_savegame(5000, fixture::kDefaultParty, 53);
    fixture::TempDir dir;
    const fs::path folder = dir / "F";
    const fs::path kept = folder / "kept";
    struct stat c_before {};
    Bytes backup_before;
};

// The swap after the link rule judged the file and before it is read, or after the read,
// through the file-system seam.
TEST_F(SwappedIn, AnotherUsersFileRenamedIntoTheNameIsNeitherReadNorWritten) {
    using When = SwappingFileSystem::When;
    for (const When when : {When::before_the_read, When::after_the_read}) {
        for (const bool restoring : {false, true}) {
            SCOPED_TRACE(std::string(restoring ? "restore" : "refresh") +
                         (when == When::before_the_read ? ", swapped before the read"
                                                        : ", swapped after the read"));
            lay(restoring);
            SwappingFileSystem files;
            files.when = when;
            files.swap = [&] { swap(); };
            const platform::Folder held = fixture::hold(folder);
            fixture::RecordingUi ui;
            if (restoring) {
                restore(held, Selection{"GAME1.SGM", folder}, files, ui, false);
            } else {
                fill_up(held, Selection{"GAME1.SGM", folder}, files, ui);
            }
            EXPECT_FALSE(files.swap) << "the swap never came";
            ASSERT_EQ(files.read.size(), 1u);
            EXPECT_TRUE(files.read[0] != theirs) << "C's savegame was read";
            EXPECT_TRUE(files.read[0] == (restoring ? fixture::as_refreshed(hers) : hers))
                << "not the file the link rule judged";
            ASSERT_FALSE(ui.lines.empty());
            expect_refused_and_untouched(ui.lines.back(), restoring);
        }
    }
}

// Whether a file holds text (strace's output, written as it goes).
bool holds(const fs::path& file, const std::string& text) {
    std::ifstream in(file);
    const std::string all((std::istreambuf_iterator<char>(in)), {});
    return all.find(text) != std::string::npos;
}

// The only child of pid, or 0.
pid_t child_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = 0;
    in >> child;
    return child;
}

// The same as real processes, the refresh and --restore as the program runs them: strace
// stops the process with SIGSTOP at the end of the call just before the open that makes the
// judged file the file read (its reopen through /proc/self/fd), the test renames C's
// savegame in meanwhile, then lets it go on.
TEST_F(SwappedIn, InARealProcessStoppedBetweenTheJudgementAndTheRead) {
    if (!fs::exists(QLM_STRACE)) {
        GTEST_SKIP() << "strace is not installed";
    }
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer runtime makes system calls of its own, so a call's number "
                    "differs between runs; the plain build runs this";
#endif
    const std::string strace = std::string(QLM_STRACE);
    for (const bool restoring : {false, true}) {
        SCOPED_TRACE(restoring ? "restore" : "refresh");
        const fs::path marker = dir / ".marker";
        const std::string driver = restoring
                                       ? std::string(QLM_CONSOLE_DRIVER) + " " + marker.string() +
                                             " --restore " + (folder / "GAME1.SGM").string()
                                       : std::string(QLM_REFRESH_DRIVER) + " " + folder.string() +
                                             " GAME1.SGM " + marker.string();
        // Which open it is, counted as strace counts, from a run of the same layout.
        lay(restoring);
        const fs::path trace = dir / "trace";
        ASSERT_EQ(fixture::run(strace + " -o " + trace.string() + " " + driver).exit_status, 0);
        // strace gives an injected signal as the call returns: the call before the reopen.
        const std::vector<fixture::Call> calls = fixture::calls_between_markers(trace, 200);
        const auto reopen = std::find_if(calls.begin(), calls.end(), [](const auto& call) {
            return call.name == "openat" && call.text.find("/proc/self/fd/") != std::string::npos;
        });
        ASSERT_TRUE(reopen != calls.end() && reopen != calls.begin())
            << "no reopen of the judged file in the trace";
        const fixture::Call& before = *(reopen - 1);
        std::printf("stopped after: %s\n", before.text.c_str());

        lay(restoring);
        const fs::path pid_file = dir / "strace.pid";
        const fs::path said = dir / "strace.out";
        fixture::Started run(
            "echo $$ > " + pid_file.string() + "; exec " + strace + " -o " + said.string() +
            " -e trace=" + before.name + " -e inject=" + before.name +
            ":signal=SIGSTOP:when=" + std::to_string(before.occurrence) + " " + driver);
        ASSERT_TRUE(run.running());
        pid_t stopped = 0;
        pid_t child = 0;
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
            std::ifstream in(pid_file);
            pid_t tracer = 0;
            if (in >> tracer && tracer > 0) {
                child = child_of(tracer);
                if (child > 0 && holds(said, "--- stopped by SIGSTOP ---")) {
                    stopped = child;
                    break;
                }
            }
        }
        if (stopped == 0) {
            // Ended here, so that waiting for the run cannot hang on a process stopped elsewhere.
            if (child > 0) {
                ::kill(child, SIGKILL);
            }
            ADD_FAILURE() << "the process never stopped at the reopen";
            continue;
        }
        swap();
        ASSERT_EQ(::kill(stopped, SIGCONT), 0);
        const fixture::Outcome outcome = run.finish();
        EXPECT_EQ(outcome.exit_status, restoring ? 1 : 3) << outcome.output;
        const std::string prefix = restoring ? "" : "line: ";
        const auto at = outcome.output.find(prefix + (restoring ? kRestoreLine : kBackupLine));
        ASSERT_NE(at, std::string::npos) << outcome.output;
        const auto line_end = outcome.output.find('\n', at);
        expect_refused_and_untouched(
            outcome.output.substr(at + prefix.size(), line_end - at - prefix.size()), restoring);
    }
}

}  // namespace
}  // namespace qlm
