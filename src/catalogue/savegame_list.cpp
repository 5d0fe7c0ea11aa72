#include "catalogue/savegame_list.hpp"

#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include "catalogue/catalogue.hpp"
#include "core/app_state.hpp"
#include "core/ui.hpp"

namespace qlm {

SavegameList::SavegameList(AppState& state, FileSystem& fs, Ui& ui, QListWidget& select_list,
                           QPushButton& do_it, QWidget& window)
    : state_(state), fs_(fs), ui_(ui), select_list_(select_list), do_it_(do_it), window_(window) {}

void SavegameList::fill_list() {
    // Rebuilding moves the highlight through every line; none of that is the user's choice.
    const QSignalBlocker quiet(select_list_);
    select_list_.clear();
    for (const savegame_entry& entry : state_.catalogue.entries) {
        select_list_.addItem(QString::fromStdString(list_line(entry, state_.show_time)));
    }
}

void SavegameList::reload_list() {
    const Status scanned = scan_folder(state_, fs_);
    if (state_.catalogue.nfiles() > 1) {
        sort_by_time(state_.catalogue);
    }
    if (!window_.isActiveWindow()) {
        window_.activateWindow();
    }
    fill_list();
    if (state_.catalogue.nfiles() == 0) {
        // Nothing to refresh: no selection, and the button stays off until a reload finds one.
        clear_selection(state_);
        do_it_.setEnabled(false);
        ui_.status_add(scanned.ok()
                           ? std::string(kNoSavegameLine)
                           : "reading the savegame folder ... failed: " + scanned.error().reason);
        return;
    }
    do_it_.setEnabled(true);
    {
        const QSignalBlocker quiet(select_list_);
        select_list_.setCurrentRow(0);
    }
    select_entry(state_, 1);
    ui_.status_add(kReadyLine);
}

void SavegameList::commit_selection() {
    const int row = select_list_.currentRow();
    if (row >= 0 && row < state_.catalogue.nfiles()) {
        select_entry(state_, row + 1);
    }
}

}  // namespace qlm
