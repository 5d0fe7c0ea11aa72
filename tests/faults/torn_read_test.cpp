// The game saves in place while the refresh reads: strace holds each read of the savegame, the
// game writes half of its new save before the read and the rest after it, so the bytes read are
// half new and half old, a save that never existed. It must never become the backup: on every
// file system players use, the refresh refuses before the backup is touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "mounted.hpp"
#include "run_command.hpp"
#include "same_bytes.hpp"
#include "savegame_fixture.hpp"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

// How the game writes its save.
enum class Writer {
    two_opens,  // opens, writes the first half and closes; again for the second half
    held_open,  // keeps the file open from before the refresh, writes each half through it
    mapping,    // a shared writable mapping whose pages were written once already, so that
                // neither half moves the file's time; unmapped and closed right after
};

struct Case {
    const char* title;
    Writer writer;
    // strace's handling of fcntl, the lease's call: held long enough that a writer done with
    // the file closes before a lease asked after the read, or refused as a system without
    // leases refuses it.
    const char* fcntl;
    // Only on the file systems the kernel serves: fusefat loses what is written through a
    // shared mapping.
    bool kernel_only;
};

const Case kCases[] = {
    {"two opens", Writer::two_opens, nullptr, false},
    {"held open", Writer::held_open, nullptr, false},
    {"shared writable mapping", Writer::mapping, "delay_enter=500000", true},
    {"shared writable mapping, no lease to be had", Writer::mapping, "error=EINVAL", true},
};

