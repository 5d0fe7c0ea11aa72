// Writes the pixels of an icon PNG as the window loads them (RGBA, 8 bits a channel, row by
// row), for resources/icon.rgba: run it again whenever resources/icon.png changes.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ICON.png ICON.rgba\n", argv[0]);
        return 2;
    }
    const QImage image =
        QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) {
        std::fprintf(stderr, "%s: not an image\n", argv[1]);
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 1;
    }
    for (int y = 0; y < image.height(); ++y) {
        const auto row = static_cast<qint64>(image.width()) * 4;
        if (out.write(reinterpret_cast<const char*>(image.constScanLine(y)), row) != row) {
            std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
            return 1;
        }
    }
    return out.flush() ? 0 : 1;
}
