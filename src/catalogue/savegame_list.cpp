#include "catalogue/savegame_list.hpp"

#include <QItemSelectionModel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStringList>

#include "catalogue/catalogue.hpp"

namespace qlm {

SavegameList::SavegameList(QListWidget& select_list) : select_list_(select_list) {
    // A click below the last line or a Ctrl+click on the highlighted one would leave no line
    // highlighted while the selection still names a savegame: the highlight is put back.
    QObject::connect(select_list_.selectionModel(), &QItemSelectionModel::selectionChanged,
                     &select_list_, [this] {
                         if (select_list_.count() > 0 && select_list_.selectedItems().isEmpty()) {
                             const int row = select_list_.currentRow();
                             select_list_.item(row >= 0 ? row : 0)->setSelected(true);
                         }
                     });
}

void SavegameList::fill_list(const Catalogue& catalogue, bool show_time) {
    // Rebuilding moves the highlight through every line; none of that is the user's choice.
    QStringList lines;
    lines.reserve(catalogue.nfiles());
    for (const savegame_entry& entry : catalogue.entries) {
        lines.append(QString::fromStdString(list_line(entry, show_time)));
    }
    const QSignalBlocker quiet(select_list_);
    select_list_.clear();
    // All lines in one insertion: the view lays itself out once, not once per line.
    select_list_.addItems(lines);
}

void SavegameList::highlight_first() {
    highlight_slot(1);
}

void SavegameList::highlight_slot(int n) {
    if (n < 1 || n > select_list_.count()) {
        return;
    }
    const QSignalBlocker quiet(select_list_);
    select_list_.setCurrentRow(n - 1);
}

int SavegameList::highlighted_slot() const {
    const int row = select_list_.currentRow();
    return row >= 0 && row < select_list_.count() ? row + 1 : 0;
}

}  // namespace qlm
