// velmora_write_icon FILE: writes the window's 32 x 32 icon as a PNG, so that the installed icon is the very
// picture the window draws.

#include "app/appIcon.h"

#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("Usage: velmora_write_icon FILE.png\n", stderr);
        return 2;
    }
    // Pixmaps need a GUI application; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (!velmora::appIcon().pixmap(32, 32).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "velmora_write_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
