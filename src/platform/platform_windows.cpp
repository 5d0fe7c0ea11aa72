#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <random>
#include <string>

#include "core/text.hpp"
#include "platform/platform.hpp"

namespace qlm::platform {
namespace fs = std::filesystem;

namespace {

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "'" + std::string at -O2.
std::string quoted(const fs::path& p) {
    std::string text(1, '\'');
    text += display_name(p.filename());
    text += '\'';
    return text;
}

std::string message_of(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n > 0 ? std::wstring(buffer, n) : L"error " + std::to_wstring(code);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) {
        text.pop_back();
    }
    return display_name(fs::path(text));
}

Error os_error(const std::string& what, DWORD code = GetLastError()) {
    return Error{what + ": " + message_of(code)};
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

Error use_error(const std::string& what, const fs::path& file, DWORD code) {
    if (in_use(code)) {
        return Error{quoted(file) + " is in use by another program"};
    }
    return os_error(what, code);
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
        return os_error("cannot read the folder");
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
        return os_error("cannot read the folder", err);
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
        return use_error("cannot read " + quoted(file), file, opened);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.get(), &size)) {
        return os_error("cannot read " + quoted(file));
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
            return os_error("cannot read " + quoted(file));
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
        return os_error("cannot open " + quoted(file));
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Error{quoted(file) + " is read-only"};
    }
    return success();
}

Status replace_file(const fs::path& target, std::span<const std::uint8_t> bytes,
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
            return os_error("cannot create a file in the folder");
        }
    }
    Handle h(raw);
    if (!h.valid()) {
        return os_error("cannot create a file in the folder");
    }
    const auto fail = [&](const std::string& what) {
        const DWORD err = GetLastError();
        h.close();
        SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temp.c_str());
        return os_error(what, err);
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(h.get(), bytes.data() + done, want, &n, nullptr)) {
            return fail("cannot write " + quoted(target));
        }
        done += n;
    }
    if (!FlushFileBuffers(h.get())) {
        return fail("cannot write " + quoted(target));
    }
    if (!h.close()) {
        return fail("cannot write " + quoted(target));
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
        return use_error("cannot replace " + quoted(target), target, moved);
    }
    return success();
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
            return os_error("cannot find the program's folder");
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

}  // namespace qlm::platform
