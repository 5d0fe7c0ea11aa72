#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os.hpp"
#include "platform/platform.hpp"

namespace qlm::platform {
namespace fs = std::filesystem;

namespace {

// ERROR_DIRECTORY_NOT_SUPPORTED, which mingw's headers lack: a rename over a folder.
constexpr DWORD kDirectoryNotSupported = 336;

Cause cause_of(DWORD code) {
    switch (code) {
        case kDirectoryNotSupported:
            return Cause::is_directory;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return Cause::not_found;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return Cause::permission_denied;
        case ERROR_WRITE_PROTECT:
            return Cause::read_only_file_system;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return Cause::no_space;
        case ERROR_DIRECTORY:
            return Cause::not_directory;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return Cause::exists;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return Cause::in_use;
        case ERROR_WRITE_FAULT:
        case ERROR_READ_FAULT:
        case ERROR_CRC:
        case ERROR_IO_DEVICE:
        case ERROR_NOT_READY:
            return Cause::io_error;
        case ERROR_FILENAME_EXCED_RANGE:
            return Cause::name_too_long;
        case ERROR_CANT_RESOLVE_FILENAME:
            return Cause::too_many_links;
        case ERROR_NOT_SUPPORTED:
        case ERROR_CALL_NOT_IMPLEMENTED:
            return Cause::not_supported;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return Cause::out_of_memory;
        default:
            return Cause::other;
    }
}

// The system's own text for code, in English whatever the system's language, where an English
// Windows is installed; else in the system's language, which beats a bare number.
std::string system_text(DWORD code) {
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    for (const DWORD language : {DWORD{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}, DWORD{0}}) {
        LPWSTR text = nullptr;
        const DWORD n = FormatMessageW(flags, nullptr, code, language,
                                       reinterpret_cast<LPWSTR>(&text), 0, nullptr);
        if (n == 0 || text == nullptr) {
            continue;
        }
        std::wstring wide(text, n);
        LocalFree(text);
        while (!wide.empty() && std::iswspace(wide.back()) != 0) {
            wide.pop_back();
        }
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                             nullptr, 0, nullptr, nullptr);
        std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(),
                            size, nullptr, nullptr);
        if (!narrow.empty()) {
            return narrow;
        }
    }
    return {};
}

// A failure the system reported, with its code and its words, taken before anything else can
// change the last error.
Failure captured(Operation operation, Cause cause, DWORD code, const fs::path& file) {
    return Failure{operation, cause, static_cast<int>(code), file, system_text(code)};
}

Failure os_failure(Operation operation, const fs::path& file, DWORD code = GetLastError()) {
    return captured(operation, cause_of(code), code, file);
}

