#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <algorithm>
#include <cwctype>
#include <random>
#include <string>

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

// The game, a virus scanner or a backup tool may hold the file for a moment: try again briefly
// before giving up. Returns the last error, or ERROR_SUCCESS.
template <typename Attempt>
DWORD with_retries(Attempt attempt) {
    DWORD code = ERROR_SUCCESS;
    for (int i = 0; i < 20; ++i) {
        if (attempt()) {
            return ERROR_SUCCESS;
        }
        code = GetLastError();
        if (!in_use(code) && code != ERROR_ACCESS_DENIED) {
            return code;
        }
        Sleep(50);
    }
    return code;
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

}  // namespace

Result<std::vector<FileEntry>> list_files(const fs::path& folder, NameFilter wanted) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = (folder / L"*").native();
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return os_failure(Operation::read_folder, folder);
    }
    std::vector<FileEntry> files;
    do {
        if (plain_file(found.dwFileAttributes) &&
            (wanted == nullptr || wanted(fs::path(found.cFileName)))) {
            files.push_back({found.cFileName, to_local(found.ftLastWriteTime)});
        }
    } while (FindNextFileW(search, &found));
    const DWORD err = GetLastError();
    FindClose(search);
    if (err != ERROR_NO_MORE_FILES) {
        return os_failure(Operation::read_folder, folder, err);
    }
    std::sort(files.begin(), files.end(), [](const FileEntry& a, const FileEntry& b) {
        return a.name.native() < b.name.native();
    });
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

Result<FileContent> read_file(const fs::path& file) {
    HANDLE raw = INVALID_HANDLE_VALUE;
    const DWORD opened = with_retries([&] {
        raw = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        return raw != INVALID_HANDLE_VALUE;
    });
    Handle h(raw);
    if (!h.valid()) {
        return os_failure(Operation::read_file, file, opened);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.get(), &size)) {
        return os_failure(Operation::read_file, file);
    }
    FileContent content;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h.get(), &info)) {
        content.permissions = {true, info.dwFileAttributes, 0, 0};
    }
    Bytes& bytes = content.bytes;
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!ReadFile(h.get(), bytes.data() + done, want, &n, nullptr)) {
            return os_failure(Operation::read_file, file);
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    bytes.resize(done);
    return content;
}

Status check_writable(const fs::path& file) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return os_failure(Operation::check_file, file);
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Failure{Operation::check_file, Cause::read_only_file, 0, file};
    }
    return success();
}

Replaced replace_file(const fs::path& target, std::span<const std::uint8_t> bytes,
                      const Permissions& permissions, bool owner_writable) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(L".");
    std::random_device seed;
    std::mt19937 random(seed());
    fs::path temp;
    HANDLE raw = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && raw == INVALID_HANDLE_VALUE; ++attempt) {
        temp =
            folder / (std::string(kTempPrefix) + std::to_string(random() % 1000000) + kTempSuffix);
        raw = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            return ReplaceFailure{os_failure(Operation::create_temporary, folder)};
        }
    }
    Handle h(raw);
    if (!h.valid()) {
        return ReplaceFailure{os_failure(Operation::create_temporary, folder)};
    }
    const auto fail = [&](Operation operation, DWORD err = GetLastError()) {
        h.close();
        SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temp.c_str());
        return ReplaceFailure{os_failure(operation, target, err)};
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(h.get(), bytes.data() + done, want, &n, nullptr)) {
            return fail(Operation::write_file);
        }
        // A write that takes nothing would loop for ever.
        if (n == 0) {
            return fail(Operation::write_file, ERROR_WRITE_FAULT);
        }
        done += n;
    }
    if (!FlushFileBuffers(h.get())) {
        return fail(Operation::write_file);
    }
    if (!h.close()) {
        return fail(Operation::write_file);
    }
    if (permissions.known) {
        DWORD keep = permissions.mode & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
        if (owner_writable) {
            keep &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        }
        SetFileAttributesW(temp.c_str(), keep != 0 ? keep : FILE_ATTRIBUTE_NORMAL);
    }
    const DWORD moved = with_retries([&] {
        return MoveFileExW(temp.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
    if (moved != ERROR_SUCCESS) {
        SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temp.c_str());
        return ReplaceFailure{os_failure(Operation::replace_file, target, moved)};
    }
    return Done{};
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
        const fs::path name(found.cFileName);
        const DWORD skip = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if ((found.dwFileAttributes & skip) == 0 && is_temporary_name(name.string())) {
            SetFileAttributesW((folder / name).c_str(), FILE_ATTRIBUTE_NORMAL);
            if (DeleteFileW((folder / name).c_str())) {
                ++removed;
            }
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return removed;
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

// A player on Windows starts the program itself or a shortcut (which the shell resolves), so
// the executable's folder is the folder it was started from.
Result<fs::path> program_folder(const char*) {
    return executable_folder();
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
