#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "console/console_command.hpp"
#include "console/console_output.hpp"
#include "core/command_line.hpp"
#include "platform/file_system.hpp"
#include "platform/platform.hpp"
#include "window/app_state.hpp"
#include "window/dialogs.hpp"
#include "window/fonts.hpp"
#include "window/main_window.hpp"
#include "window/start_up.hpp"
#include "words/command_line.hpp"
#include "words/messages.hpp"

namespace {

// Qt's own handler, which every message but a failed start goes on to.
QtMessageHandler qt_message_handler = nullptr;

// A display that is named but cannot be reached ends Qt's start in a fatal message and an
// abort; the player gets the program's own words and a refusal's status instead.
void on_start_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::_Exit(qlm::words::answer_no_desktop(std::cerr));
    }
    if (qt_message_handler != nullptr) {
        qt_message_handler(type, context, text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Read before Qt exists, so that --version, --help, --rest and --restore need no display.
    const qlm::CommandLine command =
        qlm::parse_command_line(qlm::platform::program_arguments(argc, argv));
    if (command.action == qlm::CommandLine::Action::rest ||
        command.action == qlm::CommandLine::Action::restore) {
        qlm::FileSystem files;
        if (qlm::platform::attach_to_terminal()) {
            qlm::ConsoleOutput out(qlm::platform::OutputStream::out);
            qlm::ConsoleOutput err(qlm::platform::OutputStream::err);
            return qlm::run_console_command(command, files, out.stream(), err.stream());
        }
        // Started from a shortcut, say: what it printed is shown once it is done.
        std::ostringstream out;
        std::ostringstream err;
        const int status = qlm::run_console_command(command, files, out, err);
        qlm::platform::show_answer(out.str() + err.str(), status != 0);
        return status;
    }
    if (command.action != qlm::CommandLine::Action::run) {
        if (qlm::platform::attach_to_terminal()) {
            qlm::ConsoleOutput out(qlm::platform::OutputStream::out);
            qlm::ConsoleOutput err(qlm::platform::OutputStream::err);
            return qlm::words::answer_command_line(command, out.stream(), err.stream());
        }
        // Nowhere to write to (started from a shortcut, say): the answer is shown instead, a
        // refusal without the advice to type something.
        if (command.action == qlm::CommandLine::Action::refuse) {
            qlm::platform::show_answer(qlm::words::refused_without_console(command), true);
            return qlm::kExitUsage;
        }
        if (command.action == qlm::CommandLine::Action::show_help) {
            qlm::platform::show_answer(qlm::words::help_without_console(), false);
            return 0;
        }
        std::ostringstream answer;
        const int status = qlm::words::answer_command_line(command, answer, answer);
        qlm::platform::show_answer(answer.str(), status != 0);
        return status;
    }
    // Qt sees only the program's name: nothing the player typed is taken as one of its options.
    char* started_as = argc > 0 ? argv[0] : nullptr;
    char name[] = "quellmoor";
    char* qt_argv[] = {started_as != nullptr ? started_as : name, nullptr};
    int qt_argc = 1;
    if (!qlm::platform::desktop_available()) {
        return qlm::words::answer_no_desktop(std::cerr);
    }
    qt_message_handler = qInstallMessageHandler(on_start_message);
    QApplication app(qt_argc, qt_argv);
    qInstallMessageHandler(qt_message_handler);
    qlm::register_substitute_fonts();
    qlm::fit_title_bar_font();

    qlm::AppState state;
    qlm::FileSystem files;
    qlm::QtDialogs dialogs;
    qlm::Form_main form(state, files, dialogs);
    qlm::start_up(state, files, form, dialogs, [&command, &files, started_as] {
        return command.folder ? files.absolute_folder(*command.folder)
                              : qlm::platform::program_folder(started_as);
    });
    return app.exec();
}
