#include "pricechange/company/engine/company_import.h"

#include "platform/scope_exit.h"
#include "pricechange/common/preview_rows.h"
#include "pricechange/company/engine/company_engine.h"

#include <QHash>
#include <array>
#include <cmath>

namespace gpc {

namespace {

struct Row {
    QString key; // DTLKEY
    QString unit;
    std::array<Value, kPriceFieldCount> listed;
};

bool sameValue(const PriceField& field, const Value& listed, const Value& brought)
{
    if (field.value == PriceValue::Amount)
        return !listed.isNull() && std::llround(listed.toDouble() * 10000) == std::llround(brought.toDouble() * 10000);
    return plainText(listed) == plainText(brought);
}

// Walks the price rows of every listed company without moving the grids.
template <typename Visit> void walkRows(CompanyPriceEngine& engine, Visit visit)
{
    DataSet& companies = engine.MainDataSet;
    DataSet& prices = engine.cdsCustomerPrice;
    auto heldCompanies = holdControls(companies);
    auto heldPrices = holdControls(prices);
    const int recNo = companies.recNo();
    ScopeExit back([&] {
        if (recNo > 0)
            companies.setRecNo(recNo);
    });
    Field* company = companies.fieldByName(QStringLiteral("CODE"));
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
        rows[company + u'\x1f' + prices.fieldByName(QStringLiteral("CODE"))->asString()].push_back(r);
    });

    CompanyImportMatch match;
    QHash<QString, std::size_t> lastRowOf;
    for (const PriceListRow& line : list.rows) {
        const QString key = line.cell(mapping.key).trimmed();
        const QString unit = line.cell(mapping.unit).trimmed();
        const QString company = mapping.company >= 0 ? line.cell(mapping.company).trimmed() : mapping.fixedCompany;
        for (const auto& [field, column] : mapping.fields) {
            const QString cell = line.cell(column);
            if (cell.trimmed().isEmpty())
                continue;
            ImportReportRow out;
            out.line = line.line;
            out.key = key;
            out.unit = unit;
            out.company = company;
            out.field = QLatin1String(field->cliName);
            ImportStatus status = ImportStatus::Matched;
            std::optional<Value> value = importCellValue(*field, cell, status);
            if (value && field->value == PriceValue::Discount && line.isBareNumber(column)) {
                status = ImportStatus::NotADiscount;
                value.reset();
            }
            out.newValue = value ? plainText(*value) : cell.trimmed();
            std::vector<const Row*> fits;
            const auto named = rows.constFind(company + u'\x1f' + key);
            if (named != rows.constEnd())
                for (const Row& r : *named)
                    if (unit.isEmpty() || r.unit == unit)
                        fits.push_back(&r);
            const Row* target = nullptr;
            if (fits.size() == 1)
                target = fits.front();
            else if (fits.size() > 1 && status == ImportStatus::Matched)
                status = ImportStatus::Ambiguous;
            else if (fits.empty() && status == ImportStatus::Matched)
                status = ImportStatus::NotFound;
            if (target) {
                out.unit = target->unit;
                const Value& listed = target->listed[std::size_t(field->id)];
                out.oldValue = plainText(listed);
                if (value && status == ImportStatus::Matched && sameValue(*field, listed, *value))
                    status = ImportStatus::Unchanged;
            }
            out.status = status;
            match.report.rows.push_back(out);
            if (target && (status == ImportStatus::Matched || status == ImportStatus::Unchanged)) {
                match.named.insert(target->key);
                const QString valueKey = target->key + u'\x1f' + QString::number(int(field->id));
                const auto earlier = lastRowOf.constFind(valueKey);
                if (earlier != lastRowOf.constEnd())
                    match.report.rows[*earlier].status = ImportStatus::Duplicate;
                lastRowOf.insert(valueKey, match.report.rows.size() - 1);
                match.values.declare(field->id);
                if (status == ImportStatus::Matched)
                    match.values.set(level, target->key, field->id, *value);
                else
                    match.values.drop(level, target->key, field->id);
            }
        }
    }
    return match;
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
    ImportReport report = match.report;
    applyCompanyImport(engine, std::move(match));
    return report;
}

} // namespace gpc
