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
#include <QStyledItemDelegate>

#include "catalogue/catalogue.hpp"
#include "core/version.hpp"
#include "party/fill_up.hpp"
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

// Return or keypad Enter, without other modifiers. A held key's repeats press nothing, as with
// Space: one press, one refresh, and the backup of the one before stays.
bool presses_button(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && !key.isAutoRepeat() &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Names compared letter by letter with ASCII case ignored, as a Windows folder compares them.
bool same_ignoring_case(const std::filesystem::path& a, const std::filesystem::path& b) {
    const auto& x = a.native();
    const auto& y = b.native();
    const auto lower = [](auto c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(),
                                              [&](auto c, auto d) { return lower(c) == lower(d); });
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
    connect(button(Control::Comm_DoIt), &QPushButton::clicked, this,
            [this] { fill_up(state_.folder, state_.selection, files_, ui_); });
    connect(button(Control::Command1), &QPushButton::clicked, this,
            [this] { dialogs_.terminate(0); });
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
    // Coming back to the program from another one is what counts as activation; closing one of
    // our own message boxes is not.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive && isVisible()) {
            window_activated();
        }
    });
    activation_reload_.setParent(this);  // found by its name, as the controls are
    activation_reload_.setObjectName(QStringLiteral("activation_reload"));
    activation_reload_.setSingleShot(true);
    activation_reload_.setInterval(kActivationSettleMs);
    connect(&activation_reload_, &QTimer::timeout, this, [this] {
        if (QApplication::activeModalWidget() == nullptr) {
            reload_list();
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
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const savegame_entry& e) { return e.name == name; });
    // On a system that ignores case in names the player may have typed it in another case.
    if (found == entries.end()) {
        found = std::find_if(entries.begin(), entries.end(), [&](const savegame_entry& e) {
            return same_ignoring_case(e.name, name);
        });
    }
    if (found == entries.end()) {
        return false;
    }
    const int slot = static_cast<int>(found - entries.begin()) + 1;
    list_.highlight_slot(slot);
    select_entry(state_.catalogue, state_.gamepath, slot, state_.selection);
    return true;
}

void Form_main::window_activated() {
    ++activation_count_;
    // A message of ours is still open: a refresh may be waiting for it to be dismissed, and
    // must not have the selection rescanned under it.
    if (QApplication::activeModalWidget() != nullptr) {
        return;
    }
    // A player who comes back by clicking into the window acts on what was on screen: the
    // press cancels the reload, whether the system reports it just before the activation or
    // within a moment after it. Only a return without a press (the title bar, Alt+Tab)
    // rescans and selects the newest.
    const bool pressed_to_come_back =
        press_while_away_.isValid() && press_while_away_.elapsed() < kActivationSettleMs;
    press_while_away_.invalidate();
    if (activation_count_ > 1 && state_.startup_done && !pressed_to_come_back) {
        activation_reload_.start();
    }
}

void Form_main::width_toggle() {
    // The button's caption is the toggle's only state, so what it says is always what it does.
    const bool wide = button(Control::Comm_resize)->text() == QStringLiteral("smaller");
    button(Control::Comm_resize)
        ->setText(wide ? QStringLiteral("bigger") : QStringLiteral("smaller"));
    setFixedWidth(twips(wide ? kNarrowClientWidth : kWideClientWidth));
    const int list_width = twips(wide ? kNarrowListWidth : kWideListWidth);
    list(Control::SelectList)->resize(list_width, list(Control::SelectList)->height());
    list(Control::status)->resize(list_width, list(Control::status)->height());
}

void Form_main::show_time_column(bool shown) {
    button(Control::Command3)
        ->setText(shown ? QStringLiteral("hide time") : QStringLiteral("show time"));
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
    dialogs_.terminate(0);
}

bool Form_main::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::FocusOut && type != QEvent::MouseButtonPress && type != QEvent::KeyPress) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this) {
        return false;  // our message boxes and everything else keep their own ways
    }
    if (type == QEvent::FocusOut && widget == list(Control::SelectList)) {
        commit_selection();
    } else if (type == QEvent::MouseButtonPress) {
        activation_reload_.stop();
        if (!isActiveWindow()) {
            press_while_away_.start();  // the activation it brings is still to come
        }
    } else if (type == QEvent::KeyPress && presses_button(*static_cast<QKeyEvent*>(event))) {
        // Return and Enter press the focused button, as on Windows; elsewhere they do what
        // they did.
        if (auto* b = qobject_cast<QPushButton*>(widget); b != nullptr && b->hasFocus()) {
            b->click();
            return true;
        }
    }
    return false;
}

}  // namespace qlm
