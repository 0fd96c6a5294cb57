#pragma once

class QColor;
class QIcon;
class QKeyEvent;
class QWidget;

namespace gpc {

// Puts a pop-up window (a drop-down list, a calendar, a memo editor) at the widget it
// drops from: under it, left edges aligned; above it when it does not fit below but does
// above; when it fits on neither side, as low as the screen lets it. The pop-up keeps its
// size, cut to the screen's available area when larger, and moves sideways as far as it
// must to stay on that screen.
void placePopup(QWidget* popup, const QWidget* anchor);

// What the editors with a pop-up share besides: the drop-down arrow of their button, and
// the keys that open the pop-up (Alt+Down, F4).
QIcon dropDownIcon(const QColor& color);
bool opensPopup(const QKeyEvent* event);

} // namespace gpc
