#include "window/fonts.hpp"

#include <QFile>
#include <QFontDatabase>

namespace qlm {

void register_substitute_fonts() {
#if !defined(_WIN32)
    // Wine's bitmap versions of the two Windows fonts; fontconfig rejects bitmap fonts by
    // default, so they are registered by file.
    for (const char* file :
         {"/usr/share/wine/fonts/fixedsys.ttf", "/usr/share/wine/fonts/system.ttf"}) {
        if (QFile::exists(QString::fromLatin1(file))) {
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        }
    }
#endif
}

}  // namespace qlm
