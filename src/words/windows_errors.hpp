#pragma once

#include <string_view>

#include "core/result.hpp"

// Windows' own words for the errors a player meets, as an English Windows shows them, so that
// the program says what Explorer and cmd say, whatever the system's language.
namespace qlm::words {

// The text Windows gives the error code, or an empty view for a code the table lacks.
std::string_view windows_error_text(int code);

// The Windows error that stands for a cause reported without a code of its own.
int windows_error_of(Cause cause);

}  // namespace qlm::words
