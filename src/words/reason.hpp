#pragma once

#include <filesystem>
#include <string>

#include "core/result.hpp"

// The one place where a failure the platform layer reports becomes the player's words. They
// are English, as every other text of the program, whatever the system's language.
namespace qlm {

// A file's name in single quotes, for display.
std::string quoted(const std::filesystem::path& file);

// The reason a status line gives after "failed: ", for example
// "cannot write 'GAME1.SGM': No space left on device".
std::string reason(const Failure& failure);

// The message for a folder given at start-up that cannot be worked on: the path as given,
// what is wrong with it, and what would do instead. A Failure with Cause::not_a_file says that
// the path names neither a folder nor a savegame.
std::string folder_refusal(const std::filesystem::path& given, const Failure& failure);

// The message for a file given at start-up whose name the list would not show (x.sGm): the
// path as given and the six spellings a savegame's name ends in.
std::string savegame_name_refusal(const std::filesystem::path& given);

// A path as a message shows it: one far longer than a message is wide keeps its beginning and
// its end.
std::string shown_path(const std::filesystem::path& path);

// What the player can do about the failure, as a sentence of its own; empty where the reason
// says all there is.
std::string remedy(const Failure& failure);

}  // namespace qlm
