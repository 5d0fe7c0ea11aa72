#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "savegame_fixture.hpp"

namespace qlm::bench {

// A folder of n files, half of them savegames with distinct times, made once per run.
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
    }
    return dir->path();
}

}  // namespace qlm::bench
