#include "window/status_log.hpp"

#include <QListWidget>

namespace qlm {
namespace {

QString to_qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

StatusLog::StatusLog(QListWidget& status) : status_(status) {
    // A line wider than the list (a refusal's reason, a long name) can be read whole: the list
    // scrolls sideways where one is, and each line shows its whole text when pointed at. Lines
    // differ in width, so each is measured, not taken to be as wide as the first (the list
    // grows by a few lines a press, so measuring them all stays cheap).
    status_.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    status_.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    status_.setUniformItemSizes(false);
    // A click (or an arrow key) may highlight a line for an instant; it is taken back at once.
    QObject::connect(&status_, &QListWidget::itemSelectionChanged, &status_, [this] {
        if (!status_.selectedItems().isEmpty()) {
            status_.clearSelection();
        }
    });
}

void StatusLog::status_add(std::string_view text) {
    auto* line = new QListWidgetItem(to_qt(text), &status_);
    line->setToolTip(line->text());
    status_.clearSelection();
    // A refresh adds its lines within one event, and nothing is drawn before it ends: scrolling
    // after each line would lay the whole list out each time. Once, when the event is done (or
    // a message's own event loop runs), is enough; it comes before the list is drawn.
    if (!scroll_due_) {
        scroll_due_ = true;
        QMetaObject::invokeMethod(
            &status_,
            [this] {
                scroll_due_ = false;
                status_.scrollToBottom();
            },
            Qt::QueuedConnection);
    }
}

void StatusLog::status_append(std::string_view text) {
    QListWidgetItem* last = status_.item(status_.count() - 1);
    if (last == nullptr) {
        status_add(text);
        return;
    }
    last->setText(last->text() + to_qt(text));
    last->setToolTip(last->text());
}

}  // namespace qlm