bool in_use(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

using Handle = os::OpenFile;

// Whether a new file can be made in the folder: tried with an empty temporary, shared with
// nobody, that goes when it is closed.
bool folder_writable(const Folder& folder) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        Handle h(CreateFileW((folder.path() / os::new_temporary_name()).c_str(),
                             GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (h.valid()) {
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            return false;
        }
    }
    return false;
}

// Why the system refused something with the existing file name in folder. Windows says
// "access denied" for a folder opened as a file, for a read-only file replaced, and for a file
// another program holds without sharing its deletion; only the last is left when the file is
// neither of the first two and its folder takes new files.
Cause file_cause(DWORD code, const Folder& folder, const fs::path& name) {
    if (in_use(code)) {
        return Cause::in_use;
    }
    if (code != ERROR_ACCESS_DENIED) {
        return cause_of(code);
    }
    const DWORD attributes = GetFileAttributesW((folder.path() / name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return Cause::permission_denied;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Cause::is_directory;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Cause::read_only_file;
    }
    return folder_writable(folder) ? Cause::in_use : Cause::permission_denied;
}

Failure file_failure(Operation operation, const Folder& folder, const fs::path& name,
                     DWORD code = GetLastError()) {
    return captured(operation, file_cause(code, folder, name), code, name);
}

// The game, a virus scanner or a backup tool may hold the file name in folder for a moment:
// try again briefly before giving up, but only where another program's handle can be the
// reason. Returns the last error, or ERROR_SUCCESS.
template <typename Attempt>
DWORD with_retries(const Folder& folder, const fs::path& name, Attempt attempt) {
    DWORD code = ERROR_SUCCESS;
    for (int i = 0; i < 20; ++i) {
        if (attempt()) {
            return ERROR_SUCCESS;
        }
        code = GetLastError();
        // Asked once: finding it out makes a file in the folder.
        if (!in_use(code) && (code != ERROR_ACCESS_DENIED ||
                              (i == 0 && file_cause(code, folder, name) != Cause::in_use))) {
            return code;
        }
        Sleep(50);
    }
    return code;
}

LocalTime to_local(const FILETIME& utc) {
    SYSTEMTIME universal{};
    SYSTEMTIME local{};
    FileTimeToSystemTime(&utc, &universal);
    SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local);
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

bool plain_file(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

FileIdentity identity_from(const BY_HANDLE_FILE_INFORMATION& info) {
    const auto join = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    return {info.dwVolumeSerialNumber,
            join(info.nFileIndexHigh, info.nFileIndexLow),
            join(info.nFileSizeHigh, info.nFileSizeLow),
            static_cast<std::int64_t>(
                join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)),
            info.nNumberOfLinks,
            static_cast<std::int64_t>(
                join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)),
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

bool set_file_attributes(HANDLE h, DWORD attributes) {
    FILE_BASIC_INFO basic{};  // times left at zero stay as they are
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Removes the file open at h (which must have been opened with DELETE access) when h closes.
bool delete_on_close(HANDLE h) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) !=
           0;
}

// Renames the file open at h over target, without closing it first: a handle shared with
// nobody keeps the temporary ours up to the moment it becomes target.
bool rename_open_file(HANDLE h, const fs::path& target, bool replace = true) {
    const std::wstring& name = target.native();
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    return SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) !=
           0;
}

// The presence check is the system's own wildcard search, which a listing cannot stand in for
// (it also matches the short names the system makes up).
bool presence_check(const fs::path& folder) {
    for (const wchar_t* wildcard : {L"*.sgm", L"*.dbs"}) {
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW((folder / wildcard).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            continue;
        }
        bool hit = false;
        do {
            const DWORD skip =
                FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
            hit = (found.dwFileAttributes & skip) == 0;
        } while (!hit && FindNextFileW(search, &found) != 0);
        FindClose(search);
        if (hit) {
            return true;
        }
    }
    return false;
}

// A name within a held folder. A folder that could not be held has no files: its path would
// otherwise name the current folder.
Result<fs::path> within(const Folder& folder, const fs::path& name, Operation operation) {
    if (!folder.is_open()) {
        return os_failure(operation, folder.path(), ERROR_PATH_NOT_FOUND);
    }
    return folder.path() / name;
}

// Whether a write time lies longer ago than any refresh takes.
bool stale(const FILETIME& written) {
    FILETIME now_time{};
    GetSystemTimeAsFileTime(&now_time);
    const auto ticks = [](const FILETIME& t) {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                         t.dwLowDateTime);
    };
    return ticks(now_time) - ticks(written) >= kStaleAfterSeconds * 10'000'000;
}

// Whether another program holds the file name in folder so that it cannot be replaced now. A
// rename over a file fails while any other handle to it is open, whatever that handle shares,
// so the file is opened for deletion shared with nobody: that succeeds only where no other
// handle to its content is open. Let go at once. A folder of that name is left to the
// replace, which says so.
Status check_not_held(const Folder& folder, const fs::path& name) {
    const fs::path file = folder.path() / name;
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return success();
    }
    HANDLE raw = INVALID_HANDLE_VALUE;
    const DWORD opened = with_retries(folder, name, [&] {
        raw = CreateFileW(file.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        return raw != INVALID_HANDLE_VALUE;
    });
    Handle h(raw);
    if (h.valid() || opened == ERROR_FILE_NOT_FOUND) {
        return success();  // gone meanwhile: the replace makes it anew
    }
    return file_failure(Operation::replace_file, folder, name, opened);
}

// The attributes a new file of model keeps. The savegame keeps read-only (where the player
// allowed the refresh anyway), hidden, system and the rest the player may have set; the backup
// is a plain, visible copy the player can find and copy back.
DWORD attributes_to_keep(const FileContent& model, bool backup) {
    DWORD keep = model.permissions.mode &
                 (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (backup) {
        keep &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM);
    }
    return keep;
}

// The name the system gives an open file or folder in the end, links followed, as a plain
// path.
Result<fs::path> final_name(HANDLE h, const fs::path& shown) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) {
            return os_failure(Operation::resolve_link, shown);
        }
        if (n < name.size()) {
            name.resize(n);
            break;
        }
        name.resize(n);
    }
    // The system answers \\?\C:\... or \\?\UNC\server\...; the program's paths are plain.
    if (name.starts_with(L"\\\\?\\UNC\\")) {
        name.replace(0, 8, L"\\\\");
    } else if (name.starts_with(L"\\\\?\\")) {
        name.erase(0, 4);
    }
    return fs::path(name);
}

