#pragma once

#include <filesystem>
#include <string_view>

namespace qlm {

// A file name as the system spells it (UTF-16 on Windows), looked at without a conversion.
using NativeName = std::basic_string_view<std::filesystem::path::value_type>;

// The one rule for what a savegame's name is. The list shows a file when the last three
// characters of its name are one of the six spellings the games write ("sgm", "SGM", "Sgm",
// "dbs", "DBS", "Dbs"), compared case-sensitively; no dot is needed. The scan, a savegame given
// at start-up and --rest/--restore all take exactly these, so that nothing is "given" that the
// list cannot show.
bool is_savegame_name(NativeName name);

// What the presence check looks for, as the system's wildcard search *.sgm or *.dbs finds it:
// a visible name ending in ".sgm" or ".dbs" in any mixture of case. It is wider than the list
// (x.sGm passes it and is not listed) and narrower (xdbs is listed and does not pass it).
bool passes_presence_check(NativeName name);

// Whether two names are the same letter for letter with ASCII case ignored, as a Windows or FAT
// folder compares them.
bool same_name_ignoring_case(NativeName a, NativeName b);

}  // namespace qlm
