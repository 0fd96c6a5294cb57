#pragma once

#include <QCoreApplication>
#include <QString>

namespace gpc {

// The path of one of the program's own files (the user guide, the history text), given as
// it lies beside the program in a build tree: "docs/user-guide.html", "Common/History.rtf".
// An installed program keeps them, without those folders, in its documentation folder
// (../share/doc/corlex-price-change/ from the program). The build tree's place comes first;
// where neither has the file, that place is returned, so a message names it.
QString programFilePath(const QString& relativePath,
                        const QString& programDir = QCoreApplication::applicationDirPath());

} // namespace gpc
