#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/os.hpp"
#include "platform/platform.hpp"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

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
    return Failure{operation, cause_of(err), err, file};
}

int sync_descriptor(int fd) {
#ifdef __APPLE__
    // On macOS fsync does not reach the platter; F_FULLFSYNC does where the disk supports it.
    if (::fcntl(fd, F_FULLFSYNC) == 0) {
        return 0;
    }
#endif
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return 0;
}

bool ends_with_ignoring_case(std::string_view name, std::string_view tail) {
    if (name.size() < tail.size()) {
        return false;
    }
    return std::equal(tail.begin(), tail.end(), name.end() - static_cast<long>(tail.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// Whether a name is one the presence check looks for: a visible *.sgm or *.dbs, in any case.
bool presence_name(std::string_view name) {
    return !name.empty() && name[0] != '.' &&
           (ends_with_ignoring_case(name, ".sgm") || ends_with_ignoring_case(name, ".dbs"));
}

// What a file system without that feature answers (FAT has no owners, permissions or extended
// attributes): nothing there to keep.
bool not_there(int err) {
    return err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP;
}

std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileIdentity identity_from(const struct stat& st) {
#ifdef __APPLE__
    const struct timespec& modified = st.st_mtimespec;
    const struct timespec& changed = st.st_ctimespec;
#else
    const struct timespec& modified = st.st_mtim;
    const struct timespec& changed = st.st_ctim;
#endif
    return {static_cast<std::uint64_t>(st.st_dev),   static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),  nanoseconds(modified),
            static_cast<std::uint32_t>(st.st_nlink), nanoseconds(changed)};
}

#ifdef __linux__
// The inode flags a user may set on a file of their own and a new file can be given.
constexpr int kUserFlags = FS_NODUMP_FL | FS_NOATIME_FL | FS_COMPR_FL;

// The inode flags of an open file; none where the file system has no such thing.
Result<std::uint32_t> inode_flags(int fd, const fs::path& shown, Operation operation) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        if (errno == ENOTTY || errno == EINVAL || not_there(errno)) {
            return 0u;
        }
        return os_failure(operation, shown, errno);
    }
    return static_cast<std::uint32_t>(flags);
}

constexpr const char* kAccessList = "system.posix_acl_access";

// The extended attributes of an open file, its access control list among them.
Result<std::vector<Attribute>> read_attributes(int fd, const fs::path& file) {
    std::vector<Attribute> attributes;
    std::string names;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (not_there(errno)) {
                return attributes;
            }
            return os_failure(Operation::read_file, file, errno);
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {  // ERANGE: one was added meanwhile
            return os_failure(Operation::read_file, file, errno);
        }
    }
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        Attribute attribute{name, {}};
        for (;;) {
            const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
            if (size < 0 && errno == ENODATA) {
                break;  // removed since it was listed
            }
            if (size < 0) {
                return os_failure(Operation::read_file, file, errno);
            }
            attribute.value.resize(static_cast<std::size_t>(size));
            const ssize_t got =
                ::fgetxattr(fd, name.c_str(), attribute.value.data(), attribute.value.size());
            if (got >= 0) {
                attribute.value.resize(static_cast<std::size_t>(got));
                attributes.push_back(std::move(attribute));
                break;
            }
            if (errno != ERANGE) {
                return os_failure(Operation::read_file, file, errno);
            }
        }
    }
    return attributes;
}

// Whether the open file already has the attribute with this value (a label the system gives
// every new file, say, which the file's owner may not set but need not).
bool has_attribute(int fd, const Attribute& attribute) {
    std::vector<std::uint8_t> value(attribute.value.size() + 1);
    const ssize_t got = ::fgetxattr(fd, attribute.name.c_str(), value.data(), value.size());
    return got >= 0 && static_cast<std::size_t>(got) == attribute.value.size() &&
           std::equal(attribute.value.begin(), attribute.value.end(), value.begin());
}
#endif

// Whether name in dir_fd still names the file open at fd: 1 yes, 0 no (gone, or another
// file), -1 the system could not say (errno tells why).
int names_file(int dir_fd, const char* name, int fd) {
    struct stat named {};
    struct stat open {};
    if (::fstat(fd, &open) != 0) {
        return -1;
    }
    if (::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 0 : -1;
    }
    return named.st_dev == open.st_dev && named.st_ino == open.st_ino ? 1 : 0;
}

bool stale(const struct stat& st) {
    const std::time_t now = std::time(nullptr);
    return st.st_mtime <= now - static_cast<std::time_t>(kStaleAfterSeconds);
}

