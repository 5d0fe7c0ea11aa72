#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace qlm::platform {
namespace fs = std::filesystem;

namespace {

Cause cause_of(DWORD code) {
    switch (code) {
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
        default:
            return Cause::other;
    }
}

Failure os_failure(Operation operation, const fs::path& file, DWORD code = GetLastError()) {
    return Failure{operation, cause_of(code), static_cast<int>(code), file};
}

bool in_use(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }

    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    bool close() {
        if (h_ == INVALID_HANDLE_VALUE) {
            return true;
        }
        const BOOL ok = CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok != 0;
    }

  private:
    HANDLE h_;
};

// Whether a new file can be made in folder: tried with an empty one that goes when closed.
bool folder_writable(const fs::path& folder) {
    std::random_device seed;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const fs::path probe =
            folder / (std::string(kTempPrefix) + std::to_string(seed() % 1000000) + kTempSuffix);
        Handle h(CreateFileW(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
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

// Why the system refused something with an existing file. Windows says "access denied" for
// a folder opened as a file, for a read-only file replaced, and for a file another program
// holds without sharing its deletion; only the last is left when the file is neither of the
// first two and its folder takes new files.
Cause file_cause(DWORD code, const fs::path& file) {
    if (in_use(code)) {
        return Cause::in_use;
    }
    if (code != ERROR_ACCESS_DENIED) {
        return cause_of(code);
    }
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return Cause::permission_denied;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Cause::is_directory;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Cause::read_only_file;
    }
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(L".");
    return folder_writable(folder) ? Cause::in_use : Cause::permission_denied;
}

Failure file_failure(Operation operation, const fs::path& file, DWORD code = GetLastError()) {
    return Failure{operation, file_cause(code, file), static_cast<int>(code), file};
}

// The game, a virus scanner or a backup tool may hold the file for a moment: try again briefly
// before giving up, but only where another program's handle can be the reason. Returns the
// last error, or ERROR_SUCCESS.
template <typename Attempt>
DWORD with_retries(const fs::path& file, Attempt attempt) {
    DWORD code = ERROR_SUCCESS;
    for (int i = 0; i < 20; ++i) {
        if (attempt()) {
            return ERROR_SUCCESS;
        }
        code = GetLastError();
        // Asked once: finding it out makes a file in the folder.
        if (!in_use(code) &&
            (code != ERROR_ACCESS_DENIED || (i == 0 && file_cause(code, file) != Cause::in_use))) {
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

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
    const auto join = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    return {info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
            join(info.nFileSizeHigh, info.nFileSizeLow),
            static_cast<std::int64_t>(
                join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)),
            info.nNumberOfLinks};
}

// Reads up to bytes.size() bytes; false with GetLastError() set on failure.
bool read_all(HANDLE h, std::span<std::uint8_t> bytes, std::size_t& done) {
    done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!ReadFile(h, bytes.data() + done, want, &n, nullptr)) {
            return false;
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    return true;
}

bool set_attributes(HANDLE h, DWORD attributes) {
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
bool rename_open_file(HANDLE h, const fs::path& target) {
    const std::wstring& name = target.native();
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    return SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) !=
           0;
}

// Creates a new temporary in folder that nobody else can open (so no cleanup of another
// window can remove it) for as long as the handle stays open.
Result<fs::path> create_temporary(const fs::path& folder, HANDLE& raw) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path temp =
            folder / (std::string(kTempPrefix) + std::to_string(random() % 1000000) + kTempSuffix);
        raw = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw != INVALID_HANDLE_VALUE) {
            return temp;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    return os_failure(Operation::create_temporary, folder);
}

// Whether target is still the file model was read from, with the same bytes.
Status still_as_read(const fs::path& target, const FileContent& model) {
    Handle h(CreateFileW(target.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) {
            return Failure{Operation::replace_file, Cause::changed_meanwhile, 0, target};
        }
        return file_failure(Operation::replace_file, target, code);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info)) {
        return os_failure(Operation::replace_file, target);
    }
    const FileIdentity now = identity_of(info);
    const FileIdentity& then = model.identity;
    Bytes bytes(model.bytes.size() + 1);
    std::size_t got = 0;
    if (!read_all(h.get(), bytes, got)) {
        return os_failure(Operation::replace_file, target);
    }
    if (!same_file(now, then) || now.size != then.size || now.modified != then.modified ||
        got != model.bytes.size() ||
        !std::equal(model.bytes.begin(), model.bytes.end(), bytes.begin())) {
        return Failure{Operation::replace_file, Cause::changed_meanwhile, 0, target};
    }
    return success();
}

// Compared as wide text, without a conversion: most names in a folder are not ours.
bool has_temporary_prefix(NativeName name) {
    const std::string_view prefix = kTempPrefix;
    return name.size() > prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), name.begin(),
                      [](char a, wchar_t b) { return static_cast<wchar_t>(a) == b; });
}

