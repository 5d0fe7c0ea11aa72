// The refresh as the "Let them rest ..." button runs it, against the same work done by hand
// the cheapest correct way, the rules' checks included: the savegame checked for a link, read
// once with its attributes and inode flags, the read found whole (the same file after it, and
// no program holding it open for writing: the lease), checked to hold a party, to have one
// name, not to be the backup and to be writable, as the backup must be, and to be reachable by
// a rename (no mount point, no immutable or append-only file or folder); both new files made first
// as locked temporaries given the savegame's owner, mode and attributes; the backup written,
// synced, renamed, the folder synced; the party changed in memory and the savegame written the same
// way once it is found still to be the file read; the status lines drawn. Run on tmpfs (the CPU
// cost) and on the disk (the durable cost).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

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
    state.folder = qlm::platform::open_folder(state.gamepath).value();
    qlm::FileSystem files;
    qlm::bench::QuietDialogs dialogs;
    qlm::Form_main form(state, files, dialogs);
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

// What the savegame had that its new files must keep: its status and its extended attributes
// (its access list among them, on Linux).
struct Model {
    struct stat st {};
    std::vector<std::pair<std::string, std::vector<char>>> attributes;
    bool has_access_list = false;
};

bool read_attributes(int fd, Model& model) {
    char names[4096];
    const ssize_t size = ::flistxattr(fd, names, sizeof names);
    if (size < 0) {
        return errno == ENOTSUP;
    }
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        std::vector<char> value(4096);
        const ssize_t got = ::fgetxattr(fd, names + at, value.data(), value.size());
        if (got < 0) {
            return false;
        }
        value.resize(static_cast<std::size_t>(got));
        model.has_access_list |= std::strcmp(names + at, "system.posix_acl_access") == 0;
        model.attributes.emplace_back(names + at, std::move(value));
    }
    return true;
}

// A new temporary of ours beside the target: locked at once against another window's cleanup,
// checked to be still there under its name once locked, and given what the savegame has (owner
// where it differs, no access list the savegame lacks, mode, attributes). Making both
// temporaries before the backup is replaced is what tells that the files can keep all that.
struct Temporary {
    int fd = -1;
    std::string path;
};

