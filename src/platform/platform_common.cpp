#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <system_error>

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

#ifndef _WIN32
// Windows has its own: the standard library there does not see links.
Result<std::filesystem::path> real_file(const std::filesystem::path& file) {
    std::error_code ec;
    const bool link = std::filesystem::is_symlink(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        // Not knowing would mean replacing a link by a file, leaving the real one behind.
        const Cause cause = ec == std::errc::permission_denied ? Cause::permission_denied
                            : ec == std::errc::io_error        ? Cause::io_error
                                                               : Cause::other;
        return Failure{Operation::resolve_link, cause, ec.value(), file};
    }
    if (!link) {
        return file;  // also where the file is gone: the read that follows says so
    }
    std::filesystem::path real = std::filesystem::canonical(file, ec);
    if (ec == std::errc::no_such_file_or_directory) {
        return file;  // a dangling link: the read that follows says the file is not there
    }
    if (ec) {
        const Cause cause = ec == std::errc::no_such_file_or_directory       ? Cause::not_found
                            : ec == std::errc::too_many_symbolic_link_levels ? Cause::too_many_links
                            : ec == std::errc::permission_denied ? Cause::permission_denied
                                                                 : Cause::other;
        return Failure{Operation::resolve_link, cause, ec.value(), file};
    }
    return real;
}
#endif

Result<std::filesystem::path> absolute_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    if (ec) {
        const Cause cause = ec == std::errc::no_such_file_or_directory ? Cause::not_found
                            : ec == std::errc::permission_denied       ? Cause::permission_denied
                                                                       : Cause::other;
        return Failure{Operation::find_current_folder, cause, ec.value(), {}};
    }
    absolute = absolute.lexically_normal();
    // "WIZGOLD/" names the same folder as "WIZGOLD"; the messages show it without the slash.
    if (!absolute.has_filename() && absolute.has_relative_path()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

}  // namespace qlm::platform
