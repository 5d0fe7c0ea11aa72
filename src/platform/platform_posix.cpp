// The steps Linux and macOS share; each adds those of its own in platform_linux.cpp or
// platform_macos.cpp (os.hpp, second part).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/os.hpp"
#include "platform/platform.hpp"

namespace qlm::platform {
namespace fs = std::filesystem;

namespace {

Cause cause_of(int err) {
    switch (err) {
        case ENOENT:
            return Cause::not_found;
        case EACCES:
            return Cause::permission_denied;
        case EPERM:
            return Cause::not_permitted;
        case EROFS:
            return Cause::read_only_file_system;
        case ENOSPC:
        case EDQUOT:
            return Cause::no_space;
        case EISDIR:
            return Cause::is_directory;
        case ENOTDIR:
            return Cause::not_directory;
        case EBUSY:
            return Cause::busy;
        case ETXTBSY:
            return Cause::in_use;
        case EEXIST:
            return Cause::exists;
        case EFBIG:
            return Cause::too_large;
        case EIO:
            return Cause::io_error;
        case ENAMETOOLONG:
            return Cause::name_too_long;
        case ELOOP:
            return Cause::too_many_links;
        case ENOMEM:
            return Cause::out_of_memory;
        // What an open answers for a socket, or a device with nothing behind it: no file.
        case ENXIO:
            return Cause::not_a_file;
        case ENOSYS:
        case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
        case EOPNOTSUPP:
#endif
            return Cause::not_supported;
        default:
            return Cause::other;
    }
}

Failure os_failure(Operation operation, const fs::path& file, int err) {
    return os::posix_failure(operation, file, err);
}

FileIdentity identity_from(const struct stat& st) {
    const auto [modified, changed] = os::times_of(st);
    return {static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            modified,
            static_cast<std::uint32_t>(st.st_nlink),
            changed,
            S_ISDIR(st.st_mode)};
}

// What name in a folder names now, against an open file.
enum class Named {
    the_file,  // still the open file
    another,   // gone, or another file
    unknown,   // the system could not say (errno tells why)
};

Named names_file(int dir_fd, const char* name, int fd) {
    struct stat named {};
    struct stat open {};
    if (::fstat(fd, &open) != 0) {
        return Named::unknown;
    }
    if (::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? Named::another : Named::unknown;
    }
    return named.st_dev == open.st_dev && named.st_ino == open.st_ino ? Named::the_file
                                                                      : Named::another;
}

bool stale(const struct stat& st) {
    const std::time_t now = std::time(nullptr);
    return st.st_mtime <= now - static_cast<std::time_t>(kStaleAfterSeconds);
}

// A second descriptor of the held folder with its own reading position, for one listing.
DIR* open_listing(const Folder& folder) {
    const int fd = ::openat(folder.handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    // A held folder that was removed meanwhile lists as empty; it is gone, and said so.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
        ::close(fd);
        errno = ENOENT;
        return nullptr;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
    }
    return dir;
}

// The owner and group of the model, where the new file does not have them already.
Status keep_owner(int fd, const fs::path& target, const Permissions& p) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return os_failure(Operation::set_owner, target, errno);
    }
    if ((st.st_uid == p.owner && st.st_gid == p.group) || ::fchown(fd, p.owner, p.group) == 0 ||
        os::not_supported(errno)) {
        return success();
    }
    if (errno == EPERM) {
        return Failure{Operation::set_owner,
                       st.st_uid != p.owner ? Cause::owner_not_kept : Cause::group_not_kept, EPERM,
                       target};
    }
    return os_failure(Operation::set_owner, target, errno);
}

// The model's mode, narrowed or widened for the owner as mode asks.
Status keep_mode(int fd, const fs::path& target, const Permissions& p, ReplaceMode how) {
    mode_t mode = p.mode;
    if (how.owner_only) {
        mode &= S_IRWXU;
    }
    if (how.owner_writable) {
        mode |= S_IWUSR;
    }
    // EPERM too: FAT through FUSE, among others, refuses any mode for a file of our own.
    if (::fchmod(fd, mode) != 0 && !os::not_supported(errno) && errno != EPERM) {
        return os_failure(Operation::set_permissions, target, errno);
    }
    return success();
}

}  // namespace

