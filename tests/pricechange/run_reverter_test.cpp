/*
 * Posts price and note changes to a small company database, reverts them from the journal, and
 * compares the database before and after. The fixture builds items A1, B2 and C3, opens a server
 * application on them and keeps a journal store in a temporary directory. A PostingSource goes
 * through PostingDriver with a PostingJournal, which gives a run id; RunReverter takes that id,
 * writes the old values back and records a run of its own. Between the two steps some tests change
 * or delete server data to bring about conflicts. The JournalText tests need no company and check
 * how dates and amounts are put into text.
 */
#include "journal/posting_journal.h"
#include "pricechange/common/journal_link.h"
#include "pricechange/common/posting_driver.h"
#include "pricechange/common/price_fields.h"
#include "pricechange/common/run_reverter.h"
#include "refserver/backend.h"
#include "support/company_builder.h"
#include "support/company_snapshot.h"
#include "support/env_guard.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>
#include <sqlite3.h>

using namespace gpc;
using gpc::test::CompanyBuilder;
using gpc::test::EnvGuard;
using gpc::test::PriceRow;
using gpc::test::queryRows;
using gpc::test::queryValue;
using gpc::test::Snapshot;
using gpc::test::snapshot;
using gpc::test::UnitRow;

namespace {

// Item C3 carries this note, so the comparisons of whole snapshots also show whether a note with
// RTF braces and backslashes comes back unchanged.
const char* const kRtfNote = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Old \\b rich\\b0  note\\par}";

// A posting through the posting driver: every unit's reference price up 10 %, every price
// row's unit price up 1, customer rows a new discount and validity, a line added to the
// note.
class PostEverything : public PostingSource {
public:
    explicit PostEverything(QString path) : m_path(std::move(path)) {}
    int count() const override { return 3; }
    // Gives A1, B2 and C3 for 0, 1 and 2, which must match the item codes the fixture builds.
    // Adding an item there means changing count() here too.
    QString code(int i) override { return QString(QChar(u'A' + i)) + QString::number(i + 1); }
    QString caption(int i) override { return code(i); }
    int valuesOf(int) override { return 0; }
    void plan(ItemPlan& plan) override
    {
        const QString key = QString::number(plan.docKey);
        // Adds one planned row with a value for each field id. Neither the current nor the new
        // value is set here: judge() reads the first and fills in the second.
        auto row = [&](DocumentRowKey k, const QString& text, std::initializer_list<PriceFieldId> ids) {
            PlannedRow r;
            r.key = std::move(k);
            r.text = text;
            for (PriceFieldId id : ids) {
                PlannedValue v;
                v.field = &priceField(id);
                r.values.push_back(std::move(v));
            }
            plan.rows.push_back(std::move(r));
        };
        // The rows are read straight from the database file, not through the server application. A
        // unit has no DtlKey in its key; it is found by its name and rate together.
        for (const QStringList& u : queryRows(m_path, "SELECT UOM, Rate FROM ST_ITEM_UOM WHERE DocKey = " + key))
            row(DocumentRowKey::unit(u[0], u[1].toDouble()), u[0], {PriceFieldId::RefPrice});
        for (const QStringList& p : queryRows(
                 m_path, "SELECT DtlKey, PriceType, UOM FROM ST_ITEM_PRICE WHERE DocKey = " + key + " ORDER BY Seq")) {
            // Price type S marks a customer row, which gets four values; other types are taken as
            // supplier rows with just a price. These numbers feed the totals of 20 and 18 expected
            // further down.
            if (p[1] == u"S")
                row(DocumentRowKey::row(PriceLevel::Customer, Value(p[0].toLongLong())), p[2],
                    {PriceFieldId::CustPrice, PriceFieldId::CustDisc, PriceFieldId::CustDateFrom,
                     PriceFieldId::CustDateTo});
            else
                row(DocumentRowKey::row(PriceLevel::Supplier, Value(p[0].toLongLong())), p[2],
                    {PriceFieldId::SuppPrice});
        }
        plan.writesNote = true;
    }
    // Relies on v.current holding the server's value by now, as plan() leaves it unset. The new
    // values are worked out from it, so posting twice raises the prices twice.
    Judgement judge(ItemPlan& plan) override
    {
        for (PlannedRow& r : plan.rows) {
            for (PlannedValue& v : r.values) {
                switch (v.field->id) {
                case PriceFieldId::RefPrice:
                    // Multiplying gives more decimals than the old price had: 0.3333 becomes about
                    // 0.36663, and 27.123456 about 29.8358. The exact snapshot comparison after a
                    // revert therefore depends on the old price as journalled.
                    v.write = Value(v.current.toDouble() * 1.1);
                    break;
                case PriceFieldId::CustDisc:
                    v.write = Value(QStringLiteral("7%"));
                    break;
                case PriceFieldId::CustDateFrom:
                    v.write = Value(QDate(2025, 1, 1));
                    break;
                case PriceFieldId::CustDateTo:
                    // An empty Value clears the end date. Row 11 loses 31 December 2024, while
                    // rows 12 and 31 had no end date and so are written without changing.
                    v.write = Value();
                    break;
                default:
                    // Customer and supplier prices land here. Row 11 goes from 2.40 to 3.4, the
                    // text the conflict test expects as the written value.
                    v.write = Value(v.current.toDouble() + 1);
                    break;
                }
            }
        }
        // The text is joined on without a separator, so the note "first" of A1 becomes
        // "firstposted" and a line break. The blank note of B2 becomes just the added line.
        plan.note = plan.currentNote.toString() + QStringLiteral("posted\r\n");
        return {};
    }

private:
    QString m_path;
};