bool remove_if_stale_temporary_at(int dir_fd, const char* name) {
    if (!is_temporary_name(name)) {
        return false;
    }
    // Looked at before it is opened: a device or pipe named like a temporary is never opened,
    // and a young one may belong to a refresh whose lock we cannot see.
    struct stat seen {};
    if (::fstatat(dir_fd, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
        !stale(seen)) {
        return false;
    }
    os::OpenFile fd(
        ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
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
    if (names_file(dir_fd, name, fd.get()) != 1) {
        return false;
    }
    return ::unlinkat(dir_fd, name, 0) == 0;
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

}  // namespace

namespace os {

bool close_handle(NativeHandle handle) {
    return ::close(handle) == 0;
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
    const int named = names_file(dir_fd, name.c_str(), file.get());
    if (named == 1) {
        return file.release();
    }
    if (named < 0) {
        const int err = errno;
        ::unlinkat(dir_fd, name.c_str(), 0);
        return os_failure(Operation::create_temporary, folder.path(), err);
    }
    return Failure{Operation::create_temporary, Cause::exists, EEXIST, folder.path()};
}

// Gives the new file what model had: owner and group, mode, extended attributes, the inode
// flags a user may set. A file system without such things has nothing to keep; anything else
// that cannot be kept is a failure, so that nobody silently gains or loses the right to write
// the savegame.
Status set_attributes(NativeHandle fd, const fs::path& target, const FileContent& model,
                      ReplaceMode how) {
    const Permissions& p = model.permissions;
    if (!p.known) {
        return success();
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return os_failure(Operation::set_owner, target, errno);
    }
    // Owner first: changing it may clear the set-id bits that the mode then sets again.
    if ((st.st_uid != p.owner || st.st_gid != p.group) && ::fchown(fd, p.owner, p.group) != 0 &&
        !not_there(errno)) {
        if (errno == EPERM) {
            return Failure{Operation::set_owner,
                           st.st_uid != p.owner ? Cause::owner_not_kept : Cause::group_not_kept,
                           EPERM, target};
        }
        return os_failure(Operation::set_owner, target, errno);
    }
#ifdef __linux__
    // A folder's default access list is given to every new file; the old file may have had
    // none, and then the new one must not either.
    const auto kept = [&](const Attribute& a) { return !how.owner_only || a.name != kAccessList; };
    const bool had_access_list =
        std::any_of(model.attributes.begin(), model.attributes.end(),
                    [&](const Attribute& a) { return a.name == kAccessList && kept(a); });
    if (!had_access_list && ::fremovexattr(fd, kAccessList) != 0 && errno != ENODATA &&
        !not_there(errno)) {
        return os_failure(Operation::keep_access_list, target, errno);
    }
#endif
    mode_t mode = p.mode;
    if (how.owner_only) {
        mode &= S_IRWXU;
    }
    if (how.owner_writable) {
        mode |= S_IWUSR;
    }
    // EPERM too: FAT through FUSE, among others, refuses any mode for a file of our own.
    if (::fchmod(fd, mode) != 0 && !not_there(errno) && errno != EPERM) {
        return os_failure(Operation::set_permissions, target, errno);
    }
#ifdef __linux__
    // The access list last: setting it also sets the mode's group bits to its mask, as they
    // were on the old file.
    for (const Attribute& a : model.attributes) {
        if (kept(a) && ::fsetxattr(fd, a.name.c_str(), a.value.data(), a.value.size(), 0) != 0) {
            const int err = errno;
            if (!has_attribute(fd, a)) {
                return os_failure(a.name == kAccessList ? Operation::keep_access_list
                                                        : Operation::keep_attributes,
                                  target, err);
            }
        }
    }
    // No-dump, no-atime and compression, as the player set them; only asked for where the old
    // file had one, and a file system that has no such flag keeps none of them.
    if ((model.flags & kUserFlags) != 0) {
        auto flags = inode_flags(fd, target, Operation::keep_flags);
        if (!flags) {
            return flags.error();
        }
        int wanted = static_cast<int>((flags.value() & ~static_cast<std::uint32_t>(kUserFlags)) |
                                      (model.flags & kUserFlags));
        if (::ioctl(fd, FS_IOC_SETFLAGS, &wanted) != 0 && errno != ENOTTY && errno != EINVAL &&
            !not_there(errno)) {
            return os_failure(Operation::keep_flags, target, errno);
        }
    }
#endif
    return success();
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
    if (sync_descriptor(fd) != 0) {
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
    if (sync_descriptor(folder.handle()) != 0) {
        return os_failure(Operation::sync_folder, folder.path(), errno);
    }
    return success();
}

Status exchange_names(const Folder& first_folder, const fs::path& first,
                      const Folder& second_folder, const fs::path& second) {
#if defined(__linux__)
    const int swapped = ::renameat2(first_folder.handle(), first.c_str(), second_folder.handle(),
                                    second.c_str(), RENAME_EXCHANGE);
#elif defined(__APPLE__)
    const int swapped = ::renameatx_np(first_folder.handle(), first.c_str(), second_folder.handle(),
                                       second.c_str(), RENAME_SWAP);
#else
    (void)first_folder;
    (void)second_folder;
    const int swapped = -1;
    errno = ENOSYS;
#endif
    if (swapped != 0) {
        const int err = errno;
        // EINVAL: a file system that knows no swap (FAT through FUSE, among others).
        if (err == EINVAL || err == EXDEV || not_there(err)) {
            return Failure{Operation::replace_file, Cause::not_supported, err, first};
        }
        return os_failure(Operation::replace_file, first, err);
    }
    return success();
}

Result<NativeHandle> open_for_reading(const Folder& folder, const fs::path& name) {
    // Without waiting: a pipe swapped in under the savegame's name would block here for ever.
    // Links were resolved before (real_file); one swapped in since is not followed.
    const int fd = ::openat(folder.handle(), name.c_str(),
                            O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return os_failure(Operation::read_file, name, errno);
    }
    return fd;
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
#ifdef __linux__
    auto attributes = read_attributes(fd, shown);
    if (!attributes) {
        return attributes.error();
    }
    content.attributes = std::move(attributes.value());
    auto flags = inode_flags(fd, shown, Operation::read_file);
    if (!flags) {
        return flags.error();
    }
    content.flags = flags.value();
#endif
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

bool held_for_writing(NativeHandle fd) {
#ifdef __linux__
    // A read lease is refused while any open of the file may write it. Where it cannot be
    // asked (a file of another user without the right to lease it, a network file system),
    // the check of identity, size and times stands alone.
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
#else
    (void)fd;
    return false;
#endif
}

}  // namespace os

Result<Folder> open_folder(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return os_failure(Operation::read_folder, path, errno);
    }
    return Folder(path, fd);
}

Result<Listing> list_files(const Folder& folder, NameFilter wanted, Leftovers leftovers) {
    DIR* dir = open_listing(folder);
    if (dir == nullptr) {
        return os_failure(Operation::read_folder, folder.path(), errno);
    }
    Listing listing;
    bool& present = listing.has_savegame;
    const int dir_fd = folder.handle();
    errno = 0;
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name(item->d_name);
        if (name == "." || name == "..") {
            errno = 0;
            continue;
        }
        if (leftovers == Leftovers::remove && is_temporary_name(name) &&
            remove_if_stale_temporary_at(dir_fd, item->d_name)) {
            ++listing.removed;
            errno = 0;
            continue;
        }
        const bool counts = !present && presence_name(name);
        struct stat st {};
        if (wanted == nullptr || wanted(name)) {
            // Links are followed, so a linked savegame is listed; a dangling link is no file.
            if (::fstatat(dir_fd, item->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
                present = present || counts;
                std::tm local{};
                const std::time_t seconds = st.st_mtime;
                ::localtime_r(&seconds, &local);
                listing.files.push_back({fs::path(name),
                                         {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                          local.tm_hour, local.tm_min, local.tm_sec}});
            }
        } else if (counts) {
            present = ::fstatat(dir_fd, item->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0) {
        return os_failure(Operation::read_folder, folder.path(), err);
    }
    return listing;
}

Result<FileIdentity> identify(const Folder& folder, const fs::path& name) {
    struct stat st {};
    if (::fstatat(folder.handle(), name.c_str(), &st, 0) != 0) {
        return os_failure(Operation::check_file, name, errno);
    }
    return identity_from(st);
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

Result<RealFile> real_file(const Folder& folder, const fs::path& name) {
    RealFile real{Folder{}, name};
    // Each link is followed from the folder it lies in, held meanwhile, so that no folder on
    // the way is looked up again by its path.
    const Folder* at = &folder;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (::fstatat(at->handle(), real.name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                // Not there (or a dangling link): the read that follows says so.
                if (hops == 0) {
                    return real;
                }
                return os_failure(Operation::read_file, name, ENOENT);
            }
            return os_failure(Operation::resolve_link, name, errno);
        }
        if (!S_ISLNK(link.st_mode)) {
            return real;
        }
        struct stat owner {};
        if (::fstat(at->handle(), &owner) != 0) {
            return os_failure(Operation::resolve_link, name, errno);
        }
        // The rule the kernel keeps for shared folders (protected symlinks), kept everywhere:
        // a link made by someone else could point us at a file of theirs choosing.
        if (link.st_uid != ::geteuid() && link.st_uid != owner.st_uid) {
            return Failure{Operation::resolve_link, Cause::link_of_other_user, 0, name};
        }
        std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1,
                           '\0');
        const ssize_t got =
            ::readlinkat(at->handle(), real.name.c_str(), target.data(), target.size());
        if (got < 0) {
            return os_failure(Operation::resolve_link, name, errno);
        }
        target.resize(static_cast<std::size_t>(got));
        const fs::path next(target);
        if (!next.has_filename()) {
            return Failure{Operation::read_file, Cause::not_a_file, 0, name};
        }
        if (next.has_parent_path()) {
            const int fd = ::openat(at->handle(), next.parent_path().c_str(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) {
                if (errno == ENOENT) {
                    return os_failure(Operation::read_file, name, ENOENT);
                }
                return os_failure(Operation::resolve_link, name, errno);
            }
            const fs::path shown =
                next.is_absolute() ? next.parent_path() : (at->path() / next.parent_path());
            real.folder = Folder(shown.lexically_normal(), fd);
            at = &real.folder;
        } else if (!real.folder.is_open()) {
            // A link to a file beside it: the same folder, held once more for the refresh.
            const int fd = ::openat(at->handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) {
                return os_failure(Operation::resolve_link, name, errno);
            }
            real.folder = Folder(at->path(), fd);
            at = &real.folder;
        }
        real.name = next.filename();
    }
    return Failure{Operation::resolve_link, Cause::too_many_links, ELOOP, name};
}

Status check_renamable(const Folder& folder, const fs::path& name, const FileContent& content) {
#ifdef __linux__
    if ((content.flags & FS_IMMUTABLE_FL) != 0) {
        return Failure{Operation::check_file, Cause::immutable, 0, name};
    }
    if ((content.flags & FS_APPEND_FL) != 0) {
        return Failure{Operation::check_file, Cause::append_only, 0, name};
    }
#endif
    struct stat st {};
    if (::fstat(folder.handle(), &st) != 0) {
        return os_failure(Operation::check_file, folder.path(), errno);
    }
    // A file on another device than its folder is a mount point: a rename cannot reach it.
    if (static_cast<std::uint64_t>(st.st_dev) != content.identity.device) {
        return Failure{Operation::check_file, Cause::mount_point, 0, name};
    }
#ifdef STATX_ATTR_MOUNT_ROOT
    // A file bound onto another of the same file system has its device; the system says so.
    struct statx mounted {};
    if (::statx(folder.handle(), name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &mounted) ==
            0 &&
        (mounted.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (mounted.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
        return Failure{Operation::check_file, Cause::mount_point, 0, name};
    }
#endif
#ifdef __linux__
    auto flags = inode_flags(folder.handle(), folder.path(), Operation::check_file);
    if (!flags) {
        return flags.error();
    }
    // Nothing in an append-only folder may be renamed or removed: not even our own temporary.
    if ((flags.value() & FS_APPEND_FL) != 0) {
        return Failure{Operation::check_file, Cause::folder_append_only, 0, folder.path()};
    }
#endif
    return success();
}

bool remove_if_stale_temporary(const Folder& folder, const fs::path& name) {
    return remove_if_stale_temporary_at(folder.handle(), name.c_str());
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

Result<fs::path> executable_folder() {
#ifdef __APPLE__
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
        return Failure{Operation::find_program_folder, Cause::other, 0, {}};
    }
    std::error_code ec;
    const fs::path exe = fs::canonical(buffer.c_str(), ec);
    if (ec) {
        return os_failure(Operation::find_program_folder, buffer.c_str(), ec.value());
    }
    return exe.parent_path();
#else
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return os_failure(Operation::find_program_folder, "/proc/self/exe", ec.value());
    }
    return exe.parent_path();
#endif
}

Result<fs::path> program_folder(const char* started_as) {
    const fs::path path = started_as != nullptr ? started_as : "";
    if (path.empty()) {
        return executable_folder();
    }
    // A bare name was looked up on the search path: the player typed it where the savegames are.
    if (!path.has_parent_path()) {
        std::error_code ec;
        fs::path current = fs::current_path(ec);
        if (ec) {
            return os_failure(Operation::find_current_folder, {}, ec.value());
        }
        return current;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) {
        return executable_folder();
    }
    return absolute.lexically_normal().parent_path();
}

std::vector<fs::path> program_arguments(int argc, char** argv) {
    std::vector<fs::path> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

bool attach_to_terminal() {
    return true;
}

// Never needed here: a program started without a terminal writes to where its output goes.
void show_answer(std::string_view text, bool) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace qlm::platform
