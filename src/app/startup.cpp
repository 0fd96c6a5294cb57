#include "app/startup.h"

#include "app/app_icon.h"
#include "app/app_title.h"
#include "app/lookup_module.h"
#include "app/main_window.h"
#include "app/progress_window.h"
#include "app/window_factories.h"
#include "platform/widgets/user_messages.h"
#include "refserver/backend.h"

#include <QApplication>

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

int runDesktopProgram(int argc, char** argv)
{
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corlex-price-change"));
    QApplication::setApplicationDisplayName(applicationTitle());
    QApplication::setWindowIcon(applicationIcon());
    refserver::registerInProcessBackend();

    TfmMain main;
    registerWindowFactories(main);
    dmSQL();
    setProgressWindowParent(&main);
    fmProgressBar().hide();
    main.showMaximized();
    return app.exec();
}

} // namespace gpc
