/*
 * Matches the lines of a price list to the price rows listed in the workspace, then hands the
 * values found to the engine and marks the rows they belong to. Matching only reads: it indexes
 * the listed rows by company and item, looks up each filled cell there and gathers a report, the
 * values and the DTLKEYs of the named rows. Applying changes the workspace, so a caller can
 * inspect the match before going on. Both passes visit the rows through the same master/detail
 * walk, and a listing must exist first.
 */
#include "pricechange/company/engine/company_import.h"

#include "platform/scope_exit.h"
#include "pricechange/company/engine/company_engine.h"

#include <QHash>
#include <array>

namespace gpc {

namespace {

// A copy of what matching needs from one price row, because the datasets move on during the walk.
// The array is indexed by field id, and only the slots of the listed level are filled.
struct Row {
    QString key; // DTLKEY
    QString unit;
    std::array<Value, kPriceFieldCount> listed;
};

// Walks the price rows of every listed company without moving the grids.
template <typename Visit> void walkRows(CompanyPriceEngine& engine, Visit visit)
{
    DataSet& companies = engine.MainDataSet;
    DataSet& prices = engine.cdsCustomerPrice;
    auto heldCompanies = holdControls(companies);
    auto heldPrices = holdControls(prices);
    const int recNo = companies.recNo();
    // Declared after the two holds, so it runs before they are released and the company position
    // is back by then. An empty company list has no position to restore.
    ScopeExit back([&] {
        if (recNo > 0)
            companies.setRecNo(recNo);
    });
    Field* company = companies.fieldByName(QStringLiteral("CODE"));
    // The detail link narrows the price rows to the current company, so the inner loop must
    // restart with first() for each one.
    for (companies.first(); !companies.eof(); companies.next())
        for (prices.first(); !prices.eof(); prices.next())
            visit(company->asString(), prices);
}

} // namespace

CompanyImportMatch matchCompanyPriceList(CompanyPriceEngine& engine, const PriceList& list,
                                         const PriceListMapping& mapping, const QString& fileName)
{
    if (!engine.listedType() || !engine.MainDataSet.active() || !engine.cdsCustomerPrice.active())
        throw PriceListError(QStringLiteral("%1: list the companies' price rows first").arg(fileName));
    if (mapping.keyKind != ImportKey::Code)
        throw PriceListError(
            QStringLiteral("%1: by company, a price list finds its rows by the item code").arg(fileName));
    // Dereferencing the type relies on the check above that a listing exists.
    const PriceLevel level = priceLevelOf(*engine.listedType());
    for (const auto& [field, column] : mapping.fields)
        if (field->level != level)
            throw PriceListError(
                QStringLiteral("%1 brings %2, which the %3 price rows listed do not hold")
                    .arg(fileName, QLatin1String(field->caption),
                         level == PriceLevel::Customer ? QStringLiteral("customer") : QStringLiteral("supplier")));

    // company and item -> their price rows
    QHash<QString, std::vector<Row>> rows;
    walkRows(engine, [&](const QString& company, DataSet& prices) {
        Row r;
        r.key = prices.fieldByName(QStringLiteral("DTLKEY"))->asString();
        r.unit = prices.fieldByName(QStringLiteral("UOM"))->asString();
        for (const PriceField* f : priceFieldsOf(level))
            r.listed[std::size_t(f->id)] = prices.fieldByName(f->originalName())->value();
        // The separator keeps pairs apart: without it, company "A" with item "BC" and company "AB"
        // with item "C" would share a key.
        rows[company + u'\x1f' + prices.fieldByName(QStringLiteral("CODE"))->asString()].push_back(r);
    });

    ImportCollector collected;
    QSet<QString> named;
    for (const PriceListRow& line : list.rows) {
        const QString key = line.cell(mapping.key).trimmed();
        const QString unit = line.cell(mapping.unit).trimmed();
        const QString company = mapping.company >= 0 ? line.cell(mapping.company).trimmed() : mapping.fixedCompany;
        const QString rowKey = line.cell(mapping.rowKey).trimmed();
        // Each filled cell gets its own report row, so a line with two filled fields is reported
        // twice.
        for (const auto& [field, column] : mapping.fields) {
            if (line.cell(column).trimmed().isEmpty())
                continue; // an empty cell changes nothing
            ImportReportRow out;
            out.key = key;
            out.unit = unit;
            out.company = company;
            ImportStatus status = ImportStatus::Matched;
            const std::optional<Value> value = collected.read(line, column, *field, status, out);
            std::vector<const Row*> fits;
            const auto listed = rows.constFind(company + u'\x1f' + key);
            // A blank unit or row key does not restrict the search. With rows in PCS and BOX, a
            // blank unit fits both and is ambiguous, while BOX fits one.
            if (listed != rows.constEnd())
                for (const Row& r : *listed)
                    if ((unit.isEmpty() || r.unit == unit) && (rowKey.isEmpty() || r.key == rowKey))
                        fits.push_back(&r);
            const Row* target = nullptr;
            if (fits.size() == 1)
                target = fits.front();
            else if (fits.size() > 1 && status == ImportStatus::Matched)
                status = ImportStatus::Ambiguous;
            if (target)
                out.unit = target->unit;
            if (collected.add(std::move(out), status, *field, value, level, target ? target->key : QString(),
                              target ? &target->listed[std::size_t(field->id)] : nullptr))
                named.insert(target->key);
        }
    }
    return {std::move(collected.report), std::move(collected.values), std::move(named)};
}

void applyCompanyImport(CompanyPriceEngine& engine, CompanyImportMatch match)
{
    engine.setImportedValues(std::move(match.values));
    // Exactly the rows the file names go on to the change run and the posting.
    walkRows(engine, [&](const QString&, DataSet& prices) {
        prices.edit();
        prices.fieldByName(QStringLiteral("Checked"))
            ->setAsString(match.named.contains(prices.fieldByName(QStringLiteral("DTLKEY"))->asString())
                              ? QStringLiteral("T")
                              : QStringLiteral("F"));
        prices.post();
    });
}

ImportReport importCompanyPriceList(CompanyPriceEngine& engine, const PriceList& list, const PriceListMapping& mapping,
                                    const QString& fileName)
{
    CompanyImportMatch match = matchCompanyPriceList(engine, list, mapping, fileName);
    // Copied before the match is moved away in the next step.
    ImportReport report = match.report;
    applyCompanyImport(engine, std::move(match));
    return report;
}

} // namespace gpc
