#pragma once

#include <filesystem>

#include "core/selection.hpp"
#include "party/backup.hpp"
#include "platform/platform.hpp"

namespace qlm {

class FileSystem;
class Ui;

// Takes a refresh back: the backup's content goes into the selected savegame and the
// savegame's content into the backup, so that a restore can be taken back in turn. It goes
// ahead only where the savegame is the backup refreshed (an undo of the last refresh) or the
// backup is the savegame refreshed (an undo of a restore), or with force; everything a refresh
// would refuse in the savegame, a missing backup, or one that holds no party, is refused with
// nothing changed. Reports on one status line, "restoring '...' from 'qlm_backup.bak' ... ",
// completed with "done" or "failed: " and the reason, plus a message. Where the system can, the
// two files trade places in one step, so a crash leaves them both old or both new.
// Where the two already hold the same content there is nothing to take back: the line says so
// and nothing is written. The savegame and the backup are named within the held folder.
enum class Restored { done, same_already, not_done };
Restored restore(const platform::Folder& folder, const Selection& selection, FileSystem& files,
                 Ui& ui, bool force);

}  // namespace qlm
