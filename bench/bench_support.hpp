#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/platform.hpp"
#include "savegame_fixture.hpp"

namespace qlm::bench {

// A folder of n files, half of them savegames with distinct times, made once per run. It also
// holds the temporary of a refresh that another window of the program is writing: every
// reload meets it and must leave it where it is.
inline const std::filesystem::path& folder_with(int n) {
    static std::map<int, std::unique_ptr<fixture::TempDir>> folders;
    auto& dir = folders[n];
    if (!dir) {
        dir = std::make_unique<fixture::TempDir>();
        for (int i = 0; i < n; ++i) {
            const bool savegame = i % 2 == 0;
            std::string name = "f";
            name += std::to_string(i);
            name += savegame ? ".SGM" : ".txt";
            const auto file = dir->path() / name;
            fixture::write_file(file, {});
            if (savegame) {
                fixture::set_local_mtime(file, 2026, 1 + i % 12, 1 + i % 28, i % 24, i % 60,
                                         i % 60);
            }
        }
        std::string live = platform::kTempPrefix;
        live += "Live01";
        live += platform::kTempSuffix;
        // Held open and locked for the whole run, as the writing refresh holds it.
        const int fd = ::open((dir->path() / live).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX);
        }
    }
    return dir->path();
}

}  // namespace qlm::bench
