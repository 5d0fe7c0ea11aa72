#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

bool ends_with_ignoring_case(const std::string& name, const std::string& tail) {
    if (name.size() < tail.size()) {
        return false;
    }
    return std::equal(tail.begin(), tail.end(), name.end() - static_cast<long>(tail.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

}  // namespace

Result<std::vector<FileEntry>> list_files(const fs::path& folder, NameFilter wanted) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return os_failure(Operation::read_folder, folder, errno);
    }
    std::vector<FileEntry> files;
    const int dir_fd = ::dirfd(dir);
    errno = 0;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        struct stat st {};
        // Links are followed, so a linked savegame is listed; a dangling link is no file.
        if (name == "." || name == ".." || (wanted != nullptr && !wanted(name)) ||
            ::fstatat(dir_fd, name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) {
            errno = 0;
            continue;
        }
        std::tm local{};
        const std::time_t seconds = st.st_mtime;
        ::localtime_r(&seconds, &local);
        files.push_back({name,
                         {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec}});
        errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0) {
        return os_failure(Operation::read_folder, folder, err);
    }
    std::sort(files.begin(), files.end(), [](const FileEntry& a, const FileEntry& b) {
        return a.name.native() < b.name.native();
    });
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
        const std::string name = item->d_name;
        if (name.empty() || name[0] == '.') {
            continue;  // hidden
        }
        if (!ends_with_ignoring_case(name, ".sgm") && !ends_with_ignoring_case(name, ".dbs")) {
            continue;
        }
        struct stat st {};
        found = ::fstatat(dir_fd, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    ::closedir(dir);
    return found;
}

Result<FileContent> read_file(const fs::path& file) {
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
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
    // The length is the file's length when it was opened, as the game left it.
    FileContent content;
    content.permissions = {true, static_cast<std::uint32_t>(st.st_mode & 07777), st.st_uid,
                           st.st_gid};
    Bytes& bytes = content.bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return os_failure(Operation::read_file, file, errno);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return content;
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
                      const Permissions& permissions, bool owner_writable) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (folder / kTempPrefix).native() + "XXXXXX" + kTempSuffix;
    Descriptor fd(::mkstemps(pattern.data(), static_cast<int>(std::strlen(kTempSuffix))));
    if (!fd.valid()) {
        return ReplaceFailure{os_failure(Operation::create_temporary, folder, errno)};
    }
    const fs::path temp = pattern;
    const auto fail = [&](Operation operation, int err) {
        fd.close();
        ::unlink(temp.c_str());
        return ReplaceFailure{os_failure(operation, target, err)};
    };

    if (permissions.known) {
        mode_t mode = permissions.mode;
        if (owner_writable) {
            mode |= S_IWUSR;
        }
        if (::fchmod(fd.get(), mode) != 0) {
            return fail(Operation::set_permissions, errno);
        }
        // Keeps the owner when root refreshes a player's savegame; a plain user cannot give a
        // file away, and the files it may replace are its own to begin with.
        static const uid_t kEffectiveUser = ::geteuid();
        static const gid_t kEffectiveGroup = ::getegid();
        if (kEffectiveUser == 0 &&
            (permissions.owner != kEffectiveUser || permissions.group != kEffectiveGroup)) {
            [[maybe_unused]] const int ignored =
                ::fchown(fd.get(), permissions.owner, permissions.group);
        }
    }
    if (!write_all(fd.get(), bytes)) {
        return fail(Operation::write_file, errno);
    }
    if (sync_descriptor(fd.get()) != 0) {
        return fail(Operation::write_file, errno);
    }
    if (fd.close() != 0) {
        return fail(Operation::write_file, errno);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        return fail(Operation::replace_file, errno);
    }
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid() || sync_descriptor(dir.get()) != 0 || dir.close() != 0) {
        return ReplaceFailure{os_failure(Operation::sync_folder, folder, errno), true};
    }
    return Done{};
}

int remove_stale_temporaries(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    int removed = 0;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* item = ::readdir(dir)) {
        struct stat st {};
        // Names are checked first, so a large folder costs no more than reading its names.
        if (is_temporary_name(std::string_view(item->d_name)) &&
            ::fstatat(dir_fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            ::unlinkat(dir_fd, item->d_name, 0) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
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

}  // namespace qlm::platform
