#include "catalogue/catalogue.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "core/app_state.hpp"
#include "core/text.hpp"
#include "platform/file_system.hpp"

namespace qlm {

bool is_savegame_name(const std::filesystem::path& name) {
    static constexpr std::array<std::string_view, 6> kEndings = {"sgm", "SGM", "Sgm",
                                                                 "dbs", "DBS", "Dbs"};
    const auto& native = name.native();
    if (native.size() < 3) {
        return false;
    }
    const auto tail = native.substr(native.size() - 3);
    return std::any_of(kEndings.begin(), kEndings.end(), [&](std::string_view ending) {
        return std::equal(tail.begin(), tail.end(), ending.begin(), ending.end(),
                          [](auto a, char b) { return a == static_cast<decltype(a)>(b); });
    });
}

savegame_entry make_entry(const std::filesystem::path& name, const platform::LocalTime& t) {
    char time[32];
    char sortkey[80];
    std::snprintf(time, sizeof time, "%02d:%02d", t.hour, t.minute);
    std::snprintf(sortkey, sizeof sortkey, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return {name, time, sortkey};
}

std::string list_line(const savegame_entry& entry, bool show_time) {
    std::string name = display_name(entry.name);
    return show_time ? entry.time + " " + name : name;
}

Status scan_folder(AppState& state, FileSystem& fs) {
    state.catalogue.entries.clear();
    // Temporaries a killed refresh left behind are of no use; each scan clears them away.
    fs.remove_stale_temporaries(state.gamepath);
    auto files = fs.list_files(state.gamepath, is_savegame_name);
    if (!files) {
        return files.error();
    }
    for (const auto& file : files.value()) {
        state.catalogue.entries.push_back(make_entry(file.name, file.modified));
    }
    return success();
}

void sort_by_time(Catalogue& catalogue) {
    std::stable_sort(
        catalogue.entries.begin(), catalogue.entries.end(),
        [](const savegame_entry& a, const savegame_entry& b) { return a.sortkey > b.sortkey; });
}

void select_entry(AppState& state, int n) {
    state.selection.selected_name = state.catalogue.slot(n).name;
    state.selection.selected_path = state.gamepath / state.selection.selected_name;
}

void clear_selection(AppState& state) {
    state.selection = {};
}

}  // namespace qlm
