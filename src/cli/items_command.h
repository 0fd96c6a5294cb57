#pragma once

#include <QStringList>
#include <QTextStream>

namespace gpc {

// corlex-price items: the by-item listing, change run and posting without a window.
QString itemsSynopsis();
QString itemsHelp();
int runItemsCommand(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace gpc
