#pragma once

class QListWidget;
class QPushButton;
class QWidget;

namespace qlm {

struct AppState;
class FileSystem;
class Ui;

inline constexpr const char* kReadyLine = "ready to go...";
inline constexpr const char* kNoSavegameLine =
    "no savegame found in this folder - nothing to refresh";

// The savegame list of the main window: one line per catalogue slot, newest first, and the way
// the user's choice in it becomes the selection.
class SavegameList {
  public:
    SavegameList(AppState& state, FileSystem& fs, Ui& ui, QListWidget& select_list,
                 QPushButton& do_it, QWidget& window);

    // Rebuilds the lines from the catalogue, with each savegame's time when show_time is on.
    void fill_list();
    // Rescans the folder, rebuilds the lines and selects the newest savegame.
    void reload_list();
    // Makes the highlighted line the selection (the list lost the focus, or the highlight moved).
    void commit_selection();

  private:
    AppState& state_;
    FileSystem& fs_;
    Ui& ui_;
    QListWidget& select_list_;
    QPushButton& do_it_;
    QWidget& window_;
};

}  // namespace qlm
