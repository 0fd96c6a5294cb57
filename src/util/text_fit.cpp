/*
 * Fits a text to a number of characters, by cutting out its middle or by trimming or padding it to
 * a width.
 */
#include "util/text_fit.h"

namespace gpc {

QString ShortenMiddle(const QString& text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    const int half = maxLength / 2;
    // For maxLength 20, half is 10 and the parts are 8 + 3 + 9 = 20 characters; 21 gives 20 as
    // well.
    return text.left(std::max(0, half - 2)) + QStringLiteral("...") + text.right(std::max(0, half - 1));
}

QString PadString(const QString& text, int width, int alignment)
{
    if (width < text.size())
        return text.left(std::max(0, width));
    const int extra = width - int(text.size());
    switch (alignment) {
    case 0:
        return text + QString(extra, QLatin1Char(' '));
    case 1:
        return QString(extra, QLatin1Char(' ')) + text;
    default:
        return QString(extra / 2, QLatin1Char(' ')) + text + QString((extra + 1) / 2, QLatin1Char(' '));
    }
}

} // namespace gpc
