// The business object "ST_ITEM", driven as the posting runs drive it: objects obtained
// once, then per item FindKeyByRef, DocKey, Open, Edit, row changes, Save.

#include "refserver/backend.h"
#include "refserver/database.h"
#include "refserver_fixture.h"
#include "support/faulty_vfs.h"

#include <sqlite3.h>

namespace gpc::test {
namespace {

// The server objects of one posting run.
class Posting {
public:
    // Looks the objects up a single time and keeps them as members. Each later begin() reloads the
    // document behind the same dataset objects, so a test can run item after item without fetching
    // them again.
    explicit Posting(const Variant& app) : m_app(app)
    {
        m_bo = app.get(QStringLiteral("BizObjects")).call(QStringLiteral("Find"), {"ST_ITEM"});
        const Variant dataSets = m_bo.get(QStringLiteral("DataSets"));
        master = dataSets.call(QStringLiteral("Find"), {"MainDataSet"});
        units = dataSets.call(QStringLiteral("Find"), {"cdsUOM"});
        customerPrices = dataSets.call(QStringLiteral("Find"), {"cdsCustomerPrice"});
        supplierPrices = dataSets.call(QStringLiteral("Find"), {"cdsSupplierPrice"});
    }

    // FindKeyByRef, DocKey, Open, Edit, master Edit; false when the server has no such item.
    bool begin(const QString& code)
    {
        // A lookup that finds nothing gives null. The DocKey parameter is then set to an empty
        // text before returning, so a failed begin() does not leave the previous item's key behind
        // for a later Open.
        const Variant key = m_bo.call(QStringLiteral("FindKeyByRef"), {"Code", code});
        docKey().put(QStringLiteral("Value"), key.isNull() ? QString() : key.toString());
        if (key.isNull())
            return false;
        // Open reads the key from the DocKey parameter, so the put above has to come first. Edit
        // is refused on a document that is not open, and a dataset can be edited only while its
        // document is, which fixes the order of these three calls.
        m_bo.call(QStringLiteral("Open"));
        m_bo.call(QStringLiteral("Edit"));
        master.call(QStringLiteral("Edit"));
        return true;
    }

    // Packs the values into an array object made by the server and returns it in the form Locate
    // takes for several key fields. The values must match the field list in number and order:
    // "UOM;Rate" takes {uom, rate}, and a lone "PCS" for it is refused.
    Variant keys(const VariantList& values) const
    {
        const Variant array = m_app.call(QStringLiteral("CreateOleVariantArray"), {int(values.size())});
        for (int i = 0; i < values.size(); ++i)
            array.call(QStringLiteral("SetItem"), {i, values[i]});
        return array.get(QStringLiteral("AsOleVariant"));
    }

    // Moves the units dataset to the row that matches both unit and rate, so a following Edit
    // works on that row. Callers check the result first, because a miss returns false and raises
    // no error.
    bool locateUnit(const QString& uom, double rate) const
    {
        return units.call(QStringLiteral("Locate"), {"UOM;Rate", keys({uom, rate}), false, false}).toBool();
    }

    // Serves both price datasets. Each sees only its own kind of row, so a supplier row's key is
    // not found through customerPrices, nor a customer row's key through supplierPrices.
    bool locatePrice(const Variant& dataSet, qint64 dtlKey) const
    {
        return dataSet.call(QStringLiteral("Locate"), {"Dtlkey", keys({std::int64_t(dtlKey)}), false, false}).toBool();
    }

    // Writes to the dataset's current row through the named property: "Value", "AsFloat" or
    // "AsString". The dataset must be in edit mode, otherwise the put is refused. Text that does
    // not fit the field is refused here already, not first at Save.
    static void setField(const Variant& dataSet, const char* field, const char* property, const Variant& value)
    {
        dataSet.call(QStringLiteral("FindField"), {QString::fromLatin1(field)})
            .put(QString::fromLatin1(property), value);
    }

    // Posts the master row that begin() put into edit, then saves. Detail rows are the caller's
    // task: one that is still in edit when Save runs makes it fail with "not posted".
    void finish() const
    {
        master.call(QStringLiteral("Post"));
        m_bo.call(QStringLiteral("Save"));
    }

