/*
 * Prices amounts given on the command line and prints one plain number per line. runCalcCommand
 * has parseCalcArguments turn the words into settings and amounts, passes each amount through
 * computeNewPrice and formats the result with the same number of decimals. Nothing is caught here:
 * UsageError and formula errors travel up to runCli, which prints them and picks the exit status.
 * Input and output both use a point whatever the locale, so that scripts can rely on them.
 */
#include "cli/calc_command.h"

#include "cli/cli.h"
#include "cli/option_reader.h"
#include "platform/apperror.h"
#include "platform/dataset/value.h"
#include "pricecalc/rules/number_text.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace gpc {

CalcArguments parseCalcArguments(const QStringList& args)
{
    CalcArguments parsed;
    QStringList amountTexts;
    OptionReader reader(args);
    while (reader.next()) {
        if (!reader.isOption()) {
            // Amounts stay as text until the options are done, so --help works even beside an
            // amount that cannot be read.
            amountTexts.append(reader.positional());
            continue;
        }
        const QString& option = reader.option();
        if (option == u"--help") {
            reader.noValue();
            // The loop goes on after --help, so an unknown option behind it is still refused.
            parsed.help = true;
        } else if (bool formula = false; readCalculatorOption(reader, parsed.settings, formula)) {
            // a calculator option, read
        } else {
            throw UsageError(QStringLiteral("unknown option '%1'").arg(option));
        }
    }
    // Derived after the loop because it depends on the final decimals: "--five-cents --decimals 2"
    // and the reverse order must give the same settings.
    parsed.settings.fiveCentsEnabled = fiveCentsEnabledFor(parsed.settings.decimals);
    // Help leaves before the checks below, so it needs no amount and no ending that fits the
    // decimals.
    if (parsed.help)
        return parsed;
    checkEndingFitsDecimals(parsed.settings);
    if (amountTexts.isEmpty())
        throw UsageError(QStringLiteral("no amount given"));
    // Amounts are script input: always a point, whatever the user's regional settings.
    for (const QString& text : amountTexts) {
        // The first unreadable amount throws, so a returned list holds a number for each amount
        // given, in the order they were written.
        const std::optional<double> amount = readDouble(text, QLocale::c());
        if (!amount)
            throw UsageError(QStringLiteral("'%1' is not an amount (write it with a point, e.g. 12.50)").arg(text));
        parsed.amounts.append(*amount);
    }
    return parsed;
}

QString formatAmount(double value, int decimals)
{
    // Infinity and NaN have no digits to lay out, so they skip the fixed notation and the sign
    // handling below.
    if (!std::isfinite(value))
        return formatDouble(value);
    // Up to 309 integral digits, a sign, a point and the decimals.
    char buf[400];
    // to_chars ignores the locale and writes no terminator, so the length comes from res.ptr. Its
    // error code is not looked at: the decimals must stay small enough for the buffer. With the 5
    // that the help allows, the longest text is 1 + 309 + 1 + 5 = 316 characters.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    QString text = QString::fromLatin1(buf, res.ptr - buf);
    // A negative that rounds to zero shows as zero.
    const bool zero = std::none_of(text.begin(), text.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    // With 2 decimals, -0.001 is written as "-0.00", has no digit from 1 to 9 and becomes "0.00";
    // -0.01 keeps its sign.
    if (zero && text.startsWith(u'-'))
        text.remove(0, 1);
    return text;
}

// Opens the help and is also printed alone after bad arguments. It has to end with a line break,
// because runCli's usage message continues right behind it.
QString calcSynopsis()
{
    return QStringLiteral("Usage: corlex-price calc [--formula TEXT] [--mode increase|reduce|fixed|inclusive]\n"
                          "                         [--method normal|up|down] [--decimals N] [--five-cents]\n"
                          "                         [--ending .99|.95|.90|x0.05|x0.10|x0.50|x1|x5|x10] AMOUNT...\n");
}

QString calcHelp()
{
    return calcSynopsis() +
           QStringLiteral("\n"
                          "Computes the new price of each AMOUNT with the price calculator's rules and prints\n"
                          "one result per line, with exactly N decimals.\n"
                          "\n"
                          "Options:\n"
                          "  --formula TEXT   terms applied one after the other: amounts (5) and rates (10%),\n"
                          "                   separated by '+' or blanks; numbers in your regional notation.\n"
                          "                   Default: none (the amount is only rounded).\n"
                          "  --mode MODE      increase: add amounts, raise by rates (default);\n"
                          "                   reduce: subtract amounts, lower by rates;\n"
                          "                   fixed: the formula is the new value, whatever the amount;\n"
                          "                   inclusive: subtract amounts, take included rates out.\n"
                          "  --method METHOD  normal: half away from zero (default); up: away from zero;\n"
                          "                   down: toward zero.\n"
                          "  --decimals N     decimals to round to, 0 to 5 (default 4).\n"
                          "  --five-cents     round to the nearest 0.05 afterwards; only with --decimals 2.\n"
                          "  --ending ENDING  end every result on .99, .95 or .90, or on a multiple of 0.05,\n"
                          "                   0.10, 0.50, 1, 5 or 10 (x0.05 ... x10), after the other\n"
                          "                   rounding: up takes the next such price, down the one below,\n"
                          "                   normal the nearer one. Zero stays zero; a positive result\n"
                          "                   never goes below the lowest such price. Needs as many\n"
                          "                   --decimals as the ending has (2 for .99). Default: none.\n"
                          "  --               end of the options; put it before negative amounts.\n"
                          "  --help           show this help.\n"
                          "\n"
                          "AMOUNT is written with a point as the decimal separator (12.50), whatever the locale.\n"
                          "\n"
                          "Examples:\n"
                          "  corlex-price calc --formula '10%+5' --decimals 2 100 19.99\n"
                          "  corlex-price calc --decimals 2 --five-cents -- -1.23\n"
                          "  corlex-price calc --decimals 2 --method up --ending .99 12.34\n"
                          "\n"
                          "Exit status: 0 on success; 1 when the formula cannot be applied (the error is\n"
                          "printed on standard error and no results are printed); 2 for bad arguments.\n");
}

int runCalcCommand(const QStringList& args, QTextStream& out, QTextStream& /*err*/)
{
    const CalcArguments parsed = parseCalcArguments(args);
    if (parsed.help) {
        out << calcHelp();
        return CliSuccess;
    }
    // The results are collected before the first one is printed. computeNewPrice can throw on a
    // later amount, and writing at once would leave a partial list on standard output beside a
    // failure status.
    QStringList lines;
    for (double amount : parsed.amounts)
        lines.append(formatAmount(computeNewPrice(parsed.settings, amount), parsed.settings.decimals));
    for (const QString& line : lines)
        out << line << '\n';
    return CliSuccess;
}

} // namespace gpc
