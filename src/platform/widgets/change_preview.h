#pragma once

#include "platform/services/change_summary.h"

#include <QColor>

namespace gpc {

// How a grid previews a change: a value that went up or down is drawn in its colour,
// a value flagged by a check of the caller's (such as a margin) on a warning
// background, and a change column shows the percentage from the old value.
struct ChangePreviewColors {
    static QColor up() { return QColor(0x1b, 0x7a, 0x34); }
    static QColor down() { return QColor(0xc0, 0x1c, 0x28); }
    static QColor flagged() { return QColor(0xff, 0xd8, 0x80); }
};

} // namespace gpc
