#pragma once

class QListWidget;

namespace qlm {

struct Catalogue;

// Draws the savegame list of the main window: one line per catalogue slot, newest first. It
// always keeps one line highlighted while it has lines, so that the line the player sees
// chosen is the one the refresh works on.
class SavegameList {
  public:
    explicit SavegameList(QListWidget& select_list);

    // Rebuilds the lines from the catalogue, with each savegame's time when show_time is on.
    void fill_list(const Catalogue& catalogue, bool show_time);
    // Highlights the first line (the newest savegame), where there is one.
    void highlight_first();
    // Highlights the line of the savegame of that slot (1 to nfiles).
    void highlight_slot(int n);
    // The slot (1 to nfiles) of the highlighted line, or 0 when the list is empty.
    int highlighted_slot() const;

  private:
    QListWidget& select_list_;
};

}  // namespace qlm
