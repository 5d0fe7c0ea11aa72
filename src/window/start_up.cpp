#include "window/start_up.hpp"

#include "catalogue/catalogue.hpp"
#include "core/text.hpp"
#include "platform/file_system.hpp"
#include "window/app_state.hpp"
#include "window/main_window.hpp"
#include "words/reason.hpp"

namespace qlm {

void start_up(AppState& state, FileSystem& fs, Form_main& form, Dialogs& dialogs,
              const ProgramFolder& program_folder) {
    state.show_time = false;
    state.startup_done = false;

    form.setWindowTitle(QStringLiteral("Quellmoor v") + QString::fromLatin1(kVersion));
    form.show_time_column(false);

    form.show();
    form.activateWindow();
    form.setFocus();

    auto folder = program_folder();
    if (!folder) {
        dialogs.message(
            "Quellmoor cannot tell which folder it was started from:\r" + reason(folder.error()),
            "Quellmoor");
        dialogs.terminate(1);
        return;
    }
    state.gamepath = folder.value();

    // The presence check and the first scan of the list go through the folder together, once.
    bool has_savegame = false;
    const Status scanned = scan_folder(state.catalogue, state.gamepath, fs, &has_savegame);
    if (!has_savegame) {
        no_savegames(state, dialogs);
        return;
    }
    form.reload_list(scanned);
    state.startup_done = true;
}

void no_savegames(const AppState& state, Dialogs& dialogs) {
    dialogs.message("No savegames were found in " + display_name(state.gamepath) +
                        "\rBe sure you start this program from within the savegame-folder"
                        "\r(which is usually: C:\\WIZGOLD)",
                    "no savegames there ...");
    dialogs.terminate(1);
}

}  // namespace qlm
