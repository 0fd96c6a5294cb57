#pragma once

#include "journal/journal_store.h"

#include <QTextStream>

namespace gpc {

// The journal's tables as the command line prints them and the Posting History window
// exports them: CSV after RFC 4180, a blank value as an empty field.
using JournalRow = std::vector<JournalText>;

// One CSV field: quoted, its quotes doubled, when it holds a comma, a quote or a line
// break; else as it stands. The preview export writes its fields this way too.
QString csvField(const QString& text);

QStringList journalValueColumns(); // item,code,dockey,dtlkey,row,field,old,new,state
JournalRow journalValueRow(const JournalValue& value);
QStringList journalConflictColumns(); // code,dtlkey,row,field,written,server,reason
JournalRow journalConflictRow(const JournalConflict& conflict);

void writeJournalCsv(QTextStream& out, const QStringList& columns, const std::vector<JournalRow>& rows);

} // namespace gpc
