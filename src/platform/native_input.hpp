#pragma once

#include <cstdint>
#include <string_view>

namespace qlm::platform {

// What one of the window system's own events says about the player's input, as far as the
// window's judgement of what the player meant needs it. Each system reads its own events in its
// own file (os.hpp says which).
enum class NativeInput {
    other,
    // A mouse button went down in the window. On X11 the press that activates a click-to-focus
    // window reaches it before the focus does (its slave-device copy is not held by the window
    // manager's grab), so it is seen before the activation.
    press,
    // A turn of the wheel (X11 reports it as a press of buttons 4 to 7, a touch pad's scroll
    // too): no press, and never a return by a click.
    wheel,
    // Windows asks the window whether a press in its client area may activate it
    // (WM_MOUSEACTIVATE): the activation that follows comes with that press.
    activation_by_press,
};

// kind is the toolkit's name for the event's type ("xcb_generic_event_t",
// "windows_generic_MSG"), event the event itself, window the native id of the window watched
// (an X window or an HWND). Events of other kinds and other windows are NativeInput::other.
NativeInput classify_native_input(std::string_view kind, const void* event, std::uintptr_t window);

// How many milliseconds ago the system says the press event was made (Windows: its message time
// against the tick count, as wine hands the press that brought the window back over only after
// the activation); 0 where the system gives no time comparable with now (X11's is the server's
// own clock, and its press arrives in order).
std::uint32_t press_age_ms(std::string_view kind, const void* event);

}  // namespace qlm::platform