// Where a file lies within its volume, and which volume: what tells a file's place where the
// system gives no final name (wine 8 gives none past 260 characters, whatever the buffer).
struct VolumePath {
    DWORD volume = 0;
    std::wstring path;  // \folder\...\name, from the volume's root
};

Result<VolumePath> volume_path(HANDLE h, const fs::path& shown) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) == 0) {
        return os_failure(Operation::resolve_link, shown);
    }
    // Grown as the system asks: it says how long the name is when the buffer is too short.
    std::vector<std::uint8_t> buffer(sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(wchar_t));
    for (;;) {
        auto* name = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
        if (GetFileInformationByHandleEx(h, FileNameInfo, name,
                                         static_cast<DWORD>(buffer.size())) != 0) {
            return VolumePath{info.dwVolumeSerialNumber,
                              std::wstring(name->FileName, name->FileNameLength / sizeof(wchar_t))};
        }
        const DWORD code = GetLastError();
        const std::size_t wanted = sizeof(FILE_NAME_INFO) + name->FileNameLength;
        if (code != ERROR_MORE_DATA || wanted <= buffer.size()) {
            return os_failure(Operation::resolve_link, shown, code);
        }
        buffer.resize(wanted);
    }
}

bool same_name(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The real file's full name from its place in its volume, where the final names could not be
// had: the same file as name in folder, or one on the folder's own drive.
Result<std::optional<fs::path>> real_by_volume(HANDLE file, const Folder& folder,
                                               const fs::path& name, const Failure& failed) {
    const auto real = volume_path(file, name);
    const auto here = volume_path(folder.handle(), name);
    if (!real || !here) {
        return failed;
    }
    const bool same_volume = real.value().volume == here.value().volume;
    std::wstring named = here.value().path;
    if (!named.empty() && named.back() != L'\\') {
        named += L'\\';
    }
    named += name.native();
    if (same_volume && same_name(real.value().path, named)) {
        return std::optional<fs::path>{};
    }
    const fs::path drive = folder.path().root_name();
    if (!same_volume || drive.native().size() != 2 || drive.native()[1] != L':') {
        return failed;
    }
    return std::optional<fs::path>{fs::path(drive.native() + real.value().path)};
}

}  // namespace

namespace os {

bool close_handle(NativeHandle handle) {
    return CloseHandle(handle) != 0;
}

Result<NativeHandle> create_locked(const Folder& folder, const std::string& name) {
    // Shared with nobody: no cleanup of another window can open (and so remove) it while the
    // handle stays open.
    const auto path = within(folder, name, Operation::create_temporary);
    if (!path) {
        return path.error();
    }
    HANDLE h = CreateFileW(path.value().c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return os_failure(Operation::create_temporary, folder.path());
    }
    return h;
}

Status set_attributes(NativeHandle h, const fs::path& shown, const FileContent& model,
                      ReplaceMode mode) {
    if (!model.permissions.known) {
        return success();
    }
    // The backup is the one made owner-writable.
    if (!set_file_attributes(h, attributes_to_keep(model, mode.owner_writable))) {
        return os_failure(Operation::set_attributes, shown);
    }
    return success();
}

Status write_all(NativeHandle h, std::span<const std::uint8_t> bytes, const fs::path& shown) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (WriteFile(h, bytes.data() + done, want, &n, nullptr) == 0) {
            return os_failure(Operation::write_file, shown);
        }
        // A write that takes nothing would loop for ever.
        if (n == 0) {
            return os_failure(Operation::write_file, shown, ERROR_WRITE_FAULT);
        }
        done += n;
    }
    return success();
}

Status sync(NativeHandle h, const fs::path& shown) {
    if (FlushFileBuffers(h) == 0) {
        return os_failure(Operation::write_file, shown);
    }
    return success();
}

Status rename_over(NativeHandle temp, const Folder& folder, const std::string&,
                   const fs::path& name) {
    const DWORD moved =
        with_retries(folder, name, [&] { return rename_open_file(temp, folder.path() / name); });
    if (moved != ERROR_SUCCESS) {
        return file_failure(Operation::replace_file, folder, name, moved);
    }
    return success();
}

void remove_held(NativeHandle temp, const Folder&, const std::string&) {
    // Removed through the handle, so that it is ours until it is gone.
    set_file_attributes(temp, FILE_ATTRIBUTE_NORMAL);
    delete_on_close(temp);
}

