// Exits 0 when AFTER is BEFORE with its party refreshed, for the real-window test's checks;
// else says where they first differ. With --lines NAME, prints the nine status lines of a
// refresh of NAME, from the golden pair, for the scripts to compare with.
#include <cstdio>
#include <exception>
#include <string>

#include "byte_difference.hpp"
#include "refreshed_lines.hpp"
#include "savegame_fixture.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BEFORE AFTER | --lines NAME\n", argv[0]);
        return 2;
    }
    if (std::string(argv[1]) == "--lines") {
        std::fputs(qlm::fixture::refreshed_text(argv[2]).c_str(), stdout);
        return 0;
    }
    try {
        // BEFORE is a savegame of the fixture, whose refreshed form is known without the code.
        const auto expected = qlm::fixture::as_refreshed(qlm::fixture::read_file(argv[1]));
        const std::string difference =
            qlm::fixture::first_difference(qlm::fixture::read_file(argv[2]), expected);
        if (!difference.empty()) {
            std::fprintf(stderr, "%s is not %s refreshed: %s\n", argv[2], argv[1],
                         difference.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
