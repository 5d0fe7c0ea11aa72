/*
 * Builds a window's widgets from the layout table and gives the window its frame and look.
 * make_controls passes each table row to make_control, which picks the widget type by the row's
 * kind, then applies place and font the same way to all of them. The parent owns the widgets, so
 * the returned pointers are valid only while it lives.
 */
#include "window/controls.hpp"

#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>

#include "window/twips.hpp"

namespace qlm {
namespace {

const QColor kBlack(0, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kLightGrey(192, 192, 192);

QFont font_of(const char* family, double points, bool bold) {
    QFont font(QString::fromLatin1(family));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QWidget* heading(const char* caption, QWidget& parent) {
    auto* label = new QLabel(QString::fromLatin1(caption), &parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kYellow);
    palette.setColor(QPalette::Window, kBlack);
    label->setPalette(palette);
    return label;
}

QWidget* list_box(QWidget& parent) {
    auto* list = new QListWidget(&parent);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, kLightGrey);
    palette.setColor(QPalette::Text, kBlack);
    // The highlighted line shows the same whether or not the list has the focus: the line a
    // refresh works on must always be visible, in every style.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    list->setPalette(palette);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view measures one row and uses its size for all, so every line must keep the same font
    // and height.
    list->setUniformItemSizes(true);
    list->setTextElideMode(Qt::ElideNone);  // a long line is cut at the edge, as list boxes do
    return list;
}

}  // namespace

QWidget* make_control(const ControlLayout& layout, QWidget& parent) {
    QWidget* w = nullptr;
    switch (layout.kind) {
        case ControlKind::label:
            w = heading(layout.caption, parent);
            break;
        case ControlKind::button:
            w = new QPushButton(QString::fromLatin1(layout.caption), &parent);
            break;
        case ControlKind::list_box:
            w = list_box(parent);
            break;
    }
    w->setGeometry(twips_rect(layout.left, layout.top, layout.width, layout.height));
    w->setFont(font_of(layout.family, layout.points, layout.bold));
    // Comes last because the new size follows from caption and font: Label1 keeps its corner at
    // 840, 45 twips but gives up the table's 885 by 240.
    if (layout.fits_caption) {
        w->adjustSize();
    }
    return w;
}

Controls make_controls(QWidget& parent) {
    Controls controls{};
    for (const ControlLayout& layout : kControls) {
        // Stored under the enum's value, which is how at() finds it again; a control made later is
        // stacked above its earlier siblings.
        controls[static_cast<std::size_t>(layout.control)] = make_control(layout, parent);
    }
    return controls;
}

// CustomizeWindowHint turns off the default title bar hints, so only the buttons named here appear
// and maximise stays out.
Qt::WindowFlags form_window_flags() {
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
           Qt::MSWindowsFixedSizeDialogHint;
}

void dress_window(QWidget& window) {
    window.setFont(font_of("Fixedsys", 9, true));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, kBlack);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setFixedSize(twips(kNarrowClientWidth), twips(kClientHeight));
}

}  // namespace qlm