// A rename is written through by the file system itself; Windows cannot flush a folder.
Status sync_folder(const Folder&) {
    return success();
}

// Windows has no call that swaps two names at once; the caller then restores by renames.
Status exchange_names(const Folder&, const fs::path& first, const Folder&, const fs::path&) {
    return Failure{Operation::replace_file, Cause::not_supported, ERROR_NOT_SUPPORTED, first};
}

Result<NativeHandle> open_for_reading(const Folder& folder, const fs::path& name) {
    const auto path = within(folder, name, Operation::read_file);
    if (!path) {
        return path.error();
    }
    HANDLE raw = INVALID_HANDLE_VALUE;
    // Shared for reading only: nobody writes it while it is read.
    const DWORD opened = with_retries(folder, name, [&] {
        raw = CreateFileW(path.value().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return raw != INVALID_HANDLE_VALUE;
    });
    if (raw == INVALID_HANDLE_VALUE) {
        Failure failure = file_failure(Operation::read_file, folder, name, opened);
        if (failure.cause == Cause::is_directory) {
            failure.cause = Cause::not_a_file;  // as a folder named like a savegame reads on POSIX
        }
        return failure;
    }
    return raw;
}

namespace {

// A security descriptor or token information, asked for in two calls: its size, then itself.
template <typename Ask>
std::vector<unsigned char> asked_twice(Ask ask) {
    DWORD size = 0;
    ask(nullptr, 0, &size);
    std::vector<unsigned char> data(size);
    if (size == 0 || ask(data.data(), size, &size) == 0) {
        data.clear();
    }
    return data;
}

// Whether the open file belongs to the user running the program: its owner is the user, or
// the owner the user's new files are given (an administrator's are the Administrators
// group's). A file system that keeps no owners (FAT) gives none.
bool owned_by_running_user(HANDLE h) {
    const std::vector<unsigned char> sd = asked_twice([h](void* data, DWORD size, DWORD* needed) {
        return GetKernelObjectSecurity(h, OWNER_SECURITY_INFORMATION, data, size, needed);
    });
    if (sd.empty()) {
        return GetLastError() == ERROR_NOT_SUPPORTED || GetLastError() == ERROR_INVALID_FUNCTION;
    }
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (GetSecurityDescriptorOwner(const_cast<unsigned char*>(sd.data()), &owner, &defaulted) ==
        0) {
        return false;
    }
    if (owner == nullptr) {
        return true;
    }
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) {
        return false;
    }
    const Handle held(token);
    for (const TOKEN_INFORMATION_CLASS which : {TokenUser, TokenOwner}) {
        const std::vector<unsigned char> info =
            asked_twice([token, which](void* data, DWORD size, DWORD* needed) {
                return GetTokenInformation(token, which, data, size, needed);
            });
        if (info.empty()) {
            continue;
        }
        const PSID sid = which == TokenUser
                             ? reinterpret_cast<const TOKEN_USER*>(info.data())->User.Sid
                             : reinterpret_cast<const TOKEN_OWNER*>(info.data())->Owner;
        if (EqualSid(sid, owner) != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

Result<FileContent> describe(NativeHandle h, const fs::path& shown) {
    if (GetFileType(h) != FILE_TYPE_DISK) {
        return Failure{Operation::read_file, Cause::not_a_file, 0, shown};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) == 0) {
        return os_failure(Operation::read_file, shown);
    }
    if (!plain_file(info.dwFileAttributes)) {
        return Failure{Operation::read_file, Cause::not_a_file, 0, shown};
    }
    FileContent content;
    content.permissions = {true, info.dwFileAttributes, 0, 0};
    content.identity = identity_from(info);
    content.ours = owned_by_running_user(h);
    return content;
}

Result<FileIdentity> identity_of(NativeHandle h, const fs::path& shown) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) == 0) {
        return os_failure(Operation::read_file, shown);
    }
    return identity_from(info);
}

Result<std::size_t> read_all(NativeHandle h, std::span<std::uint8_t> bytes, const fs::path& shown) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (ReadFile(h, bytes.data() + done, want, &n, nullptr) == 0) {
            return os_failure(Operation::read_file, shown);
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    return done;
}

// The file was opened shared for reading only: nobody can open it for writing while it is
// read, and an open that may write it already kept ours from succeeding. That is the lease.
Lease take_read_lease(NativeHandle) {
    return Lease::held;
}

std::optional<bool> end_read_lease(NativeHandle) {
    return true;
}

