/*
 * Answers three yes-or-no questions about file names by comparing their characters in place. The
 * list's rule matches the last three characters exactly, while the other two checks fold ASCII
 * case through lower.
 */
#include "core/savegame_name.hpp"

#include <algorithm>
#include <array>

namespace qlm {
namespace {

template <typename Char>
Char lower(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

// Only the name's characters are folded, so tail must be given in lower case.
bool ends_with_ignoring_case(NativeName name, std::string_view tail) {
    return name.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), name.end() - static_cast<long>(tail.size()),
                      [](char t, auto c) { return lower(c) == static_cast<decltype(c)>(t); });
}

}  // namespace

bool is_savegame_name(NativeName name) {
    static constexpr std::array<std::string_view, 6> kEndings = {"sgm", "SGM", "Sgm",
                                                                 "dbs", "DBS", "Dbs"};
    // For a shorter name the subtraction below would wrap around and substr would throw.
    if (name.size() < 3) {
        return false;
    }
    const auto tail = name.substr(name.size() - 3);
    return std::any_of(kEndings.begin(), kEndings.end(), [&](std::string_view ending) {
        return std::equal(tail.begin(), tail.end(), ending.begin(), ending.end(),
                          [](auto a, char b) { return a == static_cast<decltype(a)>(b); });
    });
}

bool passes_presence_check(NativeName name) {
    // The empty test comes first because name[0] needs a character; a bare ".sgm" fails on its
    // dot.
    return !name.empty() && name[0] != '.' &&
           (ends_with_ignoring_case(name, ".sgm") || ends_with_ignoring_case(name, ".dbs"));
}

bool same_name_ignoring_case(NativeName a, NativeName b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](auto c, auto d) { return lower(c) == lower(d); });
}

}  // namespace qlm