// An exception from the driver passes through to the caller, which the test of a stopped run
// relies on. The source lives for this one call.
void postAll(const Variant& app, const QString& path, PostingJournal* journal)
{
    PostEverything source(path);
    NullProgress progress;
    PostingDriver(app, source, journal, progress).run();
}

// Writes one field of a row (by DtlKey, or the master row) as someone else would.
void changeOnServer(const Variant& app, const char* code, const char* document, qint64 dtlKey, const char* column,
                    const Variant& value)
{
    const Variant bo = app.get(QStringLiteral("BizObjects")).call(QStringLiteral("Find"), {QStringLiteral("ST_ITEM")});
    const Variant d = bo.get(QStringLiteral("DataSets")).call(QStringLiteral("Find"), {QString::fromLatin1(document)});
    // The DocKey parameter picks the item, so it has to be set before Open loads the data. The key
    // is looked up from the item code first.
    bo.get(QStringLiteral("Params"))
        .call(QStringLiteral("Find"), {QStringLiteral("DocKey")})
        .put(QStringLiteral("Value"),
             bo.call(QStringLiteral("FindKeyByRef"), {QStringLiteral("Code"), QString::fromLatin1(code)}).toString());
    bo.call(QStringLiteral("Open"));
    bo.call(QStringLiteral("Edit"));
    // A dtlKey of 0 means the dataset's own single row, as for the note in MainDataSet, and no row
    // is searched for. Otherwise the row must be located before Edit, or the change would go to
    // whichever row is current.
    if (dtlKey != 0) {
        const Variant builder = app.call(QStringLiteral("CreateOleVariantArray"), {1});
        builder.call(QStringLiteral("SetItem"), {0, std::int64_t(dtlKey)});
        // A failed ASSERT returns from this helper only; the calling test carries on, though it is
        // marked as failed. The macro also requires the function to return void.
        ASSERT_TRUE(d.call(QStringLiteral("Locate"),
                           {QStringLiteral("DtlKey"), builder.get(QStringLiteral("AsOleVariant")), false, false})
                        .toBool());
    }
    // The field is changed between the dataset's Edit and Post, and the Save of the business
    // object comes last to store the posted row.
    d.call(QStringLiteral("Edit"));
    d.call(QStringLiteral("FindField"), {QString::fromLatin1(column)}).put(QStringLiteral("Value"), value);
    d.call(QStringLiteral("Post"));
    bo.call(QStringLiteral("Save"));
}

// Each test gets a fresh company and journal. Members are destroyed in reverse order, so the store
// goes before the temporary directory that holds its file; keep dir declared ahead of store.
class RunReverterTest : public ::testing::Test {
protected:
    CompanyBuilder company;
    QString path;
    QString companyId;
    Variant app;
    QTemporaryDir dir;
    std::unique_ptr<JournalStore> store;
    OperationHost host;

