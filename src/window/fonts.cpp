#include "window/fonts.hpp"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace qlm {

void register_substitute_fonts() {
#if !defined(_WIN32)
    // Wine's bitmap versions of the two Windows fonts; fontconfig rejects bitmap fonts by
    // default, so they are registered by file. Bitmap strikes do not scale: on a scaled screen
    // the glyphs would stand apart, so there the toolkit's own fallback is better.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr && screen->devicePixelRatio() != 1.0) {
        return;
    }
    for (const char* file :
         {"/usr/share/wine/fonts/fixedsys.ttf", "/usr/share/wine/fonts/system.ttf"}) {
        if (QFile::exists(QString::fromLatin1(file))) {
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        }
    }
#else
    // Windows has the named fonts. These stand in only where one is missing: a trimmed
    // Windows, or wine on another system, which often has Comic Neue and DejaVu.
    QFont::insertSubstitutions(QStringLiteral("Comic Sans MS"), {QStringLiteral("Comic Neue")});
    QFont::insertSubstitutions(QStringLiteral("System"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"),
                                QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Fixedsys"),
                               {QStringLiteral("Lucida Console"), QStringLiteral("Courier New"),
                                QStringLiteral("DejaVu Sans Mono")});
#endif
}

}  // namespace qlm
