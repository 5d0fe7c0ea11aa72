// Linux's own steps beside platform_posix.cpp: extended attributes and access lists, inode
// flags, the read lease, renameat2 and statx.
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os.hpp"
#include "platform/platform.hpp"

namespace qlm::platform::os {
namespace fs = std::filesystem;

namespace {

// The inode flags a user may set on a file of their own and a new file can be given.
constexpr int kUserFlags = FS_NODUMP_FL | FS_NOATIME_FL | FS_COMPR_FL;

constexpr const char* kAccessList = "system.posix_acl_access";

// The inode flags of an open file; none where the file system has no such thing.
Result<std::uint32_t> inode_flags(int fd, const fs::path& shown, Operation operation) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        if (errno == ENOTTY || errno == EINVAL || not_supported(errno)) {
            return 0u;
        }
        return posix_failure(operation, shown, errno);
    }
    return static_cast<std::uint32_t>(flags);
}

// The names of the open file's extended attributes, each ended by a zero byte.
Result<std::string> attribute_names(int fd, const fs::path& file) {
    std::string names;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (not_supported(errno)) {
                return std::string();
            }
            return posix_failure(Operation::read_file, file, errno);
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        if (errno != ERANGE) {  // ERANGE: one was added meanwhile
            return posix_failure(Operation::read_file, file, errno);
        }
    }
}

// One attribute's value; nothing where it was removed since it was listed.
Result<std::optional<Bytes>> attribute_value(int fd, const std::string& name,
                                             const fs::path& file) {
    Bytes value;
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0 && errno == ENODATA) {
            return std::optional<Bytes>();
        }
        if (size < 0) {
            return posix_failure(Operation::read_file, file, errno);
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return std::optional<Bytes>(std::move(value));
        }
        if (errno != ERANGE) {
            return posix_failure(Operation::read_file, file, errno);
        }
    }
}