    void SetUp() override
    {
        company.profile(QStringLiteral("ACME"))
            .group(QStringLiteral("FRUIT"))
            .priceTag(QStringLiteral("RETAIL"))
            .tax(QStringLiteral("SR"))
            .customer(QStringLiteral("C1"))
            .supplier(QStringLiteral("S1"));
        // The counts in the tests follow from this data. A1 gives 12 written values: 2 unit
        // prices, 4 for each of 2 customer rows, 1 supplier price and the note. B2 gives 2 and C3
        // gives 6, which makes 20.
        company.item(QStringLiteral("A1"), QStringLiteral("Apple"))
            .unit(UnitRow(QStringLiteral("PCS"), "1").refPrice("2.50").refCost("1.80").minPrice("2.10"))
            .unit(UnitRow(QStringLiteral("BOX"), "12").refPrice("27.123456").refCost("20.00"))
            .customerPrice(PriceRow(QStringLiteral("PCS"), "2.40")
                               .key(11)
                               .tag(QStringLiteral("RETAIL"))
                               .discount(QStringLiteral("5%"))
                               .dates({2024, 1, 1}, {2024, 12, 31}))
            .customerPrice(PriceRow(QStringLiteral("BOX"), "26.00").key(12).company(QStringLiteral("C1")))
            .supplierPrice(PriceRow(QStringLiteral("BOX"), "19.50").key(21).company(QStringLiteral("S1")))
            .note(QStringLiteral("first"));
        // B2 has no price rows and a blank note, so a posting writes just its unit price and note.
        // The test that deletes it expects exactly those two conflicts.
        company.item(QStringLiteral("B2"), QStringLiteral("Banana"))
            .unit(QStringLiteral("PCS"), "1", "1.00", "0.60")
            .note(QString());
        company.item(QStringLiteral("C3"), QStringLiteral("Cherry"))
            .unit(QStringLiteral("PCS"), "1", "0.3333", "0.10")
            .customerPrice(PriceRow(QStringLiteral("PCS"), "0.35").key(31).tag(QStringLiteral("RETAIL")))
            .note(QString::fromLatin1(kRtfNote));
        // The file has to be built before the application can open it. The company identity is
        // made from the same path, and a run can be reverted only under the identity it was posted
        // with.
        path = company.build();
        refserver::registerInProcessBackend();
        app = Variant(refserver::createBizApp(path));
        companyId = companyIdentity(QStringLiteral("sqlite:") + path);
        store = std::make_unique<JournalStore>(dir.filePath(QStringLiteral("journal.db")));
    }

    // Posts to the three items and returns the run id, read while the journal object still exists.
    // The run itself stays in the store for revert() to find.
    qint64 post()
    {
        PostingJournal journal(*store, postingRunInfo(QStringLiteral("item"), app, companyId));
        postAll(app, path, &journal);
        return journal.runId();
    }
    // Makes a new RunReverter for each call, so nothing carries over between two reverts except
    // what the store and the server hold.
    RevertResult revert(qint64 run) { return RunReverter(app, companyId, *store).revert(run, host); }
};

// The journal keeps dates as Qt writes them in ISO form, and reads them back as the same
// day; the years Qt writes otherwise (outside 1 to 9999) go through Qt itself.
TEST(JournalText, DatesAreKeptAsIsoDatesAndReadBackAsTheSameDay)
{
    const QDate dates[] = {QDate(2025, 1, 1),   QDate(2025, 12, 31), QDate(1, 2, 3),   QDate(999, 10, 9),
                           QDate(9999, 12, 31), QDate(10000, 1, 1),  QDate(-44, 3, 15)};
    for (const QDate& date : dates) {
        SCOPED_TRACE(date.toString(Qt::ISODate).toStdString() + " / " + std::to_string(date.year()));
        EXPECT_EQ(journalText(Value(date)), date.toString(Qt::ISODate));
        // A date and time at midnight UTC must give the same text as the plain date, so a date
        // field reads the same in the journal whichever of the two types it arrives as.
        EXPECT_EQ(journalText(Value(QDateTime(date, QTime(0, 0), Qt::UTC))), date.toString(Qt::ISODate));
        if (date.year() >= 1 && date.year() <= 9999) {
            EXPECT_EQ(journalVariant(QStringLiteral("cust-date-from"), journalText(Value(date))).toValue().toDate(),
                      date);
        }
    }
}