    Variant docKey() const { return m_bo.get(QStringLiteral("Params")).call(QStringLiteral("Find"), {"DocKey"}); }
    const Variant& bo() const { return m_bo; }

    Variant master, units, customerPrices, supplierPrices;

private:
    // Kept after construction because keys() asks the application, not the business object, for
    // its arrays.
    Variant m_app;
    Variant m_bo;
};

// Checks read the company file directly with SQL instead of asking the business object, so they
// see what was really stored and not what the document still holds in memory.
class BizObjectTest : public StandardCompanyTest {
protected:
    QString value(const QString& sql) const { return queryValue(m_path, sql); }
    QString unitPrice(const char* item, const char* uom) const
    {
        return value(QStringLiteral("SELECT RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I USING (DocKey) "
                                    "WHERE I.Code = '%1' AND U.UOM = '%2'")
                         .arg(QLatin1String(item), QLatin1String(uom)));
    }
    // Everything a posting could change, to prove that a refused one changed nothing.
    QString snapshot() const
    {
        // Flattens three tables into one text, a line for each row. The ORDER BY on the key keeps
        // the rows in the same sequence, so two snapshots differ only when a value or a row does.
        QStringList parts;
        for (const char* sql : {"SELECT * FROM ST_ITEM ORDER BY DocKey", "SELECT * FROM ST_ITEM_UOM ORDER BY DtlKey",
                                "SELECT * FROM ST_ITEM_PRICE ORDER BY DtlKey"}) {
            for (const QStringList& row : queryRows(m_path, QString::fromLatin1(sql)))
                parts.append(row.join(QLatin1Char('|')));
        }
        return parts.join(QLatin1Char('\n'));
    }
};

// Two items are posted through one Posting and a third code is not found. The checks come after
// all of that, so they also show that the second item's posting did not disturb what the first one
// stored.
TEST_F(BizObjectTest, PostingRunWritesUnitsPriceRowsAndNotes)
{
    Posting run(m_app);

    ASSERT_TRUE(run.begin(QStringLiteral("A1")));
    ASSERT_TRUE(run.locateUnit(QStringLiteral("BOX"), 12.0));
    run.units.call(QStringLiteral("Edit"));
    Posting::setField(run.units, "RefPrice", "Value", 28.5);
    Posting::setField(run.units, "MinPrice", "Value", 25.123456789); // rounded to 8 places
    run.units.call(QStringLiteral("Post"));
    // Rows 101 and 102 are both customer prices. Only 102 is edited here, and 101 is checked below
    // to have kept its price.
    ASSERT_TRUE(run.locatePrice(run.customerPrices, 102));
    run.customerPrices.call(QStringLiteral("Edit"));
    Posting::setField(run.customerPrices, "StockValue", "AsFloat", 25.75);
    // The field is asked for as DISCOUNT and the query below reads the value back from the column
    // Discount, so the lookup by name does not depend on upper or lower case.
    Posting::setField(run.customerPrices, "DISCOUNT", "AsString", "7%");
    Posting::setField(run.customerPrices, "DateFrom", "Value", Variant::fromDate(QDate(2025, 1, 1)));
    // Null leaves the end of the price's period open. It reads back below as a null string, next
    // to the start date stored as 2025-01-01.
    Posting::setField(run.customerPrices, "DateTo", "Value", Variant::null());
    run.customerPrices.call(QStringLiteral("Post"));
    EXPECT_FALSE(run.locatePrice(run.customerPrices, 999)); // a row the document lacks is passed over
    ASSERT_TRUE(run.locatePrice(run.supplierPrices, 201));
    EXPECT_FALSE(run.locatePrice(run.supplierPrices, 101)); // customer rows are not supplier rows
    run.supplierPrices.call(QStringLiteral("Edit"));
    Posting::setField(run.supplierPrices, "StockValue", "AsFloat", 18.0);
    run.supplierPrices.call(QStringLiteral("Post"));
    // No Edit is needed here, since begin() has already put the master row into edit mode;
    // finish() posts it.
    Posting::setField(run.master, "Note", "AsString", "Crisp\r\nprice changed");
    run.finish();

    // The same dataset objects serve the next item; a fractional rate is found as a number.
    ASSERT_TRUE(run.begin(QStringLiteral("B2")));
    ASSERT_TRUE(run.locateUnit(QStringLiteral("BUNCH"), 1.0 / 3.0));
    // The unit exists, but with another rate. The miss shows that Rate takes part in the match and
    // that BUNCH alone is not enough.
    EXPECT_FALSE(run.locateUnit(QStringLiteral("BUNCH"), 0.5));
    run.units.call(QStringLiteral("Edit"));
    Posting::setField(run.units, "RefPrice", "Value", 0.35);
    run.units.call(QStringLiteral("Post"));
    run.finish();

    // B2 was the last item opened, so its key is still in DocKey when this lookup fails. The next
    // check shows that begin() has emptied it.
    EXPECT_FALSE(run.begin(QStringLiteral("NOT-THERE")));
    EXPECT_TRUE(run.docKey().get(QStringLiteral("Value")).toString().isEmpty());

    EXPECT_EQ(unitPrice("A1", "BOX"), QStringLiteral("28.5"));
    // A1's other unit was never located or edited, so it keeps its price while BOX changes.
    EXPECT_EQ(unitPrice("A1", "PCS"), QStringLiteral("2.5"));
    EXPECT_EQ(unitPrice("B2", "BUNCH"), QStringLiteral("0.35"));
    // The value put was 25.123456789. Its ninth decimal, a 9, rounds the eighth up from 8 to 9,
    // which gives 25.12345679.
    EXPECT_EQ(value(QStringLiteral("SELECT MinPrice FROM ST_ITEM_UOM WHERE DocKey = 1 AND UOM = 'BOX'")),
              QStringLiteral("25.12345679"));
    const auto row102 = queryRows(m_path, QStringLiteral("SELECT StockValue, Discount, DateFrom, DateTo, Company "
                                                         "FROM ST_ITEM_PRICE WHERE DtlKey = 102"));
    ASSERT_EQ(row102.size(), 1u);
    // Company was not set by the run and must still be C1: the save changes the fields that were
    // put and leaves the rest of the row alone.
    EXPECT_EQ(row102[0], (QStringList{"25.75", "7%", "2025-01-01", QString(), "C1"}));
    EXPECT_EQ(value(QStringLiteral("SELECT StockValue FROM ST_ITEM_PRICE WHERE DtlKey = 101")), QStringLiteral("2.4"));
    EXPECT_EQ(value(QStringLiteral("SELECT StockValue FROM ST_ITEM_PRICE WHERE DtlKey = 201")), QStringLiteral("18"));
    EXPECT_EQ(value(QStringLiteral("SELECT Note FROM ST_ITEM WHERE Code = 'A1'")),
              QStringLiteral("Crisp\r\nprice changed"));
    // B2's posting touched a unit only. Its rich-text note must come through byte for byte, not
    // converted to plain text on the way.
    EXPECT_EQ(value(QStringLiteral("SELECT Note FROM ST_ITEM WHERE Code = 'B2'")),
              QStringLiteral("{\\rtf1\\ansi Ripe \\b yellow\\b0\\par}"));
    // One save raises the item's UpdateCount by one, however many rows it changed. A1 and B2 were
    // saved once each, the other three items not at all.
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(UpdateCount) FROM ST_ITEM")), QStringLiteral("1,1,0,0,0"));
}

// Reads a document through its datasets without saving. The apostrophe in the code checks that
// FindKeyByRef treats the code as plain data.
TEST_F(BizObjectTest, DocumentShowsTheItemAsStored)
{
    Posting run(m_app);
    ASSERT_TRUE(run.begin(QStringLiteral("O'NEIL-1")));
    auto field = [](const Variant& ds, const char* name) {
        return ds.call(QStringLiteral("FindField"), {QString::fromLatin1(name)});
    };
    EXPECT_EQ(field(run.master, "Code").get(QStringLiteral("AsString")).toString(), QStringLiteral("O'NEIL-1"));
    EXPECT_EQ(field(run.master, "Note").get(QStringLiteral("AsString")).toString(), QStringLiteral("Quote's note"));
    EXPECT_EQ(run.units.get(QStringLiteral("RecordCount")).toInt64(), 1);
    EXPECT_EQ(run.customerPrices.get(QStringLiteral("RecordCount")).toInt64(), 1);
    // Value hands a price over as a fixed-point number, while AsFloat converts the same field to a
    // double. The comparison with 2.9 is exact because the literal is that same nearest double.
    EXPECT_EQ(field(run.customerPrices, "StockValue").get(QStringLiteral("Value")).type(), Variant::Type::Fixed);
    EXPECT_EQ(field(run.customerPrices, "StockValue").get(QStringLiteral("AsFloat")).toDouble(), 2.9);
    EXPECT_TRUE(field(run.customerPrices, "DateFrom").get(QStringLiteral("Value")).isNull());
    EXPECT_EQ(run.bo().get(QStringLiteral("State")).toString(), QStringLiteral("Edit"));

    // A document without units has empty detail datasets: locating finds nothing.
    ASSERT_TRUE(run.begin(QStringLiteral("ÉCLAIR")));
    // The previous item was left in edit and unsaved, and opening this one was still allowed. Its
    // unit row is gone from the dataset: the count falls from 1 to 0.
    EXPECT_EQ(run.units.get(QStringLiteral("RecordCount")).toInt64(), 0);
    EXPECT_FALSE(run.locateUnit(QStringLiteral("PCS"), 1.0));
    // The key may also be given as a number.
    run.docKey().put(QStringLiteral("Value"), 1);
    // Goes straight to Open, without FindKeyByRef. DocKey 1 is item A1, and the master dataset
    // follows the newly opened document.
    run.bo().call(QStringLiteral("Open"));
    EXPECT_EQ(field(run.master, "Code").get(QStringLiteral("AsString")).toString(), QStringLiteral("A1"));
}

// Runs a table of wrong call sequences, each of which must raise an error that names the cause.
// The snapshot from before the first case is compared once after the last, so it covers them all
// together.
TEST_F(BizObjectTest, CallsOutOfOrderOrOutOfBoundsAreRefusedAndChangeNothing)
{
    const QString before = snapshot();
    // The steps get a newly built Posting, and mentions is a piece of text the error must contain.
    // Choose a piece that is specific to the cause, or a different error could satisfy the check.
    struct Case {
        const char* name;
        std::function<void(Posting&)> steps;
        const char* mentions;
    };
    // Opens a document by key but does not edit it. Posting::begin() would go on to Edit, and some
    // cases below need the state in between.
    auto open = [](Posting& p, const char* code) {
        p.docKey().put(QStringLiteral("Value"), QString::fromUtf8(code));
        p.bo().call(QStringLiteral("Open"));
    };
    const Case cases[] = {
        {"edit before open", [](Posting& p) { p.bo().call(QStringLiteral("Edit")); }, "Open"},
        {"save before open", [](Posting& p) { p.bo().call(QStringLiteral("Save")); }, "Open"},
        {"open without a key", [](Posting& p) { p.bo().call(QStringLiteral("Open")); }, "not set"},
        {"open with a key that is no number", [&](Posting& p) { open(p, "abc"); }, "abc"},
        {"open an unknown key", [&](Posting& p) { open(p, "999"); }, "999"},
        {"dataset edit before open", [](Posting& p) { p.units.call(QStringLiteral("Edit")); }, "Open"},
        {"field before open", [](Posting& p) { p.units.call(QStringLiteral("FindField"), {"RefPrice"}); }, "Open"},
        {"save without edit",
         [&](Posting& p) {
             open(p, "1");
             p.bo().call(QStringLiteral("Save"));
         },
         "not being edited"},
        {"dataset edit without document edit",
         [&](Posting& p) {
             // Opening is not enough to edit a row. The document itself has to be in edit first,
             // even though the unit row could be read by now.
             open(p, "1");
             p.units.call(QStringLiteral("Edit"));
         },
         "not being edited"},
        {"post without edit",
         [](Posting& p) {
             // begin() puts only the master row into edit. The units dataset needs an Edit of its
             // own, so its Post has nothing to post.
             p.begin(QStringLiteral("A1"));
             p.units.call(QStringLiteral("Post"));
         },
         "not in edit mode"},
        {"field put without edit",
         [](Posting& p) {
             p.begin(QStringLiteral("A1"));
             Posting::setField(p.units, "RefPrice", "Value", 1.0);
         },
         "not in edit mode"},
        {"a field the document lacks",
         [](Posting& p) {
             // StockValue belongs to the price rows. The units dataset must refuse it although
             // another dataset of the same document has it.
             p.begin(QStringLiteral("A1"));
             p.units.call(QStringLiteral("FindField"), {"StockValue"});
         },
         "StockValue"},
        {"a key field",
         [](Posting& p) {
             // The row is properly in edit here, so the refusal comes from the field itself:
             // DtlKey is what identifies the row.
             p.begin(QStringLiteral("A1"));
             p.customerPrices.call(QStringLiteral("Edit"));
             Posting::setField(p.customerPrices, "DtlKey", "Value", 5);
         },
         "cannot be changed"},
        {"text wider than the field",
         [](Posting& p) {
             p.begin(QStringLiteral("A1"));
             p.customerPrices.call(QStringLiteral("Edit"));
             // Five times "10%+" makes 20 characters and the final "1" is the 21st, one more than
             // the field holds.
             Posting::setField(p.customerPrices, "DISCOUNT", "AsString", "10%+10%+10%+10%+10%+1");
         },
         "20 characters"},
        {"no number for a money field",
         [](Posting& p) {
             p.begin(QStringLiteral("A1"));
             p.units.call(QStringLiteral("Edit"));
             Posting::setField(p.units, "RefPrice", "AsString", "cheap");
         },
         "cheap"},
        {"locate with too few values",
         [](Posting& p) {
             // Two fields are named but the array holds a single value. Locate refuses this
             // instead of matching on UOM alone.
             p.begin(QStringLiteral("A1"));
             p.units.call(QStringLiteral("Locate"), {"UOM;Rate", p.keys({"PCS"}), false, false});
         },
         "key value"},
        {"locate on a field the document lacks",
         [](Posting& p) {
             p.begin(QStringLiteral("A1"));
             p.units.call(QStringLiteral("Locate"), {"Colour", "red", false, false});
         },
         "Colour"},
        {"save with a row not posted",
         [](Posting& p) {
             // The master row is posted by hand, which leaves the unit row as the one still in
             // edit when Save runs.
             p.begin(QStringLiteral("A1"));
             p.units.call(QStringLiteral("Edit"));
             Posting::setField(p.units, "RefPrice", "Value", 3.0);
             p.master.call(QStringLiteral("Post"));
             p.bo().call(QStringLiteral("Save"));
         },
         "not posted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Posting run(m_app);
        const QString error = errorOf([&] { c.steps(run); });
        EXPECT_TRUE(error.contains(QLatin1String(c.mentions))) << error.toStdString();
    }
    EXPECT_EQ(snapshot(), before);
}

// A read that the disk fails makes SQLite roll the read transaction back by itself: the
// error the caller sees is the disk's, not a failed rollback's ("cannot rollback - no
// transaction is active"). Opening a document and calculating the report alike.
TEST_F(BizObjectTest, AReadTheDiskFailsReportsTheDisksError)
{
    // Has to exist before the app is created: a SQLite connection takes its file system when it is
    // opened and keeps it.
    FaultyReads disk;
    const Variant app(refserver::createBizApp(m_path)); // on the faulty file system
    Posting run(app);
    // The key and the report object are fetched while the disk still works. That leaves Open and
    // CalculateReport as the two calls that meet the failing reads.
    const Variant key = run.bo().call(QStringLiteral("FindKeyByRef"), {"Code", "A1"});
    run.bo().get(QStringLiteral("Params")).call(QStringLiteral("Find"), {"DocKey"}).put(QStringLiteral("Value"), key);
    const Variant report = app.get(QStringLiteral("RptObjects")).call(QStringLiteral("Find"), {"Stock.Item.RO"});
    disk.fail(true);
    const QString openError = errorOf([&] { run.bo().call(QStringLiteral("Open")); });
    const QString reportError = errorOf([&] { report.call(QStringLiteral("CalculateReport")); });
    disk.fail(false);
    for (const QString& error : {openError, reportError}) {
        EXPECT_TRUE(error.contains(QStringLiteral("disk I/O error"))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("rollback"))) << error.toStdString();
    }
    // The disk back, the same objects work again.
    run.bo().call(QStringLiteral("Open"));
    // The key put before the failure is still in DocKey, so Open needed no new lookup. That it
    // worked shows the failed read left no broken transaction behind.
    EXPECT_EQ(run.master.call(QStringLiteral("FindField"), {"Code"}).get(QStringLiteral("AsString")).toString(),
              QStringLiteral("A1"));
    // Carries no expectation of its own: the check is that the call finishes without an error.
    report.call(QStringLiteral("CalculateReport"));
}

TEST_F(BizObjectTest, FailedSaveRollsBackTheWholeDocument)
{
    {
        refserver::Connection admin(m_path, refserver::Connection::Mode::ReadWrite);
        // The trigger compares the stored value, a whole number that counts eight decimal places.
        // A price of 5000 is stored as 500000000000, above the limit, and 500 as 50000000000,
        // below it. The limit thus corresponds to a price of 1000.
        admin.exec("CREATE TRIGGER PRICE_LIMIT BEFORE UPDATE OF StockValue ON ST_ITEM_PRICE "
                   "WHEN NEW.StockValue > 100000000000 BEGIN SELECT RAISE(ABORT, 'price above the limit'); END");
    }
    const QString before = snapshot();
    Posting run(m_app);
    ASSERT_TRUE(run.begin(QStringLiteral("A1")));
    // Written before the failing row: the master row and a unit row.
    Posting::setField(run.master, "Note", "AsString", "changed");
    ASSERT_TRUE(run.locateUnit(QStringLiteral("PCS"), 1.0));
    run.units.call(QStringLiteral("Edit"));
    Posting::setField(run.units, "RefPrice", "Value", 9.99);
    run.units.call(QStringLiteral("Post"));
    ASSERT_TRUE(run.locatePrice(run.customerPrices, 102));
    run.customerPrices.call(QStringLiteral("Edit"));
    Posting::setField(run.customerPrices, "StockValue", "AsFloat", 5000.0);
    run.customerPrices.call(QStringLiteral("Post"));
    run.master.call(QStringLiteral("Post"));
    // Save is called on its own, with all rows posted beforehand, so the error can come from
    // nothing but the save.
    const QString error = errorOf([&] { run.bo().call(QStringLiteral("Save")); });
    EXPECT_TRUE(error.contains(QStringLiteral("price above the limit"))) << error.toStdString();
    // The error must also name the item, so that someone running a long posting can tell which one
    // failed.
    EXPECT_TRUE(error.contains(QStringLiteral("A1"))) << error.toStdString();
    EXPECT_EQ(snapshot(), before);

    // A constraint of the schema refuses a zero rate the same way.
    ASSERT_TRUE(run.locateUnit(QStringLiteral("BOX"), 12.0));
    // Row 102 still holds 5000 in the document. Units are written before price rows, so this save
    // stops at the unit's rate and reports the CHECK constraint, not the trigger.
    run.units.call(QStringLiteral("Edit"));
    Posting::setField(run.units, "Rate", "Value", 0);
    run.units.call(QStringLiteral("Post"));
    const QString checkError = errorOf([&] { run.bo().call(QStringLiteral("Save")); });
    EXPECT_TRUE(checkError.contains(QStringLiteral("CHECK constraint failed"))) << checkError.toStdString();
    EXPECT_EQ(snapshot(), before);

    // The document is still being edited: put the values right and it saves.
    run.units.call(QStringLiteral("Edit"));
    // The units dataset is still on the BOX row, whose rate in the document is 0 by now. Locating
    // it again by BOX and 12 would find nothing.
    Posting::setField(run.units, "Rate", "Value", 12);
    run.units.call(QStringLiteral("Post"));
    ASSERT_TRUE(run.locatePrice(run.customerPrices, 102));
    run.customerPrices.call(QStringLiteral("Edit"));
    Posting::setField(run.customerPrices, "StockValue", "AsFloat", 500.0);
    run.customerPrices.call(QStringLiteral("Post"));
    // The master row has been posted since before the first failure, so Save alone is enough here
    // and finish() is not needed.
    run.bo().call(QStringLiteral("Save"));
    EXPECT_EQ(value(QStringLiteral("SELECT StockValue FROM ST_ITEM_PRICE WHERE DtlKey = 102")), QStringLiteral("500"));
    // This price and the note below were entered before the first failed save and not entered
    // again. The rollback undid the file, not the document, so they are written now.
    EXPECT_EQ(unitPrice("A1", "PCS"), QStringLiteral("9.99"));
    EXPECT_EQ(value(QStringLiteral("SELECT Note FROM ST_ITEM WHERE DocKey = 1")), QStringLiteral("changed"));
}

// Two applications open the same item before either saves. The first save wins, and the second
// must fail instead of silently overwriting it.
TEST_F(BizObjectTest, SaveOverSomeoneElsesNewerSaveIsRefused)
{
    ScopedBizApp other(m_path);
    Posting first(m_app);
    Posting second(other.create());
    ASSERT_TRUE(first.begin(QStringLiteral("A1")));
    ASSERT_TRUE(second.begin(QStringLiteral("A1")));
    Posting::setField(first.master, "Note", "AsString", "first");
    first.finish();
    Posting::setField(second.master, "Note", "AsString", "second");
    // The second document was loaded before first.finish(), so it rests on a state that is no
    // longer the stored one. Its change is refused as a whole and the first note stays.
    const QString error = errorOf([&] { second.finish(); });
    EXPECT_TRUE(error.contains(QStringLiteral("changed or deleted by someone else"))) << error.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT Note FROM ST_ITEM WHERE DocKey = 1")), QStringLiteral("first"));
}

TEST_F(BizObjectTest, SaveWritesOnlyTheValuesThatChanged)
{
    Posting run(m_app);
    ASSERT_TRUE(run.begin(QStringLiteral("A1")));
    ASSERT_TRUE(run.locatePrice(run.customerPrices, 102));
    run.customerPrices.call(QStringLiteral("Edit"));
    Posting::setField(run.customerPrices, "StockValue", "AsFloat", 500.0);
    run.customerPrices.call(QStringLiteral("Post"));
    // Written by someone else after Open, in columns of the same rows that this
    // document leaves as they were loaded: the save must not put the loaded values back.
    {
        // The braces end this connection before the save. Its updates do not touch UpdateCount,
        // and the save below goes through, unlike one that follows another document's save.
        refserver::Connection admin(m_path, refserver::Connection::Mode::ReadWrite);
        admin.exec("UPDATE ST_ITEM_PRICE SET Discount = '7%' WHERE DtlKey = 102");
        admin.exec("UPDATE ST_ITEM SET Description = 'renamed' WHERE DocKey = 1");
    }
    // The master row is posted without a changed field, so Description keeps its new value. In
    // price row 102 StockValue is written and Discount is not, though both belong to the same row.
    run.finish();
    EXPECT_EQ(value(QStringLiteral("SELECT StockValue FROM ST_ITEM_PRICE WHERE DtlKey = 102")), QStringLiteral("500"));
    EXPECT_EQ(value(QStringLiteral("SELECT Discount FROM ST_ITEM_PRICE WHERE DtlKey = 102")), QStringLiteral("7%"));
    EXPECT_EQ(value(QStringLiteral("SELECT Description FROM ST_ITEM WHERE DocKey = 1")), QStringLiteral("renamed"));
}

// Text saved through a document is stored as its UTF-8 and reads back the same, whatever
// its characters: empty, ASCII (handed to SQLite as it is), beyond Latin-1 and beyond the
// first plane of Unicode.
TEST_F(BizObjectTest, SavedTextKeepsEveryCharacter)
{
    // The empty text is a real empty string, not a null one. The emoji lies beyond the first
    // plane: two UTF-16 units in the QString, four bytes in UTF-8.
    const QString texts[] = {QString(""), QStringLiteral("Crisp\r\nprice changed"), QString(5000, QLatin1Char('x')),
                             QStringLiteral("M\u00fcller \u20ac 5%"), QStringLiteral("tag \U0001F600 end")};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        Posting run(m_app);
        ASSERT_TRUE(run.begin(QStringLiteral("A1")));
        Posting::setField(run.master, "Note", "AsString", text);
        run.finish();
        // Comparing typeof and hex checks the stored bytes themselves, free of any conversion on
        // reading. The euro sign must appear as E282AC, and an empty note as "text:" with nothing
        // after it, which tells it from NULL.
        EXPECT_EQ(value(QStringLiteral("SELECT typeof(Note) || ':' || hex(Note) FROM ST_ITEM WHERE Code = 'A1'")),
                  QStringLiteral("text:") + QString::fromLatin1(text.toUtf8().toHex().toUpper()));
        // Opens the item afresh, so the text compared comes from the file and not from the
        // document that was just saved.
        ASSERT_TRUE(run.begin(QStringLiteral("A1")));
        EXPECT_EQ(run.master.call(QStringLiteral("FindField"), {"Note"}).get(QStringLiteral("AsString")).toString(),
                  text);
    }
}

} // namespace
} // namespace gpc::test

