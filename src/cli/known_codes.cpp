/*
 * Checks codes typed for a selector against the company's own lists. A code kind picks a query and
 * a wording; the query runs through the application's DBManager, and the codes missing from its
 * result are collected. One function returns them to the caller, another puts them into a
 * sentence, and the last turns that sentence into a UsageError for callers that accept no unknown
 * code.
 */
#include "cli/known_codes.h"

#include "platform/apperror.h"
#include "platform/dataset/datapacket.h"
#include "platform/dataset/dataset.h"

#include <QSet>

namespace gpc {

namespace {

// Suppliers leave the switch and take the last return, so each path yields a query. A new kind
// needs its own case here and in kindName, or it would be looked up and reported as a supplier.
const char* listOf(CodeKind kind)
{
    switch (kind) {
    case CodeKind::StockGroup:
        return "SELECT Code FROM ST_GROUP WHERE IsActive = 'T'";
    case CodeKind::Category:
        return "SELECT Code FROM ST_Category";
    case CodeKind::PriceTag:
        return "SELECT Code FROM ST_PriceTag";
    case CodeKind::Tax:
        return "SELECT Code FROM TAX WHERE IsActive = 1";
    case CodeKind::Customer:
        return "SELECT Code FROM AR_Customer WHERE Status NOT IN ('I', 'S')";
    case CodeKind::Supplier:
        break;
    }
    return "SELECT Code FROM AP_Supplier WHERE Status NOT IN ('I', 'S')";
}

QString kindName(CodeKind kind)
{
    switch (kind) {
    case CodeKind::StockGroup:
        return QStringLiteral("active stock group");
    case CodeKind::Category:
        return QStringLiteral("category");
    case CodeKind::PriceTag:
        return QStringLiteral("price tag");
    case CodeKind::Tax:
        return QStringLiteral("active tax code");
    case CodeKind::Customer:
        return QStringLiteral("active customer");
    case CodeKind::Supplier:
        break;
    }
    return QStringLiteral("active supplier");
}

} // namespace

QStringList unknownCodes(const Variant& bizApp, CodeKind kind, const QStringList& codes)
{
    // With nothing to check, the company is not queried at all.
    if (codes.isEmpty())
        return {};
    DataSet list;
    loadFromPacket(list, bizApp.get(QStringLiteral("DBManager"))
                             .call(QStringLiteral("Execute"), {QString::fromLatin1(listOf(kind))})
                             .toBytes());
    QSet<QString> known;
    // The field is fetched once and read again on each row the loop moves to.
    Field* code = list.field(0);
    for (list.first(); !list.eof(); list.next())
        known.insert(code->asString());
    QStringList unknown;
    for (const QString& c : codes) {
        // The second test drops repeats while keeping the order given: X, A, X with only A known
        // gives just X.
        if (!known.contains(c) && !unknown.contains(c))
            unknown.append(c);
    }
    return unknown;
}

QString unknownCodesText(CodeKind kind, const QStringList& unknown)
{
    return QStringLiteral("%1 %2 no %3 of the company")
        .arg(unknown.join(QStringLiteral(", ")), unknown.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
             kindName(kind));
}

void refuseUnknownCodes(const Variant& bizApp, CodeKind kind, const QString& option, const QStringList& codes)
{
    const QStringList unknown = unknownCodes(bizApp, kind, codes);
    if (unknown.isEmpty())
        return;
    throw UsageError(QStringLiteral("%1: %2 (codes are matched as the company spells them, letter case included)")
                         .arg(option, unknownCodesText(kind, unknown)));
}

} // namespace gpc
