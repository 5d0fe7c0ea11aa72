// Holds a file open the way a viewer, a backup tool or a virus scanner does, until told to let
// go: the test's stand-in for "another program".
// Usage: hold_file SHARE ACCESS FILE RELEASE
//   SHARE   none, read, readwrite or all (which other openers it lets in)
//   ACCESS  read or readwrite
// Prints "held" once the file is open, then waits until the file RELEASE exists.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fputs("usage: hold_file none|read|readwrite|all read|readwrite FILE RELEASE\n",
                   stderr);
        return 2;
    }
    DWORD share = 0;
    if (std::wcscmp(argv[1], L"read") == 0) {
        share = FILE_SHARE_READ;
    } else if (std::wcscmp(argv[1], L"readwrite") == 0) {
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    } else if (std::wcscmp(argv[1], L"all") == 0) {
        share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    }
    const DWORD access =
        std::wcscmp(argv[2], L"readwrite") == 0 ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    HANDLE held =
        CreateFileW(argv[3], access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_file: cannot open the file, error %lu\n", GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    while (GetFileAttributesW(argv[4]) == INVALID_FILE_ATTRIBUTES) {
        Sleep(50);
    }
    CloseHandle(held);
    return 0;
}
