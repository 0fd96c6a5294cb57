#pragma once

#include "server/variant.h"

#include <QStringList>

namespace gpc {

// The kinds of codes a run's selectors name: each as the window's lookup lists hold it
// (active stock groups, taxes, customers and suppliers; every category and price tag).
enum class CodeKind { StockGroup, Category, PriceTag, Tax, Customer, Supplier };

// Raises UsageError, naming them, for the codes given with `option` that name nothing of
// their kind in the company. Codes are matched exactly as the company stores them, letter
// case included, as the listing matches them.
// The codes of `codes` that name nothing of their kind in the company, each once.
QStringList unknownCodes(const Variant& bizApp, CodeKind kind, const QStringList& codes);
// "X, Y are no active stock group of the company".
QString unknownCodesText(CodeKind kind, const QStringList& unknown);

void refuseUnknownCodes(const Variant& bizApp, CodeKind kind, const QString& option, const QStringList& codes);

} // namespace gpc
