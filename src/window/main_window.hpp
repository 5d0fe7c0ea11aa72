#pragma once

#include <cstdint>
#include <filesystem>

#include <QAbstractNativeEventFilter>
#include <QWidget>

#include "catalogue/catalogue.hpp"
#include "catalogue/savegame_list.hpp"
#include "core/result.hpp"
#include "core/selection.hpp"
#include "window/controls.hpp"
#include "window/dialogs.hpp"
#include "window/status_log.hpp"
#include "words/messages.hpp"

class QKeyEvent;
class QLabel;
class QListWidget;
class QMouseEvent;
class QPushButton;

namespace qlm {

struct AppState;
class FileSystem;

// The program's only window. Every event handler calls one procedure or flips one toggle. Its
// controls, made from kControls, are its own; tests find them by their object names.
class Form_main : public QWidget, public QAbstractNativeEventFilter {
    Q_OBJECT

  public:
    Form_main(AppState& state, FileSystem& files, Dialogs& dialogs);

    Ui& ui() { return ui_; }

    // Rescans the folder, rebuilds the savegame list and selects the newest savegame.
    void reload_list();
    // The same with the scan already made, as start-up makes it along with the presence check.
    void reload_list(const Status& scanned);
    // The window was activated: after start-up, every activation but the first reloads the
    // list at once, unless the system reported a press in the window that came with it.
    void window_activated();
    // The system reports a press in the window while another one is active: the activation
    // it brings comes with a press, and acts on what was on screen.
    void press_while_away();
    // The player went to another program (the window is no longer the active one).
    void window_deactivated();
    // Highlights and selects the savegame of that name, where the list shows it so (listed_name
    // finds it in another case); returns whether it does.
    bool choose_savegame(const std::filesystem::path& name);
    void width_toggle();
    void time_toggle();
    // Shows or hides the time column: the caption of the time toggle, the heading above the
    // times and where the savegames' heading stands.
    void show_time_column(bool shown);

    int activation_count() const { return activation_count_; }

    // The status line of a press on "Let them rest ..." that brought the window back after the
    // folder had changed: it refreshes nothing, and the list is reloaded to show the change.
    static constexpr const char* kFolderChangedLine = words::kFolderChangedLine;

    bool nativeEventFilter(const QByteArray& kind, void* message, qintptr* result) override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void lay_out();
    void describe_for_assistive_tools();
    void set_tab_order();
    void connect_events();
    void commit_selection();
    void let_them_rest();
    // Whether the folder's savegames (names and times) differ from what the list shows.
    bool folder_changed();
    // What a press and a key do before they reach the control: true where they press nothing.
    bool filter_press(QWidget* widget, const QMouseEvent& event);
    // A press made before the list was reloaded under it acts on the list as it was shown.
    bool press_on_list_as_shown(QWidget* widget, const QMouseEvent& event);
    bool filter_key(QObject* watched, const QKeyEvent& key);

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
    bool away_ = false;  // deactivated, and not activated again yet
    // A press in the window while another one was active, not yet met by its activation.
    bool pressed_while_away_ = false;
    // The activation came with a press that is still to reach its control.
    bool return_press_due_ = false;
    // The press that brings the window back reached its control before the activation.
    bool return_press_handled_ = false;
    // The press that brought the window back was on "Let them rest ...": its click refreshes
    // only a folder that is as the list shows it.
    bool check_folder_on_click_ = false;
    // Where the system tells the time of a press: the list as it was before a reload at once,
    // and the time of that reload. A press made before that time (wine hands over the press
    // that brought the window back only after the activation) acts on the list as it was.
    Catalogue shown_before_;
    int shown_top_row_ = 0;
    std::uint32_t reloaded_at_ = 0;
    bool press_before_reload_ = false;
    bool list_moved_under_press_ = false;
    // The last press on a button, by the event's own time: a second one within the
    // double-click time is the same press.
    QPushButton* last_pressed_ = nullptr;
    quint64 last_pressed_at_ = 0;
    // A key that presses buttons, held: it presses nothing more until its release is seen.
    int held_key_ = 0;
    int released_key_ = 0;
    quint64 released_at_ = 0;
};

}  // namespace qlm