namespace os {

Failure posix_failure(Operation operation, const fs::path& file, int err) {
    return Failure{operation, cause_of(err), err, file};
}

bool not_supported(int err) {
    return err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP;
}

Status exchange_names(const Folder& first_folder, const fs::path& first,
                      const Folder& second_folder, const fs::path& second) {
    if (swap_names_call(first_folder.handle(), first.c_str(), second_folder.handle(),
                        second.c_str()) != 0) {
        const int err = errno;
        // EINVAL: a file system that knows no swap (FAT through FUSE, among others).
        if (err == EINVAL || err == EXDEV || not_supported(err)) {
            return Failure{Operation::replace_file, Cause::not_supported, err, first};
        }
        return posix_failure(Operation::replace_file, first, err);
    }
    return success();
}

Result<bool> rename_exclusive(const Folder& folder, const fs::path& from, const fs::path& to) {
    if (exclusive_rename_call(folder.handle(), from.c_str(), to.c_str()) == 0) {
        return true;
    }
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        return false;
    }
    if (errno == EEXIST) {
        return Failure{Operation::replace_file, Cause::exists, EEXIST, to};
    }
    return posix_failure(Operation::replace_file, to, errno);
}

struct Found {
    const char* name;  // as the listing holds it, ready for the calls
};

bool close_handle(NativeHandle handle) {
    return ::close(handle) == 0;
}

Result<NativeHandle> open_folder(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return os_failure(Operation::read_folder, path, errno);
    }
    return fd;
}

Status list_names(const Folder& folder,
                  const std::function<void(NativeName name, const Found& found)>& visit) {
    DIR* dir = open_listing(folder);
    if (dir == nullptr) {
        return os_failure(Operation::read_folder, folder.path(), errno);
    }
    errno = 0;
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name(item->d_name);
        if (name != "." && name != "..") {
            visit(name, Found{item->d_name});
        }
        errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0) {
        return os_failure(Operation::read_folder, folder.path(), err);
    }
    return success();
}

std::optional<LocalTime> plain_file_time(const Folder& folder, NativeName, const Found& found) {
    // Links are followed, so a linked savegame is listed; a dangling link is no file.
    struct stat st {};
    if (::fstatat(folder.handle(), found.name, &st, 0) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    std::tm local{};
    const std::time_t seconds = st.st_mtime;
    ::localtime_r(&seconds, &local);
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour,        local.tm_min,     local.tm_sec};
}

