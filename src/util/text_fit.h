#pragma once

#include <QString>

namespace gpc {

// Keeps a long text readable in a fixed space: its start, "..." and its end. With
// h = maxLength / 2 the result is the first h - 2 characters, "...", the last h - 1.
QString ShortenMiddle(const QString& text, int maxLength);

// Cuts the text to width on the right, or pads it with blanks: alignment 0 on the right
// (text left), 1 on the left (text right), anything else on both sides, the odd blank
// going to the right.
QString PadString(const QString& text, int width, int alignment);

} // namespace gpc
