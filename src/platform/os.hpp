#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/native_input.hpp"
#include "platform/platform.hpp"

#ifndef _WIN32
struct stat;
#endif

// What each system must provide: the one porting contract. The algorithms and every rule the
// systems share (the safe replace, the whole read, the swap, the cleanup loop, the program's
// folder, the handle closed once) are written once in platform_common.cpp over these steps. A
// system implements every step of the first part in one file (platform_windows.cpp); the POSIX
// systems share platform_posix.cpp and add the steps of the second part in a file of their own
// (platform_linux.cpp, platform_macos.cpp), which CMake chooses. A property a system cannot
// keep is refused, never kept quietly less. Nothing outside this folder includes this header.
// Every failure names the file the player knows (shown), not the temporary.
//
// Which file provides each step, by system (a new step joins its row; a new system adds a column
// and writes every step whose column names no shared file):
//
//   step                                              Windows   Linux     macOS
//   cause_of_error, new_temporary_name                common    common    common
//   close_handle, open_folder, list_names,            windows   posix     posix
//     plain_file_time, is_plain_file,
//     own_presence_check, remove_stale_temporary,
//     create_locked, set_attributes, write_all, sync,
//     rename_over, remove_held, sync_folder,
//     exchange_names, open_for_reading, describe,
//     identity_of, read_all, rewind, identify,
//     check_writable, real_file, reopen_for_reading,
//     check_renamable,
//     path_kind, full_path, program_arguments,
//     attach_to_terminal, write_output,
//     tell_companion_of_the_end,
//     show_answer, started_as, rename_new,
//     rename_name, remove_name, try_lock_folder,
//     unlock_folder, folder_identity, room_in
//   take_read_lease, end_read_lease,                  windows   linux     macos
//     lease_proves_whole_read, executable_folder,
//     program_folder_of, desktop_available,
//     classify_input, press_age_ms
//   rename_exclusive, posix_failure, not_supported    -         posix     posix
//   full_sync, times_of, read_extras,                 -         linux     macos
//     open_as_is, reopen_as_is,
//     drop_inherited_access_list, keep_extras,
//     check_file_flags, check_mount_root,
//     check_folder_flags, swap_names_call,
//     exclusive_rename_call
//
// (common: platform_common.cpp; posix: platform_posix.cpp; windows, linux, macos:
// platform_SYSTEM.cpp.) No file but a system's own names that system in an #if.
namespace qlm::platform::os {

// The one mapping from the standard library's error codes to the causes a player can act on.
Cause cause_of_error(const std::error_code& ec);

// Closes a file or folder handle; false where the system reports a failure at the close.
bool close_handle(NativeHandle handle);

// A handle closed once, on every path out of a function.
class OpenFile {
  public:
    explicit OpenFile(NativeHandle handle = kNoHandle) : handle_(handle) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { close(); }

    NativeHandle get() const { return handle_; }
    bool valid() const { return handle_ != kNoHandle; }
    // Hands the handle on, no longer closed here.
    NativeHandle release() {
        const NativeHandle handle = handle_;
        handle_ = kNoHandle;
        return handle;
    }
    bool close() {
        if (!valid()) {
            return true;
        }
        const bool ok = close_handle(handle_);
        handle_ = kNoHandle;
        return ok;
    }