// Whether another program holds the file so that it cannot be replaced now. A rename over a
// file fails while any other handle to it is open, whatever that handle shares, so the file
// is opened for deletion shared with nobody: that succeeds only where no other handle to its
// content is open. Let go at once. A folder of that name is left to the replace, which says so.
Status check_not_held(const fs::path& file) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return success();
    }
    HANDLE raw = INVALID_HANDLE_VALUE;
    const DWORD opened = with_retries(file, [&] {
        raw = CreateFileW(file.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        return raw != INVALID_HANDLE_VALUE;
    });
    Handle h(raw);
    if (h.valid() || opened == ERROR_FILE_NOT_FOUND) {
        return success();  // gone meanwhile: the replace makes it anew
    }
    return file_failure(Operation::replace_file, file, opened);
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

}  // namespace

Result<std::vector<FileEntry>> list_files(const fs::path& folder, NameFilter wanted,
                                          Leftovers leftovers, bool* has_savegame) {
    // The presence check is the system's own wildcard search, which a listing cannot stand in
    // for (it also matches the short names the system makes up).
    if (has_savegame != nullptr) {
        *has_savegame = platform::has_savegame(folder);
    }
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = (folder / L"*").native();
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return os_failure(Operation::read_folder, folder);
    }
    std::vector<FileEntry> files;
    do {
        const NativeName name(found.cFileName);
        if (leftovers == Leftovers::remove && has_temporary_prefix(name) &&
            remove_if_stale_temporary(folder, fs::path(name))) {
            continue;
        }
        if (plain_file(found.dwFileAttributes) && (wanted == nullptr || wanted(name))) {
            files.push_back({fs::path(name), to_local(found.ftLastWriteTime)});
        }
    } while (FindNextFileW(search, &found));
    const DWORD err = GetLastError();
    FindClose(search);
    if (err != ERROR_NO_MORE_FILES) {
        return os_failure(Operation::read_folder, folder, err);
    }
    return files;
}

bool has_savegame(const fs::path& folder) {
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
        } while (!hit && FindNextFileW(search, &found));
        FindClose(search);
        if (hit) {
            return true;
        }
    }
    return false;
}

Result<FileContent> read_file(const fs::path& file, std::uint64_t size_limit) {
    HANDLE raw = INVALID_HANDLE_VALUE;
    const DWORD opened = with_retries(file, [&] {
        raw = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        return raw != INVALID_HANDLE_VALUE;
    });
    Handle h(raw);
    if (!h.valid()) {
        Failure failure = file_failure(Operation::read_file, file, opened);
        if (failure.cause == Cause::is_directory) {
            failure.cause = Cause::not_a_file;  // as a folder named like a savegame reads on POSIX
        }
        return failure;
    }
    if (GetFileType(h.get()) != FILE_TYPE_DISK) {
        return Failure{Operation::read_file, Cause::not_a_file, 0, file};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info)) {
        return os_failure(Operation::read_file, file);
    }
    FileContent content;
    content.permissions = {true, info.dwFileAttributes, 0, 0};
    content.identity = identity_of(info);
    // Refused before anything is allocated or read: a huge file would exhaust the memory.
    if (content.identity.size > size_limit) {
        return Failure{Operation::read_file, Cause::over_size_limit, 0, file};
    }
    Bytes& bytes = content.bytes;
    bytes.resize(static_cast<std::size_t>(content.identity.size));
    std::size_t done = 0;
    if (!read_all(h.get(), bytes, done)) {
        return os_failure(Operation::read_file, file);
    }
    bytes.resize(done);
    return content;
}

