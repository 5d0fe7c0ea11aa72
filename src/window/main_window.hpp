#pragma once

#include <filesystem>

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "catalogue/savegame_list.hpp"
#include "core/result.hpp"
#include "core/selection.hpp"
#include "window/controls.hpp"
#include "window/dialogs.hpp"
#include "window/status_log.hpp"

class QLabel;
class QListWidget;
class QPushButton;

namespace qlm {

struct AppState;
class FileSystem;

// The program's only window. Every event handler calls one procedure or flips one toggle. Its
// controls, made from kControls, are its own; tests find them by their object names.
class Form_main : public QWidget {
    Q_OBJECT

  public:
    Form_main(AppState& state, FileSystem& files, Dialogs& dialogs);

    Ui& ui() { return ui_; }

    // Rescans the folder, rebuilds the savegame list and selects the newest savegame.
    void reload_list();
    // The same with the scan already made, as start-up makes it along with the presence check.
    void reload_list(const Status& scanned);
    // The window was activated: after start-up, every activation but the first reloads the
    // list a moment later, unless a press in the window came with it.
    void window_activated();
    // Highlights and selects the savegame of that name, where the list shows it; returns
    // whether it does.
    bool choose_savegame(const std::filesystem::path& name);
    void width_toggle();
    void time_toggle();
    // Shows or hides the time column: the caption of the time toggle, the heading above the
    // times and where the savegames' heading stands.
    void show_time_column(bool shown);

    int activation_count() const { return activation_count_; }

    // How long an activation waits for a press that came with it before reloading.
    static constexpr int kActivationSettleMs = 250;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void lay_out();
    void describe_for_assistive_tools();
    void set_tab_order();
    void connect_events();
    void commit_selection();

    AppState& state_;
    FileSystem& files_;
    Dialogs& dialogs_;

    QLabel* label(Control c) const;
    QPushButton* button(Control c) const;
    QListWidget* list(Control c) const;

    Controls controls_;

    StatusLog log_;
    WindowUi ui_;
    SavegameList list_;
    int activation_count_ = 0;
    QTimer activation_reload_;
    QElapsedTimer press_while_away_;  // a press in the window while another one was active
};

}  // namespace qlm
