#include "window/fonts.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace qlm {

namespace {

#if !defined(_WIN32)
// Wine's bitmap versions of the two Windows fonts. Bitmap strikes do not scale: on a scaled
// screen the glyphs would stand apart, so there the toolkit's own fallback is better.
bool is_bitmap_font(const QString& file) {
    const QString name = QFileInfo(file).fileName();
    return name == QStringLiteral("fixedsys.ttf") || name == QStringLiteral("system.ttf");
}
#endif

}  // namespace

void register_substitute_fonts() {
#if !defined(_WIN32)
    const QScreen* screen = QGuiApplication::primaryScreen();
    const bool scaled = screen != nullptr && screen->devicePixelRatio() != 1.0;
    // The self-contained Linux archive carries its fonts in fonts/ beside bin/, where the
    // program lies; an installed program finds them where Debian puts them. fontconfig rejects
    // bitmap fonts by default, so those are registered by file either way.
    QStringList files;
    const QDir own(QCoreApplication::applicationDirPath() + QStringLiteral("/../fonts"));
    for (const QString& name :
         own.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files)) {
        files.append(own.filePath(name));
    }
    files.append(QStringLiteral("/usr/share/wine/fonts/fixedsys.ttf"));
    files.append(QStringLiteral("/usr/share/wine/fonts/system.ttf"));
    for (const QString& file : files) {
        if ((!scaled || !is_bitmap_font(file)) && QFile::exists(file)) {
            QFontDatabase::addApplicationFont(file);
        }
    }
    // Debian's Comic Neue brings a fontconfig alias for "Comic Sans MS"; other systems and the
    // archive's own copy do not.
    QFont::insertSubstitutions(QStringLiteral("Comic Sans MS"), {QStringLiteral("Comic Neue")});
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

void fit_title_bar_font() {
    if (!QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) {
        return;
    }
    const QFont widgets = QApplication::font();
    QFont caption(QStringLiteral("Comic Neue"));
    caption.setPixelSize(14);  // the size the decoration draws at
    caption.setBold(true);
    // The decoration measures the caption in the default font and draws it in the default
    // font at its own size: both must be the same to centre it.
    QApplication::setFont(caption);
    QApplication::setFont(widgets, "QWidget");
}

}  // namespace qlm