bool is_plain_file(const Folder& folder, NativeName, const Found& found) {
    struct stat st {};
    return ::fstatat(folder.handle(), found.name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// The listing's own pass answers it.
std::optional<bool> own_presence_check(const Folder&) {
    return std::nullopt;
}

bool remove_stale_temporary(const Folder& folder, const fs::path& path, const Found*) {
    const int dir_fd = folder.handle();
    const char* name = path.c_str();
    // Looked at before it is opened: a device or pipe named like a temporary is never opened,
    // and a young one may belong to a refresh whose lock we cannot see.
    struct stat seen {};
    if (::fstatat(dir_fd, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
        !stale(seen)) {
        return false;
    }
    OpenFile fd(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        !stale(opened)) {
        return false;
    }
    // Held by a running refresh, or a file system without locks: not provably a leftover.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    // The writer may have renamed it (or removed it) and let go of the lock meanwhile; the
    // name must still be the file we locked.
    if (names_file(dir_fd, name, fd.get()) != Named::the_file) {
        return false;
    }
    return ::unlinkat(dir_fd, name, 0) == 0;
}

Result<NativeHandle> create_locked(const Folder& folder, const std::string& name) {
    const int dir_fd = folder.handle();
    OpenFile file(
        ::openat(dir_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid()) {
        return os_failure(Operation::create_temporary, folder.path(), errno);
    }
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK || errno == EINTR) {
            // Someone holds it already, so it is not ours to write: take another name.
            return Failure{Operation::create_temporary, Cause::exists, EEXIST, folder.path()};
        }
        return file.release();  // no locks on this file system: no cleanup can lock it either
    }
    // A cleanup may have locked and removed it in the moment before our lock.
    const Named named = names_file(dir_fd, name.c_str(), file.get());
    if (named == Named::the_file) {
        return file.release();
    }
    if (named == Named::unknown) {
        const int err = errno;
        ::unlinkat(dir_fd, name.c_str(), 0);
        return os_failure(Operation::create_temporary, folder.path(), err);
    }
    return Failure{Operation::create_temporary, Cause::exists, EEXIST, folder.path()};
}

// Gives the new file what model had, in this order: owner and group (changing them may clear
// the set-id bits the mode sets again), an inherited access list taken away, the mode, then
// the extended attributes and flags (an access list also sets the mode's group bits to its
// mask, as they were on the old file). A file system without such things has nothing to
// keep; anything else that cannot be kept is a failure, so that nobody silently gains or
// loses the right to write the savegame.
Status set_attributes(NativeHandle fd, const fs::path& target, const FileContent& model,
                      ReplaceMode how) {
    const Permissions& p = model.permissions;
    if (!p.known) {
        return success();
    }
    if (auto owned = keep_owner(fd, target, p); !owned) {
        return owned;
    }
    if (auto dropped = drop_inherited_access_list(fd, target, model, how); !dropped) {
        return dropped;
    }
    if (auto moded = keep_mode(fd, target, p, how); !moded) {
        return moded;
    }
    return keep_extras(fd, target, model, how);
}

Status write_all(NativeHandle fd, std::span<const std::uint8_t> bytes, const fs::path& shown) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return os_failure(Operation::write_file, shown, errno);
        }
        if (n == 0) {
            return os_failure(Operation::write_file, shown, EIO);
        }
        done += static_cast<std::size_t>(n);
    }
    return success();
}

Status sync(NativeHandle fd, const fs::path& shown) {
    if (full_sync(fd) != 0) {
        return os_failure(Operation::write_file, shown, errno);
    }
    return success();
}

Status rename_over(NativeHandle, const Folder& folder, const std::string& temp_name,
                   const fs::path& name) {
    if (::renameat(folder.handle(), temp_name.c_str(), folder.handle(), name.c_str()) != 0) {
        return os_failure(Operation::replace_file, name, errno);
    }
    return success();
}

void remove_held(NativeHandle, const Folder& folder, const std::string& temp_name) {
    // Tried again once: a removal that fails for good leaves a leftover that only a scan after
    // the stale time may take, so a passing fault must not.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::unlinkat(folder.handle(), temp_name.c_str(), 0) == 0 || errno == ENOENT) {
            return;
        }
    }
}

Status sync_folder(const Folder& folder) {
    if (full_sync(folder.handle()) != 0) {
        return os_failure(Operation::sync_folder, folder.path(), errno);
    }
    return success();
}

namespace {

// Opens the file held by open_as_is, name in folder, for reading where it is a plain file: a
// pipe (which would block) or a device's node (whose own open may act) is refused unopened,
// and what is opened is the file held, never another that took its name.
Result<NativeHandle> reopen_plain(int held, const Folder& folder, const fs::path& name) {
    struct stat then {};
    if (::fstat(held, &then) != 0) {
        return os_failure(Operation::read_file, name, errno);
    }
    if (!S_ISREG(then.st_mode)) {
        return Failure{Operation::read_file, Cause::not_a_file, 0, name};
    }
    int fd = reopen_as_is(held);
    if (fd < 0 && errno == ENOENT) {
        // No way to reopen what is held: by its name once more, which must still be that file.
        fd = ::openat(folder.handle(), name.c_str(),
                      O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
        struct stat now {};
        if (fd >= 0 &&
            (::fstat(fd, &now) != 0 || now.st_dev != then.st_dev || now.st_ino != then.st_ino)) {
            ::close(fd);
            return Failure{Operation::check_file, Cause::changed_meanwhile, 0, name};
        }
    }
    if (fd < 0) {
        return os_failure(Operation::read_file, name, errno);
    }
    return fd;
}

}  // namespace

Result<NativeHandle> open_for_reading(const Folder& folder, const fs::path& name) {
    // Judged as it is before it is opened for reading (see reopen_plain). Links were resolved
    // before (real_file); one swapped in since is not followed.
    OpenFile as_is(open_as_is(folder.handle(), name.c_str()));
    if (!as_is.valid()) {
        return os_failure(Operation::read_file, name, errno);
    }
    return reopen_plain(as_is.get(), folder, name);
}

Result<FileContent> describe(NativeHandle fd, const fs::path& shown) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return os_failure(Operation::read_file, shown, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return Failure{Operation::read_file, Cause::not_a_file, 0, shown};
    }
    FileContent content;
    content.permissions = {true, static_cast<std::uint32_t>(st.st_mode & 07777), st.st_uid,
                           st.st_gid};
    content.identity = identity_from(st);
    content.ours = st.st_uid == ::geteuid();
    if (auto extras = read_extras(fd, shown, content); !extras) {
        return extras.error();
    }
    return content;
}

