#include "window_floor.hpp"

#include <QCoreApplication>
#include <QLabel>
#include <QPalette>

#include "core/version.hpp"
#include "window/main_window.hpp"
#include "window/twips.hpp"

namespace qlm::bench {
namespace {

QFont font_of(const char* family, double points, bool bold) {
    QFont font(QString::fromLatin1(family));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void place(QWidget* w, int left, int top, int width, int height, const QFont& font) {
    w->setGeometry(twips_rect(left, top, width, height));
    w->setFont(font);
}

QLabel* heading(QWidget* parent, const char* caption, int left, int top, int width, int height,
                double points) {
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    place(label, left, top, width, height, font_of("Comic Sans MS", points, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 255, 0));
    palette.setColor(QPalette::Window, QColor(0, 0, 0));
    label->setPalette(palette);
    return label;
}

QPushButton* button(QWidget* parent, const char* caption, int left, int top, int width, int height,
                    double points, bool bold) {
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    place(b, left, top, width, height, font_of("Comic Sans MS", points, bold));
    return b;
}

QListWidget* list_box(QWidget* parent, int left, int top, int width, int height,
                      const QFont& font) {
    auto* list = new QListWidget(parent);
    place(list, left, top, width, height, font);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, QColor(192, 192, 192));
    palette.setColor(QPalette::Text, QColor(0, 0, 0));
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    list->setPalette(palette);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    list->setTextElideMode(Qt::ElideNone);
    return list;
}

}  // namespace

ControlsWindow make_controls_window() {
    ControlsWindow w;
    w.window = std::make_unique<QWidget>(
        nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                     Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QWidget* parent = w.window.get();
    parent->setWindowTitle(QString::fromUtf8(kWindowTitle.data(), kWindowTitle.size()));
    parent->setFont(font_of("Fixedsys", 9, true));
    QPalette palette = parent->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0));
    parent->setPalette(palette);
    parent->setAutoFillBackground(true);
    parent->setFixedSize(twips(kNarrowClientWidth), twips(kClientHeight));

    heading(parent, " time", 140, 45, 495, 255, 9)->hide();
    auto* savegames = heading(parent, " savegames", 140, 45, 885, 240, 8.25);
    savegames->adjustSize();
    button(parent, "reload list", 1920, 53, 975, 255, 8.25, false);
    button(parent, "bigger", 3000, 53, 735, 255, 8.25, false);
    w.select_list =
        list_box(parent, 120, 360, kNarrowListWidth, 1740, font_of("System", 9.75, true));
    w.do_it = button(parent, "Let them rest ...", 240, 2190, 2295, 405, 9.75, true);
    button(parent, "close", 2760, 2190, 855, 405, 9.75, true);
    button(parent, "show time", 2640, 2670, 975, 255, 8.25, false);
    heading(parent, "status", 240, 2700, 735, 255, 9);
    w.status =
        list_box(parent, 120, 2980, kNarrowListWidth, 960, font_of("Comic Sans MS", 8.25, false));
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
    QFont font(QStringLiteral("System"));
    font.setPointSizeF(9.75);
    font.setBold(true);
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
