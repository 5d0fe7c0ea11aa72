#include "party/held_folders.hpp"

#include <algorithm>
#include <utility>

#include "core/ui.hpp"
#include "party/backup.hpp"
#include "platform/file_system.hpp"
#include "words/messages.hpp"

namespace qlm {
namespace {

bool same_folder(const platform::FileIdentity& a, const platform::FileIdentity& b) {
    return platform::same_file(a, b);
}

// The pause before the next try: short at first, since most runs are over in a few
// milliseconds, then longer, so that a long wait costs nothing.
int next_pause(int pause) {
    constexpr int kLongestMs = 1000;
    return std::min(pause * 2, kLongestMs);
}

}  // namespace

bool HeldFolders::covers(const platform::Folder& folder, FileSystem& files) const {
    const auto identity = files.folder_identity(folder);
    return identity && std::any_of(held_.begin(), held_.end(), [&](const Held& h) {
               return same_folder(h.identity, identity.value());
           });
}

Result<HeldFolders, NotHeld> hold_folders(const platform::Folder& folder,
                                          const std::filesystem::path& name, FileSystem& files,
                                          Ui& ui) {
    HeldFolders held;
    // Where a name is a link, the folder its file really lies in, held with the locks. A link
    // that cannot be followed adds nothing: the work refuses it when it meets it.
    held.linked_.reserve(2);
    std::vector<const platform::Folder*> folders{&folder};
    for (const std::filesystem::path& named_as : {name, std::filesystem::path(kBackupName)}) {
        if (auto real = files.real_file(folder, named_as); real && real.value().linked()) {
            // Only its folder is needed: the file itself stays unheld, as Windows refuses a
            // rename over a file any handle holds.
            real.value().file = platform::HeldFile{};
            held.linked_.push_back(std::move(real).value());
            folders.push_back(&held.linked_.back().folder);
        }
    }
    struct Named {
        platform::FileIdentity identity;
        const platform::Folder* folder;
    };
    std::vector<Named> named;
    for (const platform::Folder* folder : folders) {
        auto identity = files.folder_identity(*folder);
        if (!identity) {
            return NotHeld{identity.error()};
        }
        if (std::none_of(named.begin(), named.end(), [&](const Named& n) {
                return same_folder(n.identity, identity.value());
            })) {
            named.push_back({identity.value(), folder});
        }
    }
    std::sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
        return std::pair(a.identity.device, a.identity.inode) <
               std::pair(b.identity.device, b.identity.inode);
    });

    int waited = 0;
    int pause = 50;
    const platform::Folder* waiting = nullptr;  // the folder the status line waits for
    const auto stop_waiting = [&](std::string_view ending) {
        if (waiting != nullptr) {
            ui.status_append(ending);
            ui.done_waiting();
            waiting = nullptr;
        }
    };
    for (const Named& n : named) {
        for (;;) {
            auto lock = files.lock_folder(*n.folder, 0);
            if (lock) {
                held.held_.push_back({n.identity, std::move(lock).value()});
                break;
            }
            if (lock.error().cause != Cause::folder_locked) {
                stop_waiting(words::kDone);
                return NotHeld{lock.error()};
            }
            if (waited >= kFolderLockWaitMs) {
                stop_waiting(words::kWaitTimedOut);
                return NotHeld{lock.error()};
            }
            if (waiting != n.folder) {
                stop_waiting(words::kDone);
                ui.status_add(words::waiting_for_folder(n.folder->path()));
                waiting = n.folder;
            }
            const int step = std::min(pause, kFolderLockWaitMs - waited);
            if (!ui.wait_a_little(step)) {
                stop_waiting(words::kWaitGivenUp);
                return NotHeld{lock.error(), true};
            }
            waited += step;
            pause = next_pause(pause);
        }
    }
    stop_waiting(words::kDone);
    return held;
}

}  // namespace qlm
