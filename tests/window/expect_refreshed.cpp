// Exits 0 when AFTER is BEFORE with its party refreshed, for the real-window test's checks.
#include <cstdio>
#include <exception>

#include "savegame_fixture.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BEFORE AFTER\n", argv[0]);
        return 2;
    }
    try {
        // BEFORE is a savegame of the fixture, whose refreshed form is known without the code.
        const auto expected = qlm::fixture::as_refreshed(qlm::fixture::read_file(argv[1]));
        if (qlm::fixture::read_file(argv[2]) != expected) {
            std::fprintf(stderr, "%s is not %s refreshed\n", argv[2], argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
