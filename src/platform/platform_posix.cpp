#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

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

// Closes a descriptor once, on every path out of a function.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd) {
        close();
        fd_ = fd;
    }
    // The result of close(2), which is where some file systems report a failed write.
    int close() {
        if (fd_ < 0) {
            return 0;
        }
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

  private:
    int fd_;
};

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

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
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

FileIdentity identity_of(const struct stat& st) {
#ifdef __APPLE__
    const struct timespec& modified = st.st_mtimespec;
#else
    const struct timespec& modified = st.st_mtim;
#endif
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(modified.tv_sec) * 1'000'000'000 + modified.tv_nsec,
            static_cast<std::uint32_t>(st.st_nlink)};
}

// Reads up to bytes.size() bytes from fd's current position; returns how many, or -1.
ssize_t read_all(int fd, std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

#ifdef __linux__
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

// Gives the new file at fd what model had: owner and group, mode, extended attributes. A
// file system without such things has nothing to keep; anything else that cannot be kept is
// a failure, so that nobody silently gains or loses the right to write the savegame.
Status give_model(int fd, const fs::path& target, const FileContent& model, bool owner_writable) {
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
    const bool had_access_list =
        std::any_of(model.attributes.begin(), model.attributes.end(),
                    [](const Attribute& a) { return a.name == kAccessList; });
    if (!had_access_list && ::fremovexattr(fd, kAccessList) != 0 && errno != ENODATA &&
        !not_there(errno)) {
        return os_failure(Operation::keep_access_list, target, errno);
    }
#endif
    mode_t mode = p.mode;
    if (owner_writable) {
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
        if (::fsetxattr(fd, a.name.c_str(), a.value.data(), a.value.size(), 0) != 0) {
            const int err = errno;
            if (!has_attribute(fd, a)) {
                return os_failure(a.name == kAccessList ? Operation::keep_access_list
                                                        : Operation::keep_attributes,
                                  target, err);
            }
        }
    }
#endif
    return success();
}

// Whether path still names the file open at fd: 1 yes, 0 no (gone, or another file), -1 the
// system could not say (errno tells why).
int names_file(const fs::path& path, int fd) {
    struct stat named {};
    struct stat open {};
    if (::fstat(fd, &open) != 0) {
        return -1;
    }
    if (::lstat(path.c_str(), &named) != 0) {
        return errno == ENOENT ? 0 : -1;
    }
    return named.st_dev == open.st_dev && named.st_ino == open.st_ino ? 1 : 0;
}

// Creates a new temporary in folder and locks it for as long as fd stays open, so that no
// cleanup (of this or another window) takes it for a leftover.
Status create_temporary(const fs::path& folder, Descriptor& fd, fs::path& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string pattern = (folder / kTempPrefix).native() + "XXXXXX" + kTempSuffix;
        fd.reset(::mkstemps(pattern.data(), static_cast<int>(std::strlen(kTempSuffix))));
        if (!fd.valid()) {
            return os_failure(Operation::create_temporary, folder, errno);
        }
        temp = pattern;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK || errno == EINTR) {
                continue;  // a cleanup got to it first and removes it: take another name
            }
            return success();  // no locks on this file system: no cleanup can lock it either
        }
        // A cleanup may have locked and removed it in the moment before our lock.
        const int named = names_file(temp, fd.get());
        if (named == 1) {
            return success();
        }
        if (named < 0) {
            const int err = errno;
            ::unlink(temp.c_str());
            fd.close();
            return os_failure(Operation::create_temporary, folder, err);
        }
    }
    return Failure{Operation::create_temporary, Cause::exists, EEXIST, folder};
}

// Whether target is still the file model was read from, with the same bytes: the game may
// have saved meanwhile, and that save must not be overwritten with the older content.
Status still_as_read(const fs::path& target, const FileContent& model) {
    Descriptor fd(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT) {
            return Failure{Operation::replace_file, Cause::changed_meanwhile, 0, target};
        }
        return os_failure(Operation::replace_file, target, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return os_failure(Operation::replace_file, target, errno);
    }
    const FileIdentity now = identity_of(st);
    const FileIdentity& then = model.identity;
    // The bytes as well: a file system with coarse times (FAT keeps two seconds) may show a
    // quick save with the time it had.
    Bytes bytes(model.bytes.size() + 1);
    const ssize_t got = !S_ISREG(st.st_mode) ? -2 : read_all(fd.get(), bytes);
    if (got == -1) {
        return os_failure(Operation::replace_file, target, errno);
    }
    if (!same_file(now, then) || now.size != then.size || now.modified != then.modified ||
        got != static_cast<ssize_t>(model.bytes.size()) ||
        !std::equal(model.bytes.begin(), model.bytes.end(), bytes.begin())) {
        return Failure{Operation::replace_file, Cause::changed_meanwhile, 0, target};
    }
    return success();
}

}  // namespace

