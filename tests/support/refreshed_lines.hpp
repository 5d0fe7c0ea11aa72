#pragma once

#include <string>
#include <vector>

#include "savegame_fixture.hpp"

// What a refresh that goes well shows, written out here from the golden pair (tests/data): the
// names are read from golden.sgm's records where its README places them, not from the program.
namespace qlm::fixture {

inline const std::string kFinishedLine = "closing file ... done.   ready_______________________";

// The six names of the golden pair's party, in record order.
inline std::vector<std::string> golden_names() {
    constexpr std::size_t kBlock = 3504;
    constexpr std::size_t kRecord = 584;
    constexpr std::size_t kNameLength = 7;
    const Bytes& golden = golden_savegame();
    std::vector<std::string> names;
    for (std::size_t k = 0; k < 6; ++k) {
        std::string name;
        const std::size_t at = golden.size() - kBlock + kRecord * k;
        for (std::size_t i = 0; i < kNameLength && golden[at + i] != 0; ++i) {
            name += static_cast<char>(golden[at + i]);
        }
        names.push_back(name);
    }
    return names;
}

// The nine status lines of a refresh of savegame name whose party is the golden pair's: the
// backup, the opening, one line per character, the closing.
inline std::vector<std::string> refreshed_lines(const std::string& name = "GAME1.SGM") {
    std::vector<std::string> lines = {"writing 'qlm_backup.bak' ... done",
                                      "opening '" + name + "' ... done"};
    for (const std::string& character : golden_names()) {
        lines.push_back("modifying '" + character + "' ... done");
    }
    lines.push_back(kFinishedLine);
    return lines;
}

// The same, as the console prints them: a line each.
inline std::string refreshed_text(const std::string& name = "GAME1.SGM") {
    std::string text;
    for (const std::string& line : refreshed_lines(name)) {
        text += line + "\n";
    }
    return text;
}

}  // namespace qlm::fixture