// The journal keeps an amount as Qt writes a double shortest: the same text for every
// double, whichever way it is made (the notable ones, amounts of up to twelve decimals,
// values near 2^53 where the way changes, and any bit pattern at all).
TEST(JournalText, AmountsAreKeptAsQtWritesThemShortest)
{
    std::vector<double> values = {0.0,
                                  -0.0,
                                  2.75,
                                  -2.75,
                                  0.1 + 0.2,
                                  100,
                                  1e5,
                                  1200000,
                                  0.0001,
                                  0.00012,
                                  1e15,
                                  9007199254740991.0,
                                  9007199254740992.0,
                                  9007199254740994.0,
                                  123456789012345678.0,
                                  1e21,
                                  5e-324,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    // The fixed seed repeats the same random sequence on each run, so a failing amount can be
    // found again.
    std::mt19937_64 random(17);
    for (int k = 0; k <= 12; ++k) {
        // The remainder is made signed before the subtraction, as unsigned arithmetic would wrap
        // instead of going negative. The whole numbers run from -100000000000 up to 99999999999
        // and are divided by 10 to the power k, so k = 2 gives amounts with at most two decimals.
        for (int i = 0; i < 2000; ++i)
            values.push_back(double(qint64(random() % 200000000000ULL) - 100000000000LL) / std::pow(10.0, k));
    }
    std::uniform_real_distribution<double> near(1e14, 2e16);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(near(random));
        values.push_back(std::floor(near(random)));
        const quint64 bits = random();
        double any = 0;
        // Copying the bytes turns any 64-bit pattern into a double without breaking aliasing
        // rules. Some patterns are NaN or infinity, which is intended.
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
    }
    for (const double d : values) {
        const JournalText text = journalText(Value(d));
        ASSERT_TRUE(text);
        // The texts are compared, not the numbers: NaN never equals itself, and -0.0 equals 0.0
        // although its sign should show. ASSERT stops at the first mismatch among some 86,000
        // values.
        ASSERT_EQ(text->toStdString(), QString::number(d, 'g', QLocale::FloatingPointShortest).toStdString());
    }
}

// A blank discount written over as empty text, and back: the revert gives the blank back,
// not empty text.
TEST_F(RunReverterTest, ABlankReplacedByEmptyTextIsRevertedToABlank)
{
    class BlankDiscounts : public PostingSource {
    public:
        explicit BlankDiscounts(QString path) : m_path(std::move(path)) {}
        int count() const override { return 3; }
        QString code(int i) override { return QString(QChar(u'A' + i)) + QString::number(i + 1); }
        QString caption(int i) override { return code(i); }
        int valuesOf(int) override { return 0; }
        void plan(ItemPlan& plan) override
        {
            for (const QStringList& p : queryRows(m_path, QStringLiteral("SELECT DtlKey FROM ST_ITEM_PRICE WHERE "
                                                                         "PriceType = 'S' AND DocKey = %1")
                                                              .arg(plan.docKey))) {
                PlannedRow r;
                r.key = DocumentRowKey::row(PriceLevel::Customer, Value(p[0].toLongLong()));
                PlannedValue v;
                v.field = &priceField(PriceFieldId::CustDisc);
                // QString("") is empty but not null, unlike QString(), and that difference is what
                // this test is about. The new value is set already in plan(), so judge() has
                // nothing to do.
                v.write = Value(QString(""));
                r.values.push_back(std::move(v));
                plan.rows.push_back(std::move(r));
            }
        }
        Judgement judge(ItemPlan&) override { return {}; }

    private:
        QString m_path;
    };
    const Snapshot before = snapshot(path);
    // Rows 12 and 31 start without a discount, while row 11 has 5%. If the fixture gave them one,
    // the test would no longer cover a blank.
    ASSERT_EQ(queryValue(path, QStringLiteral(
                                   "SELECT count(*) FROM ST_ITEM_PRICE WHERE PriceType = 'S' AND Discount IS NULL")),
              QStringLiteral("2"));
    qint64 run = 0;
    {
        PostingJournal journal(*store, postingRunInfo(QStringLiteral("item"), app, companyId));
        BlankDiscounts source(path);
        NullProgress progress;
        PostingDriver(app, source, &journal, progress).run();
        run = journal.runId();
    }
    // In SQL a NULL does not match = '', so a count of 3 shows that rows 11, 12 and 31 now hold
    // real empty text.
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT count(*) FROM ST_ITEM_PRICE WHERE Discount = ''")),
              QStringLiteral("3"));
    const RevertResult result = revert(run);
    EXPECT_TRUE(result.conflicts.empty());
    EXPECT_EQ(snapshot(path), before);
}