namespace gpc::test {
namespace {

// Changes the file through a plain SQLite connection, past the server. It returns void because
// ASSERT_EQ leaves the function with a bare return; a failed open ends this helper but not the
// calling test.
void execute(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Reads the field from the dataset's current row, so the caller must have located the row first.
QString fieldText(const Variant& dataSet, const char* name)
{
    return dataSet.call(QStringLiteral("FindField"), {QString::fromLatin1(name)})
        .get(QStringLiteral("AsString"))
        .toString();
}

} // namespace

// Units carry their barcode and supplier rows the supplier's own item code; a company file
// of an older server, without those columns, opens with them empty and still posts.
TEST_F(BizObjectTest, UnitsCarryTheirBarcodeAndSupplierRowsTheSuppliersCode)
{
    // The unit table refers to its item by DocKey, hence the subquery. Without it, BOX units of
    // other items would get the same barcode.
    execute(m_path, "UPDATE ST_ITEM_UOM SET Barcode = '2000000000011' WHERE UOM = 'BOX' "
                    "AND DocKey = (SELECT DocKey FROM ST_ITEM WHERE Code = 'A1')");
    execute(m_path, "UPDATE ST_ITEM_PRICE SET SupplierItemCode = 'FF-100' WHERE DtlKey = 201");
    {
        // This Posting holds objects of the running server. The scope releases them before the
        // server is taken down below.
        Posting run(m_app);
        ASSERT_TRUE(run.begin(QStringLiteral("A1")));
        ASSERT_TRUE(run.locateUnit(QStringLiteral("BOX"), 12.0));
        EXPECT_EQ(fieldText(run.units, "Barcode"), QStringLiteral("2000000000011"));
        ASSERT_TRUE(run.locatePrice(run.supplierPrices, 201));
        EXPECT_EQ(fieldText(run.supplierPrices, "SupplierItemCode"), QStringLiteral("FF-100"));
    }
    // The handle to the application goes first, then the server itself, so the fixture no longer
    // has the file in use when its columns are dropped.
    m_app = Variant();
    m_server.reset();
    execute(m_path, "ALTER TABLE ST_ITEM_UOM DROP COLUMN Barcode");
    execute(m_path, "ALTER TABLE ST_ITEM_PRICE DROP COLUMN SupplierItemCode");
    // A new server is started on the altered file and put into the fixture's own members, so the
    // second half of the test runs wholly against a file without the two columns.
    m_server = std::make_unique<ScopedBizApp>(m_path);
    m_app = m_server->create();
    Posting run(m_app);
    ASSERT_TRUE(run.begin(QStringLiteral("A1")));
    ASSERT_TRUE(run.locateUnit(QStringLiteral("BOX"), 12.0));
    // A field whose column is missing from the file is still part of the document and reads as
    // empty. That differs from a name the document does not know, which FindField refuses.
    EXPECT_EQ(fieldText(run.units, "Barcode"), QString());
    ASSERT_TRUE(run.locatePrice(run.supplierPrices, 201));
    EXPECT_EQ(fieldText(run.supplierPrices, "SupplierItemCode"), QString());
    run.units.call(QStringLiteral("Edit"));
    Posting::setField(run.units, "RefPrice", "Value", 28.5);
    run.units.call(QStringLiteral("Post"));
    // Saving must work as well as reading: the update may not mention the dropped columns.
    run.finish();
    EXPECT_EQ(unitPrice("A1", "BOX"), QStringLiteral("28.5"));
}

} // namespace gpc::test
