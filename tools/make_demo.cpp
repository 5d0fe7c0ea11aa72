// Writes a few savegames with wounded, poisoned parties and distinct modification times into a
// folder, so the program can be tried without the game.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "savegame_fixture.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    using qlm::fixture::PartyNames;
    const fs::path folder = argv[1];
    struct Demo {
        const char* name;
        PartyNames party;
        int day;
        int hour;
    };
    // The times do not follow the order of the table: GAME1.SGM is the oldest, then GOLD.DBS,
    // GAME2.SGM and Keep.Sgm, so sorting by time and by name give different lists.
    const Demo demos[] = {
        {"GAME1.SGM", {"Brannoc", "Ilsa", "Mordwen", "Tavi", "Quill", "Ysolde"}, 18, 21},
        {"GAME2.SGM", {"Oskar", "Fenna", "Rurik", "Lys", "Grom", "Vael"}, 20, 9},
        {"Keep.Sgm", {"Hadrun", "Sefa", "Ottil", "Brisk", "Maelis", "Juno"}, 21, 16},
        {"GOLD.DBS", {"Ash", "Corwen", "Dalla", "Eirik", "Fiora", "Gunn"}, 19, 13},
    };
    try {
        fs::create_directories(folder);
        // Counts up through the table, 11 for the first file to 14 for the last, so moving an
        // entry changes its seed.
        std::uint32_t seed = 11;
        for (const Demo& demo : demos) {
            const fs::path file = folder / demo.name;
            qlm::fixture::write_file(file, qlm::fixture::make_savegame(17000, demo.party, seed++));
            // Set after the write, which would otherwise leave the current time on the file.
            qlm::fixture::set_local_mtime(file, 2026, 12, demo.day, demo.hour, 30, 0);
            std::printf("  %s\n", file.string().c_str());
        }
    } catch (const std::exception& e) {
        // Files written before the failure stay in the folder.
        std::fprintf(stderr, "cannot make the demo folder: %s\n", e.what());
        return 1;
    }
    return 0;
}
