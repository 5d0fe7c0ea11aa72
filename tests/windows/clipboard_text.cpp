// Prints the text on the Windows clipboard as UTF-8: what a message box copied on Ctrl+C, for
// a test to read the words the player saw. With --empty it empties the clipboard instead, so
// that the test can wait for the next copy to fill it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (!OpenClipboard(nullptr)) {
        return 1;
    }
    int status = 1;
    if (argc > 1 && std::strcmp(argv[1], "--empty") == 0) {
        status = EmptyClipboard() ? 0 : 1;
    } else if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
            const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
            std::string text(n > 0 ? n - 1 : 0, '\0');
            WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
            std::fwrite(text.data(), 1, text.size(), stdout);
            GlobalUnlock(data);
            status = 0;
        }
    }
    CloseClipboard();
    return status;
}
