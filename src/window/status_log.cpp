#include "window/status_log.hpp"

#include <QListWidget>

namespace qlm {
namespace {

QString to_qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

StatusLog::StatusLog(QListWidget& status) : status_(status) {
    // A click (or an arrow key) may highlight a line for an instant; it is taken back at once.
    QObject::connect(&status_, &QListWidget::itemSelectionChanged, &status_, [this] {
        if (!status_.selectedItems().isEmpty()) {
            status_.clearSelection();
        }
    });
}

void StatusLog::status_add(std::string_view text) {
    new QListWidgetItem(to_qt(text), &status_);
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
}

}  // namespace qlm
