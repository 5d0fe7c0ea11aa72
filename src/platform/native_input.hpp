#pragma once

#include <cstdint>
#include <string_view>

namespace qlm::platform {

// What one of the window system's own events says about the player's input, as far as telling
// how the window was brought back needs it.
enum class NativeInput {
    other,
    // A mouse button went down in the window. On X11 the press that activates a click-to-focus
    // window reaches it before the focus does (its slave-device copy is not held by the window
    // manager's grab), so it is seen before the activation.
    press,
    // Windows asks the window whether a press in its client area may activate it
    // (WM_MOUSEACTIVATE): the activation that follows comes with that press.
    activation_by_press,
};

// kind is the toolkit's name for the event's type ("xcb_generic_event_t",
// "windows_generic_MSG"), event the event itself, window the native id of the window watched
// (an X window or an HWND). Events of other kinds and other windows are NativeInput::other.
NativeInput classify_native_input(std::string_view kind, const void* event, std::uintptr_t window);

// The time the system gave a press event (Windows: GetMessageTime's milliseconds), comparable
// with input_clock(); 0 where the system gives none comparable (X11's is the server's own).
std::uint32_t native_event_time(std::string_view kind, const void* event);
// The system's clock of input times, now; 0 where there is none to compare with.
std::uint32_t input_clock();

// Whether a mouse button's press in window is already waiting in the system's queue, not yet
// handed to the toolkit: on Windows the press that brought the window back can wait there while
// the activation is reported (wine posts it after the activation). Elsewhere false: X11 delivers
// that press before the focus.
bool press_queued(std::uintptr_t window);

}  // namespace qlm::platform
