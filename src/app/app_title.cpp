#include "app/app_title.h"

#include "app/app_icon.h"
#include "platform/widgets/user_messages.h"

#include <QApplication>

namespace gpc {

void setApplicationIdentity()
{
    QApplication::setApplicationName(QStringLiteral("corlex-price-change"));
    // What the windows remember (recent run settings, price-list mappings) goes beside
    // corlex.conf: ~/.config/corlex-price-change/corlex-price-change.conf.
    QApplication::setOrganizationName(QStringLiteral("corlex-price-change"));
    // The desktop entry the package installs: a desktop shows its name and icon for the
    // program's windows (on Wayland, the windows' application id).
    QApplication::setDesktopFileName(QStringLiteral("corlex-price-change"));
    // No display name: the toolkit would append it to every window's caption. The title
    // is the message boxes' caption instead.
    setMessageTitle(applicationTitle());
    QApplication::setWindowIcon(applicationIcon());
}

} // namespace gpc
