#include "window/main_window.hpp"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QResource>
#include <QStyle>
#include <QStyleHints>
#include <QStyledItemDelegate>
#include <utility>

#include "catalogue/catalogue.hpp"
#include "core/version.hpp"
#include "party/fill_up.hpp"
#include "platform/native_input.hpp"
#include "window/app_state.hpp"
#include "window/controls.hpp"
#include "window/twips.hpp"

// The icon is a resource of this static library: a program takes in only what something refers
// to, so without this reference it would be left out and the window would have no icon.
static void load_resources() {
    Q_INIT_RESOURCE(quellmoor);
}

namespace qlm {
namespace {

// The icon as its pixels, stored without compression: decoding the PNG (and finding the image
// plugin for it) would cost more than all the rest of the window's own set-up.
QIcon window_icon() {
    constexpr int kSide = 64;
    const QByteArray pixels = QResource(QStringLiteral(":/quellmoor/icon.rgba")).uncompressedData();
    if (pixels.size() != kSide * kSide * 4) {
        return QIcon(QStringLiteral(":/quellmoor/icon.png"));
    }
    const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), kSide, kSide, kSide * 4,
                       QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(image));
}

// Draws a highlighted line in the palette's highlight colours, in every style: the native
// Windows style takes them from its theme instead, nearly as light as the list while the
// window is inactive. The line is handed to the style as an unselected one with the highlight
// as its background, so the style still lays out its text. (A style sheet does the same, but
// makes the list several times dearer to build and to draw.)
class PaletteHighlight : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!option.state.testFlag(QStyle::State_Selected)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem line = option;
        initStyleOption(&line, index);
        line.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
        line.backgroundBrush = line.palette.brush(QPalette::Highlight);
        line.palette.setBrush(QPalette::Text, line.palette.brush(QPalette::HighlightedText));
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &line, painter, widget);
    }
};

// Return or keypad Enter, without other modifiers.
bool presses_button(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The keys that press a button (Space, as the button's own, and Return and Enter, as ours).
bool button_key(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The savegames as the list shows them: names and times, in the list's order.
bool same_savegames(const Catalogue& a, const Catalogue& b) {
    return std::equal(a.entries.begin(), a.entries.end(), b.entries.begin(), b.entries.end(),
                      [](const savegame_entry& x, const savegame_entry& y) {
                          return x.name == y.name && x.sortkey == y.sortkey;
                      });
}

}  // namespace

Form_main::Form_main(AppState& state, FileSystem& files, Dialogs& dialogs)
    : QWidget(nullptr, form_window_flags()),
      state_(state),
      files_(files),
      dialogs_(dialogs),
      controls_(make_controls(*this)),
      log_(*list(Control::status)),
      ui_(log_, dialogs_),
      list_(*list(Control::SelectList)) {
    lay_out();
    describe_for_assistive_tools();
    set_tab_order();
    connect_events();
    // While a refresh waits for the folder, what would start other work on it rests; close,
    // the width and the status list still answer, and the status list holds the focus.
    ui_.set_resting({button(Control::Comm_DoIt), button(Control::Command2),
                     button(Control::Command3), list(Control::SelectList)},
                    list(Control::status));
}

QLabel* Form_main::label(Control c) const {
    return static_cast<QLabel*>(at(controls_, c));
}
QPushButton* Form_main::button(Control c) const {
    return static_cast<QPushButton*>(at(controls_, c));
}
QListWidget* Form_main::list(Control c) const {
    return static_cast<QListWidget*>(at(controls_, c));
}

void Form_main::lay_out() {
    setObjectName(QStringLiteral("Form_main"));
    [[maybe_unused]] static const bool loaded = (load_resources(), true);
    setWindowIcon(window_icon());
    dress_window(*this);
    for (const ControlLayout& layout : kControls) {
        QWidget* w = at(controls_, layout.control);
        switch (layout.kind) {
            case ControlKind::label:
                w->setFocusPolicy(Qt::NoFocus);
                break;
            case ControlKind::button:
                static_cast<QPushButton*>(w)->setAutoDefault(false);
                break;
            case ControlKind::list_box: {
                auto* l = static_cast<QListWidget*>(w);
                l->setItemDelegate(new PaletteHighlight(l));
                l->setSelectionMode(QAbstractItemView::SingleSelection);
                break;
            }
        }
    }
}

void Form_main::describe_for_assistive_tools() {
    for (const ControlLayout& layout : kControls) {
        QWidget* w = at(controls_, layout.control);
        w->setObjectName(QString::fromLatin1(layout.name));
        w->setAccessibleDescription(QString::fromLatin1(layout.description));
    }
    list(Control::SelectList)->setAccessibleName(QStringLiteral("savegames"));
    list(Control::status)->setAccessibleName(QStringLiteral("status"));
}

void Form_main::set_tab_order() {
    // Labels take no focus, so they drop out of the chain the window is given.
    QWidget* previous = nullptr;
    for (const Control c : kTabOrder) {
        QWidget* w = at(controls_, c);
        if (w->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, w);
        }
        previous = w;
    }
}

void Form_main::connect_events() {
    connect(button(Control::Comm_DoIt), &QPushButton::clicked, this, [this] { let_them_rest(); });
    connect(button(Control::Command1), &QPushButton::clicked, this, [this] {
        ui_.stop_waiting();
        dialogs_.terminate(0);
    });
    connect(button(Control::Command2), &QPushButton::clicked, this, [this] { reload_list(); });
    connect(button(Control::Command3), &QPushButton::clicked, this, [this] { time_toggle(); });
    connect(button(Control::Comm_resize), &QPushButton::clicked, this, [this] { width_toggle(); });
    // Committing on every move of the highlight as well as on focus loss makes the highlighted
    // savegame the one refreshed, also where pressing the button does not take the focus.
    connect(list(Control::SelectList), &QListWidget::currentRowChanged, this,
            [this] { commit_selection(); });
    // One filter for the whole program: a press anywhere in the window is seen before the
    // widget under it takes it, whichever widget (a list's viewport, a scroll bar) that is.
    qApp->installEventFilter(this);
    // And the system's own events, which tell a press that brings the window back from a
    // return without one before the toolkit reports the activation.
    qApp->installNativeEventFilter(this);
    // Coming back to the program from another one is what counts as activation; closing one of
    // our own message boxes is not.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive && isVisible()) {
            window_activated();
        } else if (s != Qt::ApplicationActive) {
            window_deactivated();
        }
    });
}

