#pragma once

#include <filesystem>
#include <string_view>

#include "core/selection.hpp"
#include "party/backup.hpp"
#include "platform/platform.hpp"

namespace qlm {

class FileSystem;
class Ui;

// Backs up the selected savegame of the held folder to the backup file, then refreshes the six
// characters of its party, reporting every step as a status line. Everything that can be known
// before writing is checked first, so a refused file changes nothing and the previous backup
// stays. A failure completes the current line with "failed: " and the reason, is shown in a
// message and leaves the savegame wholly old or wholly refreshed; only a savegame too short to
// hold a party ends the program.
void fill_up(const platform::Folder& folder, const Selection& selection, FileSystem& files, Ui& ui);

}  // namespace qlm
