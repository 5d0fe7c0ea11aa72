// quellmoor.com, the console companion of quellmoor.exe. A window program started from cmd
// runs beside it: cmd gives the prompt back at once, its answers arrive after the prompt, and
// %ERRORLEVEL% stays 0. cmd prefers a .com to an .exe of the same name, so "quellmoor" typed
// there starts this console program instead, which starts quellmoor.exe with the same
// command line on the same console, waits for it and hands back its exit status.
//
// The program tells of an end it meant by setting an event this companion hands it (the
// handle's number in QLM_COMPANION_EVENT): an end without it, a crash or a kill, whatever
// status the system then reports (0 after some kills, a negative number after a crash, which
// "if errorlevel 1" reads as success), is handed back as kAbnormalEnd.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "words/windows_errors.hpp"

namespace {

// The status of an end the program did not mean: positive, and none of its own (0 to 3).
constexpr DWORD kAbnormalEnd = 4;

// quellmoor.exe beside this file, whatever this file is called.
std::wstring program_beside_us() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            return {};
        }
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    return path.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + L"quellmoor.exe";
}

// Past MAX_PATH a program is started by its literal name (\\?\C:\... or \\?\UNC\server\...),
// the long-path-aware way; a system that still refuses that starts it by its short name.
std::wstring literal(const std::wstring& path) {
    if (path.starts_with(L"\\\\?\\")) {
        return path;
    }
    return path.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + path.substr(2) : L"\\\\?\\" + path;
}

std::wstring short_name(const std::wstring& path) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetShortPathNameW(path.c_str(), name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) {
            return {};
        }
        if (n < name.size()) {
            name.resize(n);
            return name;
        }
        name.resize(n);
    }
}

std::wstring widened(std::string_view text) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// Windows' words for an error, as an English Windows gives them, as the program gives them;
// the system's own for a code the table lacks.
std::wstring error_text(DWORD code) {
    const std::string_view known = qlm::words::windows_error_text(static_cast<int>(code));
    if (!known.empty()) {
        return widened(known);
    }
    LPWSTR text = nullptr;
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    const DWORD n =
        FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring words = n != 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
    LocalFree(text);
    while (!words.empty() &&
           (words.back() == L' ' || words.back() == L'\r' || words.back() == L'\n')) {
        words.pop_back();
    }
    return words.empty() ? L"error " + std::to_wstring(code) : words;
}

// A line on standard error: wide to a console, which shows it whatever its code page; UTF-8
// to a pipe or a file, as the program writes them.
void tell(const std::wstring& line) {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::wstring text = line + L"\r\n";
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(err, &mode) != 0) {
        WriteConsoleW(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n,
                        nullptr, nullptr);
    WriteFile(err, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The handle for the child: the same console, file or pipe, made inheritable.
HANDLE passed_on(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) {
        SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    return h;
}

}  // namespace

int main() {
    const std::wstring program = program_beside_us();
    // The command line as it was typed, the program's name included: the window program takes
    // the folder it works on from that name (a bare name typed means the current folder).
    std::wstring command_line = GetCommandLineW();
    // Started on a console of its own (from Explorer, or "start /wait" in cmd), there is
    // nobody to answer: the console goes at once, the program runs without one (its answers
    // then come in a message) and its status is still waited for.
    DWORD processes[2];
    const bool own_console = GetConsoleProcessList(processes, 2) == 1;
    if (own_console) {
        FreeConsole();
    }
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE meant_end = CreateEventW(&inherited, TRUE, FALSE, nullptr);
    if (meant_end != nullptr) {
        const std::wstring number = std::to_wstring(reinterpret_cast<std::uintptr_t>(meant_end));
        SetEnvironmentVariableW(L"QLM_COMPANION_EVENT", number.c_str());
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!own_console) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = passed_on(STD_INPUT_HANDLE);
        startup.hStdOutput = passed_on(STD_OUTPUT_HANDLE);
        startup.hStdError = passed_on(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION started{};
    const auto start = [&](const std::wstring& name) {
        return CreateProcessW(name.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              nullptr, &startup, &started) != 0;
    };
    bool ok = start(program.size() < MAX_PATH ? program : literal(program));
    DWORD code = ok ? 0 : GetLastError();
    if (!ok && program.size() >= MAX_PATH) {
        const std::wstring shorter = short_name(literal(program));
        ok = !shorter.empty() && start(shorter);
    }
    if (!ok) {
        tell(L"quellmoor: cannot start '" + program + L"': " + error_text(code));
        return 1;
    }
    CloseHandle(started.hThread);
    DWORD status = kAbnormalEnd;
    WaitForSingleObject(started.hProcess, INFINITE);
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hProcess);
    if (meant_end != nullptr && WaitForSingleObject(meant_end, 0) != WAIT_OBJECT_0) {
        if (!own_console) {
            wchar_t hex[16];
            std::swprintf(hex, 16, L"0x%08lX", status);
            tell(L"quellmoor: '" + program + L"' ended abnormally (status " + hex + L")");
        }
        status = kAbnormalEnd;
    }
    return static_cast<int>(status);
}
