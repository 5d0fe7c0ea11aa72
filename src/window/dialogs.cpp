#include "window/dialogs.hpp"

#include <QApplication>
#include <QMessageBox>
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
    std::_Exit(exit_code);
}

void WindowUi::status_add(std::string_view text) {
    log_.status_add(text);
}
void WindowUi::status_append(std::string_view text) {
    log_.status_append(text);
}

}  // namespace qlm
