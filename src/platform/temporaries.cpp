/*
 * Recognises temporary files by the shape of their name and clears leftover ones from a folder,
 * returning how many it deleted.
 */
#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

#include "platform/platform.hpp"

namespace qlm::platform {
namespace fs = std::filesystem;

bool is_temporary_name(const fs::path& name) {
    const std::string text = name.string();
    const std::string prefix = kTempPrefix;
    const std::string suffix = kTempSuffix;
    // At least one character must lie between prefix and suffix; this also keeps the subtraction
    // below from wrapping round.
    if (text.size() <= prefix.size() + suffix.size() || !text.starts_with(prefix) ||
        !text.ends_with(suffix)) {
        return false;
    }
    // The unique part is at most six letters or digits; any other name is the player's.
    const std::string unique =
        text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    return unique.size() <= 6 && std::all_of(unique.begin(), unique.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0;
           });
}

int remove_stale_temporaries(const fs::path& folder) {
    int removed = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        // Kept apart from ec, so an entry that cannot be removed is skipped without ending the
        // scan.
        std::error_code kind;
        // is_regular_file follows links, so a link to a file needs the second test.
        if (is_temporary_name(it->path().filename()) && it->is_regular_file(kind) &&
            !it->is_symlink(kind) && fs::remove(it->path(), kind)) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace qlm::platform
