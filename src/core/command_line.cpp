#include "core/command_line.hpp"

#include <ostream>
#include <utility>

#include "core/text.hpp"

namespace qlm {
namespace {

constexpr const char* kUsage =
    "Usage: quellmoor [FOLDER]\n"
    "Refreshes the party of a Wizardry 7 or Wizardry Gold savegame, after a backup.\n"
    "\n"
    "It works on the savegames in FOLDER. Without FOLDER, on the folder it was started\n"
    "from: the folder of the path or link it was started by, or the current folder when\n"
    "its name alone was typed.\n"
    "\n"
    "  -h, --help     show this help and end\n"
    "      --version  show the version and end\n"
    "\n"
    "Exit status: 0 when closed, 1 after a refusal it has shown, 2 for a wrong command line.\n";

CommandLine refused(std::string problem) {
    CommandLine command;
    command.action = CommandLine::Action::refuse;
    command.problem = std::move(problem);
    return command;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::filesystem::path>& arguments) {
    CommandLine command;
    bool options_ended = false;
    for (const std::filesystem::path& argument : arguments) {
        // Compared as UTF-8 so that the options read the same on every platform.
        const std::u8string text = argument.u8string();
        if (!options_ended && text.starts_with(u8"-")) {
            if (text == u8"--help" || text == u8"-h") {
                command.action = CommandLine::Action::show_help;
                return command;
            }
            if (text == u8"--version") {
                command.action = CommandLine::Action::show_version;
                return command;
            }
            if (text == u8"--") {
                options_ended = true;
                continue;
            }
            return refused("unknown option '" + display_name(argument) + "'");
        }
        if (text.empty()) {
            return refused("the folder's name is empty");
        }
        if (command.folder) {
            return refused("one folder only, not '" + display_name(*command.folder) + "' and '" +
                           display_name(argument) + "'");
        }
        command.folder = argument;
    }
    return command;
}

int answer_command_line(const CommandLine& command, std::ostream& out, std::ostream& err) {
    switch (command.action) {
        case CommandLine::Action::show_version:
            out << "Quellmoor " << QLM_VERSION << '\n';
            return 0;
        case CommandLine::Action::show_help:
            out << kUsage;
            return 0;
        case CommandLine::Action::refuse:
            err << "quellmoor: " << command.problem << "\nTry 'quellmoor --help' for more.\n";
            return kExitUsage;
        case CommandLine::Action::run:
            break;
    }
    return 0;
}

}  // namespace qlm