Result<FileIdentity> identify(const fs::path& file) {
    Handle h(CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) {
        return os_failure(Operation::check_file, file);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info)) {
        return os_failure(Operation::check_file, file);
    }
    return identity_of(info);
}

Status check_writable(const fs::path& file) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return os_failure(Operation::check_file, file);
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Failure{Operation::check_file, Cause::read_only_file, 0, file};
    }
    return check_not_held(file);
}

Replaced replace_file(const fs::path& target, std::span<const std::uint8_t> bytes,
                      const FileContent& model, bool owner_writable, bool must_be_unchanged) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(L".");
    HANDLE raw = INVALID_HANDLE_VALUE;
    const auto temp = create_temporary(folder, raw);
    if (!temp) {
        return ReplaceFailure{temp.error()};
    }
    Handle h(raw);
    // Removed through the handle, so that it is ours until it is gone.
    const auto fail = [&](Failure failure) {
        set_attributes(h.get(), FILE_ATTRIBUTE_NORMAL);
        delete_on_close(h.get());
        h.close();
        return ReplaceFailure{std::move(failure)};
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(h.get(), bytes.data() + done, want, &n, nullptr)) {
            return fail(os_failure(Operation::write_file, target));
        }
        // A write that takes nothing would loop for ever.
        if (n == 0) {
            return fail(os_failure(Operation::write_file, target, ERROR_WRITE_FAULT));
        }
        done += n;
    }
    if (!FlushFileBuffers(h.get())) {
        return fail(os_failure(Operation::write_file, target));
    }
    // As on POSIX, attributes that cannot be kept fail the replace.
    if (model.permissions.known &&
        !set_attributes(h.get(), attributes_to_keep(model, owner_writable))) {
        return fail(os_failure(Operation::set_attributes, target));
    }
    if (must_be_unchanged) {
        if (auto same = still_as_read(target, model); !same) {
            return fail(same.error());
        }
    }
    const DWORD moved = with_retries(target, [&] { return rename_open_file(h.get(), target); });
    if (moved != ERROR_SUCCESS) {
        return fail(file_failure(Operation::replace_file, target, moved));
    }
    // Written through before the rename; closing only lets go of the file.
    h.close();
    return Done{};
}

Status check_replaceable(const fs::path& target, const FileContent& model, bool owner_writable) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(L".");
    HANDLE raw = INVALID_HANDLE_VALUE;
    const auto temp = create_temporary(folder, raw);
    if (!temp) {
        return temp.error();
    }
    Handle h(raw);
    Status given = success();
    if (model.permissions.known &&
        !set_attributes(h.get(), attributes_to_keep(model, owner_writable))) {
        given = os_failure(Operation::set_attributes, target);
    }
    // A read-only file cannot be removed: the attribute goes first.
    set_attributes(h.get(), FILE_ATTRIBUTE_NORMAL);
    delete_on_close(h.get());
    return given;
}

