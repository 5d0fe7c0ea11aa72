#pragma once

#include <filesystem>
#include <functional>

#include "core/result.hpp"

namespace qlm {

struct AppState;
class FileSystem;
class Form_main;
class Dialogs;

// Where the program lies; main passes the platform's answer, tests a folder of their own.
using ProgramFolder = std::function<Result<std::filesystem::path>()>;

// Shows the main window, takes the program's folder as the savegame folder, refuses a folder
// without savegames and loads the list. The event loop runs after it returns.
void start_up(AppState& state, FileSystem& files, Form_main& form, Dialogs& dialogs,
              const ProgramFolder& program_folder);

// The refusal of a folder without savegames; it ends the program.
void no_savegames(const AppState& state, Dialogs& dialogs);

}  // namespace qlm