bool make_temporary(const fs::path& folder, const Model& model, mode_t mode, Temporary& t) {
    t.path = (folder / qlm::platform::kTempPrefix).native();
    t.path += "XXXXXX";
    t.path += qlm::platform::kTempSuffix;
    t.fd = ::mkostemps(t.path.data(), static_cast<int>(std::strlen(qlm::platform::kTempSuffix)),
                       O_CLOEXEC);
    struct stat opened {};
    struct stat named {};
    if (t.fd < 0 || ::flock(t.fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(t.fd, &opened) != 0 ||
        ::lstat(t.path.c_str(), &named) != 0 || named.st_ino != opened.st_ino) {
        return false;
    }
    if ((opened.st_uid != model.st.st_uid || opened.st_gid != model.st.st_gid) &&
        ::fchown(t.fd, model.st.st_uid, model.st.st_gid) != 0) {
        return false;
    }
    if (!model.has_access_list && ::fremovexattr(t.fd, "system.posix_acl_access") != 0 &&
        errno != ENODATA && errno != ENOTSUP) {
        return false;
    }
    if (::fchmod(t.fd, mode) != 0) {
        return false;
    }
    for (const auto& [name, value] : model.attributes) {
        if (::fsetxattr(t.fd, name.c_str(), value.data(), value.size(), 0) != 0) {
            return false;
        }
    }
    return true;
}

// Whether the savegame is still the file read, with the same bytes: a save the game made
// meanwhile must stay (a coarse file time alone would not show a quick one).
bool still_as_read(const fs::path& target, const Model& model,
                   const std::vector<std::uint8_t>& old) {
    const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat now {};
    std::vector<std::uint8_t> bytes(old.size() + 1);
    const bool same = fd >= 0 && ::fstat(fd, &now) == 0 && now.st_ino == model.st.st_ino &&
                      now.st_dev == model.st.st_dev && now.st_size == model.st.st_size &&
                      now.st_mtim.tv_sec == model.st.st_mtim.tv_sec &&
                      now.st_mtim.tv_nsec == model.st.st_mtim.tv_nsec &&
                      ::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(old.size()) &&
                      std::equal(old.begin(), old.end(), bytes.begin());
    ::close(fd);
    return same;
}

// Writes, syncs and renames the temporary over target, lets go of its lock and syncs the folder.
bool commit(Temporary& t, const std::vector<std::uint8_t>& bytes, const fs::path& target,
            int folder_fd, const Model* read_as, const std::vector<std::uint8_t>* old) {
    bool ok = ::write(t.fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
              ::fsync(t.fd) == 0 && (read_as == nullptr || still_as_read(target, *read_as, *old)) &&
              ::rename(t.path.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(t.path.c_str());
    }
    ok = ::close(t.fd) == 0 && ok;
    return ok && ::fsync(folder_fd) == 0;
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
        // A linked savegame would be read and replaced where it really lies.
        struct stat link {};
        if (::lstat(save.c_str(), &link) != 0 || S_ISLNK(link.st_mode)) {
            st.SkipWithError("no plain savegame");
            break;
        }
        Model model;
        const int fd = ::open(save.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        int flags = 0;
        bool ok = fd >= 0 && ::fstat(fd, &model.st) == 0 && S_ISREG(model.st.st_mode) &&
                  model.st.st_size <= static_cast<off_t>(qlm::party::kMaximumLength) &&
                  read_attributes(fd, model) && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                  (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) == 0;
        std::vector<std::uint8_t> old(ok ? static_cast<std::size_t>(model.st.st_size) : 0);
        ok = ok && ::read(fd, old.data(), old.size()) == model.st.st_size;
        // The read was whole: the file is still the one opened, and no program holds it open
        // for writing (a read lease is refused while one does).
        struct stat after {};
        ok = ok && ::fstat(fd, &after) == 0 && after.st_mtim.tv_nsec == model.st.st_mtim.tv_nsec &&
             after.st_size == model.st.st_size && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0 &&
             ::fcntl(fd, F_SETLEASE, F_UNLCK) == 0;
        ::close(fd);
        // A party, one name only, not the backup itself, and savegame and backup writable.
        struct stat kept {};
        const bool backup_there = ::stat(backup.c_str(), &kept) == 0;
        ok = ok && old.size() >= qlm::party::kMinimumLength && qlm::party::holds_party(old) &&
             model.st.st_nlink == 1 && (backup_there || errno == ENOENT) &&
             !(backup_there && (kept.st_ino == model.st.st_ino || !S_ISREG(kept.st_mode))) &&
             (model.st.st_mode & S_IWUSR) != 0 && ::access(save.c_str(), W_OK) == 0 &&
             (!backup_there ||
              ((kept.st_mode & S_IWUSR) != 0 && ::access(backup.c_str(), W_OK) == 0));
        // The rename can reach the savegame: it is no mount point (another device than its
        // folder, or a file bound onto another one) and its folder is not append-only.
        const int folder_fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat folder_st {};
        struct statx mounted {};
        int folder_flags = 0;
        ok = ok && ::fstat(folder_fd, &folder_st) == 0 && folder_st.st_dev == model.st.st_dev &&
             ::statx(folder_fd, "GAME1.SGM", AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &mounted) ==
                 0 &&
             (mounted.stx_attributes & STATX_ATTR_MOUNT_ROOT) == 0 &&
             ::ioctl(folder_fd, FS_IOC_GETFLAGS, &folder_flags) == 0 &&
             (folder_flags & FS_APPEND_FL) == 0;
        const mode_t mode = model.st.st_mode & 07777;
        Temporary new_save;
        Temporary new_backup;
        ok = ok && make_temporary(folder.path, model, mode, new_save) &&
             make_temporary(folder.path, model, mode | S_IWUSR, new_backup);
        if (!ok || !commit(new_backup, old, backup, folder_fd, nullptr, nullptr)) {
            st.SkipWithError("backup failed");
            break;
        }
        // Nothing is drawn while the refresh runs, so its status lines are added once, whole.
        QStringList lines;
        lines << QStringLiteral("writing 'qlm_backup.bak' ... done")
              << QStringLiteral("opening 'GAME1.SGM' ... done");
        std::vector<std::uint8_t> bytes = old;
        for (const std::string& name : qlm::party::refresh_party(bytes)) {
            lines << QStringLiteral("modifying '") + QString::fromStdString(name) +
                         QStringLiteral("' ... done");
        }
        ok = commit(new_save, bytes, save, folder_fd, &model, &old);
        ::close(folder_fd);
        if (!ok) {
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
