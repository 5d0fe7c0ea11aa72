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
    if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       nullptr, &startup, &started) == 0) {
        const DWORD code = GetLastError();
        std::fwprintf(stderr, L"quellmoor: cannot start '%ls' (error %lu)\n", program.c_str(),
                      code);
        return 1;
    }
    CloseHandle(started.hThread);
    DWORD status = kAbnormalEnd;
    WaitForSingleObject(started.hProcess, INFINITE);
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hProcess);
    if (meant_end != nullptr && WaitForSingleObject(meant_end, 0) != WAIT_OBJECT_0) {
        if (!own_console) {
            std::fwprintf(stderr, L"quellmoor: '%ls' ended abnormally (status 0x%08lX)\n",
                          program.c_str(), status);
        }
        status = kAbnormalEnd;
    }
    return static_cast<int>(status);
}
