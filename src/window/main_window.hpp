#pragma once

#include <QWidget>

#include "catalogue/savegame_list.hpp"
#include "window/dialogs.hpp"
#include "window/status_log.hpp"

class QLabel;
class QListWidget;
class QPushButton;

namespace qlm {

struct AppState;
class FileSystem;

inline constexpr int kNarrowClientWidth = 3870;
inline constexpr int kWideClientWidth = 6510;
inline constexpr int kClientHeight = 4110;
inline constexpr int kNarrowListWidth = 3615;
inline constexpr int kWideListWidth = 6255;

// The program's only window. Every event handler calls one procedure or flips one toggle.
class Form_main : public QWidget {
    Q_OBJECT

  public:
    Form_main(AppState& state, FileSystem& fs, Dialogs& dialogs);

    Ui& ui() { return ui_; }
    SavegameList& savegame_list() { return list_; }

    // The window was activated: after start-up, every activation but the first reloads the list.
    void window_activated();
    void width_toggle();
    void time_toggle();

    int activation_count() const { return activation_count_; }

    QLabel* Label4;
    QLabel* Label1;
    QPushButton* Command2;
    QPushButton* Comm_resize;
    QListWidget* SelectList;
    QPushButton* Comm_DoIt;
    QPushButton* Command1;
    QPushButton* Command3;
    QLabel* Label2;
    QListWidget* status;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    AppState& state_;
    FileSystem& fs_;
    Dialogs& dialogs_;
    StatusLog log_;
    WindowUi ui_;
    SavegameList list_;
    int activation_count_ = 0;
};

}  // namespace qlm
