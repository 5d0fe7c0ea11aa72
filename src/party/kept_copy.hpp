#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/platform.hpp"

namespace qlm::party {

// A restore by renames keeps the savegame's content under a name of its own beside the backup
// until the backup takes it. A file is taken for such a copy only where its name carries the
// tag of the restore that made it, its content matches the tag, and it is a plain file of one
// name that belongs to the user running the program: anything else of that form is the
// player's, left alone.
struct KeptTag {
    std::uint32_t savegame = 0;  // the savegame's name
    std::uint64_t backup = 0;    // the backup's content when the copy was made
    std::uint64_t content = 0;   // the copy's own content: the savegame's then
    friend bool operator==(const KeptTag&, const KeptTag&) = default;
};

// Hashes of a savegame's name (in any case: the same file may be typed either way where the
// system ignores case) and of a content, cut to the widths the name carries.
std::uint32_t name_tag(const std::filesystem::path& savegame);
std::uint64_t content_tag(std::span<const std::uint8_t> bytes);

KeptTag kept_tag(const std::filesystem::path& savegame, std::span<const std::uint8_t> backup,
                 std::span<const std::uint8_t> content);

// The longest name, in the system's units, that the file systems the game lives on take.
inline constexpr std::size_t kLongestName = 255;
// How many names a restore tries for its copy before it gives up: each one taken is a file of
// the player's or of another user's, never replaced.
inline constexpr int kKeptAttempts = 20;

// The copy's name: the savegame's name (its end cut off where the whole would be too long),
// the tag, the try (from 1) and ".qlm_old"; for example
// "GAME1.SGM.1a2b3c4d-0123456789ab-ba9876543210.qlm_old".
std::filesystem::path kept_name(const std::filesystem::path& savegame, const KeptTag& tag,
                                int attempt);

// The tag a name of that form carries; nothing for any other name.
std::optional<KeptTag> tag_of(platform::NativeName name);

// Whether a name has that form, for a listing's filter.
bool has_kept_form(platform::NativeName name);

}  // namespace qlm::party
