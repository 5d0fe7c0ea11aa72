#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "platform/platform.hpp"

// The small per-system steps the platform layer's algorithms are written over, once, in
// platform_common.cpp. One implementation in platform_posix.cpp, one in platform_windows.cpp;
// nothing outside this folder includes this header. Every failure names the file the player
// knows (shown), not the temporary.
namespace qlm::platform::os {

#ifdef _WIN32
inline const NativeHandle kNoHandle = reinterpret_cast<NativeHandle>(-1);
#else
inline constexpr NativeHandle kNoHandle = -1;
#endif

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

// Opens name in folder for reading without waiting (a link is followed).
Result<NativeHandle> open_for_reading(const Folder& folder, const std::filesystem::path& name);

// What the open file is: its permissions, identity, extended attributes and flags, without
// its bytes. A folder, device or pipe is refused as not a file.
Result<FileContent> describe(NativeHandle file, const std::filesystem::path& shown);

// The identity of the open file now.
Result<FileIdentity> identity_of(NativeHandle file, const std::filesystem::path& shown);

// Reads from the current position into bytes until it is full or the file ends; how many.
Result<std::size_t> read_all(NativeHandle file, std::span<std::uint8_t> bytes,
                             const std::filesystem::path& shown);

// Whether, as far as the system can tell, another open of the file may write it.
bool held_for_writing(NativeHandle file);

}  // namespace qlm::platform::os
