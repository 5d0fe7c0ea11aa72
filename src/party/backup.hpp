#pragma once

#include <string_view>

namespace qlm {

// The backup a refresh writes and a restore reads back, beside the savegame in its folder.
inline constexpr std::string_view kBackupName = "qlm_backup.bak";

// How long a refresh or a restore waits for another one that holds the folder's lock, in ms.
inline constexpr int kFolderLockWaitMs = 10'000;

}  // namespace qlm