Result<FileIdentity> identity_of(NativeHandle fd, const fs::path& shown) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return os_failure(Operation::read_file, shown, errno);
    }
    return identity_from(st);
}

Result<std::size_t> read_all(NativeHandle fd, std::span<std::uint8_t> bytes,
                             const fs::path& shown) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return os_failure(Operation::read_file, shown, errno);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

Status rewind(NativeHandle fd, const fs::path& shown) {
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        return os_failure(Operation::read_file, shown, errno);
    }
    return success();
}

// Where the system has no rename that refuses an existing name, or the file system knows none
// (FAT through FUSE answers EINVAL), the name is looked at first: the folder's lock keeps our
// own runs away meanwhile.
Status rename_new(NativeHandle, const Folder& folder, const std::string& temp_name,
                  const fs::path& name) {
    auto exclusive = rename_exclusive(folder, temp_name, name);
    if (!exclusive || exclusive.value()) {
        return exclusive ? success() : Status(exclusive.error());
    }
    struct stat st {};
    if (::fstatat(folder.handle(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return Failure{Operation::replace_file, Cause::exists, EEXIST, name};
    }
    if (errno != ENOENT) {
        return os_failure(Operation::replace_file, name, errno);
    }
    return rename_name(folder, temp_name, name);
}

Status rename_name(const Folder& folder, const fs::path& from, const fs::path& to) {
    if (::renameat(folder.handle(), from.c_str(), folder.handle(), to.c_str()) != 0) {
        return os_failure(Operation::replace_file, to, errno);
    }
    return success();
}

Status remove_name(const Folder& folder, const fs::path& name) {
    if (::unlinkat(folder.handle(), name.c_str(), 0) != 0) {
        return os_failure(Operation::replace_file, name, errno);
    }
    return success();
}

// A lock on the held folder's own descriptor, let go when it is unlocked (or closed).
Result<bool> try_lock_folder(const Folder& folder, NativeHandle& lock) {
    lock = folder.handle();
    if (::flock(folder.handle(), LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    if (errno == EWOULDBLOCK || errno == EINTR) {
        return false;
    }
    return os_failure(Operation::read_folder, folder.path(), errno);
}

void unlock_folder(const Folder&, NativeHandle lock) {
    ::flock(lock, LOCK_UN);
}

Result<FileIdentity> identify(const Folder& folder, const fs::path& name) {
    struct stat st {};
    if (::fstatat(folder.handle(), name.c_str(), &st, 0) != 0) {
        return os_failure(Operation::check_file, name, errno);
    }
    return identity_from(st);
}

Result<FileIdentity> folder_identity(const Folder& folder) {
    struct stat st {};
    if (::fstat(folder.handle(), &st) != 0) {
        return os_failure(Operation::read_folder, folder.path(), errno);
    }
    return identity_from(st);
}

Result<Room> room_in(const Folder& folder) {
    struct statvfs st {};
    if (::fstatvfs(folder.handle(), &st) != 0) {
        return os_failure(Operation::read_folder, folder.path(), errno);
    }
    // A file system that counts no blocks at all (some network and FUSE ones) cannot tell.
    if (st.f_blocks == 0) {
        return Failure{Operation::read_folder, Cause::not_supported, 0, folder.path()};
    }
    const std::uint64_t unit = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
    return Room{
        .free_bytes = static_cast<std::uint64_t>(st.f_bavail) * unit,
        .unit = unit != 0 ? unit : 1,
        // A file system that counts no files (btrfs, FUSE) has no limit to tell.
        .free_files = st.f_files != 0 ? static_cast<std::uint64_t>(st.f_favail) : UINT64_MAX};
}

Status check_writable(const Folder& folder, const fs::path& name) {
    struct stat st {};
    if (::fstatat(folder.handle(), name.c_str(), &st, 0) != 0) {
        return os_failure(Operation::check_file, name, errno);
    }
    // The owner's write bit is checked by itself because root passes every access() test.
    if ((st.st_mode & S_IWUSR) == 0) {
        return Failure{Operation::check_file, Cause::read_only_file, 0, name};
    }
    if (::faccessat(folder.handle(), name.c_str(), W_OK, 0) != 0) {
        return os_failure(Operation::write_file, name, errno);
    }
    return success();
}

namespace {

// The walk of real_file: where it stands (the held folder it started in, or one it opened on
// the way), the path that names that folder in messages, the components still to go and the
// makers of the links it followed.
struct Walk {
    int at = -1;
    Folder opened;
    fs::path shown;
    std::deque<std::string> rest;
    int links = 0;
    // Each link not made by the user running the program: its maker, and the link as shown.
    std::vector<std::pair<uid_t, fs::path>> makers;
    std::string end;  // the last name, once the walk has reached it
    HeldFile held;    // what that name named then, opened as it is; or nothing

    void step_into(int fd, const fs::path& next_shown) {
        shown = next_shown.lexically_normal();
        opened = Folder(shown, fd);
        at = opened.handle();
    }

    // A link met on the way as a refusal names it: by its name where it lies in the folder
    // the walk began in, else by its whole path, so that the player can find it.
    fs::path link_shown(const std::string& component) const {
        return opened.is_open() ? shown / component : fs::path(component);
    }
};

// Puts a link's target in front of what is left, one component at a time.
void splice(Walk& walk, const fs::path& target) {
    std::vector<std::string> components;
    for (const fs::path& part : target.relative_path()) {
        if (!part.empty()) {
            components.push_back(part.string());
        }
    }
    walk.rest.insert(walk.rest.begin(), components.begin(), components.end());
}

// The rule for every link met, the kernel's for shared folders (protected symlinks), kept
// everywhere: a link is followed where the user running the program made it, or the owner of
// the folder it lies in; anyone else's could point us at a file of their choosing.
Status judge_link(const Walk& walk, const std::string& component, const struct stat& link,
                  const fs::path& name) {
    struct stat folder {};
    if (::fstat(walk.at, &folder) != 0) {
        return os_failure(Operation::resolve_link, name, errno);
    }
    if (link.st_uid != ::geteuid() && link.st_uid != folder.st_uid) {
        return Failure{Operation::resolve_link, Cause::link_of_other_user, 0,
                       walk.link_shown(component)};
    }
    return success();
}

// The link's target, read from dir and what (the link open as it is and "", where the system
// opens one so; else its folder and its name).
Result<fs::path> link_target(int dir, const char* what, const struct stat& link,
                             const fs::path& name) {
    std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1, '\0');
    const ssize_t got = ::readlinkat(dir, what, target.data(), target.size());
    if (got < 0) {
        return os_failure(Operation::resolve_link, name, errno);
    }
    target.resize(static_cast<std::size_t>(got));
    return fs::path(target);
}

// Follows a link of the walk's folder, found as link and read from dir and what (see
// link_target): judged, then its target in place of it.
Status follow_link(Walk& walk, const std::string& component, const struct stat& link, int dir,
                   const char* what, const fs::path& name) {
    if (++walk.links > 40) {
        return Failure{Operation::resolve_link, Cause::too_many_links, ELOOP, name};
    }
    if (auto judged = judge_link(walk, component, link, name); !judged) {
        return judged;
    }
    auto target = link_target(dir, what, link, name);
    if (!target) {
        return target.error();
    }
    // A link to a folder's name with a trailing slash names no file.
    if (walk.rest.empty() && !target.value().has_filename()) {
        return Failure{Operation::read_file, Cause::not_a_file, 0, name};
    }
    if (link.st_uid != ::geteuid()) {
        walk.makers.emplace_back(link.st_uid, walk.link_shown(component));
    }
    if (target.value().is_absolute()) {
        const int root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) {
            return os_failure(Operation::resolve_link, name, errno);
        }
        walk.step_into(root, "/");
    }
    splice(walk, target.value());
    return success();
}

// Steps into the folder component of the walk's folder, no link followed by the kernel; a
// link there comes back as not stepped into (false).
Result<bool> step_into_folder(Walk& walk, const std::string& component, const fs::path& name) {
    const int fd =
        ::openat(walk.at, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        walk.step_into(fd, component == ".." ? walk.shown.parent_path() : walk.shown / component);
        return true;
    }
    if (errno == ELOOP || errno == ENOTDIR) {
        return false;  // a link, or no folder: looked at by the caller
    }
    // Gone on the way: the read that follows says so.
    return os_failure(errno == ENOENT ? Operation::read_file : Operation::resolve_link, name,
                      errno);
}

// The file a link not made by the user running the program leads to must be its maker's (or
// that user's own): a link is no way to reach a third user's file. Judged on the file held
// open, which is the one read.
Status check_owner_of_end(const Walk& walk, const struct stat& end) {
    for (const auto& [maker, link] : walk.makers) {
        if (end.st_uid != maker && end.st_uid != ::geteuid()) {
            return Failure{Operation::resolve_link, Cause::link_of_other_user, 0, link};
        }
    }
    return success();
}

// One step of the walk: into a folder, through a link, or, at the last name, to its end.
// Whether the walk has ended (at walk.end in walk.at).
Result<bool> walk_one(Walk& walk, const fs::path& name) {
    const std::string component = walk.rest.front();
    walk.rest.pop_front();
    if (component == "." && !walk.rest.empty()) {
        return false;
    }
    if (!walk.rest.empty()) {
        auto stepped = step_into_folder(walk, component, name);
        if (!stepped || stepped.value()) {
            return stepped ? Result<bool>(false) : Result<bool>(stepped.error());
        }
    }
    // Opened once as it is and judged on what is open, so that nothing renamed into its name
    // after the judgement is what the walk goes on with.
    OpenFile as_is(open_as_is(walk.at, component.c_str()));
    struct stat st {};
    if (!as_is.valid()) {
        const int err = errno;
        // A link where the system opens none as it is: judged and read by its name.
        if (err == ELOOP && ::fstatat(walk.at, component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
            if (auto followed = follow_link(walk, component, st, walk.at, component.c_str(), name);
                !followed) {
                return followed.error();
            }
            return false;
        }
        // Not there: the read that follows says so. A dangling link is no file either.
        if (err == ENOENT && walk.links == 0) {
            walk.end = component;
            return true;
        }
        return os_failure(err == ENOENT ? Operation::read_file : Operation::resolve_link, name,
                          err);
    }
    if (::fstat(as_is.get(), &st) != 0) {
        return os_failure(Operation::resolve_link, name, errno);
    }
    if (S_ISLNK(st.st_mode)) {
        if (auto followed = follow_link(walk, component, st, as_is.get(), "", name); !followed) {
            return followed.error();
        }
        return false;
    }
    if (!walk.rest.empty()) {
        return Failure{Operation::resolve_link, Cause::not_directory, ENOTDIR, name};
    }
    walk.end = component;
    walk.held = HeldFile(as_is.release());
    return true;
}

}  // namespace

Result<RealFile> real_file(const Folder& folder, const fs::path& name) {
    Walk walk;
    walk.at = folder.handle();
    walk.shown = folder.path();
    splice(walk, name);
    // One component at a time from the held folder, each link met judged and read by us,
    // none followed by the kernel on its own.
    for (;;) {
        auto ended = walk_one(walk, name);
        if (!ended) {
            return ended.error();
        }
        if (ended.value()) {
            break;
        }
    }
    if (!walk.held.is_open()) {
        return RealFile{Folder{}, name, {}};  // nothing there
    }
    struct stat end {};
    if (::fstat(walk.held.handle(), &end) != 0) {
        return os_failure(Operation::resolve_link, name, errno);
    }
    if (auto owned = check_owner_of_end(walk, end); !owned) {
        return owned.error();
    }
    // Only a plain file is ever read or replaced: a device's node, a pipe or a folder where a
    // link leads (one to /dev/null says "no backups") is refused before anything is touched.
    if (!S_ISREG(end.st_mode)) {
        return Failure{Operation::read_file, Cause::not_a_file, 0, fs::path(walk.end)};
    }
    if (walk.links == 0) {
        return RealFile{Folder{}, name, std::move(walk.held)};
    }
    if (!walk.opened.is_open()) {
        // A link to a file beside it: the same folder, held once more for the refresh.
        const int fd = ::openat(walk.at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return os_failure(Operation::resolve_link, name, errno);
        }
        walk.step_into(fd, walk.shown);
    }
    return RealFile{std::move(walk.opened), fs::path(walk.end), std::move(walk.held)};
}

Result<NativeHandle> reopen_for_reading(const Folder& folder, const RealFile& real) {
    if (!real.file.is_open()) {
        return os_failure(Operation::read_file, real.name, ENOENT);
    }
    return reopen_plain(real.file.handle(), folder, real.name);
}

Status check_renamable(const Folder& folder, const fs::path& name, const FileContent& content) {
    if (auto flags = check_file_flags(name, content); !flags) {
        return flags;
    }
    struct stat st {};
    if (::fstat(folder.handle(), &st) != 0) {
        return os_failure(Operation::check_file, folder.path(), errno);
    }
    // A file on another device than its folder is a mount point: a rename cannot reach it.
    if (static_cast<std::uint64_t>(st.st_dev) != content.identity.device) {
        return Failure{Operation::check_file, Cause::mount_point, 0, name};
    }
    if (auto mounted = check_mount_root(folder, name); !mounted) {
        return mounted;
    }
    return check_folder_flags(folder);
}

Result<PathKind> path_kind(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return os_failure(Operation::read_folder, path, errno);
    }
    return S_ISDIR(st.st_mode)   ? PathKind::folder
           : S_ISREG(st.st_mode) ? PathKind::file
                                 : PathKind::other;
}

Result<fs::path> full_path(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) {
        return Failure{Operation::find_current_folder, cause_of_error(ec), ec.value(), {}};
    }
    absolute = absolute.lexically_normal();
    // "WIZGOLD/" names the same folder as "WIZGOLD"; the messages show it without the slash.
    if (!absolute.has_filename() && absolute.has_relative_path()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

fs::path started_as(const char* argv0) {
    // The self-contained Linux archive's launcher runs the program in its bin/ and names the
    // path the player started it by (a link in the savegame folder, say).
    const char* launched = std::getenv("QLM_STARTED_AS");
    if (launched != nullptr && *launched != '\0') {
        return fs::path(launched);
    }
    return argv0 != nullptr ? fs::path(argv0) : fs::path();
}

std::vector<fs::path> program_arguments(int argc, char** argv) {
    std::vector<fs::path> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

void tell_companion_of_the_end() {}

bool attach_to_terminal() {
    return true;
}

// A terminal takes the bytes in its own locale's terms; the program's text is UTF-8.
bool write_output(OutputStream stream, std::string_view text) {
    const int fd = stream == OutputStream::err ? STDERR_FILENO : STDOUT_FILENO;
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Never needed here: a program started without a terminal writes to where its output goes.
void show_answer(std::string_view text, bool) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace os
}  // namespace qlm::platform