TEST_F(RunReverterTest, APostingThenItsRevertGiveTheCompanyBackExactly)
{
    const Snapshot before = snapshot(path);
    const qint64 run = post();
    // Without this check a posting that wrote nothing would let the comparison after the revert
    // pass as well.
    ASSERT_NE(snapshot(path), before);
    const JournalRun posted = store->run(run);
    EXPECT_EQ(posted.companyName, QStringLiteral("ACME"));
    EXPECT_EQ(posted.itemsWritten, 3);
    EXPECT_EQ(posted.valuesWritten, 20);

    // Two of the values the run wrote were what the server held (validities that end
    // nowhere): nothing to write back for them.
    const RevertResult result = revert(run);
    EXPECT_EQ(result.itemsWritten, 3);
    EXPECT_EQ(result.valuesWritten, 18);
    EXPECT_TRUE(result.conflicts.empty());
    EXPECT_EQ(snapshot(path), before);
    EXPECT_EQ(store->run(run).stateText(), QStringLiteral("reverted"));
    const JournalRun revertRun = store->run(result.revertRun);
    EXPECT_EQ(revertRun.window, QStringLiteral("revert"));
    EXPECT_EQ(revertRun.reverts, run);
    EXPECT_EQ(revertRun.valuesWritten, 18);

    // A second revert finds everything as it was and saves nothing.
    const QString saves = queryValue(path, QStringLiteral("SELECT sum(UpdateCount) FROM ST_ITEM"));
    const RevertResult again = revert(run);
    EXPECT_EQ(again.itemsWritten, 0);
    EXPECT_TRUE(again.conflicts.empty());
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT sum(UpdateCount) FROM ST_ITEM")), saves);
    EXPECT_EQ(snapshot(path), before);
}

TEST_F(RunReverterTest, AValueChangedSinceTheRunIsAConflictAndKeptTheRestIsReverted)
{
    const Snapshot before = snapshot(path);
    const qint64 run = post();
    // Row 11 was posted as 3.4 and now becomes 9.99, that is 999 with two decimals. The note of C3
    // is the second change, in another item and another dataset.
    changeOnServer(app, "A1", "cdsCustomerPrice", 11, "StockValue", Variant(Decimal(999, 2)));
    changeOnServer(app, "C3", "MainDataSet", 0, "Note", Variant(QStringLiteral("typed by hand")));
    const Snapshot changed = snapshot(path);

    const RevertResult result = revert(run);
    ASSERT_EQ(result.conflicts.size(), 2u);
    const JournalConflict& price = result.conflicts[0];
    EXPECT_EQ(price.code, QStringLiteral("A1"));
    EXPECT_EQ(price.field, QStringLiteral("cust-price"));
    EXPECT_EQ(price.dtlKey, 11);
    EXPECT_EQ(price.written, QStringLiteral("3.4"));
    EXPECT_EQ(price.server, QStringLiteral("9.99"));
    const JournalConflict& note = result.conflicts[1];
    EXPECT_EQ(note.code, QStringLiteral("C3"));
    EXPECT_EQ(note.field, QStringLiteral("note"));
    EXPECT_EQ(note.server, QStringLiteral("typed by hand"));
    // A full revert writes 18 values; the two conflicts are left alone, which leaves 16.
    EXPECT_EQ(result.valuesWritten, 16);

    // Exactly the two changed values differ from before the posting.
    Snapshot expected = before;
    for (const char* table : {"ST_ITEM", "ST_ITEM_PRICE"}) {
        const auto& now = changed.at(QString::fromLatin1(table));
        auto& rows = expected[QString::fromLatin1(table)];
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows[r].size(); ++c) {
                const bool handTyped = now[r][c] == QStringLiteral("3:typed by hand") ||
                                       now[r][c].endsWith(QStringLiteral(":9.99")) ||
                                       now[r][c] == QStringLiteral("1:999000000");
                if (handTyped)
                    rows[r][c] = now[r][c];
            }
        }
    }
    EXPECT_EQ(snapshot(path), expected);
    EXPECT_EQ(store->run(run).stateText(), QStringLiteral("partly reverted"));
    // Conflicts are stored under the id of the revert run, not of the posting it reverts.
    const std::vector<JournalConflict> kept = store->conflicts(result.revertRun);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].written, result.conflicts[1].written);
}

