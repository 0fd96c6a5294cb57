/*
 * Turns command-line arguments into checked values for a run. The reader steps through the
 * arguments one at a time, and the functions taking it test the option it stands on: they fetch
 * its value, store the result in the caller's settings and return true, or return false so that
 * the caller can try another group of options. The parse functions work on text alone and raise
 * UsageError for what they cannot take. A repeated option overwrites what the earlier one stored.
 */
#include "cli/option_reader.h"
#include "cli/price_change_options.h"

#include "cli/run_output.h"
#include "platform/apperror.h"

#include <algorithm>

namespace gpc {

bool OptionReader::next()
{
    // Only the first "--" sends the loop round again; it is swallowed, and a later one comes out
    // as a positional argument.
    while (++m_index < m_args.size()) {
        m_current = m_args[m_index];
        m_inline.reset();
        if (!m_optionsEnded && m_current == u"--") {
            m_optionsEnded = true;
            continue;
        }
        // A lone "-" is positional, while "-5" counts as an option until "--" has been passed.
        m_isOption = !m_optionsEnded && m_current.startsWith(u'-') && m_current.size() > 1;
        m_option = m_current;
        if (m_isOption) {
            // Only the first "=" splits, so "--only=uom=BOX" gives the option "--only" and the
            // value "uom=BOX". With eq > 2 the name has at least one character after the dashes.
            // "--disc=" still sets an inline value, an empty one.
            if (const qsizetype eq = m_current.indexOf(u'='); m_current.startsWith(u"--") && eq > 2) {
                m_option = m_current.left(eq);
                m_inline = m_current.mid(eq + 1);
            }
        }
        return true;
    }
    return false;
}

// Without an inline value this moves the reader on to the next argument and takes it as it stands,
// even when it starts with dashes. Call it once per option: a second call would swallow the
// argument after that.
QString OptionReader::value()
{
    if (m_inline)
        return *m_inline;
    if (m_index + 1 >= m_args.size())
        throw UsageError(QStringLiteral("option '%1' needs a value").arg(m_option));
    return m_args[++m_index];
}

void OptionReader::noValue()
{
    if (m_inline)
        throw UsageError(QStringLiteral("option '%1' takes no value").arg(m_option));
}

OutputMode parseModeOption(const QString& text)
{
    if (text == u"increase")
        return OutputMode::Increase;
    if (text == u"reduce")
        return OutputMode::Reduce;
    if (text == u"fixed")
        return OutputMode::Fixed;
    if (text == u"inclusive")
        return OutputMode::Inclusive;
    throw UsageError(QStringLiteral("--mode must be increase, reduce, fixed or inclusive, not '%1'").arg(text));
}

RoundingMethod parseMethodOption(const QString& text)
{
    if (text == u"normal")
        return RoundingMethod::Normal;
    if (text == u"up")
        return RoundingMethod::Up;
    if (text == u"down")
        return RoundingMethod::Down;
    throw UsageError(QStringLiteral("--method must be normal, up or down, not '%1'").arg(text));
}

int parseDecimalsOption(const QString& text)
{
    // The digits are tested first because toInt alone would also accept a sign, as in "+2". The
    // limit of two characters keeps the number far from overflow.
    const bool digitsOnly = !text.isEmpty() && text.size() <= 2 &&
                            std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const int value = digitsOnly ? text.toInt() : -1;
    if (value < MinPriceDecimals || value > MaxPriceDecimals)
        throw UsageError(QStringLiteral("--decimals must be a whole number from %1 to %2, not '%3'")
                             .arg(MinPriceDecimals)
                             .arg(MaxPriceDecimals)
                             .arg(text));
    return value;
}

PriceEnding parseEndingOption(const QString& text)
{
    if (const std::optional<PriceEnding> ending = priceEndingFromName(text))
        return *ending;
    // The names come from the same table of endings, so the message follows when an ending is
    // added there.
    QStringList names;
    for (const PriceEnding ending : AllPriceEndings)
        names.append(priceEndingName(ending));
    throw UsageError(
        QStringLiteral("--ending must be one of %1, not '%2'").arg(names.join(QStringLiteral(", ")), text));
}

// This needs the final ending and decimals, so call it after the last option is read: --ending may
// stand before the --decimals that makes room for it.
void checkEndingFitsDecimals(const PriceCalcSettings& settings)
{
    if (!priceEndingFits(settings.ending, settings.decimals))
        throw UsageError(QStringLiteral("--ending %1 needs --decimals %2 or more, not %3")
                             .arg(priceEndingName(settings.ending))
                             .arg(priceEndingDecimals(settings.ending))
                             .arg(settings.decimals));
}

bool readCalculatorOption(OptionReader& reader, PriceCalcSettings& settings, bool& formulaGiven)
{
    // The reference stays good across value(), which moves the index but leaves the option's name
    // alone.
    const QString& o = reader.option();
    if (o == u"--formula") {
        settings.formula = reader.value();
        formulaGiven = true;
    } else if (o == u"--mode") {
        settings.output = parseModeOption(reader.value());
    } else if (o == u"--method") {
        settings.method = parseMethodOption(reader.value());
    } else if (o == u"--decimals") {
        settings.decimals = parseDecimalsOption(reader.value());
    } else if (o == u"--five-cents") {
        reader.noValue();
        settings.fiveCentsTicked = true;
    } else if (o == u"--ending") {
        settings.ending = parseEndingOption(reader.value());
    } else {
        return false;
    }
    return true;
}

DateRange parseCreatedOption(const QString& range, const QString& option)
{
    const qsizetype dots = range.indexOf(QStringLiteral(".."));
    if (dots < 0)
        throw UsageError(QStringLiteral("%1 must be FROM..TO, not '%2'").arg(option, range));
    // Skipping two characters steps over the dots. "2024-01-01.." gives a valid start and an
    // invalid, that is open, end.
    const DateRange r{parseDateOption(range.left(dots), option), parseDateOption(range.mid(dots + 2), option)};
    // Order is compared only when both ends are given; equal dates pass as a range of one day.
    if (r.from.isValid() && r.to.isValid() && r.from > r.to)
        throw UsageError(QStringLiteral("%1 %2: the range starts after it ends").arg(option, range));
    return r;
}

MarginRule parseMinMarginOption(const QString& text)
{
    const std::optional<MarginRule> rule = MarginRule::parse(text);
    if (!rule)
        throw UsageError(
            QStringLiteral("--min-margin must be a percent from 0 to %1 with at most %2 decimals, not '%3'")
                .arg(MarginRule::MaxPercent)
                .arg(MarginRule::MaxPercentDecimals)
                .arg(text));
    return *rule;
}

bool readItemRangeOption(OptionReader& reader, ItemRange& sel)
{
    const QString o = reader.option();
    // The --no- options clear a flag and refuse an inline value, so "--no-active=x" is an error.
    auto off = [&](bool& target) {
        reader.noValue();
        target = false;
    };
    if (o == u"--stock-group") {
        sel.stockGroups = {true, splitCodes(reader.value(), o)};
    } else if (o == u"--category") {
        sel.categories = {true, splitCodes(reader.value(), o)};
    } else if (o == u"--created") {
        const DateRange created = parseCreatedOption(reader.value(), o);
        sel.selectDate = true;
        sel.dateFrom = created.from;
        sel.dateTo = created.to;
    } else if (o == u"--no-stock-control") {
        off(sel.printStockControl);
    } else if (o == u"--no-non-stock-control") {
        off(sel.printNonStockControl);
    } else if (o == u"--no-active") {
        off(sel.printActive);
    } else if (o == u"--no-inactive") {
        off(sel.printInActive);
    } else {
        return false;
    }
    return true;
}

} // namespace gpc
