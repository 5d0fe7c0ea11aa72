// Holds a savegame folder's lock the way a running refresh or restore holds it, until told to
// let go: the test's stand-in for another Quellmoor (a window, a start script's --rest) that
// is stopped in the middle of its work.
// Usage: hold_folder FOLDER RELEASE
// Prints "held" once the lock is taken, then waits until the file RELEASE exists.
#include <windows.h>

#include <cstdio>
#include <filesystem>

#include "platform/platform.hpp"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: hold_folder FOLDER RELEASE\n", stderr);
        return 2;
    }
    auto folder = qlm::platform::open_folder(std::filesystem::path(argv[1]));
    if (!folder) {
        std::fputs("hold_folder: cannot open the folder\n", stderr);
        return 1;
    }
    auto lock = qlm::platform::lock_folder(folder.value(), 0);
    if (!lock) {
        std::fputs("hold_folder: the folder is locked already\n", stderr);
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    while (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES) {
        Sleep(50);
    }
    return 0;
}
