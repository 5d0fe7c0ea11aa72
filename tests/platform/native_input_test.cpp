/*
 * Checks how raw window-system events are sorted into press, wheel, activation_by_press or other,
 * and what age a press is given. Events are built in memory, so no display or window is needed:
 * the Linux half writes X11 events byte by byte, and the Windows half fills MSG structures. Each
 * event goes to classify_native_input with the name of its kind and the id of the window that
 * counts as ours. On a system that is neither Linux nor Windows no test remains.
 */
#include "platform/native_input.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace qlm::platform {
namespace {

#ifdef __linux__
// X11 is read by the Linux file of the platform.
constexpr std::uint32_t kOurs = 0x600006;
// Only has to differ from kOurs, so that an event carrying it belongs to some other window.
constexpr std::uint32_t kOther = 0x800003;

// An X11 event of 32 bytes (64 for XInput 2's), laid out as the protocol lays it out.
struct XEvent {
    // Zeroed, so a field no builder writes reads as 0. The larger of the two sizes is used for
    // both kinds of event.
    std::array<unsigned char, 64> bytes{};
    // Copies the first size bytes of value as they lie in memory, which gives its low bytes on a
    // little-endian machine: 0x600006 with size 4 becomes 06 00 60 00. Size may be at most 4 and
    // offset plus size at most 64. Returning the event lets the writes be chained.
    XEvent& at(std::size_t offset, std::uint32_t value, std::size_t size) {
        std::memcpy(bytes.data() + offset, &value, size);
        return *this;
    }
};

// The event type is in byte 0, the button in byte 1 and the event window in bytes 12 to 15.
XEvent core(std::uint8_t type, std::uint32_t window, std::uint8_t button = 1) {
    return XEvent{}.at(0, type, 1).at(1, button, 1).at(12, window, 4);
}
// An XInput 2 event arrives as the generic event, type 35, with the extension's opcode in byte 1.
// Its own type follows at 8, the button at 16 and the event window at 24, so a reader has to tell
// the two layouts apart before it looks for the window.
XEvent xinput(std::uint16_t type, std::uint32_t window, std::uint32_t button = 1) {
    return XEvent{}.at(0, 35, 1).at(1, 131, 1).at(8, type, 2).at(16, button, 4).at(24, window, 4);
}

TEST(NativeInput, X11PressesInTheWindowAreTold) {
    struct Case {
        const char* title;
        XEvent event;
        NativeInput expected;
    };
    // X11 has no wheel event: buttons 4 to 7 are the wheel, and button 8 is a press again. The
    // rows in another window show that the window decides before the button does. In 4 | 0x80 the
    // top bit marks an event sent by a client, and it must be masked off before the type is
    // compared.
    const Case cases[] = {
        {"XInput 2 press", xinput(4, kOurs), NativeInput::press},
        {"XInput 2 right button", xinput(4, kOurs, 3), NativeInput::press},
        {"XInput 2 wheel up", xinput(4, kOurs, 4), NativeInput::wheel},
        {"XInput 2 wheel down", xinput(4, kOurs, 5), NativeInput::wheel},
        {"XInput 2 wheel sideways", xinput(4, kOurs, 7), NativeInput::wheel},
        {"XInput 2 back button", xinput(4, kOurs, 8), NativeInput::press},
        {"core wheel", core(4, kOurs, 4), NativeInput::wheel},
        {"core wheel sideways", core(4, kOurs, 6), NativeInput::wheel},
        {"core wheel in another window", core(4, kOther, 5), NativeInput::other},
        {"XInput 2 press in another window", xinput(4, kOther), NativeInput::other},
        {"XInput 2 release", xinput(5, kOurs), NativeInput::other},
        {"XInput 2 motion", xinput(6, kOurs), NativeInput::other},
        {"core press", core(4, kOurs), NativeInput::press},
        {"core press sent by a client", core(4 | 0x80, kOurs), NativeInput::press},
        {"core press in another window", core(4, kOther), NativeInput::other},
        {"core release", core(5, kOurs), NativeInput::other},
        {"focus in", core(9, kOurs), NativeInput::other},
        {"key press", core(2, kOurs), NativeInput::other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_native_input("xcb_generic_event_t", c.event.bytes.data(), kOurs),
                  c.expected)
            << c.title;
    }
    const XEvent press = xinput(4, kOurs);
    // The same bytes count as a press under their own name, so only the name of the kind makes the
    // difference here.
    EXPECT_EQ(classify_native_input("windows_generic_MSG", press.bytes.data(), kOurs),
              NativeInput::other)
        << "another kind of event is not read as X11's";
    EXPECT_EQ(classify_native_input("xcb_generic_event_t", nullptr, kOurs), NativeInput::other);
    EXPECT_EQ(press_age_ms("xcb_generic_event_t", press.bytes.data()), 0u)
        << "X11's times are the server's, not comparable with now";
}
#endif

#ifdef _WIN32
TEST(NativeInput, WindowsMouseActivationInTheClientAreaIsAPress) {
    // No window stands behind these two values; they only need to differ from each other.
    const HWND ours = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10010));
    const HWND other = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x20020));
    struct Case {
        const char* title;
        MSG msg;
        NativeInput expected;
    };
    // Fields not given stay 0, the time among them, so the age of a press has to be set separately
    // below.
    const auto msg = [](HWND w, UINT m, LPARAM l) {
        MSG out{};
        out.hwnd = w;
        out.message = m;
        out.lParam = l;
        return out;
    };
    // WM_MOUSEACTIVATE carries the hit-test code in the low word of lParam and the mouse message
    // in the high word. The first three rows differ only in the low word, so HTCLIENT alone makes
    // an activation a press.
    const Case cases[] = {
        {"client area", msg(ours, WM_MOUSEACTIVATE, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
         NativeInput::activation_by_press},
        {"title bar", msg(ours, WM_MOUSEACTIVATE, MAKELPARAM(HTCAPTION, WM_LBUTTONDOWN)),
         NativeInput::other},
        {"frame", msg(ours, WM_MOUSEACTIVATE, MAKELPARAM(HTLEFT, WM_LBUTTONDOWN)),
         NativeInput::other},
        {"left press", msg(ours, WM_LBUTTONDOWN, 0), NativeInput::press},
        {"right double-click", msg(ours, WM_RBUTTONDBLCLK, 0), NativeInput::press},
        {"release", msg(ours, WM_LBUTTONUP, 0), NativeInput::other},
        {"another window", msg(other, WM_LBUTTONDOWN, 0), NativeInput::other},
        {"activation", msg(ours, WM_ACTIVATE, 0), NativeInput::other},
        {"wheel", msg(ours, WM_MOUSEWHEEL, 0), NativeInput::wheel},
        {"sideways wheel", msg(ours, WM_MOUSEHWHEEL, 0), NativeInput::wheel},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_native_input("windows_generic_MSG", &c.msg,
                                        reinterpret_cast<std::uintptr_t>(ours)),
                  c.expected)
            << c.title;
    }
    MSG press = msg(ours, WM_LBUTTONDOWN, 0);
    // Message times are GetTickCount milliseconds. The clock moves on before the age is taken,
    // hence at least 250; the bound of 5000 leaves room for a slow machine.
    press.time = GetTickCount() - 250;
    const std::uint32_t age = press_age_ms("windows_generic_MSG", &press);
    EXPECT_GE(age, 250u);
    EXPECT_LT(age, 5000u);
    // 3600000 ms is one hour. Unsigned subtraction keeps the distance right even if the system has
    // run for less than that and the value wraps.
    press.time = GetTickCount() - 3600000;
    EXPECT_EQ(press_age_ms("windows_generic_MSG", &press), 0u) << "an hour ago is no time given";
}
#endif

}  // namespace
}  // namespace qlm::platform
