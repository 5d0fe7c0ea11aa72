// macOS's own steps beside platform_posix.cpp: F_FULLFSYNC, renameatx_np, the file flags of
// chflags, extended attributes and access lists. macOS has no read lease: the whole read is
// checked by reading twice.
#include <fcntl.h>
#include <mach-o/dyld.h>
#include <stdio.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/os.hpp"
#include "platform/platform.hpp"

namespace qlm::platform::os {
namespace fs = std::filesystem;

namespace {

// The flags a user may set on a file of their own and a new file can be given.
constexpr std::uint32_t kUserFlags = UF_NODUMP | UF_HIDDEN;

// The access list travels among the attributes under this name, as its text form: macOS keeps
// it apart from the extended attributes.
constexpr const char* kAccessList = "quellmoor.macos.acl";

Result<std::vector<Attribute>> read_attributes(int fd, const fs::path& file) {
    std::vector<Attribute> attributes;
    std::string names;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0, 0);
        if (size < 0) {
            if (not_supported(errno)) {
                return attributes;
            }
            return posix_failure(Operation::read_file, file, errno);
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, names.data(), names.size(), 0);
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {
            return posix_failure(Operation::read_file, file, errno);
        }
    }
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0, 0, 0);
        if (size < 0 && errno == ENOATTR) {
            continue;  // removed since it was listed
        }
        if (size < 0) {
            return posix_failure(Operation::read_file, file, errno);
        }
        Attribute attribute{name, Bytes(static_cast<std::size_t>(size))};
        const ssize_t got =
            ::fgetxattr(fd, name.c_str(), attribute.value.data(), attribute.value.size(), 0, 0);
        if (got < 0) {
            return posix_failure(Operation::read_file, file, errno);
        }
        attribute.value.resize(static_cast<std::size_t>(got));
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

// The open file's extended access list as text; empty where it has none.
Result<std::string> access_list(int fd, const fs::path& file) {
    acl_t acl = ::acl_get_fd_np(fd, ACL_TYPE_EXTENDED);
    if (acl == nullptr) {
        if (errno == ENOENT || not_supported(errno)) {
            return std::string();
        }
        return posix_failure(Operation::read_file, file, errno);
    }
    ssize_t length = 0;
    char* text = ::acl_to_text(acl, &length);
    ::acl_free(acl);
    if (text == nullptr) {
        return posix_failure(Operation::read_file, file, errno);
    }
    std::string result(text, static_cast<std::size_t>(length));
    ::acl_free(text);
    return result;
}

}  // namespace

int full_sync(int fd) {
    // On macOS fsync does not reach the platter; F_FULLFSYNC does where the disk supports it.
    if (::fcntl(fd, F_FULLFSYNC) == 0) {
        return 0;
    }
    // Reached only when the full flush was refused. An interrupted fsync is tried again; any other
    // error is left in errno for the caller.
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return 0;
}

// Modification time first, then change time, each as nanoseconds since 1970: 2 seconds and 5
// nanoseconds become 2000000005.
std::pair<std::int64_t, std::int64_t> times_of(const struct stat& st) {
    const auto nanoseconds = [](const struct timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return {nanoseconds(st.st_mtimespec), nanoseconds(st.st_ctimespec)};
}

// Fills the content step by step, so after a failure it may already hold the attributes without
// the flags.
Status read_extras(int fd, const fs::path& shown, FileContent& content) {
    auto attributes = read_attributes(fd, shown);
    if (!attributes) {
        return attributes.error();
    }
    content.attributes = std::move(attributes.value());
    auto acl = access_list(fd, shown);
    if (!acl) {
        return acl.error();
    }
    // An entry is added only for a list that exists, because drop_inherited_access_list takes the
    // mere presence of the entry as proof that the old file had one.
    if (!acl.value().empty()) {
        content.attributes.push_back({kAccessList, Bytes(acl.value().begin(), acl.value().end())});
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return posix_failure(Operation::read_file, shown, errno);
    }
    // All flags are stored, not just those in kUserFlags: check_file_flags looks for the immutable
    // and append-only bits here.
    content.flags = st.st_flags;
    return success();
}

Status drop_inherited_access_list(int fd, const fs::path& target, const FileContent& model,
                                  ReplaceMode how) {
    // An owner-only copy counts as having no list, whatever the model holds. Otherwise a list in
    // the model is left to keep_extras, which sets it over an inherited one.
    const bool had =
        !how.owner_only && std::any_of(model.attributes.begin(), model.attributes.end(),
                                       [](const Attribute& a) { return a.name == kAccessList; });
    if (had) {
        return success();
    }
    auto inherited = access_list(fd, target);
    if (!inherited) {
        return inherited.error();
    }
    // Nothing was inherited, or the file system has no access lists; setting an empty one there
    // could fail for no gain.
    if (inherited.value().empty()) {
        return success();
    }
    // A list with no entries replaces the inherited one.
    acl_t none = ::acl_init(0);
    const bool dropped = none != nullptr && ::acl_set_fd_np(fd, none, ACL_TYPE_EXTENDED) == 0;
    // Saved before acl_free, which may change errno.
    const int err = errno;
    if (none != nullptr) {
        ::acl_free(none);
    }
    if (!dropped) {
        return posix_failure(Operation::keep_access_list, target, err);
    }
    return success();
}

Status keep_extras(int fd, const fs::path& target, const FileContent& model, ReplaceMode how) {
    for (const Attribute& a : model.attributes) {
        if (a.name == kAccessList) {
            if (how.owner_only) {
                continue;
            }
            const std::string text(a.value.begin(), a.value.end());
            acl_t acl = ::acl_from_text(text.c_str());
            const bool set = acl != nullptr && ::acl_set_fd_np(fd, acl, ACL_TYPE_EXTENDED) == 0;
            const int err = errno;
            if (acl != nullptr) {
                ::acl_free(acl);
            }
            if (!set) {
                return posix_failure(Operation::keep_access_list, target, err);
            }
        } else if (::fsetxattr(fd, a.name.c_str(), a.value.data(), a.value.size(), 0, 0) != 0) {
            return posix_failure(Operation::keep_attributes, target, errno);
        }
    }
    if ((model.flags & kUserFlags) != 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            return posix_failure(Operation::keep_flags, target, errno);
        }
        const std::uint32_t wanted = (st.st_flags & ~kUserFlags) | (model.flags & kUserFlags);
        if (::fchflags(fd, wanted) != 0 && !not_supported(errno)) {
            return posix_failure(Operation::keep_flags, target, errno);
        }
    }
    return success();
}

