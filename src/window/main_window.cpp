#include "window/main_window.hpp"

#include <algorithm>
#include <chrono>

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
#include <QWindow>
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

// Whether two catalogues hold the same savegames, names and times, in whatever order: a rescan
// orders by time, so our own refresh moves a savegame without changing the folder's savegames.
bool same_savegames(const Catalogue& a, const Catalogue& b) {
    const auto sorted = [](const Catalogue& c) {
        std::vector<std::pair<std::filesystem::path, std::string>> out;
        for (const savegame_entry& e : c.entries) {
            out.emplace_back(e.name, e.sortkey);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    return sorted(a) == sorted(b);
}

// The one clock PlayerIntent's times are on.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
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
      list_(*list(Control::SelectList)),
      // The system's double-click time: sooner than that, a change on screen is not yet seen.
      intent_(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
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
    // A message box of ours opening or closing (see PlayerIntent::focus_moved).
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
        if (now != nullptr) {
            intent_.focus_moved(now == windowHandle());
        }
    });
}

void Form_main::focus_first_control() {
    for (const Control c : kTabOrder) {
        QWidget* w = at(controls_, c);
        if (w->focusPolicy() != Qt::NoFocus && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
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
    intent_.went_away();
}

void Form_main::window_activated() {
    ++activation_count_;
    // The first activation, those during start-up and those while a message of ours is open or
    // a refresh waits for the folder (either must not have the selection rescanned under it)
    // rescan nothing.
    const bool may_rescan = activation_count_ > 1 && state_.startup_done &&
                            QApplication::activeModalWidget() == nullptr && !ui_.waiting();
    carry_out(intent_.returned(may_rescan));
}

PlayerIntent::Shown Form_main::shown_now() const {
    PlayerIntent::Shown shown;
    for (const savegame_entry& e : state_.catalogue.entries) {
        shown.names.push_back(e.name);
    }
    shown.top = std::max(0, list(Control::SelectList)->indexAt(QPoint(0, 0)).row());
    if (const int slot = list_.highlighted_slot(); slot > 0 && slot <= state_.catalogue.nfiles()) {
        shown.highlighted = state_.catalogue.slot(slot).name;
    }
    return shown;
}

void Form_main::rescan_for_player() {
    PlayerIntent::Rescan rescan;
    rescan.before = shown_now();
    const Catalogue before = state_.catalogue;
    reload_list();
    const PlayerIntent::Shown after = shown_now();
    rescan.savegames_changed = !same_savegames(before, state_.catalogue);
    rescan.view_changed = after.names != rescan.before.names || after.top != rescan.before.top ||
                          after.highlighted != rescan.before.highlighted;
    rescan.at = now_ms();
    carry_out(intent_.rescanned(rescan));
}

bool Form_main::carry_out(const PlayerIntent::Decision& decision) {
    using Act = PlayerIntent::Act;
    switch (decision.act) {
        case Act::pass:
            return false;
        case Act::rescan:
            rescan_for_player();
            return false;
        case Act::select:
            choose_savegame(decision.name);  // a savegame gone meanwhile: nothing is chosen
            return true;
        case Act::refresh:
            refresh(decision.name);
            return true;
        case Act::refuse:
            ui_.status_add(kFolderChangedLine);
            return true;
        case Act::ignore:
            return true;
    }
    return false;
}

bool Form_main::nativeEventFilter(const QByteArray& kind, void* message, qintptr*) {
    if (!isVisible()) {
        return false;
    }
    const std::string_view type(kind.constData(), static_cast<std::size_t>(kind.size()));
    switch (platform::classify_native_input(type, message, static_cast<std::uintptr_t>(winId()))) {
        case platform::NativeInput::other:
            break;
        case platform::NativeInput::wheel:
            intent_.wheel();
            break;
        case platform::NativeInput::press:
        case platform::NativeInput::activation_by_press:
            intent_.system_press(now_ms() - platform::press_age_ms(type, message));
            break;
    }
    return false;
}

void Form_main::let_them_rest() {
    carry_out(intent_.clicked_rest());
}

void Form_main::refresh(const std::filesystem::path& name) {
    if (!name.empty() && !choose_savegame(name)) {
        ui_.status_add(kFolderChangedLine);  // gone meanwhile
        return;
    }
    fill_up(state_.folder, state_.selection, files_, ui_);
    keep_refreshed_time();
    intent_.refreshed();
}

void Form_main::keep_refreshed_time() {
    Catalogue now;
    if (!scan_folder(now, state_.folder, files_).status) {
        return;  // the next rescan tells what the folder holds
    }
    const auto& name = state_.selection.selected_name;
    const auto named = [&](const savegame_entry& e) { return e.name == name; };
    const auto found = std::find_if(now.entries.begin(), now.entries.end(), named);
    auto& entries = state_.catalogue.entries;
    const auto listed = std::find_if(entries.begin(), entries.end(), named);
    if (found == now.entries.end() || listed == entries.end() ||
        listed->sortkey == found->sortkey) {
        return;
    }
    listed->time = found->time;
    listed->sortkey = found->sortkey;
    if (state_.show_time) {
        const int slot = list_.highlighted_slot();
        list_.fill_list(state_.catalogue, state_.show_time);
        list_.highlight_slot(slot);
    }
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
        return translate_key(watched, *static_cast<QKeyEvent*>(event));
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
    return translate_press(widget, *static_cast<QMouseEvent*>(event));
}

bool Form_main::translate_press(QWidget* widget, const QMouseEvent& event) {
    using Target = PlayerIntent::Target;
    PlayerIntent::Press press;
    press.time = event.timestamp();
    press.made = now_ms();
    press.double_click = event.type() == QEvent::MouseButtonDblClick;
    QListWidget* savegames = list(Control::SelectList);
    if (widget == button(Control::Comm_DoIt)) {
        press.target = Target::rest;
    } else if (qobject_cast<QPushButton*>(widget) != nullptr) {
        press.target = Target::button;
        press.button = static_cast<int>(std::find(controls_.begin(), controls_.end(), widget) -
                                        controls_.begin());
    } else if (widget == savegames->viewport() && savegames->count() > 0) {
        // The line on screen, counted from the first in view; below the last line too, where a
        // line stood in a longer list shown before.
        const int top = std::max(0, savegames->indexAt(QPoint(0, 0)).row());
        const QRect first = savegames->visualItemRect(savegames->item(top));
        const int y = event.position().toPoint().y();
        if (first.height() > 0 && y >= first.top()) {
            press.target = Target::line;
            press.row = (y - first.top()) / first.height();
            const int row = savegames->indexAt(event.position().toPoint()).row();
            if (row >= 0 && row < state_.catalogue.nfiles()) {
                press.name = state_.catalogue.slot(row + 1).name;
            }
        }
    }
    return carry_out(intent_.press(press));
}

bool Form_main::translate_key(QObject* watched, const QKeyEvent& key) {
    // The same event passed on from a control to the widget holding it: judged where it came.
    if (&key == judged_key_ && judged_at_ != nullptr && watched == judged_at_->parent()) {
        judged_at_ = watched;
        return false;
    }
    judged_key_ = &key;
    judged_at_ = watched;
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool ours = widget != nullptr && widget->window() == this;
    const PlayerIntent::Decision decision = intent_.key({.down = key.type() == QEvent::KeyPress,
                                                         .presses = button_key(key.key()),
                                                         .in_main_window = ours,
                                                         .repeat = key.isAutoRepeat(),
                                                         .key = key.key(),
                                                         .time = key.timestamp(),
                                                         .made = now_ms()});
    if (decision.act == PlayerIntent::Act::ignore) {
        return true;
    }
    if (decision.act == PlayerIntent::Act::select) {
        choose_savegame(decision.name);  // the key goes on from the highlight that was shown
    }
    if (key.type() != QEvent::KeyPress || !ours || !presses_button(key)) {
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