bool remove_if_stale_temporary(const fs::path& folder, const fs::path& name) {
    // Our temporaries have plain ASCII names; only those are turned into narrow text.
    const std::wstring& wide = name.native();
    if (std::any_of(wide.begin(), wide.end(), [](wchar_t c) { return c > 0x7F; }) ||
        !is_temporary_name(std::string(wide.begin(), wide.end()))) {
        return false;
    }
    // Opened shared with nobody: this fails while a running refresh holds the temporary, and
    // once it succeeds nobody else can open, rename or remove it until it is gone.
    Handle h(CreateFileW((folder / name).c_str(),
                         DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valid()) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD skip = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (!GetFileInformationByHandle(h.get(), &info) || (info.dwFileAttributes & skip) != 0) {
        return false;
    }
    set_attributes(h.get(), FILE_ATTRIBUTE_NORMAL);
    return delete_on_close(h.get()) && h.close();
}

int remove_stale_temporaries(const fs::path& folder) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = (folder / (std::string(kTempPrefix) + "*" + kTempSuffix)).native();
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int removed = 0;
    do {
        if (remove_if_stale_temporary(folder, found.cFileName)) {
            ++removed;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return removed;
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

// The file a path names in the end, as the system reports it once the file is open: a
// symbolic link (an NTFS link, or a POSIX one seen through wine, which shows no link at all)
// then names its target. Where that is the path itself, the path is kept as given.
Result<fs::path> real_file(const fs::path& file) {
    Handle h(CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return file;  // gone, or a dangling link: the read that follows says so
        }
        return file_failure(Operation::resolve_link, file, code);
    }
    std::wstring final_name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(h.get(), final_name.data(),
                                                  static_cast<DWORD>(final_name.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) {
            // Not knowing would mean replacing a link by a file, leaving the real one behind.
            return os_failure(Operation::resolve_link, file);
        }
        if (n < final_name.size()) {
            final_name.resize(n);
            break;
        }
        final_name.resize(n);
    }
    // The system answers \\?\C:\... or \\?\UNC\server\...; the program's paths are plain.
    if (final_name.starts_with(L"\\\\?\\UNC\\")) {
        final_name.replace(0, 8, L"\\\\");
    } else if (final_name.starts_with(L"\\\\?\\")) {
        final_name.erase(0, 4);
    }
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetFullPathNameW(file.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) {
            return os_failure(Operation::resolve_link, file);
        }
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    if (CompareStringOrdinal(final_name.c_str(), static_cast<int>(final_name.size()), full.c_str(),
                             static_cast<int>(full.size()), TRUE) == CSTR_EQUAL) {
        return file;
    }
    return fs::path(final_name);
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

// The rule of the other systems, with the name the program was started by read from the wide
// command line: Explorer, a shortcut and the Start menu pass the program's full path, while
// cmd passes the name as it was typed, found in the current folder or on the search path.
Result<fs::path> program_folder(const char*) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return executable_folder();
    }
    const fs::path started = count > 0 ? fs::path(wide[0]) : fs::path();
    LocalFree(wide);
    if (started.empty()) {
        return executable_folder();
    }
    std::error_code ec;
    if (!started.has_parent_path() && !started.has_root_name()) {
        fs::path current = fs::current_path(ec);
        if (ec) {
            return os_failure(Operation::find_current_folder, {}, static_cast<DWORD>(ec.value()));
        }
        return current;
    }
    const fs::path absolute = fs::absolute(started, ec);
    if (ec) {
        return executable_folder();
    }
    return absolute.lexically_normal().parent_path();
}

// Windows has no call that swaps two names at once; the caller then takes the two replaces.
Replaced exchange_files(const fs::path& first, const FileContent&, const fs::path&,
                        const FileContent&) {
    return ReplaceFailure{
        Failure{Operation::replace_file, Cause::not_supported, ERROR_NOT_SUPPORTED, first}};
}

bool attach_to_terminal() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
        return true;  // the console quellmoor.com passed on, a file or a pipe: already works
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        [[maybe_unused]] FILE* reopened = std::freopen("CONOUT$", "w", stdout);
        reopened = std::freopen("CONOUT$", "w", stderr);
        return true;
    }
    return false;
}

void show_answer(std::string_view text, bool refused) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    MessageBoxW(nullptr, wide.c_str(), L"Quellmoor",
                MB_OK | (refused ? MB_ICONWARNING : MB_ICONINFORMATION));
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

}  // namespace qlm::platform
