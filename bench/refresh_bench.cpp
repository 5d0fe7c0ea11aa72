// The refresh as the "Let them rest ..." button runs it, against the same work done by hand
// the cheapest correct way, the permission work included: the savegame checked for a link,
// read, its party checked, its write permission checked; the backup written to a locked
// temporary with the savegame's permissions, synced, renamed, the folder synced; the party
// changed in memory and written the same way after checking that the savegame is still the
// file read; the status lines drawn. Run on tmpfs (the CPU cost) and on the disk (the durable
// cost).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <cstdlib>
#include <cstring>
#include <span>

#include "party/party_block.hpp"
#include "platform/file_system.hpp"
#include "savegame_fixture.hpp"
#include "window/app_state.hpp"
#include "window/fonts.hpp"
#include "window/main_window.hpp"
#include "window_floor.hpp"

namespace {

namespace fs = std::filesystem;

// Arg 0: the savegame's size; arg 1: 0 for tmpfs, 1 for the disk.
struct Folder {
    explicit Folder(const benchmark::State& st) {
        const bool on_disk = st.range(1) == 1;
        base = on_disk ? fs::temp_directory_path() : fs::path("/dev/shm");
        std::string name = "qlm-bench-";
        name += std::to_string(::getpid());
        path = base / name;
        fs::create_directories(path);
        qlm::fixture::write_file(
            path / "GAME1.SGM", qlm::fixture::make_savegame(static_cast<std::size_t>(st.range(0))));
    }
    ~Folder() { fs::remove_all(path); }
    fs::path base;
    fs::path path;
};

// The "Let them rest ..." button pressed on the window, its status lines drawn.
void refresh_ours(benchmark::State& st) {
    Folder folder(st);
    qlm::AppState state;
    state.gamepath = folder.path;
    qlm::FileSystem fs;
    qlm::bench::QuietDialogs dialogs;
    qlm::Form_main form(state, fs, dialogs);
    qlm::bench::FirstPaint painted(form);
    form.show();
    painted.wait();
    form.reload_list();  // selects the folder's one savegame
    auto* button = form.findChild<QPushButton*>(QStringLiteral("Comm_DoIt"));
    auto* status = form.findChild<QListWidget*>(QStringLiteral("status"));
    for (auto _ : st) {
        st.PauseTiming();
        qlm::bench::restart_status(*status);
        st.ResumeTiming();
        button->click();
        QCoreApplication::processEvents();
        if (dialogs.messages > 0) {
            st.SkipWithError("the refresh failed");
            break;
        }
    }
}

bool sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// One replace as the rules want it: a temporary of our own beside the target, locked against
// another window's cleanup while it is written, given the savegame's permissions, synced;
// where the target is the savegame read, checked to be that file still; renamed over the
// target and the folder synced.
bool durable_replace(const fs::path& target, const std::vector<std::uint8_t>& bytes, mode_t mode,
                     const struct stat* read_as) {
    std::string temp = (target.parent_path() / qlm::platform::kTempPrefix).native();
    temp += "XXXXXX";
    temp += qlm::platform::kTempSuffix;
    const int suffix = static_cast<int>(std::strlen(qlm::platform::kTempSuffix));
    const int fd = ::mkostemps(temp.data(), suffix, O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::flock(fd, LOCK_EX) == 0 && ::fchmod(fd, mode) == 0 &&
              ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
              ::fsync(fd) == 0;
    if (ok && read_as != nullptr) {
        struct stat now {};
        ok = ::stat(target.c_str(), &now) == 0 && now.st_ino == read_as->st_ino &&
             now.st_dev == read_as->st_dev && now.st_size == read_as->st_size &&
             now.st_mtim.tv_sec == read_as->st_mtim.tv_sec &&
             now.st_mtim.tv_nsec == read_as->st_mtim.tv_nsec;
    }
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
    }
    // The lock is let go only once the temporary is no longer there under its own name.
    ok = ::close(fd) == 0 && ok;
    return ok && sync_folder(target.parent_path());
}

void refresh_floor(benchmark::State& st) {
    Folder folder(st);
    const fs::path save = folder.path / "GAME1.SGM";
    const fs::path backup = folder.path / "qlm_backup.bak";
    qlm::bench::ControlsWindow w = qlm::bench::make_controls_window();
    qlm::bench::FirstPaint painted(*w.window);
    w.window->show();
    painted.wait();
    for (auto _ : st) {
        st.PauseTiming();
        qlm::bench::restart_status(*w.status);
        st.ResumeTiming();
        // A linked savegame would be replaced where it really lies.
        struct stat link {};
        if (::lstat(save.c_str(), &link) != 0 || S_ISLNK(link.st_mode)) {
            st.SkipWithError("no plain savegame");
            break;
        }
        const int fd = ::open(save.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat s {};
        ::fstat(fd, &s);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(s.st_size));
        const bool read_ok = S_ISREG(s.st_mode) &&
                             ::read(fd, bytes.data(), bytes.size()) == s.st_size &&
                             qlm::party::holds_party(bytes);
        ::close(fd);
        // A savegame its owner may not write is refused, as is one we may not write.
        const bool writable = (s.st_mode & S_IWUSR) != 0 && ::access(save.c_str(), W_OK) == 0;
        const mode_t mode = s.st_mode & 07777;
        if (!read_ok || !writable || !durable_replace(backup, bytes, mode | S_IWUSR, nullptr)) {
            st.SkipWithError("backup failed");
            break;
        }
        // Nothing is drawn while the refresh runs, so its status lines are added once, whole.
        QStringList lines;
        lines << QStringLiteral("writing 'qlm_backup.bak' ... done")
              << QStringLiteral("opening 'GAME1.SGM' ... done");
        for (std::size_t k = 0; k < qlm::party::kRecordCount; ++k) {
            const auto record = std::span(bytes).subspan(qlm::party::record_offset(bytes.size(), k),
                                                         qlm::party::kRecordSize);
            lines << QStringLiteral("modifying '") +
                         QString::fromStdString(qlm::party::record_name(record)) +
                         QStringLiteral("' ... done");
        }
        qlm::party::refresh_party(bytes);
        if (!durable_replace(save, bytes, mode, &s)) {
            st.SkipWithError("write failed");
            break;
        }
        lines << QStringLiteral("closing file ... done.   ready_______________________");
        w.status->addItems(lines);
        w.status->scrollToBottom();
        QCoreApplication::processEvents();
    }
}

}  // namespace

BENCHMARK(refresh_ours)->ArgsProduct({{17000, 4 << 20}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(refresh_floor)->ArgsProduct({{17000, 4 << 20}, {0, 1}})->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    qlm::register_substitute_fonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
