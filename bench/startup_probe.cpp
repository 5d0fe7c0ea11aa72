// Whole-process start-up: shows the window on a savegame folder and quits as soon as it is
// shown. "ours FOLDER" runs the program's start-up; "bare" a window with one 20-line list.
#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "platform/file_system.hpp"
#include "window/app_state.hpp"
#include "window/dialogs.hpp"
#include "window/fonts.hpp"
#include "window/main_window.hpp"
#include "window/start_up.hpp"

int main(int argc, char** argv) {
    const bool ours = argc == 3 && std::strcmp(argv[1], "ours") == 0;
    if (!ours && !(argc == 2 && std::strcmp(argv[1], "bare") == 0)) {
        std::fprintf(stderr, "usage: %s ours FOLDER | bare\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    if (!ours) {
        QWidget window;
        auto* list = new QListWidget(&window);
        for (int i = 0; i < 20; ++i) {
            list->addItem(QString("f%1.SGM").arg(i * 2));
        }
        window.show();
        return app.exec();
    }
    qlm::register_substitute_fonts();
    qlm::AppState state;
    qlm::FileSystem fs;
    qlm::QtDialogs dialogs;
    qlm::Form_main form(state, fs, dialogs);
    const std::filesystem::path folder = argv[2];
    qlm::start_up(state, fs, form, dialogs,
                  [&] { return qlm::Result<std::filesystem::path>(folder); });
    return app.exec();
}