Status rename_new(NativeHandle temp, const Folder& folder, const std::string&,
                  const fs::path& name) {
    const DWORD moved = with_retries(
        folder, name, [&] { return rename_open_file(temp, folder.path() / name, false); });
    if (moved != ERROR_SUCCESS) {
        return file_failure(Operation::replace_file, folder, name, moved);
    }
    return success();
}

Status rename_name(const Folder& folder, const fs::path& from, const fs::path& to) {
    const auto path = within(folder, to, Operation::replace_file);
    if (!path) {
        return path.error();
    }
    const DWORD moved = with_retries(folder, to, [&] {
        return MoveFileExW((folder.path() / from).c_str(), path.value().c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
    if (moved != ERROR_SUCCESS) {
        return file_failure(Operation::replace_file, folder, to, moved);
    }
    return success();
}

Status remove_name(const Folder& folder, const fs::path& name) {
    const auto path = within(folder, name, Operation::replace_file);
    if (!path) {
        return path.error();
    }
    const DWORD removed =
        with_retries(folder, name, [&] { return DeleteFileW(path.value().c_str()) != 0; });
    if (removed != ERROR_SUCCESS) {
        return file_failure(Operation::replace_file, folder, name, removed);
    }
    return success();
}

// A folder handle takes no byte-range lock: a mutex named after the folder's volume and index,
// which every run that holds that folder finds, whatever path it was opened by.
Result<bool> try_lock_folder(const Folder& folder, NativeHandle& lock) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder.is_open() || GetFileInformationByHandle(folder.handle(), &info) == 0) {
        return os_failure(Operation::read_folder, folder.path());
    }
    const std::wstring name =
        L"Local\\quellmoor-folder-" + std::to_wstring(info.dwVolumeSerialNumber) + L"-" +
        std::to_wstring(info.nFileIndexHigh) + L"-" + std::to_wstring(info.nFileIndexLow);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) {
        return os_failure(Operation::read_folder, folder.path());
    }
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        lock = mutex;
        return true;
    }
    CloseHandle(mutex);
    return false;
}

void unlock_folder(const Folder&, NativeHandle lock) {
    ReleaseMutex(lock);
    CloseHandle(lock);
}

bool lease_proves_whole_read(NativeHandle) {
    return true;
}

Status rewind(NativeHandle h, const fs::path& shown) {
    LARGE_INTEGER start{};
    if (SetFilePointerEx(h, start, nullptr, FILE_BEGIN) == 0) {
        return os_failure(Operation::read_file, shown);
    }
    return success();
}

Result<NativeHandle> open_folder(const fs::path& path) {
    // Without delete sharing, so that the folder cannot be renamed or removed while it is held.
    // Where another program already holds it with delete access, it is held as others allow.
    for (const DWORD share : {DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE},
                              DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        HANDLE h = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, share,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            return h;
        }
        if (!in_use(GetLastError())) {
            break;
        }
    }
    return os_failure(Operation::read_folder, path);
}

struct Found {
    const WIN32_FIND_DATAW& data;
};

std::optional<bool> own_presence_check(const Folder& folder) {
    return presence_check(folder.path());
}

Status list_names(const Folder& folder,
                  const std::function<void(NativeName name, const Found& found)>& visit) {
    if (const auto held = within(folder, {}, Operation::read_folder); !held) {
        return held.error();
    }
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = (folder.path() / L"*").native();
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return os_failure(Operation::read_folder, folder.path());
    }
    do {
        const NativeName name(found.cFileName);
        if (name != L"." && name != L"..") {
            visit(name, Found{found});
        }
    } while (FindNextFileW(search, &found) != 0);
    const DWORD err = GetLastError();
    FindClose(search);
    if (err != ERROR_NO_MORE_FILES) {
        return os_failure(Operation::read_folder, folder.path(), err);
    }
    return success();
}

std::optional<LocalTime> plain_file_time(const Folder&, NativeName, const Found& found) {
    if (!plain_file(found.data.dwFileAttributes)) {
        return std::nullopt;
    }
    return to_local(found.data.ftLastWriteTime);
}

bool is_plain_file(const Folder&, NativeName, const Found& found) {
    return plain_file(found.data.dwFileAttributes);
}

Result<FileIdentity> identify(const Folder& folder, const fs::path& name) {
    const auto path = within(folder, name, Operation::check_file);
    if (!path) {
        return path.error();
    }
    Handle h(CreateFileW(path.value().c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) {
        return os_failure(Operation::check_file, name);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h.get(), &info) == 0) {
        return os_failure(Operation::check_file, name);
    }
    return identity_from(info);
}

