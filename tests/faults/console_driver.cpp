// Runs a command line (--rest or --restore) as the program does without a window, so that
// faults can be injected into this process's system calls from outside.
//   console_driver MARKER ARGUMENTS...
// access(MARKER) comes just before the command and access(MARKER.end) just after, for the
// fault harness to find the command's own calls in a trace. The exit status is the program's.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "console/console_command.hpp"
#include "core/command_line.hpp"
#include "platform/file_system.hpp"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: " << argv[0] << " MARKER ARGUMENTS...\n";
        return 2;
    }
    const std::vector<std::filesystem::path> arguments(argv + 2, argv + argc);
    const qlm::CommandLine command = qlm::parse_command_line(arguments);
    if (command.action != qlm::CommandLine::Action::rest &&
        command.action != qlm::CommandLine::Action::restore) {
        std::cerr << "not a command of a savegame\n";
        return 2;
    }
    qlm::FileSystem files;
    [[maybe_unused]] int ignored = ::access(argv[1], F_OK);
    const int status = qlm::run_console_command(command, files, std::cout, std::cerr);
    ignored = ::access((std::string(argv[1]) + ".end").c_str(), F_OK);
    return status;
}