// Waits for an event of mask on the watched file; false when none came in time.
bool wait_for(int events, std::uint32_t mask, int milliseconds) {
    char buffer[4096] __attribute__((aligned(alignof(inotify_event))));
    for (;;) {
        pollfd ready{events, POLLIN, 0};
        if (::poll(&ready, 1, milliseconds) != 1) {
            return false;
        }
        const ssize_t got = ::read(events, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & mask) != 0) {
                return true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void drain(int events) {
    while (wait_for(events, ~0u, 0)) {
    }
}

// Waits for the start of an even second: FAT keeps times in steps of two seconds, so a save
// made within the same step moves no time, as a quick save of the game's would not.
void wait_for_the_start_of_a_time_step() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long into_step = (now.tv_sec % 2) * 1'000'000 + now.tv_nsec / 1000;
    ::usleep(static_cast<useconds_t>(2'000'000 - into_step + 20'000));
}

// The game's side of one case: prepares before the refresh starts, writes the halves as the
// refresh opens and reads, and ends.
class Game {
  public:
    Game(const fs::path& file, const Bytes& old, const Bytes& save, Writer writer)
        : file_(file), save_(save), writer_(writer) {
        if (writer_ == Writer::held_open) {
            fd_ = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        }
        if (writer_ == Writer::mapping) {
            fd_ = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
            void* at = ::mmap(nullptr, old.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
            if (at == MAP_FAILED) {
                problem = std::string("no shared writable mapping here: ") + std::strerror(errno);
                return;
            }
            mapped_ = static_cast<std::uint8_t*>(at);
            // Every page written once: later writes into them move no time.
            std::memcpy(mapped_, old.data(), old.size());
        }
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    ~Game() { finish(); }

    void write_half(bool first) {
        const std::size_t from = first ? 0 : save_.size() / 2;
        const std::size_t to = first ? save_.size() / 2 : save_.size();
        if (writer_ == Writer::mapping) {
            std::memcpy(mapped_ + from, save_.data() + from, to - from);
            return;
        }
        const int fd = writer_ == Writer::held_open ? fd_ : ::open(file_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, save_.data() + from, to - from, static_cast<off_t>(from)),
                  static_cast<ssize_t>(to - from));
        if (fd != fd_) {
            ::close(fd);
        }
    }

    void finish() {
        if (mapped_ != nullptr) {
            ::msync(mapped_, save_.size(), MS_SYNC);  // FUSE writes a mapping back only then
            ::munmap(mapped_, save_.size());
            mapped_ = nullptr;
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    std::string problem;

  private:
    fs::path file_;
    const Bytes& save_;
    Writer writer_;
    int fd_ = -1;
    std::uint8_t* mapped_ = nullptr;
};

// Runs every case in folder and checks that each is refused with nothing changed.
void expect_every_torn_read_refused(const fs::path& folder, bool by_kernel) {
    const fs::path file = folder / "GAME1.SGM";
    for (const Case& c : kCases) {
        if (c.kernel_only && !by_kernel) {
            continue;
        }
        SCOPED_TRACE(c.title);
        const Bytes old = fixture::make_savegame(17000, fixture::kDefaultParty, 61);
        const Bytes save = fixture::make_savegame(17000, fixture::kDefaultParty, 62);
        const Bytes old_backup = fixture::make_savegame(9000, fixture::kDefaultParty, 63);
        fs::remove(file);
        fs::remove(folder / "qlm_backup.bak");
        if (!by_kernel) {
            wait_for_the_start_of_a_time_step();
        }
        fixture::write_file(file, old);
        fixture::write_file(folder / "qlm_backup.bak", old_backup);
        const int events = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(events, 0);
        ASSERT_GE(::inotify_add_watch(events, file.c_str(), IN_OPEN | IN_ACCESS), 0);
        Game game(file, old, save, c.writer);
        if (!game.problem.empty()) {
            std::printf("%s: skipped, %s\n", c.title, game.problem.c_str());
            ::close(events);
            continue;
        }
        drain(events);

        std::string command = "ASAN_OPTIONS=detect_leaks=0 ";
        command += QLM_STRACE;
        command += " -o /dev/null -P " + fixture::quoted(file) +
                   " -e trace=read,fcntl -e inject=read:delay_enter=400000";
        if (c.fcntl != nullptr) {
            command += std::string(" -e inject=fcntl:") + c.fcntl;
        }
        command +=
            std::string(" ") + QLM_REFRESH_DRIVER + " " + fixture::quoted(folder) + " GAME1.SGM";
        fixture::Started refresh(command);
        ASSERT_TRUE(refresh.running());
        // The refresh opens the savegame to read it; its read is then held.
        const bool opened = wait_for(events, IN_OPEN, 20000);
        if (opened) {
            ::usleep(100000);
            game.write_half(true);  // before the held read
            wait_for(events, IN_ACCESS, 2500);
            game.write_half(false);  // after it
        }
        game.finish();
        const fixture::Outcome outcome = refresh.finish();
        ::close(events);
        ASSERT_TRUE(opened) << "the refresh never opened the savegame\n" << outcome.output;

        EXPECT_EQ(outcome.exit_status, 3) << outcome.output;
        EXPECT_NE(
            outcome.output.find(
                "line: writing 'qlm_backup.bak' ... skipped, nothing was changed: 'GAME1.SGM' "
                "was being written while it was read: the game is "
                "saving, quit it and try again\n"),
            std::string::npos)
            << outcome.output;
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(folder / "qlm_backup.bak"), old_backup))
            << "the previous backup was replaced";
        EXPECT_TRUE(fixture::same_bytes(fixture::read_file(file), save))
            << "the game's save was not kept";
        EXPECT_EQ(fixture::temporaries_in(folder), std::vector<std::string>{});
    }
}

bool have_strace() {
    return fs::exists(QLM_STRACE);
}

TEST(TornRead, AGameSavingDuringTheReadIsRefusedBeforeTheBackup) {
    if (!have_strace()) {
        GTEST_SKIP() << "strace is not installed: no way to hold the read";
    }
    fixture::TempDir dir;
    expect_every_torn_read_refused(dir.path(), true);
}

class TornReadOn : public ::testing::TestWithParam<fixture::Kind> {};

TEST_P(TornReadOn, AGameSavingDuringTheReadIsRefusedBeforeTheBackup) {
    if (!have_strace()) {
        GTEST_SKIP() << "strace is not installed: no way to hold the read";
    }
    fixture::TempDir dir;
    const fixture::MountedFileSystem mounted(GetParam(), dir.path());
    if (!mounted.mounted()) {
        if (mounted.missing_tool && fixture::tools_required()) {
            FAIL() << mounted.problem;
        }
        GTEST_SKIP() << mounted.problem;
    }
    expect_every_torn_read_refused(mounted.folder(), !GetParam().fuse);
}

INSTANTIATE_TEST_SUITE_P(Real, TornReadOn, ::testing::ValuesIn(fixture::kFileSystemKinds),
                         [](const auto& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace qlm
