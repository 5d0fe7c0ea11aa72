#pragma once

#include <filesystem>
#include <vector>

#include "core/result.hpp"
#include "platform/platform.hpp"

namespace qlm {

class FileSystem;
class Ui;
struct NotHeld;

// The locks of the folders a refresh or a restore writes in, held while this lives (or until
// let_go): one run at a time in each, whichever folder its names lie in.
class HeldFolders {
  public:
    // Whether folder is one of those locked: the same folder, whatever path it was opened by.
    bool covers(const platform::Folder& folder, FileSystem& files) const;
    // Lets every lock go, before the player is asked to read anything.
    void let_go() { held_.clear(); }

  private:
    friend Result<HeldFolders, NotHeld> hold_folders(const platform::Folder&,
                                                     const std::filesystem::path&, FileSystem&,
                                                     Ui&);
    struct Held {
        platform::FileIdentity identity;
        platform::FolderLock lock;
    };
    std::vector<platform::RealFile> linked_;  // the folders of links, held for their locks
    std::vector<Held> held_;                  // let go before linked_ closes their folders
};

// Why the folders are not held: another run held one of them longer than a refresh waits
// (Cause::folder_locked, naming that folder), which folder one is could not be told, or the
// player ended the wait (given_up: nothing more is to be said).
struct NotHeld {
    Failure failure;
    bool given_up = false;
};

// Locks every folder a refresh or a restore of the savegame name in folder writes in: folder
// itself and, where the savegame or the backup is a link, the folder each really lies in. Each
// folder once (given twice, by whatever path), in the order of their device and inode, which
// every run takes them in: two runs that share folders never hold one each while waiting for
// the other. A folder another run holds is waited for with a status line that says so,
// through ui.wait_a_little with a growing pause, up to kFolderLockWaitMs in all.
Result<HeldFolders, NotHeld> hold_folders(const platform::Folder& folder,
                                          const std::filesystem::path& name, FileSystem& files,
                                          Ui& ui);

}  // namespace qlm
