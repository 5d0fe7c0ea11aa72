#include "window/start_up.hpp"

#include <optional>
#include <string>

#include "catalogue/catalogue.hpp"
#include "core/text.hpp"
#include "core/version.hpp"
#include "platform/file_system.hpp"
#include "window/app_state.hpp"
#include "window/main_window.hpp"
#include "words/messages.hpp"
#include "words/reason.hpp"

namespace qlm {
void start_up(AppState& state, FileSystem& files, Form_main& form, Dialogs& dialogs,
              const ProgramFolder& program_folder) {
    state.show_time = false;
    state.startup_done = false;

    form.setWindowTitle(QString::fromUtf8(kWindowTitle.data(), kWindowTitle.size()));
    form.show_time_column(false);

    form.show();
    form.activateWindow();
    form.focus_first_control();

    auto folder = program_folder();
    if (!folder) {
        dialogs.message(words::message(words::program_folder_unknown(folder.error())),
                        kProgramName);
        dialogs.terminate(1);
        return;
    }
    const std::filesystem::path given = folder.value();
    const auto refuse = [&](const Failure& failure) {
        dialogs.message(folder_refusal(given, failure), kProgramName);
        dialogs.terminate(1);
    };
    // A savegame given (or dropped onto the program) means its folder, with it chosen.
    std::optional<std::filesystem::path> chosen;
    const auto kind = files.path_kind(given);
    if (!kind) {
        refuse(kind.error());
        return;
    }
    if (kind.value() != platform::PathKind::folder) {
        const std::filesystem::path file_name = given.filename();
        const auto& name = file_name.native();
        // In another case (x.sGm) a name of a savegame's ending is still not one the list
        // shows: it is refused, with the reason, rather than opened in a list without it.
        const auto ends_in = [&](const std::filesystem::path& ending) {
            return name.size() >= 3 &&
                   same_name_ignoring_case(NativeName(name).substr(name.size() - 3),
                                           ending.native());
        };
        const bool other_case = ends_in("sgm") || ends_in("dbs");
        if (kind.value() != platform::PathKind::file || (!is_savegame_name(name) && !other_case)) {
            refuse(Failure{Operation::read_folder, Cause::not_a_file, 0, given});
            return;
        }
        chosen = given.filename();
        // Made full again, so that a savegame at a root (\\?\C:\GAME1.SGM) names the root.
        const auto parent = platform::absolute_folder(given.parent_path());
        if (!parent) {
            refuse(parent.error());
            return;
        }
        state.gamepath = parent.value();
    } else {
        state.gamepath = given;
    }

    // Held from here to the end: every later step names its files within this folder, so a
    // folder renamed or swapped meanwhile cannot redirect a write.
    auto opened = files.open_folder(state.gamepath);
    if (!opened) {
        refuse(opened.error());  // a folder that cannot be opened says why
        return;
    }
    state.folder = std::move(opened.value());
    // The presence check and the first scan of the list go through the folder together, once.
    const Scanned scanned = scan_folder(state.catalogue, state.folder, files);
    if (!scanned.has_savegame) {
        // A folder that could not be read says why; one that holds no savegame gets the
        // refusal the player knows.
        if (!scanned.status) {
            refuse(scanned.status.error());
        } else {
            no_savegames(state, dialogs);
        }
        return;
    }
    form.reload_list(scanned.status);
    if (chosen) {
        // The case typed finds the savegame on a folder that ignores case; the list's name
        // is the one chosen. A name the list cannot show is not given.
        const auto listed = listed_name(state.catalogue, state.folder, files, *chosen);
        if (!listed && !is_savegame_name(chosen->native())) {
            dialogs.message(savegame_name_refusal(given), kProgramName);
            dialogs.terminate(1);
            return;
        }
        form.choose_savegame(listed.value_or(*chosen));
    }
    state.startup_done = true;
}

void no_savegames(const AppState& state, Dialogs& dialogs) {
    dialogs.message(words::no_savegames_message(state.gamepath), words::kNoSavegamesCaption);
    dialogs.terminate(1);
}

}  // namespace qlm
