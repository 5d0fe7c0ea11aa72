#include "platform/native_input.hpp"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace qlm::platform {
namespace {

template <typename T>
T field(const void* event, std::size_t offset) {
    T value{};
    std::memcpy(&value, static_cast<const unsigned char*>(event) + offset, sizeof value);
    return value;
}

// The X11 protocol's own numbers, so that no X header is needed: a core ButtonPress (4) names
// its window at byte 12; an XInput 2 event is a GenericEvent (35) whose type, at byte 8, is
// XI_ButtonPress (4) and whose window is at byte 24.
NativeInput classify_xcb(const void* event, std::uintptr_t window) {
    constexpr std::uint8_t kButtonPress = 4;
    constexpr std::uint8_t kGenericEvent = 35;
    constexpr std::uint16_t kXiButtonPress = 4;
    const std::uint8_t type =
        field<std::uint8_t>(event, 0) & 0x7f;  // the top bit: sent by a client
    if (type == kButtonPress) {
        return field<std::uint32_t>(event, 12) == window ? NativeInput::press : NativeInput::other;
    }
    if (type == kGenericEvent && field<std::uint16_t>(event, 8) == kXiButtonPress) {
        return field<std::uint32_t>(event, 24) == window ? NativeInput::press : NativeInput::other;
    }
    return NativeInput::other;
}

}  // namespace

NativeInput classify_native_input(std::string_view kind, const void* event, std::uintptr_t window) {
    if (event == nullptr) {
        return NativeInput::other;
    }
    if (kind == "xcb_generic_event_t") {
        return classify_xcb(event, window);
    }
#ifdef _WIN32
    if (kind == "windows_generic_MSG") {
        const MSG& msg = *static_cast<const MSG*>(event);
        if (reinterpret_cast<std::uintptr_t>(msg.hwnd) != window) {
            return NativeInput::other;
        }
        switch (msg.message) {
            case WM_MOUSEACTIVATE:
                // A press on the title bar or the frame (HTCAPTION, ...) is no press in the
                // window: coming back by it rescans, as by the task bar.
                return LOWORD(msg.lParam) == HTCLIENT ? NativeInput::activation_by_press
                                                      : NativeInput::other;
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
            case WM_XBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
            case WM_RBUTTONDBLCLK:
            case WM_MBUTTONDBLCLK:
            case WM_XBUTTONDBLCLK:
                return NativeInput::press;
            default:
                return NativeInput::other;
        }
    }
#endif
    return NativeInput::other;
}

std::uint32_t native_event_time(std::string_view kind, const void* event) {
#ifdef _WIN32
    if (kind == "windows_generic_MSG" && event != nullptr) {
        return static_cast<const MSG*>(event)->time;
    }
#else
    (void)kind;
    (void)event;
#endif
    return 0;
}

std::uint32_t input_clock() {
#ifdef _WIN32
    return GetTickCount();
#else
    return 0;
#endif
}

bool press_queued(std::uintptr_t window) {
#ifdef _WIN32
    // The window's id as Qt gives it: a handle carried as a number.
    const HWND hwnd = reinterpret_cast<HWND>(window);  // NOLINT(performance-no-int-to-ptr)
    for (const UINT down :
         {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_XBUTTONDOWN, WM_LBUTTONDBLCLK,
          WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_XBUTTONDBLCLK}) {
        MSG msg{};
        // Looked at only: the toolkit takes it from the queue in its turn.
        if (PeekMessageW(&msg, hwnd, down, down, PM_NOREMOVE | PM_NOYIELD) != 0) {
            return true;
        }
    }
    return false;
#else
    (void)window;
    return false;
#endif
}

}  // namespace qlm::platform
