/*
 * Answers null events itself, since the per-system os functions it forwards to must not be given
 * one.
 */
#include "platform/native_input.hpp"

#include "platform/os.hpp"

namespace qlm::platform {

NativeInput classify_native_input(std::string_view kind, const void* event, std::uintptr_t window) {
    return event == nullptr ? NativeInput::other : os::classify_input(kind, event, window);
}

std::uint32_t press_age_ms(std::string_view kind, const void* event) {
    // Callers cannot tell this 0 from a press made just now.
    return event == nullptr ? 0 : os::press_age_ms(kind, event);
}

}  // namespace qlm::platform
