#pragma once

#include <QString>

namespace gpc {

// The application title: status bar, main window caption, About command and box.
inline QString applicationTitle()
{
    return QStringLiteral("Corlex Accounting Globle Price Change V5");
}

// The program's name, icon and message-box caption. Window captions stay exactly as each
// window sets them.
void setApplicationIdentity();

} // namespace gpc
