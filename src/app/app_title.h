#pragma once

#include <QString>

namespace gpc {

// The application title: status bar, main window caption, About command and box.
inline QString applicationTitle()
{
    return QStringLiteral("Corlex Accounting Globle Price Change V5");
}

} // namespace gpc
