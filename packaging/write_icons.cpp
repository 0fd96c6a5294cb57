// gpc-write-icons OUTDIR NAME SIZE...: writes the program's icon, as the program draws it,
// to OUTDIR/<SIZE>x<SIZE>/apps/NAME.png, the layout of the desktop's icon theme.
#include "app/app_icon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // A build step: it shows no window and needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fputs("Usage: gpc-write-icons OUTDIR NAME SIZE...\n", stderr);
        return 2;
    }
    for (const QString& text : args.mid(3)) {
        bool ok = false;
        const int size = text.toInt(&ok);
        if (!ok || size <= 0) {
            std::fprintf(stderr, "gpc-write-icons: '%s' is not a size\n", qPrintable(text));
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args[1]).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(dir, args[2]);
        if (!QDir().mkpath(dir) || !gpc::applicationPixmap(size).save(file, "PNG")) {
            std::fprintf(stderr, "gpc-write-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