void Form_main::reload_list() {
    reload_list(scan_folder(state_.catalogue, state_.folder, files_).status);
}

void Form_main::reload_list(const Status& scanned) {
    const Reloaded reloaded =
        reload_scanned(state_.catalogue, state_.selection, state_.gamepath, scanned);
    if (!isActiveWindow()) {
        activateWindow();
    }
    // Drawn once when both are done: while the list is on screen, the fill and the highlight
    // would each work out what of it to draw again.
    list(Control::SelectList)->setUpdatesEnabled(false);
    list_.fill_list(state_.catalogue, state_.show_time);
    list_.highlight_first();
    list(Control::SelectList)->setUpdatesEnabled(true);
    // Nothing to refresh: the button stays off until a reload finds a savegame.
    button(Control::Comm_DoIt)->setEnabled(state_.catalogue.nfiles() > 0);
    ui_.status_add(reloaded.status_line);
    // Told like every other failure, and not only in the list(Control::status) list.
    if (reloaded.failure) {
        ui_.message(reloaded.message, kProgramName);
    }
}

void Form_main::commit_selection() {
    if (const int slot = list_.highlighted_slot(); slot > 0) {
        select_entry(state_.catalogue, state_.gamepath, slot, state_.selection);
    }
}

bool Form_main::choose_savegame(const std::filesystem::path& name) {
    const auto& entries = state_.catalogue.entries;
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const savegame_entry& e) { return e.name == name; });
    if (found == entries.end()) {
        return false;
    }
    const int slot = static_cast<int>(found - entries.begin()) + 1;
    list_.highlight_slot(slot);
    select_entry(state_.catalogue, state_.gamepath, slot, state_.selection);
    return true;
}

void Form_main::window_deactivated() {
    away_ = true;
    // A key held when the player went away is released elsewhere, unseen.
    held_key_ = 0;
    reloaded_at_ = 0;
}

