// Golden runs of `corlex-price items` on a demo company: the output of each run, and the
// company's price rows and notes after a posting, are kept in tests/cli/golden/. A change
// to any of them must be one we meant; GPC_UPDATE_GOLDEN=1 writes the files anew.
#include "cli/cli.h"
#include "platform/services/clock.h"
#include "refserver/cli.h"
#include "support/company_builder.h"
#include "support/temporary_journal.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::CompanyBuilder;

namespace {

// The folder comes from the build as a macro; QStringLiteral needs it to expand to a string
// literal.
const QString kGoldenFolder = QStringLiteral(GPC_GOLDEN_DIR);

// The name is both the golden file's name and the label in a failure trace. The arguments leave
// out the subcommand and the company, which items() adds.
struct GoldenRun {
    const char* name;
    QStringList args;
};

// Takes the entry point as a pointer so that the price command and the refserver command can both
// be captured. Error output follows under a marker line, and just when there is some, so a quiet
// run's text is its standard output alone.
QString runText(int (*run)(const QStringList&, QTextStream&, QTextStream&), const QStringList& args, int* status)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    *status = run(args, outStream, errStream);
    outStream.flush();
    errStream.flush();
    return out + (err.isEmpty() ? QString() : QStringLiteral("-- standard error --\n") + err);
}

// The file's text, or the text written when golden files are being renewed.
void expectGolden(const QString& name, const QString& actual)
{
    // The assertions here leave this function but not the test that called it, so the remaining
    // golden files are still compared.
    const QString path = QDir(kGoldenFolder).filePath(name);
    // Renewing writes the file and returns without comparing, so a test run in this mode says
    // nothing about whether the output was right.
    if (qEnvironmentVariableIntValue("GPC_UPDATE_GOLDEN") == 1) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(actual.toUtf8());
        return;
    }
    QFile file(path);
    // Neither open uses text mode, so line endings are part of the comparison.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString expected = QString::fromUtf8(file.readAll());
    if (expected == actual)
        return;
    const QStringList want = expected.split(QLatin1Char('\n'));
    const QStringList got = actual.split(QLatin1Char('\n'));
    // Finds the first line that differs. When one text is merely longer, the loop stops at the end
    // of the shorter one, and value() gives an empty string for the missing line instead of
    // reading past the end.
    qsizetype line = 0;
    while (line < want.size() && line < got.size() && want[line] == got[line])
        ++line;
    ADD_FAILURE() << name.toStdString() << " differs first at line " << line + 1
                  << "\n  expected: " << want.value(line).toStdString()
                  << "\n  actual:   " << got.value(line).toStdString();
}

class GoldenItemsTest : public ::testing::Test {
protected:
    // A default-constructed QLocale is the default at that moment. The member is built before
    // SetUp changes the default, so it holds the one TearDown has to put back.
    QLocale previousLocale;
    CompanyBuilder company;
    QString path;

    void SetUp() override
    {
        // Locale, clock and demo data are all pinned because the output is compared byte for byte.
        // The first two are set for the whole process, hence the undoing in TearDown.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        setClock([] { return QDateTime(QDate(2026, 12, 15), QTime(9, 30, 15)); });
        company.demoData(60, 7);
        path = company.build();
    }
    void TearDown() override
    {
        setClock({});
        QLocale::setDefault(previousLocale);
    }

    // The exit status is added to the text, so a changed status shows up as a difference from the
    // golden file.
    QString items(QStringList args)
    {
        args.prepend(QStringLiteral("items"));
        args << QStringLiteral("--company") << path;
        int status = -1;
        const QString text = runText(&runCli, args, &status);
        return text + QStringLiteral("-- exit %1 --\n").arg(status);
    }
    // The status is not looked at: if the query fails, its error text ends up in the result and
    // the comparison fails on that.
    QString table(const char* sql)
    {
        int status = -1;
        return runText(&refserver::runCli, {QStringLiteral("sql"), path, QString::fromLatin1(sql)}, &status);
    }
};

// Splits on spaces with no quoting, so an argument that contains a space cannot be written this
// way.
QStringList words(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

TEST_F(GoldenItemsTest, PreviewsStayByteForByte)
{
    // None of these runs has --post, so they can share one company without affecting each other.
    const GoldenRun runs[] = {
        {"list-everything.csv", words("--customer-prices --supplier-prices")},
        {"units-every-field.csv",
         words("--fields ref-price,ref-cost,min-price,max-price,min-cost,max-cost --formula 10%+0.5 --decimals 2 "
               "--method up")},
        {"price-rows-history.json",
         words("--customer-prices --supplier-prices --fields "
               "cust-price,cust-disc,cust-date-from,cust-date-to,supp-price,supp-disc,supp-date-from,supp-date-to "
               "--formula 5% --disc 3% --date-from 2026-01-01 --date-to 2026-12-31 --history --five-cents "
               "--decimals 2 --format json")},
        {"base-ref-cost-one-uom.csv",
         words("--customer-prices --fields ref-price,cust-price --base-ref-cost --only uom=BOX --formula 20% "
               "--mode reduce --decimals 3")},
        {"rate-and-selection.csv", words("--stock-group DAIRY,BEVERAGE,BAKERY --no-inactive --customer-prices --fields "
                                         "ref-price,max-cost,cust-price --only rate=12 --formula 2.5 --mode fixed")},
    };
    for (const GoldenRun& run : runs) {
        SCOPED_TRACE(run.name);
        expectGolden(QString::fromLatin1(run.name), items(run.args));
    }
}

TEST_F(GoldenItemsTest, PostingWritesTheSameRowsAndNotes)
{
    // A journal of its own: the posting is its run 1. Its line on standard error is checked
    // here; the output kept in the golden file is the rest.
    const gpc::test::TemporaryJournal journalFile;
    QString posted =
        items(words("--customer-prices --supplier-prices --fields ref-price,min-price,cust-price,cust-disc,"
                    "supp-price --disc 4% --formula 7% --decimals 2 --history --post"));
    // The text includes the marker line, so removing it takes out the whole error section. If
    // anything else were written to standard error, this exact match or the golden comparison
    // would fail.
    const QString journalLine = QStringLiteral(
        "-- standard error --\ncorlex-price items: journal run 1: 60 item(s) and 541 value(s) written; 0 "
        "item(s) and 0 value(s) skipped\n");
    // Error output stands near the end of the text, so the last 300 characters are enough to show
    // what came instead.
    EXPECT_TRUE(posted.contains(journalLine)) << posted.right(300).toStdString();
    posted.remove(journalLine);
    expectGolden(QStringLiteral("post-history.csv"), posted);
    // The three queries are sorted so that the row order does not depend on how the posting stored
    // the rows.
    expectGolden(QStringLiteral("post-history-units.csv"),
                 table("SELECT I.Code, U.UOM, U.Rate, U.RefPrice, U.RefCost, U.MinPrice, U.MaxPrice, U.MinCost, "
                       "U.MaxCost FROM ST_ITEM_UOM U JOIN ST_ITEM I ON I.DocKey = U.DocKey ORDER BY I.Code, U.UOM"));
    expectGolden(QStringLiteral("post-history-prices.csv"),
                 table("SELECT DtlKey, DocKey, PriceType, PriceTag, Company, UOM, Qty, StockValue, Discount, DateFrom, "
                       "DateTo FROM ST_ITEM_PRICE ORDER BY DtlKey"));
    expectGolden(QStringLiteral("post-history-notes.csv"), table("SELECT Code, Note FROM ST_ITEM ORDER BY Code"));
}
