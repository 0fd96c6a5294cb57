#pragma once

#include "cli/option_reader.h"
#include "cli/run_output.h"
#include "platform/apperror.h"
#include "pricechange/common/price_fields.h"
#include "pricechange/common/stock_item_report.h"

#include <QStringList>
#include <optional>

namespace gpc {

// The options `corlex-price items` and `corlex-price companies` both take, read into the
// fields of the same name that their arguments, their Step 1 selection and their Step 2
// and 3 settings have. Each reader returns true when the option the reader stands on was
// one of its own, and raises UsageError for a bad value.

// --help, --company PATH, --post, --format csv|json, --timing.
template <class Arguments> bool readCommandOption(OptionReader& reader, Arguments& a)
{
    const QString o = reader.option();
    if (o == u"--help") {
        reader.noValue();
        a.help = true;
    } else if (o == u"--company") {
        a.company = reader.value();
    } else if (o == u"--post") {
        reader.noValue();
        a.post = true;
    } else if (o == u"--format") {
        const QString f = reader.value();
        if (f != u"csv" && f != u"json")
            throw UsageError(QStringLiteral("--format must be csv or json, not '%1'").arg(f));
        a.json = f == u"json";
    } else if (o == u"--timing") {
        reader.noValue();
        a.timing = true;
    } else {
        return false;
    }
    return true;
}

// Step 1's items: --stock-group, --category, --created, --no-stock-control,
// --no-non-stock-control, --no-active, --no-inactive.
bool readItemRangeOption(OptionReader& reader, ItemRange& range);

// Steps 2 and 3: the calculator's options, --min-margin, --disc, --date-from, --date-to,
// --fields (into `fields`), --base-ref-cost, --history and --only, whose value the
// engine's parseUpdateOnly must take (a unit or rate no row can have would change
// nothing, and the posting would then save every item as it was).
template <class Engine, class Settings>
bool readChangeOption(OptionReader& reader, Settings& s, bool& formulaGiven, std::optional<QStringList>& fields)
{
    const QString o = reader.option();
    if (readCalculatorOption(reader, s.calc, formulaGiven)) {
        // read
    } else if (o == u"--min-margin") {
        s.minMargin = parseMinMarginOption(reader.value());
    } else if (o == u"--disc") {
        s.disc = reader.value();
        if (s.disc.size() > kDiscountWidth)
            throw UsageError(QStringLiteral("--disc '%1' is %2 characters long; a price row keeps at most %3")
                                 .arg(s.disc)
                                 .arg(s.disc.size())
                                 .arg(kDiscountWidth));
    } else if (o == u"--date-from") {
        s.dateFrom = parseDateOption(reader.value(), o);
    } else if (o == u"--date-to") {
        s.dateTo = parseDateOption(reader.value(), o);
    } else if (o == u"--fields") {
        fields = QStringList();
        for (const QString& f : reader.value().split(QLatin1Char(','))) {
            if (!f.trimmed().isEmpty())
                fields->append(f.trimmed());
        }
    } else if (o == u"--base-ref-cost") {
        reader.noValue();
        s.baseRefCost = true;
    } else if (o == u"--history") {
        reader.noValue();
        s.updateNote = true;
    } else if (o == u"--only") {
        const QString only = reader.value();
        s.updateBy = true;
        if (only.startsWith(QStringLiteral("uom=")))
            s.upType = QStringLiteral("UOM");
        else if (only.startsWith(QStringLiteral("rate=")))
            s.upType = QStringLiteral("RATE");
        else
            throw UsageError(QStringLiteral("--only must be uom=NAME or rate=NUMBER, not '%1'").arg(only));
        s.upValue = only.mid(only.indexOf(QLatin1Char('=')) + 1);
        decltype(Engine::parseUpdateOnly(s)) filter;
        try {
            filter = Engine::parseUpdateOnly(s);
        } catch (const AppError& e) {
            throw UsageError(QStringLiteral("--only %1: %2").arg(only, e.message()));
        }
        if (!filter.byRate && filter.uom.trimmed().isEmpty())
            throw UsageError(QStringLiteral("--only uom= needs the name of a unit"));
        if (filter.byRate && !(filter.rate > 0))
            throw UsageError(QStringLiteral("--only %1: a rate is a number above 0").arg(only));
    } else {
        return false;
    }
    return true;
}

} // namespace gpc
