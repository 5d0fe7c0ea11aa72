#pragma once

#include <filesystem>

#include <QAbstractNativeEventFilter>
#include <QWidget>

#include "catalogue/catalogue.hpp"
#include "catalogue/savegame_list.hpp"
#include "core/player_intent.hpp"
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
// controls, made from kControls, are its own; tests find them by their object names. What a
// press, a key or a return meant is PlayerIntent's to judge: the window only tells it the
// toolkit's and the system's events and carries out its decisions.
class Form_main : public QWidget, public QAbstractNativeEventFilter {
    Q_OBJECT

  public:
    Form_main(AppState& state, FileSystem& files, Dialogs& dialogs);

    Ui& ui() { return ui_; }

    // Rescans the folder, rebuilds the savegame list and selects the newest savegame.
    void reload_list();
    // The same with the scan already made, as start-up makes it along with the presence check.
    void reload_list(const Status& scanned);
    // The window was activated: after start-up, every activation but the first rescans the
    // folder at once (PlayerIntent judges what a press that came with it meant).
    void window_activated();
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
    // Gives the input focus to the first control of the tab order that takes it, so that
    // Return, Space and the arrows work from the first key.
    void focus_first_control();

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
    // Carries out one of PlayerIntent's decisions; true where the input that brought it is
    // used up (it does not reach its control).
    bool carry_out(const PlayerIntent::Decision& decision);
    // The rescan a return asks for, its result told to PlayerIntent.
    void rescan_for_player();
    // Refreshes the savegame of that name (empty: the one highlighted).
    void refresh(const std::filesystem::path& name);
    // After our own refresh: the list holds the refreshed savegame's new time, so that a later
    // rescan does not take our own write for a change of the folder.
    void keep_refreshed_time();
    PlayerIntent::Shown shown_now() const;
    // The toolkit's press and key, told to PlayerIntent; true where they press nothing.
    bool translate_press(QWidget* widget, const QMouseEvent& event);
    bool translate_key(QObject* watched, const QKeyEvent& key);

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
    PlayerIntent intent_;
    // A key event passed on from a control to the widget holding it is judged once: the event
    // last judged and where.
    const QEvent* judged_key_ = nullptr;
    const QObject* judged_at_ = nullptr;
};

}  // namespace qlm
