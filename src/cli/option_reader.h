#pragma once

#include "pricecalc/rules/price_rules.h"
#include "pricechange/common/margin_guard.h"

#include <QDate>
#include <QStringList>
#include <optional>

namespace gpc {

// Walks command-line arguments: options ("--name", "--name VALUE", "--name=VALUE"),
// positional arguments, and "--" after which everything is positional. Raises UsageError
// for a missing or unexpected value.
class OptionReader {
public:
    explicit OptionReader(const QStringList& args) : m_args(args) {}

    // Moves to the next argument; false at the end.
    bool next();
    bool isOption() const { return m_isOption; }
    const QString& option() const { return m_option; }      // "--name"
    const QString& positional() const { return m_current; } // when !isOption()

    QString value(); // the option's value (inline or the next argument)
    void noValue();  // raises when the option was given a value

private:
    const QStringList& m_args;
    qsizetype m_index = -1;
    bool m_optionsEnded = false;
    bool m_isOption = false;
    QString m_current;
    QString m_option;
    std::optional<QString> m_inline;
};

// The price calculator's options, shared by the commands that compute prices.
OutputMode parseModeOption(const QString& text);
RoundingMethod parseMethodOption(const QString& text);
int parseDecimalsOption(const QString& text);
PriceEnding parseEndingOption(const QString& text);
// Reads the option the reader stands on when it is one of the calculator's Step 2 options
// (--formula, --mode, --method, --decimals, --five-cents, --ending) into settings; false
// for any other option. formulaGiven becomes true with --formula.
bool readCalculatorOption(OptionReader& reader, PriceCalcSettings& settings, bool& formulaGiven);

// "--created FROM..TO" (either end may be empty): the two dates, in order.
struct DateRange {
    QDate from;
    QDate to;
};
DateRange parseCreatedOption(const QString& range, const QString& option);

// "--min-margin PCT": the margin guard's rule; raises UsageError for anything but a
// percent the guard takes.
MarginRule parseMinMarginOption(const QString& text);

// An ending the decimals cannot hold is a mistake on the command line (the calculator
// window disables it instead): raises UsageError.
void checkEndingFitsDecimals(const PriceCalcSettings& settings);

} // namespace gpc
