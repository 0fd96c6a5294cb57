#pragma once

#include <QStringList>
#include <QTextStream>

namespace gpc {

// corlex-price companies: the by-company listing, change run and posting without a window.
QString companiesSynopsis();
QString companiesHelp();
int runCompaniesCommand(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace gpc
