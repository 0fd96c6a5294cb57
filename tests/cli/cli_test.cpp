/*
 * Runs the calculator's command line on tables of arguments and compares the exit status, standard
 * output and standard error with what is expected. Most tests call runCli inside the test process,
 * which lets them choose the default locale in code. The last one starts the built executable, to
 * cover the real exit codes, the output streams and the locale taken from the environment. Both
 * ways give an Outcome, so the checks read alike.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>

#include "support/locale_guard.h"

#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>

using namespace gpc;
using gpc::test::DefaultLocale;

namespace {

// The status starts at -1, which no test expects, so a run that never finished cannot pass for a
// success.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The strings are declared before the streams that write into them, so they outlive the streams,
// and they are converted after both flushes. The result is in UTF-8, which lets the tests compare
// it with plain literals.
Outcome runInProcess(const QStringList& args)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    Outcome outcome;
    outcome.status = runCli(args, outStream, errStream);
    outStream.flush();
    errStream.flush();
    outcome.out = out.toStdString();
    outcome.err = err.toStdString();
    return outcome;
}

QStringList argList(std::initializer_list<const char*> args)
{
    QStringList list;
    for (const char* a : args)
        list.append(QString::fromUtf8(a));
    return list;
}

// Names a case in failure messages. The brackets keep an empty argument visible: {"calc", ""}
// gives "[calc] []".
std::string joined(std::initializer_list<const char*> args)
{
    std::string text;
    for (const char* a : args)
        text += std::string(text.empty() ? "" : " ") + "[" + a + "]";
    return text;
}

// Waits without a time limit. If the program cannot be started or crashes, the Outcome goes back
// with status -1 and empty texts. The "C" default keeps the result independent of the locale of
// whoever runs the tests.
Outcome runExecutable(const QStringList& args, const QString& lcAll = QStringLiteral("C"))
{
    QProcess process;
    // The child gets the test's own environment with LC_ALL replaced. LC_ALL is the one to set
    // because it overrides LANG and the other LC_ variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), lcAll);
    process.setProcessEnvironment(env);
    // The macro has to be a string literal, as QStringLiteral accepts nothing else. The arguments
    // go as a list without a shell, so no quoting is needed.
    process.start(QStringLiteral(CORLEX_PRICE_EXE), args);
    Outcome outcome;
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.status = process.exitCode();
    outcome.out = process.readAllStandardOutput().toStdString();
    outcome.err = process.readAllStandardError().toStdString();
    return outcome;
}

} // namespace

TEST(CalcCommand, PrintsOneResultPerAmount)
{
    // Formulas are read by the default locale, so the test names one instead of taking the
    // machine's.
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    // An initializer_list does not own its elements. Here they live as long as the table, because
    // the array is brace-initialised in place; copied into a std::vector<Case>, the lists would be
    // left dangling.
    struct Case {
        std::initializer_list<const char*> args;
        const char* out;
    };
    // Halves round away from zero, so -2.345 gives -2.35, while "up" and "down" work on the size
    // of the amount: -19.999 goes down to -19.99. Inclusive takes out a percentage already
    // contained: 100 / 1.10 = 90.9091. A result that rounds to zero loses its minus sign.
    const Case cases[] = {
        {{"calc", "100"}, "100.0000\n"},
        {{"calc", "--decimals", "2", "--", "-2.345"}, "-2.35\n"},
        {{"calc", "--formula", "10%+5", "--decimals", "2", "100", "19.99"}, "115.00\n26.99\n"},
        {{"calc", "--formula", "10%", "--mode", "increase", "100"}, "110.0000\n"},
        {{"calc", "--formula", "10%", "--mode", "reduce", "100"}, "90.0000\n"},
        {{"calc", "--formula", "10%", "--mode", "inclusive", "100"}, "90.9091\n"},
        {{"calc", "--formula", "25", "--mode", "fixed", "1", "2"}, "25.0000\n25.0000\n"},
        {{"calc", "--formula", "10%", "--mode", "inclusive", "--decimals", "5", "100"}, "90.90909\n"},
        {{"calc", "--method", "up", "--decimals", "2", "1.101", "1.10"}, "1.11\n1.10\n"},
        {{"calc", "--method", "down", "--decimals", "2", "--", "19.999", "-19.999"}, "19.99\n-19.99\n"},
        {{"calc", "--method", "normal", "--decimals", "0", "--", "-2.7"}, "-3\n"},
        {{"calc", "--decimals", "2", "--five-cents", "1.23", "1.21", "1.28", "--", "-1.23"},
         "1.25\n1.20\n1.30\n-1.25\n"},
        {{"calc", "--decimals", "3", "--five-cents", "1.233"}, "1.233\n"}, // the box is disabled at 3
        {{"calc", "--decimals", "2", "--", "-0.001"}, "0.00\n"},
        {{"calc", "100", "--decimals", "2"}, "100.00\n"},                  // options may follow amounts
        {{"calc", "--decimals", "2", "--decimals", "1", "1.25"}, "1.3\n"}, // the last one counts
        {{"calc", "--formula=10%", "--decimals=2", "100"}, "110.00\n"},
        {{"calc", "--formula", "-5", "100"}, "95.0000\n"}, // a value may start with a dash
        {{"calc", "--formula", "", "12.34567"}, "12.3457\n"},
        {{"calc", "--", "1e3", ".5", "+2"}, "1000.0000\n0.5000\n2.0000\n"},
        {{"calc", "--decimals", "2", "123456789012.345"}, "123456789012.35\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Outcome outcome = runInProcess(argList(c.args));
        EXPECT_EQ(outcome.status, CliSuccess);
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, "");
    }
}

// Every ending by its name, in each direction, with the decimals the output keeps.
TEST(CalcCommand, EndsPricesAsAsked)
{
    struct Case {
        std::initializer_list<const char*> args;
        const char* out;
    };
    // By default the nearest ending wins: 12.34 is 0.35 from 11.99 and 0.65 from 12.99, so it
    // becomes 11.99, but 12.50 becomes 12.99. A tie goes away from zero, as 1.25 to 1.30 with
    // x0.10. A price that is not zero does not end at zero: 2 with x5 gives 5, though 0 is nearer.
    // Zero itself stays. The last case shows the order of steps: 1.23 becomes 1.25 and then 1.30,
    // where x0.10 alone would give 1.20.
    const Case cases[] = {
        {{"calc", "--decimals", "2", "--ending", ".99", "12.34", "12.50", "0.50", "0", "--", "-12.34"},
         "11.99\n12.99\n0.99\n0.00\n-11.99\n"},
        {{"calc", "--decimals", "2", "--method", "up", "--ending", ".99", "12.34", "12.99"}, "12.99\n12.99\n"},
        {{"calc", "--decimals", "2", "--method", "down", "--ending", ".99", "12.34", "--", "-12.34"},
         "11.99\n-11.99\n"},
        {{"calc", "--ending", ".99", "12.34"}, "11.9900\n"}, // the default four decimals
        {{"calc", "--decimals", "2", "--ending", ".95", "10"}, "9.95\n"},
        {{"calc", "--decimals", "1", "--ending", ".90", "5.3"}, "4.9\n"},
        {{"calc", "--decimals", "2", "--ending", "x0.05", "1.23", "1.22"}, "1.25\n1.20\n"},
        {{"calc", "--decimals", "2", "--ending", "x0.10", "1.25"}, "1.30\n"},
        {{"calc", "--decimals", "1", "--ending", "x0.50", "3.7"}, "3.5\n"},
        {{"calc", "--decimals", "0", "--ending", "x1", "12"}, "12\n"},
        {{"calc", "--decimals", "0", "--ending", "x5", "12", "13", "2"}, "10\n15\n5\n"},
        {{"calc", "--decimals", "2", "--method", "up", "--ending", "x10", "1234.56"}, "1240.00\n"},
        {{"calc", "--decimals", "2", "--ending", "none", "12.34"}, "12.34\n"},
        // After the formula, the rounding and the 5-cent rounding.
        {{"calc", "--formula", "10%", "--decimals", "2", "--ending", ".99", "100"}, "109.99\n"},
        {{"calc", "--decimals", "2", "--five-cents", "--ending", "x0.10", "1.23"}, "1.30\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Outcome outcome = runInProcess(argList(c.args));
        EXPECT_EQ(outcome.status, CliSuccess);
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, "");
    }
}

TEST(CalcCommand, RuleErrorsPrintTheirTextAloneAndNoResults)
{
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        std::initializer_list<const char*> args;
        const char* err;
    };
    // In fixed mode the formula is read as a plain number, hence the different message for "abc".
    // The amount 1e15 is beyond the limit even before the 10% is added.
    const Case cases[] = {
        {{"calc", "--formula", "10 %", "100"}, "Formula formatting error\n"},
        {{"calc", "--formula", "5++5", "--mode", "reduce", "100"}, "Formula formatting error\n"},
        // The first amount works; the second overflows: nothing is printed for either, and
        // the message blames the amount, not the formula.
        {{"calc", "--formula", "10%", "1", "1e300"},
         "The amount 1e+300 is out of the price calculator's range: with this formula it goes outside "
         "-922337203685477.5807 to 922337203685477.5807\n"},
        {{"calc", "--formula", "10%", "--", "1e15"},
         "The amount 1000000000000000 is out of the price calculator's range: with this formula it goes outside "
         "-922337203685477.5807 to 922337203685477.5807\n"},
        {{"calc", "--formula", "abc", "--mode", "fixed", "100"}, "'abc' is not a valid floating point value\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Outcome outcome = runInProcess(argList(c.args));
        EXPECT_EQ(outcome.status, CliFailure);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, c.err);
    }
}

// These are mistakes in the command line itself, reported with CliUsage and the usage text; a
// formula that cannot be worked out gives CliFailure and no usage.
TEST(CalcCommand, BadArgumentsPrintUsage)
{
    struct Case {
        std::initializer_list<const char*> args;
        const char* firstLine;
    };
    // A word starting with a dash is taken as an option unless it follows "--" or is the value of
    // an option. So "-2.345" is an unknown option, "--decimals -1" fails on its range, and
    // "--help" after "--" is a bad amount. The ending is checked against the final number of
    // decimals: x0.05 is refused although "--decimals 1" comes after it.
    const Case cases[] = {
        {{"calc", "--bogus", "1"}, "corlex-price calc: unknown option '--bogus'"},
        {{"calc", "--decimals", "2", "-2.345"}, "corlex-price calc: unknown option '-2.345'"},
        {{"calc", "1", "--decimals"}, "corlex-price calc: option '--decimals' needs a value"},
        {{"calc", "1", "--formula"}, "corlex-price calc: option '--formula' needs a value"},
        {{"calc", "--decimals", "6", "1"}, "corlex-price calc: --decimals must be a whole number from 0 to 5, not '6'"},
        {{"calc", "--decimals", "-1", "1"},
         "corlex-price calc: --decimals must be a whole number from 0 to 5, not '-1'"},
        {{"calc", "--decimals", "2.0", "1"},
         "corlex-price calc: --decimals must be a whole number from 0 to 5, not '2.0'"},
        {{"calc", "--mode", "add", "1"},
         "corlex-price calc: --mode must be increase, reduce, fixed or inclusive, not 'add'"},
        {{"calc", "--mode", "Increase", "1"},
         "corlex-price calc: --mode must be increase, reduce, fixed or inclusive, not 'Increase'"},
        {{"calc", "--method", "nearest", "1"}, "corlex-price calc: --method must be normal, up or down, not 'nearest'"},
        {{"calc", "--five-cents=yes", "1"}, "corlex-price calc: option '--five-cents' takes no value"},
        {{"calc"}, "corlex-price calc: no amount given"},
        {{"calc", "--decimals", "2", "--"}, "corlex-price calc: no amount given"},
        {{"calc", "abc"}, "corlex-price calc: 'abc' is not an amount (write it with a point, e.g. 12.50)"},
        {{"calc", "1,5"}, "corlex-price calc: '1,5' is not an amount (write it with a point, e.g. 12.50)"},
        {{"calc", "--", "--help"}, "corlex-price calc: '--help' is not an amount (write it with a point, e.g. 12.50)"},
        {{"calc", "inf"}, "corlex-price calc: 'inf' is not an amount (write it with a point, e.g. 12.50)"},
        {{"calc", "--ending", "99", "1"},
         "corlex-price calc: --ending must be one of none, .99, .95, .90, x0.05, x0.10, x0.50, x1, x5, x10, not '99'"},
        {{"calc", "--ending", "x0.05", "--decimals", "1", "1"},
         "corlex-price calc: --ending x0.05 needs --decimals 2 or more, not 1"},
        {{"calc", "--decimals", "0", "--ending", ".90", "1"},
         "corlex-price calc: --ending .90 needs --decimals 1 or more, not 0"},
        {{}, "corlex-price: no command given"},
        {{"bogus"}, "corlex-price: unknown command 'bogus'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Outcome outcome = runInProcess(argList(c.args));
        EXPECT_EQ(outcome.status, CliUsage);
        EXPECT_EQ(outcome.out, "");
        // Only the start is compared, so the usage text can grow without changes here.
        const std::string expectedStart = std::string(c.firstLine) + "\nUsage: corlex-price ";
        EXPECT_EQ(outcome.err.substr(0, expectedStart.size()), expectedStart) << outcome.err;
    }
}

TEST(CalcCommand, HelpGoesToStandardOutput)
{
    const Outcome program = runInProcess(argList({"--help"}));
    EXPECT_EQ(program.status, CliSuccess);
    EXPECT_NE(program.out.find("\n  calc "), std::string::npos) << program.out;
    EXPECT_EQ(program.err, "");

    // Help wins over the rest of the line: in the second list the amount 1 is not calculated.
    for (auto args : {argList({"calc", "--help"}), argList({"calc", "--decimals", "2", "--help", "1"})}) {
        const Outcome calc = runInProcess(args);
        EXPECT_EQ(calc.status, CliSuccess);
        // Searching backwards from position 0 can match only there, so this tests how the text
        // starts.
        EXPECT_EQ(calc.out.rfind("Usage: corlex-price calc [--formula TEXT]", 0), 0u) << calc.out;
        EXPECT_NE(calc.out.find("--five-cents"), std::string::npos);
        EXPECT_EQ(calc.err, "");
    }
}

TEST(CalcCommand, FormulaFollowsTheLocaleButAmountsAlwaysUseAPoint)
{
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    const Outcome ok = runInProcess(argList({"calc", "--formula", "10,5%", "--decimals", "2", "100.5"}));
    EXPECT_EQ(ok.status, CliSuccess);
    EXPECT_EQ(ok.out, "111.05\n"); // 100.5 x 1.105 = 111.0525, and a point in the output
    // With a German locale the point is refused in a formula, and the comma below is refused in an
    // amount. The first is a failed calculation, the second a usage error.
    const Outcome pointFormula = runInProcess(argList({"calc", "--formula", "10.5%", "100"}));
    EXPECT_EQ(pointFormula.status, CliFailure);
    EXPECT_EQ(pointFormula.err, "Formula formatting error\n");
    EXPECT_EQ(runInProcess(argList({"calc", "100,5"})).status, CliUsage);
}

TEST(CorlexPriceExecutable, RunsCalcAsAProcess)
{
    // The double nearest to 1.005 lies slightly below it, so 1.01 shows that rounding follows the
    // decimal number as typed. The statuses are written as numbers in this test because they are
    // what a calling script sees.
    const Outcome ok = runExecutable(argList({"calc", "--decimals", "2", "--", "-2.345", "1.005"}));
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "-2.35\n1.01\n");
    EXPECT_EQ(ok.err, "");

    // The user's regional settings reach the formula, not the amounts or the output.
    const Outcome german =
        runExecutable(argList({"calc", "--formula", "10,5%", "100.5"}), QStringLiteral("de_DE.UTF-8"));
    EXPECT_EQ(german.status, 0);
    EXPECT_EQ(german.out, "111.0525\n");

    const Outcome failed = runExecutable(argList({"calc", "--formula", "5+", "100"}));
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "Formula formatting error\n");

    // Without "--" the negative amount is read as an option, unlike in the first run above.
    const Outcome usage = runExecutable(argList({"calc", "-2.345"}));
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err.rfind("corlex-price calc: unknown option '-2.345'\nUsage: ", 0), 0u) << usage.err;

    const Outcome help = runExecutable(argList({"--help"}));
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("calc"), std::string::npos);
}
