#pragma once

#include <iosfwd>
#include <string>

namespace qlm {
struct CommandLine;
struct CommandProblem;
}  // namespace qlm

// The command line's answers in the player's words: the usage, the version, why a command line
// is refused, and that the window needs a desktop. The core reads the command line; this says it.
namespace qlm::words {

// Why the command line was refused, as the answer on standard error and the message box of a
// drop say it (no prefix, no full stop).
std::string command_problem(const CommandProblem& problem);

// The answer to every action but run, rest and restore: the version or the usage on out, or the
// problem on err. Returns the program's exit status: 0 for an answer, 2 for a refused command line.
int answer_command_line(const CommandLine& command, std::ostream& out, std::ostream& err);

// Says on err that the window needs a desktop and that --rest works without one, for a window
// asked for where no display can be reached. Returns the exit status of a refusal, 1.
int answer_no_desktop(std::ostream& err);

}  // namespace qlm::words