Result<FileIdentity> folder_identity(const Folder& folder) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder.is_open() || GetFileInformationByHandle(folder.handle(), &info) == 0) {
        return os_failure(Operation::read_folder, folder.path());
    }
    return identity_from(info);
}

// The bytes free to this user; Windows tells the cluster only of a volume's root, so room is
// counted in 4 KiB, NTFS's cluster. NTFS and FAT hold as many files as there is room for.
Result<Room> room_in(const Folder& folder) {
    std::wstring path = folder.path().wstring();
    if (!path.empty() && path.back() != L'\\') {
        path += L'\\';
    }
    ULARGE_INTEGER free_to_caller{};
    ULARGE_INTEGER total{};
    if (GetDiskFreeSpaceExW(path.c_str(), &free_to_caller, &total, nullptr) == 0) {
        return os_failure(Operation::read_folder, folder.path());
    }
    // A share that tells no size at all cannot tell its room either.
    if (total.QuadPart == 0) {
        return Failure{Operation::read_folder, Cause::not_supported, 0, folder.path()};
    }
    return Room{.free_bytes = free_to_caller.QuadPart, .unit = 4096};
}

Status check_writable(const Folder& folder, const fs::path& name) {
    const auto path = within(folder, name, Operation::check_file);
    if (!path) {
        return path.error();
    }
    const DWORD attributes = GetFileAttributesW(path.value().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return os_failure(Operation::check_file, name);
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Failure{Operation::check_file, Cause::read_only_file, 0, name};
    }
    return check_not_held(folder, name);
}

// The file a name in folder names in the end, as the system reports it once the file is open:
// a symbolic link (an NTFS link, or a POSIX one seen through wine, which shows no link at all)
// then names its target. Compared with the held folder's own final name, so that a folder
// reached through a link or a short name is no link of the file's. The handle it was found by
// is held: its type is judged on it, and the read reopens it (ReOpenFile), never the name.
Result<RealFile> real_file(const Folder& folder, const fs::path& name) {
    const auto path = within(folder, name, Operation::resolve_link);
    if (!path) {
        return path.error();
    }
    Handle h(CreateFileW(path.value().c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return RealFile{Folder{}, name, {}};  // gone, or a dangling link: the read says so
        }
        return file_failure(Operation::resolve_link, folder, name, code);
    }
    // Not knowing would mean replacing a link by a file, leaving the real one behind.
    const auto real = final_name(h.get(), name);
    const auto here = real ? final_name(folder.handle(), name) : real;
    fs::path target;
    if (real && here) {
        if (!same_name(real.value().native(), (here.value() / name).native())) {
            target = real.value();
        }
    } else {
        const auto by_volume = real_by_volume(h.get(), folder, name, here.error());
        if (!by_volume) {
            return by_volume.error();
        }
        if (by_volume.value()) {
            target = *by_volume.value();
        }
    }
    // Only a plain file is ever read or replaced: a folder or a device where a link leads is
    // refused before anything is touched.
    const fs::path shown = target.empty() ? name : target.filename();
    if (GetFileType(h.get()) != FILE_TYPE_DISK) {
        return Failure{Operation::read_file, Cause::not_a_file, 0, shown};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h.get(), &info) == 0) {
        return os_failure(Operation::resolve_link, name);
    }
    if (!plain_file(info.dwFileAttributes)) {
        return Failure{Operation::read_file, Cause::not_a_file, 0, shown};
    }
    if (target.empty()) {
        return RealFile{Folder{}, name, HeldFile(h.release())};
    }
    auto real_folder = platform::open_folder(target.parent_path());
    if (!real_folder) {
        Failure failure = real_folder.error();
        failure.operation = Operation::resolve_link;
        failure.file = name;
        return failure;
    }
    return RealFile{std::move(real_folder.value()), target.filename(), HeldFile(h.release())};
}