Result<std::vector<FileEntry>> list_files(const fs::path& folder, NameFilter wanted,
                                          Leftovers leftovers, bool* has_savegame) {
    bool present = false;
    const auto answer = [&] {
        if (has_savegame != nullptr) {
            *has_savegame = present;
        }
    };
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        answer();
        return os_failure(Operation::read_folder, folder, errno);
    }
    std::vector<FileEntry> files;
    const int dir_fd = ::dirfd(dir);
    errno = 0;
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name(item->d_name);
        if (name == "." || name == ".." ||
            (leftovers == Leftovers::remove && is_temporary_name(name) &&
             remove_if_stale_temporary_at(dir_fd, item->d_name))) {
            errno = 0;
            continue;
        }
        const bool counts = has_savegame != nullptr && !present && presence_name(name);
        struct stat st {};
        if (wanted == nullptr || wanted(name)) {
            // Links are followed, so a linked savegame is listed; a dangling link is no file.
            if (::fstatat(dir_fd, item->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
                present = present || counts;
                std::tm local{};
                const std::time_t seconds = st.st_mtime;
                ::localtime_r(&seconds, &local);
                files.push_back({fs::path(name),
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
    answer();
    if (err != 0) {
        return os_failure(Operation::read_folder, folder, err);
    }
    return files;
}

bool has_savegame(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool found = false;
    const int dir_fd = ::dirfd(dir);
    while (!found) {
        const dirent* item = ::readdir(dir);
        if (item == nullptr) {
            break;
        }
        if (!presence_name(item->d_name)) {
            continue;
        }
        struct stat st {};
        found = ::fstatat(dir_fd, item->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    ::closedir(dir);
    return found;
}

Result<FileContent> read_file(const fs::path& file, std::uint64_t size_limit) {
    // Without waiting: a pipe swapped in under the savegame's name would block here for ever.
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        return os_failure(Operation::read_file, file, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return os_failure(Operation::read_file, file, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return Failure{Operation::read_file, Cause::not_a_file, 0, file};
    }
    // Refused before anything is allocated or read: a huge file would exhaust the memory.
    if (static_cast<std::uint64_t>(st.st_size) > size_limit) {
        return Failure{Operation::read_file, Cause::over_size_limit, 0, file};
    }
    // The length is the file's length when it was opened, as the game left it.
    FileContent content;
    content.permissions = {true, static_cast<std::uint32_t>(st.st_mode & 07777), st.st_uid,
                           st.st_gid};
    content.identity = identity_of(st);
#ifdef __linux__
    auto attributes = read_attributes(fd.get(), file);
    if (!attributes) {
        return attributes.error();
    }
    content.attributes = std::move(attributes.value());
#endif
    Bytes& bytes = content.bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    const ssize_t done = read_all(fd.get(), bytes);
    if (done < 0) {
        return os_failure(Operation::read_file, file, errno);
    }
    bytes.resize(static_cast<std::size_t>(done));
    return content;
}

Result<FileIdentity> identify(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return os_failure(Operation::check_file, file, errno);
    }
    return identity_of(st);
}

Status check_writable(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return os_failure(Operation::check_file, file, errno);
    }
    // The owner's write bit is checked by itself because root passes every access() test.
    if ((st.st_mode & S_IWUSR) == 0) {
        return Failure{Operation::check_file, Cause::read_only_file, 0, file};
    }
    if (::access(file.c_str(), W_OK) != 0) {
        return os_failure(Operation::write_file, file, errno);
    }
    return success();
}

Replaced replace_file(const fs::path& target, std::span<const std::uint8_t> bytes,
                      const FileContent& model, bool owner_writable, bool must_be_unchanged) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    Descriptor fd(-1);
    fs::path temp;
    if (auto created = create_temporary(folder, fd, temp); !created) {
        return ReplaceFailure{created.error()};
    }
    // Removed while still locked, so that no cleanup can have it in between.
    const auto fail = [&](Failure failure) {
        ::unlink(temp.c_str());
        fd.close();
        return ReplaceFailure{std::move(failure)};
    };

    if (auto given = give_model(fd.get(), target, model, owner_writable); !given) {
        return fail(given.error());
    }
    if (!write_all(fd.get(), bytes)) {
        return fail(os_failure(Operation::write_file, target, errno));
    }
    if (sync_descriptor(fd.get()) != 0) {
        return fail(os_failure(Operation::write_file, target, errno));
    }
    if (must_be_unchanged) {
        if (auto same = still_as_read(target, model); !same) {
            return fail(same.error());
        }
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        return fail(os_failure(Operation::replace_file, target, errno));
    }
    // The content was synced before the rename; closing only gives up the lock.
    fd.close();
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid() || sync_descriptor(dir.get()) != 0 || dir.close() != 0) {
        return ReplaceFailure{os_failure(Operation::sync_folder, folder, errno), true};
    }
    return Done{};
}

Replaced exchange_files(const fs::path& first, const FileContent& first_model,
                        const fs::path& second, const FileContent& second_model) {
    if (auto same = still_as_read(first, first_model); !same) {
        return ReplaceFailure{same.error()};
    }
    if (auto same = still_as_read(second, second_model); !same) {
        return ReplaceFailure{same.error()};
    }
#if defined(__linux__)
    const int swapped =
        ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE);
#elif defined(__APPLE__)
    const int swapped = ::renamex_np(first.c_str(), second.c_str(), RENAME_SWAP);
#else
    const int swapped = -1;
    errno = ENOSYS;
#endif
    if (swapped != 0) {
        const int err = errno;
        // EINVAL: a file system that knows no swap (FAT through FUSE, among others).
        if (err == EINVAL || err == EXDEV || not_there(err)) {
            return ReplaceFailure{
                Failure{Operation::replace_file, Cause::not_supported, err, first}};
        }
        return ReplaceFailure{os_failure(Operation::replace_file, first, err)};
    }
    const auto folder_of = [](const fs::path& file) {
        return file.has_parent_path() ? file.parent_path() : fs::path(".");
    };
    for (const fs::path& folder : {folder_of(first), folder_of(second)}) {
        Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir.valid() || sync_descriptor(dir.get()) != 0 || dir.close() != 0) {
            return ReplaceFailure{os_failure(Operation::sync_folder, folder, errno), true};
        }
        if (folder_of(first) == folder_of(second)) {
            break;
        }
    }
    return Done{};
}

Status check_replaceable(const fs::path& target, const FileContent& model, bool owner_writable) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    Descriptor fd(-1);
    fs::path temp;
    if (auto created = create_temporary(folder, fd, temp); !created) {
        return created.error();
    }
    const Status given = give_model(fd.get(), target, model, owner_writable);
    ::unlink(temp.c_str());
    fd.close();
    return given;
}

bool remove_if_stale_temporary_at(int dir_fd, const char* name) {
    if (!is_temporary_name(name)) {
        return false;
    }
    // Looked at before it is opened: a device or pipe named like a temporary is never opened.
    struct stat seen {};
    if (::fstatat(dir_fd, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) {
        return false;
    }
    Descriptor fd(
        ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return false;
    }
    // Held by a running refresh, or a file system without locks: not provably a leftover.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    // The writer may have renamed it (or removed it) and let go of the lock meanwhile; the
    // name must still be the file we locked.
    struct stat named {};
    if (::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        return false;
    }
    return ::unlinkat(dir_fd, name, 0) == 0;
}

bool remove_if_stale_temporary(const fs::path& folder, const fs::path& name) {
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.valid() && remove_if_stale_temporary_at(dir.get(), name.c_str());
}

int remove_stale_temporaries(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    int removed = 0;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* item = ::readdir(dir)) {
        // Names are checked first, so a large folder costs no more than reading its names.
        if (is_temporary_name(std::string_view(item->d_name)) &&
            remove_if_stale_temporary_at(dir_fd, item->d_name)) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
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
