#pragma once

#include <iosfwd>

namespace qlm {

struct CommandLine;
class FileSystem;

// Runs --rest or --restore on its savegame without a window, for start scripts: each status
// line goes to out as the status list would show it, the text of every message to err. The
// savegame's folder is the one worked on, with the same rules as the window's (the backup
// lies there, and leftovers of killed runs are cleared away, never a running one's temporary).
// Returns the exit status: 0 when done, 1 after a refusal or failure, 2 for a file that is no
// savegame by its name.
int run_console_command(const CommandLine& command, FileSystem& files, std::ostream& out,
                        std::ostream& err);

}  // namespace qlm
