/*
 * Shows modal messages, ends the process, and lets a caller wait while the window goes on handling
 * events. The first wait_a_little disables the resting controls, further calls only run events,
 * and done_waiting undoes the first. stop_waiting can arrive from an event inside the nested loop;
 * from then on every wait returns false.
 */
#include "window/dialogs.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.hpp"
#include "window/status_log.hpp"

namespace qlm {

void QtDialogs::message(std::string_view text, std::string_view caption) {
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QMessageBox::NoIcon,
                    QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                    shown, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void QtDialogs::terminate(int exit_code) {
    // Nothing is held open between events, so ending here loses nothing; skipping the
    // destructors keeps the toolkit from raising further window events on the way out.
    std::fflush(nullptr);
    platform::tell_companion_of_the_end();
    // Runs no destructors or exit handlers, so the flush and the notice must come before it.
    std::_Exit(exit_code);
}

bool WindowUi::wait_a_little(int ms) {
    if (stopped_) {
        return false;
    }
    if (!waiting_) {
        waiting_ = true;
        were_enabled_.clear();
        focus_before_ = nullptr;
        QWidget* focused = QApplication::focusWidget();
        // Done before the loop below, because Qt moves the focus on as soon as its widget is
        // disabled.
        if (std::find(resting_.begin(), resting_.end(), focused) != resting_.end() &&
            focus_meanwhile_ != nullptr) {
            focus_before_ = focused;
            focus_meanwhile_->setFocus(Qt::OtherFocusReason);
        }
        for (QWidget* control : resting_) {
            // Kept in step with resting_ by index, so a control that was already off stays off
            // afterwards.
            were_enabled_.push_back(control->isEnabled());
            control->setEnabled(false);
        }
    }
    QEventLoop loop;
    loop_ = &loop;
    // With the loop as context, the timer is dropped if the loop ends early.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // The loop is a local, so stop_waiting must not find it after this call.
    loop_ = nullptr;
    return !stopped_;
}

void WindowUi::done_waiting() {
    if (!waiting_) {
        return;
    }
    waiting_ = false;
    for (std::size_t i = 0; i < resting_.size() && i < were_enabled_.size(); ++i) {
        resting_[i]->setEnabled(were_enabled_[i]);
    }
    // Comes after the enabling, as a disabled widget cannot take the focus.
    if (focus_before_ != nullptr && focus_before_->isEnabled()) {
        focus_before_->setFocus(Qt::OtherFocusReason);
    }
    focus_before_ = nullptr;
}

void WindowUi::stop_waiting() {
    // Never reset, so a stop between two waits still ends the next one at once.
    stopped_ = true;
    if (loop_ != nullptr) {
        loop_->quit();
    }
}

void WindowUi::status_add(std::string_view text) {
    log_.status_add(text);
}
void WindowUi::status_append(std::string_view text) {
    log_.status_append(text);
}

}  // namespace qlm