void Form_main::window_activated() {
    ++activation_count_;
    away_ = false;
    const bool pressed = std::exchange(pressed_while_away_, false) ||
                         platform::press_queued(static_cast<std::uintptr_t>(winId()));
    const bool press_handled = std::exchange(return_press_handled_, false);
    // A message of ours is still open, or a refresh waits for the folder: it must not have the
    // selection rescanned under it.
    if (QApplication::activeModalWidget() != nullptr || ui_.waiting()) {
        return;
    }
    if (activation_count_ <= 1 || !state_.startup_done) {
        return;
    }
    // A player who comes back by clicking into the window acts on what was on screen. Only a
    // return without a press (the title bar, the task bar, Alt+Tab) rescans, and at once, so
    // that the list has moved before anyone can aim at it or type.
    if (pressed) {
        return_press_due_ = !press_handled;
        return;
    }
    shown_before_ = state_.catalogue;
    shown_top_row_ = list(Control::SelectList)->indexAt(QPoint(0, 0)).row();
    reload_list();
    reloaded_at_ = platform::input_clock();
}

void Form_main::press_while_away() {
    if (away_) {
        pressed_while_away_ = true;
    }
}

bool Form_main::nativeEventFilter(const QByteArray& kind, void* message, qintptr*) {
    if (!isVisible()) {
        return false;
    }
    const std::string_view type(kind.constData(), static_cast<std::size_t>(kind.size()));
    const auto input =
        platform::classify_native_input(type, message, static_cast<std::uintptr_t>(winId()));
    if (input == platform::NativeInput::other) {
        return false;
    }
    if (away_) {
        press_while_away();
    } else if (input == platform::NativeInput::press && reloaded_at_ != 0) {
        const std::uint32_t at = platform::native_event_time(type, message);
        press_before_reload_ = at != 0 && static_cast<std::int32_t>(at - reloaded_at_) <= 0;
        reloaded_at_ = 0;  // every later press is made on the list as it is now
    }
    return false;
}

void Form_main::let_them_rest() {
    if (std::exchange(list_moved_under_press_, false)) {
        ui_.status_add(kFolderChangedLine);
        return;
    }
    if (std::exchange(check_folder_on_click_, false) && folder_changed()) {
        reload_list();
        ui_.status_add(kFolderChangedLine);
        return;
    }
    fill_up(state_.folder, state_.selection, files_, ui_);
}

bool Form_main::folder_changed() {
    Catalogue now;
    scan_folder(now, state_.folder, files_);
    if (now.nfiles() > 1) {
        sort_by_time(now);
    }
    return !same_savegames(now, state_.catalogue);
}

void Form_main::width_toggle() {
    // The button's caption is the toggle's only state, so what it says is always what it does.
    const QString narrow_caption = QString::fromLatin1(layout_of(Control::Comm_resize).caption);
    const QString wide_caption = QString::fromLatin1(kWideCaption);
    const bool wide = button(Control::Comm_resize)->text() == wide_caption;
    button(Control::Comm_resize)->setText(wide ? narrow_caption : wide_caption);
    setFixedWidth(twips(wide ? kNarrowClientWidth : kWideClientWidth));
    const int list_width = twips(wide ? kNarrowListWidth : kWideListWidth);
    list(Control::SelectList)->resize(list_width, list(Control::SelectList)->height());
    list(Control::status)->resize(list_width, list(Control::status)->height());
}

void Form_main::show_time_column(bool shown) {
    button(Control::Command3)
        ->setText(
            QString::fromLatin1(shown ? kTimesShownCaption : layout_of(Control::Command3).caption));
    label(Control::Label1)
        ->move(twips(shown ? kLabel1LeftWithTimes : kLabel1LeftWithoutTimes),
               label(Control::Label1)->y());
    label(Control::Label4)->setVisible(shown);
}

void Form_main::time_toggle() {
    state_.show_time = !state_.show_time;
    show_time_column(state_.show_time);
    reload_list();
}

void Form_main::closeEvent(QCloseEvent* event) {
    event->accept();
    ui_.stop_waiting();  // a refresh waiting for the folder gives up, having touched nothing
    dialogs_.terminate(0);
}

