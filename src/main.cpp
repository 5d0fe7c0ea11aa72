#include <QApplication>

#include "platform/file_system.hpp"
#include "window/app_state.hpp"
#include "window/dialogs.hpp"
#include "window/fonts.hpp"
#include "window/main_window.hpp"
#include "window/start_up.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qlm::register_substitute_fonts();

    qlm::AppState state;
    qlm::FileSystem fs;
    qlm::QtDialogs dialogs;
    qlm::Form_main form(state, fs, dialogs);
    qlm::start_up(state, fs, form, dialogs,
                  [argv] { return qlm::platform::program_folder(argv[0]); });
    return app.exec();
}
