#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qlm {

// Windows-1252 bytes (the games' character names) as UTF-8.
std::string cp1252_to_utf8(std::string_view bytes);

// A file name for display: UTF-8, with bytes that are not valid UTF-8 replaced by U+FFFD.
// The real name stays in the path for every file operation.
std::string display_name(const std::filesystem::path& name);

// Valid UTF-8 stays as it is; every invalid byte becomes U+FFFD.
std::string sanitize_utf8(std::string_view bytes);

}  // namespace qlm
