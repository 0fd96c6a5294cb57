#pragma once

#include <QStringList>
#include <QTextStream>

namespace gpc {

// corlex-price journal: the posting journal's runs, a run's values, and the revert of a run.
QString journalSynopsis();
QString journalHelp();
int runJournalCommand(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace gpc