Status check_file_flags(const fs::path& name, const FileContent& content) {
    // Owner and superuser variants count alike. A file that is both immutable and append-only is
    // reported as immutable.
    if ((content.flags & (UF_IMMUTABLE | SF_IMMUTABLE)) != 0) {
        return Failure{Operation::check_file, Cause::immutable, 0, name};
    }
    if ((content.flags & (UF_APPEND | SF_APPEND)) != 0) {
        return Failure{Operation::check_file, Cause::append_only, 0, name};
    }
    return success();
}

// macOS binds no single file onto another: the device comparison finds every mount point.
Status check_mount_root(const Folder&, const fs::path&) {
    return success();
}

Status check_folder_flags(const Folder& folder) {
    struct stat st {};
    if (::fstat(folder.handle(), &st) != 0) {
        return posix_failure(Operation::check_file, folder.path(), errno);
    }
    if ((st.st_flags & (UF_APPEND | SF_APPEND)) != 0) {
        return Failure{Operation::check_file, Cause::folder_append_only, 0, folder.path()};
    }
    // An immutable folder takes no new names either, so not even a temporary file could be made in
    // it.
    if ((st.st_flags & (UF_IMMUTABLE | SF_IMMUTABLE)) != 0) {
        return Failure{Operation::check_file, Cause::immutable, 0, folder.path()};
    }
    return success();
}

// No lease on macOS: every read is checked by a second one.
Lease take_read_lease(NativeHandle) {
    return Lease::none;
}

// No value stands for a lease whose state cannot be told; take_read_lease never hands one out
// here.
std::optional<bool> end_read_lease(NativeHandle) {
    return std::nullopt;
}

bool lease_proves_whole_read(NativeHandle) {
    return false;
}

// No O_PATH here: the name is opened for reading, without waiting and without following a
// link (ELOOP). A device's node is then opened before it is refused; on Linux it is not.
int open_as_is(int dir, const char* name) {
    return ::openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
}

int reopen_as_is(int held) {
    const int fd = ::fcntl(held, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0 && ::lseek(fd, 0, SEEK_SET) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int swap_names_call(int first_dir, const char* first, int second_dir, const char* second) {
    return ::renameatx_np(first_dir, first, second_dir, second, RENAME_SWAP);
}

// Fails with EEXIST when the new name is taken, instead of replacing that file.
int exclusive_rename_call(int dir, const char* from, const char* to) {
    return ::renameatx_np(dir, from, dir, to, RENAME_EXCL);
}

Result<fs::path> executable_folder() {
    std::uint32_t size = 0;
    // With a size of 0 this call only reports the room needed, the closing zero byte included.
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
        return Failure{Operation::find_program_folder, Cause::other, 0, {}};
    }
    std::error_code ec;
    // The reported path may run through symbolic links, which are resolved to reach the program's
    // real folder. c_str() is used because the buffer's own length counts the closing zero byte.
    const fs::path exe = fs::canonical(buffer.c_str(), ec);
    if (ec) {
        return posix_failure(Operation::find_program_folder, buffer.c_str(), ec.value());
    }
    return exe.parent_path();
}

// Started from Finder, the program lies inside its bundle (Quellmoor.app/Contents/MacOS); the
// folder the player put it in, the savegame folder, holds the bundle.
fs::path program_folder_of(const fs::path& folder) {
    const fs::path contents = folder.parent_path();
    const fs::path bundle = contents.parent_path();
    if (folder.filename() == "MacOS" && contents.filename() == "Contents" &&
        bundle.extension() == ".app") {
        return bundle.parent_path();
    }
    return folder;
}

// The window server is always there for a program the player starts.
bool desktop_available() {
    return true;
}

// Cocoa's events reach the toolkit with the activation they bring: nothing of them to read.
NativeInput classify_input(std::string_view, const void*, std::uintptr_t) {
    return NativeInput::other;
}

std::uint32_t press_age_ms(std::string_view, const void*) {
    return 0;
}

}  // namespace qlm::platform::os
