#pragma once

#include <string_view>

namespace qlm {

struct AppState;
class FileSystem;
class Ui;

inline constexpr std::string_view kBackupName = "qlm_backup.bak";
inline constexpr std::string_view kProgramName = "Quellmoor";

// Backs up the selected savegame to the backup file, then refreshes the six characters of its
// party, reporting every step as a status line. A failure completes the current line with
// "failed: " and the reason, is shown in a message and leaves the savegame wholly old or wholly
// refreshed; only a savegame too short to hold a party ends the program.
void fill_up(const AppState& state, FileSystem& fs, Ui& ui);

}  // namespace qlm