TEST_F(RunReverterTest, APostingStoppedByAServerFaultNamesTheSavedItemsAndTheirRevertRestoresExactlyThose)
{
    const Snapshot before = snapshot(path);
    qint64 run = 0;
    {
        // The setting makes the second save fail, so A1 is saved and B2 is not. A separate
        // application is created while the guard is in force; the later revert uses the fixture's
        // own.
        EnvGuard fault("CORLEX_REFSERVER_FAIL_SAVE", "2");
        const Variant faulty(refserver::createBizApp(path));
        PostingJournal journal(*store, postingRunInfo(QStringLiteral("item"), faulty, companyId));
        // The id is taken before posting, because the posting throws and the journal object ends
        // with this block.
        run = journal.runId();
        EXPECT_THROW(postAll(faulty, path, &journal), AppError);
    }
    const JournalRun stopped = store->run(run);
    EXPECT_EQ(stopped.stateText(), QStringLiteral("stopped at item B2"));
    EXPECT_TRUE(stopped.error.contains(QStringLiteral("fault injected"))) << stopped.error.toStdString();
    EXPECT_EQ(stopped.itemsWritten, 1);
    QStringList saved;
    // The journal holds one entry per value, so a code turns up many times and is added once.
    // Values of items that were not saved are passed over by their state.
    for (const JournalValue& v : store->values(run)) {
        if (v.itemState == QLatin1String("saved") && !saved.contains(v.code))
            saved.append(v.code);
    }
    EXPECT_EQ(saved, QStringList{QStringLiteral("A1")});
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT Note FROM ST_ITEM WHERE Code = 'A1'")),
              QStringLiteral("firstposted\r\n"));
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT Note FROM ST_ITEM WHERE Code = 'B2'")), QString());

    const RevertResult result = revert(run);
    EXPECT_EQ(result.itemsWritten, 1);
    EXPECT_TRUE(result.conflicts.empty());
    EXPECT_EQ(snapshot(path), before);
}

TEST_F(RunReverterTest, AnItemGoneFromTheServerIsAConflictTheOthersAreReverted)
{
    const qint64 run = post();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // SQLite leaves foreign keys off for a new connection, so they are switched on here for the
    // rules on dependent rows to apply to the delete.
    sqlite3_exec(db, "PRAGMA foreign_keys = ON; DELETE FROM ST_ITEM WHERE Code = 'B2'", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    const RevertResult result = revert(run);
    EXPECT_EQ(result.itemsWritten, 2);
    ASSERT_EQ(result.conflicts.size(), 2u); // its unit price and its note
    for (const JournalConflict& c : result.conflicts) {
        EXPECT_EQ(c.code, QStringLiteral("B2"));
        EXPECT_EQ(c.reason, QStringLiteral("the item is no longer on the server"));
    }
}

TEST_F(RunReverterTest, ARunIsRevertedOnlyOnItsOwnCompanyAndNeverARevert)
{
    const qint64 run = post();
    // The run has already been reverted when the cases below use it, and the revert's own id
    // serves as the second case.
    const qint64 revertRun = revert(run).revertRun;
    struct Case {
        qint64 run;
        QString companyId;
        const char* says;
    };
    const Case cases[] = {
        {run, QStringLiteral("sqlite:/elsewhere/other.db"), "was posted to the company ACME"},
        {revertRun, companyId, "is a revert"},
    };
    for (const Case& c : cases) {
        try {
            RunReverter(app, c.companyId, *store).revert(c.run, host);
            // Reached only if revert() does not throw. An exception of another type is not caught
            // here and fails the test too.
            ADD_FAILURE() << "reverted run " << c.run;
        } catch (const RevertError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.says))) << e.what();
        }
    }
    // No run has the id 999, and this gives a JournalError from the store's side, not the
    // RevertError of a run that exists but is refused.
    EXPECT_THROW(RunReverter(app, companyId, *store).revert(999, host), JournalError);
}

} // namespace