Result<NativeHandle> reopen_for_reading(const Folder& folder, const RealFile& real) {
    if (!real.file.is_open()) {
        return os_failure(Operation::read_file, real.name, ERROR_FILE_NOT_FOUND);
    }
    HANDLE raw = INVALID_HANDLE_VALUE;
    // The held handle's own file, shared for reading only, as open_for_reading opens a name.
    const DWORD opened = with_retries(folder, real.name, [&] {
        raw = ReOpenFile(real.file.handle(), GENERIC_READ, FILE_SHARE_READ, 0);
        return raw != INVALID_HANDLE_VALUE;
    });
    if (raw == INVALID_HANDLE_VALUE) {
        return file_failure(Operation::read_file, folder, real.name, opened);
    }
    Handle file(raw);
    // Windows reopens the held file itself; wine 8 opens its name again, so the two must be
    // the same file, or another took the name since it was judged.
    BY_HANDLE_FILE_INFORMATION held{};
    BY_HANDLE_FILE_INFORMATION now{};
    if (GetFileInformationByHandle(real.file.handle(), &held) == 0 ||
        GetFileInformationByHandle(file.get(), &now) == 0) {
        return os_failure(Operation::read_file, real.name);
    }
    if (!same_file(identity_from(held), identity_from(now))) {
        return Failure{Operation::check_file, Cause::changed_meanwhile, 0, real.name};
    }
    return file.release();
}

// No inode flags or mount points of this kind: a held file is found by the read.
Status check_renamable(const Folder&, const fs::path&, const FileContent&) {
    return success();
}

bool remove_stale_temporary(const Folder& folder, const fs::path& name, const Found* found) {
    // The listing's time spares the open of a young one.
    if (found != nullptr && !stale(found->data.ftLastWriteTime)) {
        return false;
    }
    // Opened shared with nobody: this fails while a running refresh holds the temporary, and
    // once it succeeds nobody else can open, rename or remove it until it is gone.
    Handle h(CreateFileW((folder.path() / name).c_str(),
                         DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valid()) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD skip = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (GetFileInformationByHandle(h.get(), &info) == 0 || (info.dwFileAttributes & skip) != 0 ||
        !stale(info.ftLastWriteTime)) {
        return false;
    }
    set_file_attributes(h.get(), FILE_ATTRIBUTE_NORMAL);
    return delete_on_close(h.get()) && h.close();
}

Result<PathKind> path_kind(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return os_failure(Operation::read_folder, path);
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder
           : (attributes & FILE_ATTRIBUTE_DEVICE) != 0  ? PathKind::other
                                                        : PathKind::file;
}

namespace {

// Where the root of a full path ends, before its separator: C:, \\?\C:, \\server\share,
// \\?\UNC\server\share (the standard library takes a \\ path for one without a drive).
std::size_t root_length(std::wstring_view path) {
    const auto after = [&](std::size_t from, int components) {
        for (int i = 0;; ++i) {
            const std::size_t separator = path.find_first_of(L"\\/", from);
            if (separator == std::wstring_view::npos) {
                return path.size();
            }
            if (i + 1 == components) {
                return separator;
            }
            from = separator + 1;
        }
    };
    const auto starts = [&](std::wstring_view prefix) {
        return path.size() >= prefix.size() &&
               CompareStringOrdinal(path.data(), static_cast<int>(prefix.size()), prefix.data(),
                                    static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
    };
    if (starts(L"\\\\?\\UNC\\") || starts(L"\\\\.\\UNC\\")) {
        return after(8, 2);
    }
    if (starts(L"\\\\?\\") || starts(L"\\\\.\\")) {
        return after(4, 1);
    }
    if (starts(L"\\\\")) {
        return after(2, 2);
    }
    return path.size() >= 2 && path[1] == L':' ? 2 : 0;
}

}  // namespace

// The system's own reading: a \\server\share path is a share, a \\?\ path is taken as it is.
Result<fs::path> full_path(const fs::path& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) {
            return os_failure(Operation::find_current_folder, path);
        }
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    const std::size_t root = root_length(full);
    while (full.size() > root + 1 && (full.back() == L'\\' || full.back() == L'/')) {
        full.pop_back();
    }
    // A root is named with its separator: \\?\C: alone names the volume, not its folder.
    if (full.size() == root) {
        full += L'\\';
    }
    return fs::path(full);
}

Result<fs::path> executable_folder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return os_failure(Operation::find_program_folder, {});
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            return fs::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Read from the wide command line: Explorer, a shortcut and the Start menu pass the program's
// full path, while cmd passes the name as it was typed, found in the current folder or on the
// search path.
fs::path started_as(const char*) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return {};
    }
    fs::path started = count > 0 ? fs::path(wide[0]) : fs::path();
    LocalFree(wide);
    return started;
}

void tell_companion_of_the_end() {
    wchar_t text[32];
    const DWORD n = GetEnvironmentVariableW(L"QLM_COMPANION_EVENT", text, 32);
    if (n == 0 || n >= 32) {
        return;
    }
    // Only once: a kill after this point must not pass for a meant end of a later program.
    SetEnvironmentVariableW(L"QLM_COMPANION_EVENT", nullptr);
    // The companion hands its inherited event over as the handle's number.
    const auto number = static_cast<std::uintptr_t>(std::wcstoull(text, nullptr, 10));
    SetEvent(reinterpret_cast<HANDLE>(number));  // NOLINT(performance-no-int-to-ptr)
}

