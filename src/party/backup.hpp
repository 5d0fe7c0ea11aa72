#pragma once

#include <string_view>

namespace qlm {

// The backup a refresh writes and a restore reads back, beside the savegame in its folder.
inline constexpr std::string_view kBackupName = "qlm_backup.bak";

}  // namespace qlm
