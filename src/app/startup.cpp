#include "app/startup.h"

#include "app/app_title.h"
#include "app/main_window.h"
#include "app/window_factories.h"
#include "platform/versioninfo/version_info.h"
#include "platform/widgets/progress_window.h"
#include "platform/widgets/user_messages.h"
#include "refserver/backend.h"
#include "selectors/lookup_module.h"

#include <QApplication>
#include <QMdiArea>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace gpc {

namespace {

// Errors that reach the message loop are shown in the standard error box, as a desktop
// program does, instead of ending the program.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            userMessages().error(currentErrorText());
            return false;
        }
    }
};

} // namespace

namespace {

// Command-line options: --open calculator|stock-item opens a window after start-up;
// --screenshot PATH saves a picture of the main window once it is up and then quits
// (for documentation and for a smoke start where there is no display).
struct Options {
    QStringList open;
    QString screenshot;
    bool help = false;
    bool version = false;
    QString error;
};

Options parseOptions(const QStringList& args)
{
    Options o;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help")) {
            o.help = true;
        } else if (a == QLatin1String("--version")) {
            o.version = true;
        } else if (a == QLatin1String("--open") && i + 1 < args.size()) {
            o.open.append(args[++i]);
        } else if (a == QLatin1String("--screenshot") && i + 1 < args.size()) {
            o.screenshot = args[++i];
        } else {
            o.error = QStringLiteral("unknown or incomplete option '%1'").arg(a);
        }
    }
    return o;
}

const char* const kUsage = "Usage: corlex-price-change [--open calculator|stock-item]... [--screenshot PATH]\n";

const char* const kHelp = "Changes the selling prices and costs of stock items in bulk in Corlex Accounting.\n"
                          "\n"
                          "Options:\n"
                          "  --open WINDOW      open a window after start-up: calculator (the price calculator)\n"
                          "                     or stock-item (Maintain Stock Item...); may be given again\n"
                          "  --screenshot PATH  save a picture of the main window once it is up, then quit\n"
                          "  --help             show this help and exit\n"
                          "  --version          show the version and exit\n"
                          "\n"
                          "The standard Qt options (-platform, -style, ...) are understood as well. Without a\n"
                          "display (the offscreen platform, or with --screenshot) every message goes to standard\n"
                          "error and an error ends the program with exit status 1.\n";

// --help and --version answer before the application starts, so that they work without a
// display (man pages are made from them at build time). Qt has not yet taken its own
// options out, so an argument the program does not know is no error here.
bool answeredBeforeStart(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const Options options = parseOptions(args);
    if (options.help) {
        std::fputs(kUsage, stdout);
        std::fputs("\n", stdout);
        std::fputs(kHelp, stdout);
    } else if (options.version) {
        std::printf("corlex-price-change %s\n", qPrintable(projectVersion()));
    }
    return options.help || options.version;
}

// Without a display nobody can answer a message box, which would wait forever: every
// message goes to standard error instead, and an error ends the program with status 1.
class StandardErrorMessages : public UserMessages {
public:
    void information(const QString& text) override { print(text); }
    void error(const QString& text) override
    {
        print(text);
        m_failed = true;
        // Once the message loop runs, it ends at the next turn.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
    }
    void setBusy(bool) override {}
    bool confirm(const QString& text) override
    {
        print(text + QStringLiteral(" (nobody can answer: Cancel)"));
        return false;
    }
    bool failed() const { return m_failed; }

private:
    static void print(const QString& text)
    {
        std::fprintf(stderr, "corlex-price-change: %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    }

    bool m_failed = false;
};

bool withoutDisplay(const Options& options)
{
    const QString platform = QGuiApplication::platformName();
    return !options.screenshot.isEmpty() || platform == QLatin1String("offscreen") ||
           platform == QLatin1String("minimal");
}

} // namespace

int runDesktopProgram(int argc, char** argv)
{
    if (answeredBeforeStart(argc, argv))
        return 0;
    Application app(argc, argv);
    const Options options = parseOptions(QCoreApplication::arguments());
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "corlex-price-change: %s\n", qPrintable(options.error));
        std::fputs(kUsage, stderr);
        return 2;
    }
    setApplicationIdentity();
    refserver::registerInProcessBackend();
    StandardErrorMessages* headless = nullptr;
    if (withoutDisplay(options)) {
        auto messages = std::make_unique<StandardErrorMessages>();
        headless = messages.get();
        setUserMessages(std::move(messages));
    }

    TfmMain main;
    if (headless && !main.loginError().isEmpty())
        headless->error(
            QStringLiteral("the accounting server \"Corlex.BizApp\" could not be reached: %1").arg(main.loginError()));
    registerWindowFactories(main);
    dmSQL();
    setProgressWindowParent(&main);
    fmProgressBar().hide();
    // Without a window manager (a bare X server) maximising does nothing; start at the
    // screen's full size so that the window fills it either way.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        main.setGeometry(screen->availableGeometry());
    main.showMaximized();
    main.mdiArea()->setFocus();
    for (const QString& window : options.open) {
        const auto kind = window == QLatin1String("calculator") ? TfmMain::WindowKind::PriceCalculator
                                                                : TfmMain::WindowKind::StockItem;
        runGuarded([&] { main.openWindow(kind); });
    }
    if (headless && headless->failed())
        return 1;
    if (!options.screenshot.isEmpty()) {
        QTimer::singleShot(2250, &main, [&main, path = options.screenshot] {
            const bool saved = main.grab().save(path);
            std::fprintf(saved ? stdout : stderr, saved ? "Saved %s\n" : "Cannot save %s\n", qPrintable(path));
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    const int status = app.exec();
    return headless && headless->failed() ? std::max(status, 1) : status;
}

} // namespace gpc
