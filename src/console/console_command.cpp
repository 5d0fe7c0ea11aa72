#include "console/console_command.hpp"

#include <ostream>
#include <string>

#include "catalogue/catalogue.hpp"
#include "core/command_line.hpp"
#include "core/text.hpp"
#include "core/ui.hpp"
#include "party/fill_up.hpp"
#include "party/restore.hpp"
#include "platform/file_system.hpp"
#include "words/messages.hpp"

namespace qlm {
namespace {

// The status list as a terminal shows it: a line is written as soon as it is begun, so that
// a slow disk shows where it waits, and ended when the next one begins.
class ConsoleUi : public Ui {
  public:
    ConsoleUi(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    void status_add(std::string_view text) override {
        end_line();
        out_ << text << std::flush;
        open_ = true;
    }
    void status_append(std::string_view text) override { out_ << text << std::flush; }
    // A CR in a message is a line break, as on screen.
    void message(std::string_view text, std::string_view) override {
        end_line();
        std::string lines(text);
        for (char& c : lines) {
            if (c == '\r') {
                c = '\n';
            }
        }
        err_ << lines << '\n' << std::flush;
        failed_ = true;
    }
    void terminate(int exit_code) override {
        exit_code_ = exit_code;
        failed_ = true;
    }

    int finish() {
        end_line();
        if (exit_code_ != 0) {
            return exit_code_;
        }
        return failed_ ? 1 : 0;
    }

  private:
    void end_line() {
        if (open_) {
            out_ << '\n' << std::flush;
            open_ = false;
        }
    }

    std::ostream& out_;
    std::ostream& err_;
    bool open_ = false;
    bool failed_ = false;
    int exit_code_ = 0;
};

}  // namespace

int run_console_command(const CommandLine& command, FileSystem& files, std::ostream& out,
                        std::ostream& err) {
    const std::filesystem::path& given = *command.savegame;
    const std::filesystem::path typed = given.filename();
    // Only what the window would list: a name of another kind is no savegame of the game's
    // (the backup, a temporary of a running refresh, a folder), whatever it holds.
    const auto not_listed = [&] {
        err << words::no_savegame_name(given);
        return kExitUsage;
    };
    if (typed.empty()) {
        return not_listed();
    }
    auto folder = files.absolute_folder(given.has_parent_path() ? given.parent_path()
                                                                : std::filesystem::path("."));
    if (!folder) {
        if (!is_savegame_name(typed.native())) {
            return not_listed();
        }
        err << words::console_failure(folder.error());
        return 1;
    }
    const std::filesystem::path& gamepath = folder.value();

    ConsoleUi ui(out, err);
    // Held from here to the end, as the window holds it from start-up. One that cannot be
    // opened fails the command's first line, as any other failure does.
    auto held = files.open_folder(gamepath);
    if (!held) {
        if (!is_savegame_name(typed.native())) {
            return not_listed();
        }
        const std::filesystem::path backup(kBackupName);
        ui.status_add(command.action == CommandLine::Action::restore
                          ? words::restoring(typed, backup)
                          : words::writing_backup(backup));
        words::report(ui, words::folder_not_opened(held.error()));
        return ui.finish();
    }
    // Listed as the window lists it; what a killed run left goes on the way, a running one's
    // stays.
    Catalogue listed;
    scan_folder(listed, held.value(), files);
    // On a folder that ignores case the name typed opens the file in the case the folder
    // lists it; the new files are written to that name, so the case typed renames nothing.
    const std::filesystem::path name =
        listed_name(listed, held.value(), files, typed).value_or(typed);
    if (!is_savegame_name(name.native())) {
        return not_listed();
    }
    const Selection selection{name, gamepath};
    if (command.action == CommandLine::Action::restore) {
        if (restore(held.value(), selection, files, ui, command.force) == Restored::same_already) {
            ui.finish();
            return kExitNothingToRestore;
        }
    } else {
        fill_up(held.value(), selection, files, ui);
    }
    return ui.finish();
}

}  // namespace qlm