  private:
    NativeHandle handle_;
};

// A new temporary's name, from the one generator the temporaries are named by.
std::string new_temporary_name();

// --- The steps every system provides ---

// Opens a folder to hold it (a link to a folder is followed once, here).
Result<NativeHandle> open_folder(const std::filesystem::path& path);

// What the system's listing knows of one name it met; defined by each system.
struct Found;

// Calls visit for every name in the held folder but "." and "..", in the folder's order.
Status list_names(const Folder& folder,
                  const std::function<void(NativeName name, const Found& found)>& visit);

// The time of a name the listing met, where it is a plain file (a link is followed); nothing
// for a folder, device, pipe or dangling link.
std::optional<LocalTime> plain_file_time(const Folder& folder, NativeName name, const Found& found);

// Whether a name the listing met is a plain file (a link is followed).
bool is_plain_file(const Folder& folder, NativeName name, const Found& found);

// The presence check where the system has one of its own (Windows' wildcard search also
// matches short names); nothing where the listing's pass answers it.
std::optional<bool> own_presence_check(const Folder& folder);

// The removal of one temporary by the rule of remove_if_stale_temporary (the name is already
// known to be of our form). found is what the listing knew of it, where a listing met it.
bool remove_stale_temporary(const Folder& folder, const std::filesystem::path& name,
                            const Found* found);

// Creates the file name in folder, new (a name that exists fails with Cause::exists), open for
// reading and writing, and holds it so that no cleanup can take it while it is open: a lock on
// POSIX systems, no sharing on Windows.
Result<NativeHandle> create_locked(const Folder& folder, const std::string& name);

// Gives the new file what model had (mode, owner, group, extended attributes, inode flags; the
// attributes on Windows), as mode asks.
Status set_attributes(NativeHandle file, const std::filesystem::path& shown,
                      const FileContent& model, ReplaceMode mode);

Status write_all(NativeHandle file, std::span<const std::uint8_t> bytes,
                 const std::filesystem::path& shown);

// Makes what was written durable.
Status sync(NativeHandle file, const std::filesystem::path& shown);

// Renames the open temporary temp_name of folder over name, still held.
Status rename_over(NativeHandle temp, const Folder& folder, const std::string& temp_name,
                   const std::filesystem::path& name);

// Removes the open temporary while it is still held; the caller closes it after.
void remove_held(NativeHandle temp, const Folder& folder, const std::string& temp_name);

Status sync_folder(const Folder& folder);

// Swaps two names in one step, each within its held folder; Cause::not_supported where the
// system or the file system cannot.
Status exchange_names(const Folder& first_folder, const std::filesystem::path& first,
                      const Folder& second_folder, const std::filesystem::path& second);

// Opens name in folder for reading without waiting (a link is not followed: real_file
// resolved it before); anything but a plain file is refused as not a file, on Linux without
// being opened for reading.
Result<NativeHandle> open_for_reading(const Folder& folder, const std::filesystem::path& name);

// Opens the file real_file held (real.file), which lies in folder, for reading without
// waiting: the same file, not looked up by its name again. Anything but a plain file is
// refused as not a file without being opened for reading; where nothing was held, the name
// named nothing, and that is the failure.
Result<NativeHandle> reopen_for_reading(const Folder& folder, const RealFile& real);

// What the open file is: its permissions, identity, extended attributes and flags, without
// its bytes. A folder, device or pipe is refused as not a file.
Result<FileContent> describe(NativeHandle file, const std::filesystem::path& shown);

// The identity of the open file now.
Result<FileIdentity> identity_of(NativeHandle file, const std::filesystem::path& shown);

// Reads from the current position into bytes until it is full or the file ends; how many.
Result<std::size_t> read_all(NativeHandle file, std::span<std::uint8_t> bytes,
                             const std::filesystem::path& shown);

// What asking for a read lease on an open file found. Held: no other open may write the file
// while it lasts, and one that would, breaks it. Writer: another open may write the file now.
// None: the system, the file system or the file's owner gives no lease.
enum class Lease { held, writer, none };
Lease take_read_lease(NativeHandle file);

// Gives the lease up: whether it was held unbroken to the end; nothing where the system
// cannot say (the read is then checked as where no lease is to be had).
std::optional<bool> end_read_lease(NativeHandle file);

// Whether a lease held unbroken over a read proves the read whole: a local file system that
// sees every write. Elsewhere the file is read a second time and the bytes compared.
bool lease_proves_whole_read(NativeHandle file);

// Moves the open file's reading position back to its start.
Status rewind(NativeHandle file, const std::filesystem::path& shown);

// The platform.hpp services whose every step differs by system; see there.
Result<FileIdentity> identify(const Folder& folder, const std::filesystem::path& name);
Status check_writable(const Folder& folder, const std::filesystem::path& name);
Result<RealFile> real_file(const Folder& folder, const std::filesystem::path& name);
Status check_renamable(const Folder& folder, const std::filesystem::path& name,
                       const FileContent& content);
Result<PathKind> path_kind(const std::filesystem::path& path);
// The path made absolute against the current folder as the system reads it, . and .. taken
// out, without a trailing separator but at a root (/, C:\, \\server\share\): on Windows a
// network share's \\server\share and a \\?\ path stay what they are.
Result<std::filesystem::path> full_path(const std::filesystem::path& path);
Result<FileIdentity> folder_identity(const Folder& folder);
Result<Room> room_in(const Folder& folder);
Result<std::filesystem::path> executable_folder();
// The folder the player sees the program in, given the one its executable lies in: that folder,
// or on macOS the folder holding the application bundle the executable lies inside.
std::filesystem::path program_folder_of(const std::filesystem::path& folder);
std::vector<std::filesystem::path> program_arguments(int argc, char** argv);
bool attach_to_terminal();
bool write_output(OutputStream stream, std::string_view text);
bool desktop_available();
// See platform::tell_companion_of_the_end; nothing to do where there is no companion.
void tell_companion_of_the_end();
void show_answer(std::string_view text, bool refused);

// The window system's own input events, as native_input.hpp tells them (never null here).
// platform_linux.cpp reads X11's (core and XInput 2 button events, by the protocol's numbers,
// with no X header), platform_windows.cpp its mouse messages; platform_macos.cpp tells every
// event other, as Cocoa's toolkit reports a press with the activation it brings.
NativeInput classify_input(std::string_view kind, const void* event, std::uintptr_t window);
// The age of a press event by the system's own clock; 0 where it has none comparable with now
// (each file as for classify_input).
std::uint32_t press_age_ms(std::string_view kind, const void* event);

// The name the program was started by, as the system keeps it: argv[0] on POSIX systems, the
// wide command line's first word on Windows (cmd keeps it as typed). Empty where none is known.
std::filesystem::path started_as(const char* argv0);

#ifndef _WIN32
// --- What each POSIX system adds to platform_posix.cpp ---

// Makes what was written to a descriptor durable: 0, or -1 with errno.
int full_sync(int fd);

// The modification and status-change times of a stat, in nanoseconds since 1970.
std::pair<std::int64_t, std::int64_t> times_of(const struct stat& st);

// Reads the open file's extended attributes (its access list among them) and inode flags into
// content.
Status read_extras(int fd, const std::filesystem::path& shown, FileContent& content);

// Takes from the new file an access list its folder gave it that model did not have.
Status drop_inherited_access_list(int fd, const std::filesystem::path& shown,
                                  const FileContent& model, ReplaceMode mode);

// Gives the new file model's extended attributes and the inode flags a user may set.
Status keep_extras(int fd, const std::filesystem::path& shown, const FileContent& model,
                   ReplaceMode mode);

// Refuses a file whose flags forbid a rename over it (immutable, append-only).
Status check_file_flags(const std::filesystem::path& name, const FileContent& content);

// Refuses a file the system marks as a mount of its own (a bind mount of one file).
Status check_mount_root(const Folder& folder, const std::filesystem::path& name);

// Refuses a folder whose flags forbid renaming or removing anything in it.
Status check_folder_flags(const Folder& folder);

// Given by platform_posix.cpp to each system's file: an errno as a failure.
Failure posix_failure(Operation operation, const std::filesystem::path& file, int err);

// What a file system without a feature answers (FAT has no owners, permissions or extended
// attributes): the feature is not supported there, so there is nothing to keep.
bool not_supported(int err);

// Opens name in dir as it is, to be judged before anything else is done with it: no link is
// followed, and no device or pipe is opened for reading. Linux gives an O_PATH descriptor (of
// a link too, which fstat then shows as one); macOS, which has none, opens it for reading
// without waiting and answers ELOOP for a link. A descriptor, or -1 with errno.
int open_as_is(int dir, const char* name);

// Opens the file held by open_as_is for reading, as the same file: Linux through its entry in
// /proc/self/fd, macOS as a second descriptor rewound to the start. -1 with errno; ENOENT
// where the system offers no such way (no /proc), and then the name is opened again and
// checked to be the same file.
int reopen_as_is(int held);

// The system's own calls behind exchange_names and rename_exclusive, which platform_posix.cpp
// writes once: a swap of two names, and a rename that refuses an existing name. 0, or -1 with
// errno.
int swap_names_call(int first_dir, const char* first, int second_dir, const char* second);
int exclusive_rename_call(int dir, const char* from, const char* to);
#endif

// The steps of a restore by renames, where no swap exists. Renames the open temporary
// temp_name of folder to name, which must not exist yet (Cause::exists).
Status rename_new(NativeHandle temp, const Folder& folder, const std::string& temp_name,
                  const std::filesystem::path& name);
// Renames the file from over to, both in folder.
Status rename_name(const Folder& folder, const std::filesystem::path& from,
                   const std::filesystem::path& to);
// Removes the file name of folder.
Status remove_name(const Folder& folder, const std::filesystem::path& name);
// POSIX: renames from to to in folder in one step that refuses an existing to (Cause::exists);
// false where the system or the file system has no such step (then rename_new looks first).
Result<bool> rename_exclusive(const Folder& folder, const std::filesystem::path& from,
                              const std::filesystem::path& to);

// The folder's lock, which one restore or refresh at a time holds: taken without waiting,
// false where another holds it. A file system without locks grants it; lock names what
// unlock_folder lets go.
Result<bool> try_lock_folder(const Folder& folder, NativeHandle& lock);
void unlock_folder(const Folder& folder, NativeHandle lock);

}  // namespace qlm::platform::os
