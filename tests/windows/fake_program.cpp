// Stands in for quellmoor.exe beside quellmoor.com, ending each of the ways the companion
// must tell apart. Usage (as the companion passes its own command line on):
//   quellmoor exit N   ends as meant with status N, a second later, telling the companion as
//                      quellmoor.exe does (it must wait for that second)
//   quellmoor crash    ends as a crash ends, with the access-violation status, telling nothing
//   quellmoor killed   is killed with status 0, telling nothing
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && std::wcscmp(argv[1], L"exit") == 0) {
        Sleep(1000);
        wchar_t text[32];
        const DWORD n = GetEnvironmentVariableW(L"QLM_COMPANION_EVENT", text, 32);
        if (n > 0 && n < 32) {
            SetEvent(reinterpret_cast<HANDLE>(
                static_cast<std::uintptr_t>(std::wcstoull(text, nullptr, 10))));
        }
        std::FILE* ended = _wfopen(L"ended.txt", L"w");
        if (ended != nullptr) {
            std::fclose(ended);
        }
        return static_cast<int>(std::wcstol(argv[2], nullptr, 10));
    }
    if (argc >= 2 && std::wcscmp(argv[1], L"crash") == 0) {
        ExitProcess(static_cast<UINT>(EXCEPTION_ACCESS_VIOLATION));
    }
    if (argc >= 2 && std::wcscmp(argv[1], L"killed") == 0) {
        TerminateProcess(GetCurrentProcess(), 0);
    }
    return 2;
}
