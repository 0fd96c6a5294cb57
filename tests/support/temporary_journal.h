#pragma once

#include "support/env_guard.h"

#include <QString>
#include <QTemporaryDir>

namespace gpc::test {

// Points CORLEX_JOURNAL at a journal file in a temporary folder of its own for as long
// as it lives, so that the runs the journal holds are those made meanwhile.
struct TemporaryJournal {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("journal.db"));
    EnvGuard setting{"CORLEX_JOURNAL", path.toUtf8()};
};

} // namespace gpc::test
