#include "catalogue/catalogue.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/text.hpp"
#include "platform/file_system.hpp"
#include "words/messages.hpp"

namespace qlm {

namespace {

// Appends value as exactly `digits` decimal digits, zero-padded (a large folder formats two
// fields per savegame, so this stays clear of printf).
void append_digits(std::string& out, int value, int digits) {
    char buffer[8];
    for (int i = digits - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buffer, static_cast<std::size_t>(digits));
}

}  // namespace

savegame_entry make_entry(std::filesystem::path name, const platform::LocalTime& t) {
    savegame_entry entry{std::move(name), {}, {}};
    entry.time.reserve(5);
    append_digits(entry.time, t.hour, 2);
    entry.time += ':';
    append_digits(entry.time, t.minute, 2);
    entry.sortkey.reserve(14);
    append_digits(entry.sortkey, t.year, 4);
    for (int field : {t.month, t.day, t.hour, t.minute, t.second}) {
        append_digits(entry.sortkey, field, 2);
    }
    return entry;
}

std::string list_line(const savegame_entry& entry, bool show_time) {
    std::string name = display_name(entry.name);
    return show_time ? entry.time + " " + name : name;
}

Scanned scan_folder(Catalogue& catalogue, const platform::Folder& folder, FileSystem& files) {
    catalogue.entries.clear();
    // Temporaries a killed refresh left behind are of no use; the listing clears them away as
    // it meets them, so the folder is read once.
    auto listed = files.list_files(folder, is_savegame_name, platform::Leftovers::remove);
    if (!listed) {
        return {listed.error(), false};
    }
    catalogue.entries.reserve(listed.value().files.size());
    for (auto& file : listed.value().files) {
        catalogue.entries.push_back(make_entry(std::move(file.name), file.modified));
    }
    return {success(), listed.value().has_savegame};
}

namespace {

// The fourteen digits of a sort key, four bits each, so that keys compare as numbers in the
// order they compare as text. False where the key is not fourteen digits.
bool packed_key(const std::string& sortkey, std::uint64_t& packed) {
    if (sortkey.size() != 14) {
        return false;
    }
    packed = 0;
    for (const char c : sortkey) {
        if (c < '0' || c > '9') {
            return false;
        }
        packed = packed << 4 | static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

}  // namespace

void sort_by_time(Catalogue& catalogue) {
    auto& entries = catalogue.entries;
    // Small keys with their slot numbers are sorted, and each entry is then moved once, rather
    // than whole entries moved through every step of a stable sort. Ties go by slot number,
    // which keeps them in listing order.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
    order.reserve(entries.size());
    for (std::uint32_t slot = 0; slot < entries.size(); ++slot) {
        std::uint64_t key = 0;
        if (!packed_key(entries[slot].sortkey, key)) {
            std::stable_sort(entries.begin(), entries.end(),
                             [](const savegame_entry& a, const savegame_entry& b) {
                                 return a.sortkey > b.sortkey;
                             });
            return;
        }
        order.emplace_back(key, slot);
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<savegame_entry> sorted;
    sorted.reserve(entries.size());
    for (const auto& [key, slot] : order) {
        sorted.push_back(std::move(entries[slot]));
    }
    entries.swap(sorted);
}

void select_entry(const Catalogue& catalogue, const std::filesystem::path& gamepath, int n,
                  Selection& selection) {
    selection.selected_name = catalogue.slot(n).name;
    selection.gamepath = gamepath;
}

int find_savegame(const Catalogue& catalogue, const std::filesystem::path& name) {
    const auto& entries = catalogue.entries;
    const auto exact = std::find_if(entries.begin(), entries.end(),
                                    [&](const savegame_entry& e) { return e.name == name; });
    if (exact != entries.end()) {
        return static_cast<int>(exact - entries.begin()) + 1;
    }
    int found = 0;
    for (int slot = 1; slot <= catalogue.nfiles(); ++slot) {
        if (same_name_ignoring_case(catalogue.slot(slot).name.native(), name.native())) {
            if (found != 0) {
                return 0;  // two that differ in case alone: the case typed must say which
            }
            found = slot;
        }
    }
    return found;
}

std::optional<std::filesystem::path> listed_name(const Catalogue& catalogue,
                                                 const platform::Folder& folder, FileSystem& files,
                                                 const std::filesystem::path& typed) {
    const int slot = find_savegame(catalogue, typed);
    if (slot == 0) {
        return std::nullopt;
    }
    const std::filesystem::path& listed = catalogue.slot(slot).name;
    if (listed == typed) {
        return listed;
    }
    // Where case counts, typed is another file of its own (x.sGm beside X.SGM), listed under
    // that very name, or no file at all. Only a folder that ignores case opens a name it does
    // not list. (Inode numbers cannot tell: FUSE gives each spelling one of its own.)
    const auto all = files.list_files(folder);
    if (!all) {
        return std::nullopt;
    }
    const auto& names = all.value().files;
    if (std::any_of(names.begin(), names.end(),
                    [&](const platform::FileEntry& e) { return e.name == typed; }) ||
        !files.identify(folder, typed)) {
        return std::nullopt;
    }
    return listed;
}

Reloaded reload_scanned(Catalogue& catalogue, Selection& selection,
                        const std::filesystem::path& gamepath, const Status& scanned) {
    if (catalogue.nfiles() > 1) {
        sort_by_time(catalogue);
    }
    if (catalogue.nfiles() == 0) {
        selection = {};
        if (!scanned) {
            const words::Told told = words::folder_unreadable(scanned.error());
            return {words::folder_unreadable_line(told.reason), scanned.error(),
                    words::message(told)};
        }
        return {std::string(words::kNoSavegameLine), std::nullopt, {}};
    }
    select_entry(catalogue, gamepath, 1, selection);
    return {std::string(words::kReadyLine), std::nullopt, {}};
}

}  // namespace qlm
