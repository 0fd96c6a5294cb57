#pragma once

#include "pricecalc/rules/price_rules.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace gpc {

// corlex-price calc: the price calculator's rules over amounts given on the command line.
struct CalcArguments {
    PriceCalcSettings settings; // fiveCentsEnabled already follows the decimals
    QList<double> amounts;
    bool help = false;
};

// Reads the arguments after "calc"; throws UsageError when they do not fit.
CalcArguments parseCalcArguments(const QStringList& args);

// A result with exactly `decimals` fraction digits, a point, no group separators.
QString formatAmount(double value, int decimals);

QString calcSynopsis();
QString calcHelp();

// Prints one result line per amount, or nothing when any amount fails; a failing
// formula throws its AppError, bad arguments throw UsageError.
int runCalcCommand(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace gpc
