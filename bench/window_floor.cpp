#include "window_floor.hpp"

#include <QCoreApplication>

#include "core/version.hpp"
#include "window/controls.hpp"
#include "window/twips.hpp"

namespace qlm::bench {

ControlsWindow make_controls_window() {
    ControlsWindow w;
    w.window = std::make_unique<QWidget>(nullptr, form_window_flags());
    QWidget& window = *w.window;
    window.setWindowTitle(QString::fromUtf8(kWindowTitle.data(), kWindowTitle.size()));
    dress_window(window);
    const Controls controls = make_controls(window);
    // As start-up leaves them: the time column hidden.
    const auto control = [&](Control c) { return at(controls, c); };
    control(Control::Label4)->hide();
    control(Control::Label1)->move(twips(kLabel1LeftWithoutTimes), control(Control::Label1)->y());
    w.select_list = static_cast<QListWidget*>(control(Control::SelectList));
    w.status = static_cast<QListWidget*>(control(Control::status));
    w.do_it = static_cast<QPushButton*>(control(Control::Comm_DoIt));
    return w;
}

ControlsWindow make_controls_window(const QStringList& lines) {
    ControlsWindow w = make_controls_window();
    w.select_list->addItems(lines);
    w.select_list->setCurrentRow(0);
    w.status->addItem(QStringLiteral("ready to go..."));
    return w;
}

void show(ControlsWindow& w) {
    w.window->show();
    w.window->activateWindow();
}

std::unique_ptr<QListWidget> make_list_window(const QStringList& lines) {
    auto list = std::make_unique<QListWidget>();
    list->resize(twips(kNarrowClientWidth), twips(kClientHeight));
    const ControlLayout& select_list = layout_of(Control::SelectList);
    QFont font(QString::fromLatin1(select_list.family));
    font.setPointSizeF(select_list.points);
    font.setBold(select_list.bold);
    list->setFont(font);
    list->addItems(lines);
    return list;
}

QStringList twenty_lines() {
    QStringList lines;
    for (int i = 0; i < 20; ++i) {
        lines << QStringLiteral("f%1.SGM").arg(i * 2);
    }
    return lines;
}

void restart_status(QListWidget& status) {
    status.clear();
    status.addItem(QStringLiteral("ready to go..."));
    QCoreApplication::processEvents();
}

FirstPaint::FirstPaint(QWidget& window) {
    window.installEventFilter(this);
}

void FirstPaint::wait() {
    // The paint of the window and its children runs inside one round of events, so once the
    // window has seen its paint event the round that delivered it has drawn them all.
    while (!painted_) {
        QCoreApplication::processEvents();
    }
}

bool FirstPaint::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        painted_ = true;
    }
    return false;
}

}  // namespace qlm::bench
