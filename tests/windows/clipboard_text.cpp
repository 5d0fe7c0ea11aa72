// Prints the text on the Windows clipboard as UTF-8: what a message box copied on Ctrl+C, for
// a test to read the words the player saw.
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
    if (!OpenClipboard(nullptr)) {
        return 1;
    }
    int status = 1;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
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
