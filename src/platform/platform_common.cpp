#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace qlm::platform {

bool is_temporary_name(std::string_view name) {
    const std::string_view prefix = kTempPrefix;
    const std::string_view suffix = kTempSuffix;
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return false;
    }
    // The unique part is at most six letters or digits; any other name is the player's.
    const std::string_view unique =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return unique.size() <= 6 && std::all_of(unique.begin(), unique.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0;
           });
}

}  // namespace qlm::platform