// The extended attributes of an open file, its access control list among them.
Result<std::vector<Attribute>> read_attributes(int fd, const fs::path& file) {
    auto names = attribute_names(fd, file);
    if (!names) {
        return names.error();
    }
    std::vector<Attribute> attributes;
    const std::string& all = names.value();
    for (std::size_t at = 0; at < all.size();) {
        const std::string name = all.c_str() + at;
        at += name.size() + 1;
        auto value = attribute_value(fd, name, file);
        if (!value) {
            return value.error();
        }
        if (value.value()) {
            attributes.push_back({name, std::move(*value.value())});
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

// Whether the new file is to get this attribute of the model: an owner-only copy takes no
// access list.
bool kept(const Attribute& a, ReplaceMode how) {
    return !how.owner_only || a.name != kAccessList;
}

Status keep_attributes(int fd, const fs::path& target, const FileContent& model, ReplaceMode how) {
    for (const Attribute& a : model.attributes) {
        if (kept(a, how) &&
            ::fsetxattr(fd, a.name.c_str(), a.value.data(), a.value.size(), 0) != 0) {
            const int err = errno;
            if (!has_attribute(fd, a)) {
                return posix_failure(a.name == kAccessList ? Operation::keep_access_list
                                                           : Operation::keep_attributes,
                                     target, err);
            }
        }
    }
    return success();
}

// No-dump, no-atime and compression, as the player set them; only asked for where the old
// file had one, and a file system that has no such flag keeps none of them.
Status keep_flags(int fd, const fs::path& target, const FileContent& model) {
    if ((model.flags & kUserFlags) == 0) {
        return success();
    }
    auto flags = inode_flags(fd, target, Operation::keep_flags);
    if (!flags) {
        return flags.error();
    }
    int wanted = static_cast<int>((flags.value() & ~static_cast<std::uint32_t>(kUserFlags)) |
                                  (model.flags & kUserFlags));
    if (::ioctl(fd, FS_IOC_SETFLAGS, &wanted) != 0 && errno != ENOTTY && errno != EINVAL &&
        !not_supported(errno)) {
        return posix_failure(Operation::keep_flags, target, errno);
    }
    return success();
}

}  // namespace

int full_sync(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return 0;
}

std::pair<std::int64_t, std::int64_t> times_of(const struct stat& st) {
    const auto nanoseconds = [](const struct timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return {nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

Status read_extras(int fd, const fs::path& shown, FileContent& content) {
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
    return success();
}

Status drop_inherited_access_list(int fd, const fs::path& target, const FileContent& model,
                                  ReplaceMode how) {
    // A folder's default access list is given to every new file; the old file may have had
    // none, and then the new one must not either.
    const bool had_access_list =
        std::any_of(model.attributes.begin(), model.attributes.end(),
                    [&](const Attribute& a) { return a.name == kAccessList && kept(a, how); });
    if (!had_access_list && ::fremovexattr(fd, kAccessList) != 0 && errno != ENODATA &&
        !not_supported(errno)) {
        return posix_failure(Operation::keep_access_list, target, errno);
    }
    return success();
}

Status keep_extras(int fd, const fs::path& target, const FileContent& model, ReplaceMode how) {
    if (auto attributes = keep_attributes(fd, target, model, how); !attributes) {
        return attributes;
    }
    return keep_flags(fd, target, model);
}

Status check_file_flags(const fs::path& name, const FileContent& content) {
    if ((content.flags & FS_IMMUTABLE_FL) != 0) {
        return Failure{Operation::check_file, Cause::immutable, 0, name};
    }
    if ((content.flags & FS_APPEND_FL) != 0) {
        return Failure{Operation::check_file, Cause::append_only, 0, name};
    }
    return success();
}

Status check_mount_root(const Folder& folder, const fs::path& name) {
    // A file bound onto another of the same file system has its device; the system says so.
    // Where it cannot say, the file is refused: a rename over a mount point fails only after
    // the backup was replaced.
    struct statx mounted {};
    if (::statx(folder.handle(), name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &mounted) !=
        0) {
        return posix_failure(Operation::check_file, name, errno);
    }
    if ((mounted.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0) {
        return posix_failure(Operation::check_file, name, ENOTSUP);
    }
    if ((mounted.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
        return Failure{Operation::check_file, Cause::mount_point, 0, name};
    }
    return success();
}

Status check_folder_flags(const Folder& folder) {
    auto flags = inode_flags(folder.handle(), folder.path(), Operation::check_file);
    if (!flags) {
        return flags.error();
    }
    // Nothing in an append-only folder may be renamed or removed: not even our own temporary.
    if ((flags.value() & FS_APPEND_FL) != 0) {
        return Failure{Operation::check_file, Cause::folder_append_only, 0, folder.path()};
    }
    return success();
}

Lease take_read_lease(NativeHandle fd) {
    // A writer's open breaks the lease with a signal, SIGIO unless told otherwise, which would
    // end the program: this one is ignored unless handled, and nothing here handles it.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0) {
        return Lease::none;
    }
    // Refused while any open of the file may write it (a shared writable mapping too). Not to
    // be had for a file of another user without the right to lease it, nor on a file system
    // without leases (FUSE, network file systems).
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        return Lease::held;
    }
    return errno == EAGAIN ? Lease::writer : Lease::none;
}

std::optional<bool> end_read_lease(NativeHandle fd) {
    // A lease being broken, or taken back once the break time passed, reads as none. Given up
    // here so that the writer waits no longer; the close would give it up too.
    const int held = ::fcntl(fd, F_GETLEASE);
    const int err = errno;
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    if (held < 0) {
        errno = err;
        return std::nullopt;
    }
    return held == F_RDLCK;
}

bool lease_proves_whole_read(NativeHandle fd) {
    // Only where every write passes through this kernel, which a lease then sees: not FUSE
    // (its daemon may write the file behind the kernel), not a network file system.
    struct statfs about {};
    if (::fstatfs(fd, &about) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(about.f_type)) {
        case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case F2FS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

int open_as_is(int dir, const char* name) {
    return ::openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

int reopen_as_is(int held) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", held);
    // The entry leads to the open file itself, not to a name; a pipe is refused before here.
    return ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

int swap_names_call(int first_dir, const char* first, int second_dir, const char* second) {
    return ::renameat2(first_dir, first, second_dir, second, RENAME_EXCHANGE);
}

int exclusive_rename_call(int dir, const char* from, const char* to) {
    return ::renameat2(dir, from, dir, to, RENAME_NOREPLACE);
}

Result<fs::path> executable_folder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return posix_failure(Operation::find_program_folder, "/proc/self/exe", ec.value());
    }
    return exe.parent_path();
}

fs::path program_folder_of(const fs::path& folder) {
    return folder;
}

// A desktop is there where Qt was told which platform to use or a Wayland or X display is named.
bool desktop_available() {
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

namespace {

template <typename T>
T field(const void* event, std::size_t offset) {
    T value{};
    std::memcpy(&value, static_cast<const unsigned char*>(event) + offset, sizeof value);
    return value;
}

// Buttons 4 to 7 are the wheel's (and a touch pad's scroll): their presses turn it.
NativeInput press_of_button(std::uint32_t button) {
    return button >= 4 && button <= 7 ? NativeInput::wheel : NativeInput::press;
}

}  // namespace

// The X11 protocol's own numbers, so that no X header is needed: a core ButtonPress (4) has
// its button at byte 1 and names its window at byte 12; an XInput 2 event is a GenericEvent
// (35) whose type, at byte 8, is XI_ButtonPress (4), with its button at byte 16 and its window
// at byte 24.
NativeInput classify_input(std::string_view kind, const void* event, std::uintptr_t window) {
    if (kind != "xcb_generic_event_t") {
        return NativeInput::other;
    }
    constexpr std::uint8_t kButtonPress = 4;
    constexpr std::uint8_t kGenericEvent = 35;
    constexpr std::uint16_t kXiButtonPress = 4;
    const std::uint8_t type =
        field<std::uint8_t>(event, 0) & 0x7f;  // the top bit: sent by a client
    if (type == kButtonPress) {
        return field<std::uint32_t>(event, 12) == window
                   ? press_of_button(field<std::uint8_t>(event, 1))
                   : NativeInput::other;
    }
    if (type == kGenericEvent && field<std::uint16_t>(event, 8) == kXiButtonPress) {
        return field<std::uint32_t>(event, 24) == window
                   ? press_of_button(field<std::uint32_t>(event, 16))
                   : NativeInput::other;
    }
    return NativeInput::other;
}

std::uint32_t press_age_ms(std::string_view, const void*) {
    return 0;  // the server's clock; its press arrives ahead of the focus
}

}  // namespace qlm::platform::os
