#pragma once

#include <QStringList>

namespace gpc {

// A record selector of Step 1: whether ticked, and the codes it selects (none when it
// selects every record).
struct CodeSelection {
    bool ticked = false;
    QStringList codes;
};

// The codes as the stock item report takes a selection: one a line, each ending in CR LF.
inline QString selectionText(const CodeSelection& selection)
{
    QString text;
    for (const QString& code : selection.codes)
        text += code + QStringLiteral("\r\n");
    return text;
}

} // namespace gpc
