#include "app/program_files.h"

#include <QDir>
#include <QFileInfo>

namespace gpc {

QString programFilePath(const QString& relativePath, const QString& programDir)
{
    const QDir dir(programDir);
    const QString beside = QDir::cleanPath(dir.filePath(relativePath));
    if (QFileInfo::exists(beside))
        return beside;
    // GPC_INSTALLED_DOC_DIR is the documentation folder relative to the programs' folder,
    // from the same install directories the package is made with.
    const QString installed =
        QDir::cleanPath(dir.filePath(QStringLiteral(GPC_INSTALLED_DOC_DIR "/") + QFileInfo(relativePath).fileName()));
    return QFileInfo::exists(installed) ? installed : beside;
}

} // namespace gpc