namespace {
// Every return from main passes here, after the status is known.
struct TellTheCompanion {
    ~TellTheCompanion() { tell_companion_of_the_end(); }
} const tell_the_companion;
}  // namespace

bool attach_to_terminal() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
        return true;  // the console quellmoor.com passed on, a file or a pipe: already works
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
        [[maybe_unused]] FILE* reopened = std::freopen("CONOUT$", "w", stdout);
        reopened = std::freopen("CONOUT$", "w", stderr);
        // write_output writes to the system's handles, which the attach may leave unset.
        const HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            bool used = false;
            for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
                const HANDLE h = GetStdHandle(which);
                if (h == nullptr || h == INVALID_HANDLE_VALUE) {
                    used = SetStdHandle(which, console) != 0 || used;
                }
            }
            if (!used) {
                CloseHandle(console);
            }
        }
        return true;
    }
    return false;
}

bool desktop_available() {
    return true;
}

fs::path program_folder_of(const fs::path& folder) {
    return folder;
}

namespace {
std::wstring from_utf8(std::string_view text) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}
}  // namespace

void show_answer(std::string_view text, bool refused) {
    MessageBoxW(nullptr, from_utf8(text).c_str(), L"Quellmoor",
                MB_OK | (refused ? MB_ICONWARNING : MB_ICONINFORMATION));
}

// A console is written in wide text, which it shows whatever its code page (437 or 850 would
// show UTF-8's two bytes of an Ä as two other letters); a pipe or a file gets UTF-8. Both get
// Windows' line ends, as the C library's text mode gave them.
bool write_output(OutputStream stream, std::string_view text) {
    const HANDLE h =
        GetStdHandle(stream == OutputStream::err ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::string lines;
    lines.reserve(text.size() + text.size() / 32);
    for (const char c : text) {
        if (c == '\n') {
            lines += '\r';
        }
        lines += c;
    }
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode) != 0) {
        const std::wstring wide = from_utf8(lines);
        for (std::size_t at = 0; at < wide.size();) {
            // In pieces: a console refuses a very long write on some systems.
            const auto piece = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
            DWORD written = 0;
            if (WriteConsoleW(h, wide.data() + at, piece, &written, nullptr) == 0 || written == 0) {
                return false;
            }
            at += written;
        }
        return true;
    }
    for (std::size_t at = 0; at < lines.size();) {
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(lines.size() - at, 1 << 20));
        DWORD written = 0;
        if (WriteFile(h, lines.data() + at, piece, &written, nullptr) == 0 || written == 0) {
            return false;
        }
        at += written;
    }
    return true;
}

// argv holds the arguments in the ANSI code page, which loses letters outside it; the wide
// command line keeps every name, as Explorer passes a folder dropped onto the program.
std::vector<fs::path> program_arguments(int argc, char** argv) {
    std::vector<fs::path> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        for (int i = 1; i < argc; ++i) {
            arguments.emplace_back(argv[i]);
        }
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.emplace_back(wide[i]);
    }
    LocalFree(wide);
    return arguments;
}

NativeInput classify_input(std::string_view kind, const void* event, std::uintptr_t window) {
    if (kind != "windows_generic_MSG") {
        return NativeInput::other;
    }
    const MSG& msg = *static_cast<const MSG*>(event);
    if (reinterpret_cast<std::uintptr_t>(msg.hwnd) != window) {
        return NativeInput::other;
    }
    switch (msg.message) {
        case WM_MOUSEACTIVATE:
            // A press on the title bar or the frame (HTCAPTION, ...) is no press in the window:
            // coming back by it is as by the task bar.
            return LOWORD(msg.lParam) == HTCLIENT ? NativeInput::activation_by_press
                                                  : NativeInput::other;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
        case WM_XBUTTONDBLCLK:
            return NativeInput::press;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            return NativeInput::wheel;
        default:
            return NativeInput::other;
    }
}

std::uint32_t press_age_ms(std::string_view kind, const void* event) {
    if (kind != "windows_generic_MSG") {
        return 0;
    }
    // Both the tick count's milliseconds, wrapping together.
    const DWORD age = GetTickCount() - static_cast<const MSG*>(event)->time;
    return age < 60000 ? age : 0;  // a time that far back is none the system gave
}

}  // namespace os
}  // namespace qlm::platform