bool Form_main::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    // A key reaches a widget after the window on screen that holds it, and is looked at there
    // once: in every window of ours, message boxes too, so that a held Return does not dismiss
    // the message its first press brought up.
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWidgetType()) {
        return filter_key(watched, *static_cast<QKeyEvent*>(event));
    }
    if (type != QEvent::FocusOut && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonDblClick) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this) {
        return false;  // our message boxes and everything else keep their own ways
    }
    if (type == QEvent::FocusOut) {
        if (widget == list(Control::SelectList)) {
            commit_selection();
        }
        return false;
    }
    press_while_away();  // where the player is away, the activation it brings is to come
    return filter_press(widget, *static_cast<QMouseEvent*>(event));
}

bool Form_main::press_on_list_as_shown(QWidget* widget, const QMouseEvent& event) {
    QListWidget* savegames = list(Control::SelectList);
    if (widget == button(Control::Comm_DoIt)) {
        // The button's press was aimed at the highlight shown before: refreshed, only where
        // the reload changed nothing in the list.
        list_moved_under_press_ = !same_savegames(shown_before_, state_.catalogue);
        return false;
    }
    if (widget != savegames->viewport()) {
        return false;
    }
    const int row = savegames->indexAt(event.position().toPoint()).row();
    const int top = savegames->indexAt(QPoint(0, 0)).row();
    if (row < 0 || top < 0 || shown_top_row_ < 0) {
        return false;
    }
    const int shown_slot = row - top + shown_top_row_ + 1;
    if (shown_slot < 1 || shown_slot > shown_before_.nfiles()) {
        return false;
    }
    // The savegame that stood under the pointer, by its name, wherever the reload put it.
    const auto& name = shown_before_.slot(shown_slot).name;
    const auto& entries = state_.catalogue.entries;
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const savegame_entry& e) { return e.name == name; });
    if (found == entries.end()) {
        return true;  // gone meanwhile: the press chooses nothing
    }
    const int slot = static_cast<int>(found - entries.begin()) + 1;
    list_.highlight_slot(slot);
    select_entry(state_.catalogue, state_.gamepath, slot, state_.selection);
    return true;
}

bool Form_main::filter_press(QWidget* widget, const QMouseEvent& event) {
    auto* pressed = qobject_cast<QPushButton*>(widget);
    if (std::exchange(press_before_reload_, false) && press_on_list_as_shown(widget, event)) {
        return true;
    }
    // The press that brought the window back, whenever the system reports it: on the button it
    // refreshes only what the list shows.
    if (return_press_due_ || away_) {
        return_press_handled_ = away_;  // its activation is still to come
        return_press_due_ = false;
        check_folder_on_click_ = pressed == button(Control::Comm_DoIt);
    }
    if (pressed == nullptr) {
        return false;
    }
    // A double-click on a button is one press: the second press, whether the system reports it
    // as a double-click or as a press of its own within the double-click time, does nothing.
    const quint64 at = event.timestamp();
    const bool second =
        event.type() == QEvent::MouseButtonDblClick ||
        (pressed == last_pressed_ && at >= last_pressed_at_ &&
         at - last_pressed_at_ <
             static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
    last_pressed_ = pressed;
    last_pressed_at_ = at;
    return second;
}

bool Form_main::filter_key(QObject* watched, const QKeyEvent& key) {
    if (!button_key(key.key())) {
        return false;
    }
    const quint64 at = key.timestamp();
    if (key.type() == QEvent::KeyRelease) {
        // Auto-repeat may send releases of its own; one that the toolkit marks so is none.
        if (key.key() == held_key_ && !key.isAutoRepeat()) {
            held_key_ = 0;
            released_key_ = key.key();
            released_at_ = at;
        }
        return false;
    }
    // Any press of a key still held is its repeat (or the same press passed on from a control
    // to the window holding it, which has nothing more to do with it).
    if (held_key_ == key.key()) {
        return true;
    }
    // X11's auto-repeat sends a release and a press with one time: that press is a repeat,
    // whatever the toolkit guessed, and the key is still held. (Events made up by a program
    // carry no time.)
    const bool repeat =
        key.isAutoRepeat() || (at != 0 && key.key() == released_key_ && at == released_at_);
    held_key_ = key.key();
    if (repeat) {
        return true;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this || !presses_button(key)) {
        return false;
    }
    // Return and Enter press the focused button, as on Windows; elsewhere they do what they did.
    if (auto* b = qobject_cast<QPushButton*>(widget); b != nullptr && b->hasFocus()) {
        b->click();
        return true;
    }
    return false;
}

}  // namespace qlm
