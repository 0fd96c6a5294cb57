/*
 * Exercises the in-memory dataset through its public calls: cursor moves, edit states, indexes,
 * filters, master and detail links, the change log and notifications. Small tables are built in
 * code, changed through the cursor and Field objects, and mostly compared as the list of texts in
 * one column, in the order in which the dataset shows its rows. A field can be written only after
 * edit(), insert() or append(), and the row is stored by post() or by moving off it. In a linked
 * pair the position of the master decides which detail rows exist for walking, counting, filtering
 * and locating.
 */
#include "platform/dataset/dataset.h"
#include "platform/dataset/errors.h"
#include "support/dataset_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace gpc;
using gpc::test::columnTexts;
using gpc::test::makeDataSet;

namespace {

// Builds a table with the single column Code, at most 10 characters wide, and one row per text in
// the given order. An empty list gives an open dataset without rows.
std::unique_ptr<DataSet> codes(const QStringList& list)
{
    std::vector<std::vector<Value>> rows;
    for (const QString& c : list)
        rows.push_back({Value(c)});
    return makeDataSet({{"Code", FieldType::String, 10}}, rows);
}

// Items and their units, linked the way the item window links them.
struct MasterDetail {
    // The rows are out of order, so the index has to sort them. D has no units and gives an empty
    // detail.
    std::unique_ptr<DataSet> items =
        makeDataSet({{"CODE", FieldType::WideString, 30}, {"Checked", FieldType::String, 1}},
                    {{"B", "T"}, {"A", "T"}, {"C", "F"}, {"D", "T"}});
    // A Decimal is written as digits and a number of decimal places, so Decimal(150, 2) is 1.50.
    // The last row has a lower case a, which matches no item.
    std::unique_ptr<DataSet> units = makeDataSet({{"CODE", FieldType::WideString, 30},
                                                  {"UOM", FieldType::String, 10},
                                                  {"Rate", FieldType::Float},
                                                  {"RefPrice", FieldType::Fixed, 8}},
                                                 {{"A", "CTN", 24.0, Decimal(2400, 2)},
                                                  {"B", "PCS", 1.0, Decimal(150, 2)},
                                                  {"A", "PCS", 1.0, Decimal(100, 2)},
                                                  {"A", "BOX", 12.0, Decimal(1200, 2)},
                                                  {"C", "PCS", 1.0, Decimal(5, 0)},
                                                  {"a", "PCS", 1.0, Decimal(7, 0)}});
    // Initialised from items, so it has to be declared after it.
    DataSource dsMain{items.get()};

    MasterDetail()
    {
        items->setIndexFieldNames(QStringLiteral("Code"));
        // The link uses the leading field of this index, so the code has to come first; Rate then
        // orders the units within one item.
        units->setIndexFieldNames(QStringLiteral("CODE;Rate"));
        units->setMasterFields(QStringLiteral("CODE"));
        units->setMasterSource(&dsMain);
        // Puts the master on A, the first row by index and not the first one added. Tests that use
        // this pair start from there.
        items->first();
    }
};

// Bytes the program holds from the allocator; -1 where glibc's figures are not the ones
// that count (another allocator, a sanitizer's).
long long heldBytes()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Large blocks are mapped separately and counted in hblkhd, not in uordblks, so both are
    // needed to see a big table come and go.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#else
    // The caller takes a negative figure as a sign to skip its test.
    return -1;
#endif
}

// Keeps the events in the order they arrive, without noting which dataset sent them. The dataset
// holds a plain pointer to it, so it has to be removed before it goes out of scope if the dataset
// lives on.
struct EventLog : DataSetObserver {
    std::vector<DataEvent> events;
    void dataSetEvent(DataSet&, DataEvent e) override { events.push_back(e); }
};

} // namespace

TEST(DataSetCursor, WalksWithBofAndEof)
{
    auto ds = codes({"A", "B", "C"});
    EXPECT_TRUE(ds->bof());
    EXPECT_FALSE(ds->eof());
    EXPECT_EQ(ds->recNo(), 1);
    ds->next();
    ds->next();
    EXPECT_EQ(ds->recNo(), 3);
    // Standing on the last row is not yet eof. It takes one more next() to set it, and that call
    // leaves the cursor on row 3.
    EXPECT_FALSE(ds->eof());
    ds->next();
    EXPECT_TRUE(ds->eof());
    EXPECT_EQ(ds->fieldByName("code")->asString(), QStringLiteral("C")); // stays on the last row
    // Clears eof and moves from row 3 to row 2: the failed step past the end had not moved the
    // cursor, so there is no extra step to undo.
    ds->prior();
    EXPECT_FALSE(ds->eof());
    EXPECT_EQ(ds->recNo(), 2);
    ds->last();
    // last() sets eof at once, unlike reaching the same row with next().
    EXPECT_TRUE(ds->eof());
    ds->setRecNo(1);
    // In the same way as at the end, bof is set by trying to go before row 1.
    ds->prior();
    EXPECT_TRUE(ds->bof());
    // A number past the end is brought back to the last row, so 99 of 3 rows gives 3.
    ds->setRecNo(99);
    EXPECT_EQ(ds->recNo(), 3);

    auto empty = codes({});
    EXPECT_TRUE(empty->bof());
    EXPECT_TRUE(empty->eof());
    // No current row is reported as -1, and reading a field then gives null instead of throwing.
    EXPECT_EQ(empty->recNo(), -1);
    EXPECT_TRUE(empty->fieldByName("Code")->isNull());
}

TEST(DataSetCursor, ClosedDatasetRefusesWork)
{
    DataSet ds;
    EXPECT_THROW(ds.first(), DataSetError);
    EXPECT_THROW(ds.createDataSet(), DataSetError); // no fields
    // Asking for the count is allowed on a closed dataset and gives 0, while moving the cursor
    // throws.
    EXPECT_EQ(ds.recordCount(), 0);
    auto open = codes({"A"});
    open->close();
    EXPECT_FALSE(open->active());
    EXPECT_THROW(open->fieldByName("Code")->asString(), DataSetError);
    // close() drops the rows but keeps the field definitions, so the dataset can be created again
    // without defining Code anew, and starts out empty.
    open->createDataSet();
    EXPECT_EQ(open->recordCount(), 0);
}

// A table loaded into a dataset: field names that differ only in case are refused with
// the old rows kept, also on a load after one with the same fields (which checks nothing
// again and keeps its fields).
TEST(DataSetLoading, DuplicateNamesAreRefusedAndTheSameFieldsStay)
{
    // Makes a table of one row: two field definitions, then one cell for each of them. The name of
    // the second field is the part that varies between loads.
    auto table = [](const char* second, const char* value) {
        return DataSet::Table{
            {{QStringLiteral("Code"), FieldType::String, 10}, {QString::fromLatin1(second), FieldType::String, 10}},
            {Value(QStringLiteral("A1")), Value(QString::fromLatin1(value))}};
    };
    DataSet ds;
    ds.loadTable(table("Note", "first"));
    // The pointer is kept across the next load to show that a load with equal fields reuses the
    // Field objects and does not build new ones, so code that holds a Field can go on using it.
    Field* note = ds.fieldByName(QStringLiteral("Note"));
    ds.loadTable(table("Note", "second"));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Note")), note) << "the same fields stay";
    EXPECT_EQ(note->asString(), QStringLiteral("second"));

    // The first field is Code, so each of these spellings clashes with it. The load has to fail
    // before the old row is touched.
    for (const char* duplicate : {"Code", "CODE", "code"}) {
        SCOPED_TRACE(duplicate);
        EXPECT_THROW(ds.loadTable(table(duplicate, "third")), DataSetError);
        EXPECT_EQ(ds.fieldByName(QStringLiteral("Note"))->asString(), QStringLiteral("second")) << "kept as it was";
    }
    // A different second field makes the dataset build its fields anew. Note can no longer be
    // found, so the pointer kept in note is not used past this point.
    ds.loadTable(table("Memo", "fourth"));
    EXPECT_EQ(ds.findField(QStringLiteral("Note")), nullptr);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Memo"))->asString(), QStringLiteral("fourth"));
    EXPECT_THROW(ds.loadTable(table("code", "fifth")), DataSetError);

    // Located by the same fields again after their places changed.
    EXPECT_TRUE(ds.locate(QStringLiteral("Memo"), {Value(QStringLiteral("fourth"))}));
    // The same two names with their places swapped: Memo was the second column and is now the
    // first.
    ds.loadTable({{{QStringLiteral("Memo"), FieldType::String, 10}, {QStringLiteral("Code"), FieldType::String, 10}},
                  {Value(QStringLiteral("sixth")), Value(QStringLiteral("B2"))}});
    EXPECT_TRUE(ds.locate(QStringLiteral("Memo"), {Value(QStringLiteral("sixth"))}));
    // B2 now stands in the second column, where Memo used to be. Finding it would mean that
    // locate() still used the old place.
    EXPECT_FALSE(ds.locate(QStringLiteral("Memo"), {Value(QStringLiteral("B2"))}));
}

TEST(DataSetEditing, EditPostCancelAndMovingOffPosts)
{
    auto ds = codes({"A", "B"});
    Field* code = ds->fieldByName("CODE");
    // A write in Browse is refused; the value can change only after edit(), insert() or append().
    EXPECT_THROW(code->setAsString(QStringLiteral("X")), DataSetError);

    ds->edit();
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    code->setAsString(QStringLiteral("X"));
    // Throws away the typed value and returns to the stored one.
    ds->cancel();
    EXPECT_EQ(code->asString(), QStringLiteral("A"));

    ds->edit();
    code->setAsString(QStringLiteral("X"));
    ds->next(); // moving off posts
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(columnTexts(*ds, "Code"), (QStringList{"X", "B"}));

    ds->last();
    ds->append();
    // The new row has no place among the others until it is posted, so it has no number.
    EXPECT_EQ(ds->recNo(), -1);
    ds->first(); // an untouched new row is dropped
    EXPECT_EQ(ds->recordCount(), 2);

    ds->setRecNo(2);
    ds->insert();
    code->setAsString(QStringLiteral("I"));
    ds->post();
    EXPECT_EQ(code->asString(), QStringLiteral("I"));
    EXPECT_EQ(columnTexts(*ds, "Code"), (QStringList{"X", "I", "B"}));

    ds->setRecNo(2);
    ds->deleteRecord();
    EXPECT_EQ(code->asString(), QStringLiteral("B")); // the next row takes its place
    ds->deleteRecord();
    EXPECT_EQ(code->asString(), QStringLiteral("X")); // deleting the last row lands on the new last
    ds->deleteRecord();
    EXPECT_TRUE(ds->isEmpty());
    // With no current row there is nothing to delete, and this is an error instead of a call
    // without effect.
    EXPECT_THROW(ds->deleteRecord(), DataSetError);
    ds->edit(); // editing an empty dataset starts a new row
    EXPECT_EQ(ds->state(), DataSetState::Insert);
}

TEST(DataSetEditing, ValuesKeepTheirTypeAndBlankStaysBlank)
{
    // The number after a type is the width of a text or the decimal places of a Fixed field. The
    // last flag on R makes the field required.
    auto ds = makeDataSet({{"S", FieldType::String, 3},
                           {"I", FieldType::Integer},
                           {"F", FieldType::Fixed, 8},
                           {"D", FieldType::Date},
                           {"B", FieldType::Boolean},
                           {"N", FieldType::Blob},
                           {"R", FieldType::String, 5, true}},
                          {});
    ds->append();
    ds->fieldByName("S")->setAsString(QStringLiteral("ABCDE")); // cut to the width
    ds->fieldByName("I")->setAsString(QStringLiteral("42"));
    // The Fixed field rounds to its 8 places, so 0.1 is kept as exactly 0.10000000 and not as the
    // nearest binary fraction.
    ds->fieldByName("F")->setAsFloat(0.1);
    ds->fieldByName("D")->setAsString(QStringLiteral("2024-02-29"));
    ds->fieldByName("B")->setAsString(QStringLiteral("T"));
    // Text put into a Blob is stored as UTF-8, so this single letter becomes the two bytes c3 a9.
    ds->fieldByName("N")->setAsString(QStringLiteral("é"));
    // The failed post leaves the new row open, so the missing value can be set and the post tried
    // again.
    EXPECT_THROW(ds->post(), DataSetError); // R is required
    ds->fieldByName("R")->setAsString(QString());
    ds->post(); // empty text is a value
    EXPECT_EQ(ds->fieldByName("S")->asString(), QStringLiteral("ABC"));
    EXPECT_EQ(ds->fieldByName("I")->asInteger(), 42);
    EXPECT_EQ(ds->fieldByName("F")->asDecimal().toFixedString(), QStringLiteral("0.10000000"));
    EXPECT_EQ(ds->fieldByName("D")->asDate(), QDate(2024, 2, 29));
    EXPECT_TRUE(ds->fieldByName("B")->asBoolean());
    EXPECT_EQ(ds->fieldByName("N")->asBytes(), QByteArray("\xc3\xa9"));
    // Required means not null. Empty text passes, and it stays distinct from null after the post.
    EXPECT_FALSE(ds->fieldByName("R")->isNull());

    ds->edit();
    EXPECT_THROW(ds->fieldByName("I")->setAsString(QStringLiteral("x")), DataSetError);
    // 2 to the power of 40 is 1,099,511,627,776, far beyond a 32-bit integer. It is refused, not
    // cut to fit.
    EXPECT_THROW(ds->fieldByName("I")->setAsInteger(std::int64_t(1) << 40), DataSetError);
    // 2023 is no leap year, so the day does not exist; 2024-02-29 was accepted above.
    EXPECT_THROW(ds->fieldByName("D")->setAsString(QStringLiteral("2023-02-29")), DataSetError);
    ds->fieldByName("I")->setAsString(QStringLiteral(" ")); // blank text clears a number
    ds->fieldByName("S")->clear();
    ds->post();
    EXPECT_TRUE(ds->fieldByName("I")->isNull());
    EXPECT_TRUE(ds->fieldByName("S")->isNull());
    // A null text reads as an empty string, so isNull() is the call that tells null from empty.
    EXPECT_EQ(ds->fieldByName("S")->asString(), QString());
}

TEST(DataSetIndex, OrdersEveryWalkByTypedFields)
{
    // N numbers the rows in the order they were added, so a list of N shows which row went where,
    // even for rows with equal keys.
    auto ds = makeDataSet({{"CODE", FieldType::String, 10}, {"Rate", FieldType::Float}, {"N", FieldType::Integer}},
                          {{"B", 12.0, 1},
                           {"A", 24.0, 2},
                           {"B", 1.0, 3},
                           {"A", 2.0, 4},
                           {"a", 1.0, 5},
                           {Value(), 1.0, 6},
                           {"A", 2.0, 7}});
    ds->setIndexFieldNames(QStringLiteral("code;RATE"));
    // Numbers by value (2 before 24), text by code unit (A before a), blank first,
    // equal keys in the order they were added.
    EXPECT_EQ(columnTexts(*ds, "N"), (QStringList{"6", "4", "7", "2", "3", "1", "5"}));

    ds->first();
    // The place of the cursor does not matter here, because the index decides where the row goes:
    // AA sorts after A and before B, which puts it fifth.
    ds->append();
    ds->fieldByName("CODE")->setAsString(QStringLiteral("AA"));
    ds->fieldByName("N")->setAsInteger(8);
    ds->post();
    EXPECT_EQ(columnTexts(*ds, "N"), (QStringList{"6", "4", "7", "2", "8", "3", "1", "5"}));

    ds->locate(QStringLiteral("N"), {Value(1)});
    ds->edit();
    ds->fieldByName("CODE")->setAsString(QStringLiteral("0")); // the row moves to its new place
    // The character 0 comes before A in code units but after the blank code, so the row goes from
    // seventh to second place, and the cursor goes with it.
    ds->post();
    EXPECT_EQ(ds->fieldByName("N")->asInteger(), 1);
    EXPECT_EQ(ds->recNo(), 2);
    // A failed change of index leaves the former one in force, with its text just as it was given.
    EXPECT_THROW(ds->setIndexFieldNames(QStringLiteral("Missing")), DataSetError);
    EXPECT_EQ(ds->indexFieldNames(), QStringLiteral("code;RATE"));
}

TEST(DataSetMasterDetail, DetailShowsAndFollowsTheMasterRow)
{
    MasterDetail md;
    EXPECT_EQ(md.items->fieldByName("code")->asString(), QStringLiteral("A"));
    // Code a is a different key from A, since the index compares text exactly; its row must not
    // show up under A.
    EXPECT_EQ(columnTexts(*md.units, "UOM"), (QStringList{"PCS", "BOX", "CTN"})); // by Rate, 'a' is another code
    EXPECT_EQ(md.units->recordCount(), 3);
    md.items->next();
    EXPECT_EQ(md.units->recordCount(), 1);
    EXPECT_EQ(md.units->fieldByName("RefPrice")->asString(), QStringLiteral("1.5")); // no walk needed to follow
    // C has a single unit with price 5. The step after it reaches D, which has none, and the
    // detail is then empty and at eof.
    md.items->next();
    EXPECT_EQ(columnTexts(*md.units, "RefPrice"), (QStringList{"5"}));
    md.items->next();
    EXPECT_TRUE(md.units->isEmpty());
    EXPECT_TRUE(md.units->eof());

    // Walking every master row and every detail row of each.
    QStringList seen;
    // The outer move changes the rows that the inner loop walks, so the inner loop has to start
    // with first() for each item. D adds nothing to the list, and the unit with code a is not
    // visited, since no item has that code.
    for (md.items->first(); !md.items->eof(); md.items->next()) {
        for (md.units->first(); !md.units->eof(); md.units->next())
            seen.append(md.units->fieldByName("CODE")->asString() + md.units->fieldByName("UOM")->asString());
    }
    EXPECT_EQ(seen, (QStringList{"APCS", "ABOX", "ACTN", "BPCS", "CPCS"}));
}

// A detail finds its rows wherever the master goes: row by row (where it starts from the
// last range's end), backwards, by jumps, and after rows were added; loaded in key order
// (left unsorted) or not. Ranges of 0 to 9 rows cover every step of the search.
TEST(DataSetMasterDetail, EveryMoveOfTheMasterShowsExactlyItsRows)
{
    const QStringList codes{"A", "B", "C", "D", "E", "F", "G", "H"};
    // The number of detail rows for each code in turn. B and F have none, so the search also has
    // to cope with empty ranges between filled ones.
    const int rowsOf[] = {3, 0, 1, 9, 2, 0, 5, 4};
    std::vector<std::vector<Value>> inKeyOrder;
    for (int c = 0; c < codes.size(); ++c) {
        for (int seq = 1; seq <= rowsOf[c]; ++seq)
            inKeyOrder.push_back({codes[c], seq});
    }
    std::vector<std::vector<Value>> mixed = inKeyOrder;
    // Reversing and then rotating by 7 leaves the rows neither rising nor falling by key, so the
    // index really has to sort them.
    std::reverse(mixed.begin(), mixed.end());
    std::rotate(mixed.begin(), mixed.begin() + 7, mixed.end());

    // Zero-based master rows: once forwards, once backwards, then jumps. The repeated 7 and 2 stay
    // on the same master row, where the range must not change.
    const std::vector<int> moves{0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0, 3, 0, 7, 2, 2, 5, 1, 6, 4, 3};
    for (const auto* rows : {&inKeyOrder, &mixed}) {
        SCOPED_TRACE(rows == &inKeyOrder ? "rows in key order" : "rows mixed");
        std::vector<std::vector<Value>> masterRows;
        for (const QString& code : codes)
            masterRows.push_back({code});
        auto items = makeDataSet({{"CODE", FieldType::String, 10}}, masterRows);
        auto details = makeDataSet({{"CODE", FieldType::String, 10}, {"Seq", FieldType::Integer}}, *rows);
        DataSource source(items.get());
        details->setIndexFieldNames(QStringLiteral("CODE;Seq"));
        details->setMasterFields(QStringLiteral("CODE"));
        details->setMasterSource(&source);

        // The expected number of rows per code, started afresh for each order of rows because the
        // rounds below add to it.
        std::vector<int> count(rowsOf, rowsOf + codes.size());
        auto expected = [&](int c) {
            QStringList seqs;
            for (int seq = 1; seq <= count[std::size_t(c)]; ++seq)
                seqs.append(QString::number(seq));
            return seqs;
        };
        for (int round = 0; round < 2; ++round) {
            for (int m : moves) {
                // The master has no index, so its rows stay in the order of codes and row m is
                // reached as record m + 1.
                items->setRecNo(m + 1);
                EXPECT_EQ(columnTexts(*details, "Seq"), expected(m)) << "round " << round << ", master row " << m;
            }
            // A row added to one master row, then the same walk again.
            items->setRecNo(6);
            // Record 6 is F, which starts without any rows. Its code is not set here because a new
            // detail row takes it from the master. The second round then has to find one row where
            // the first found none.
            details->append();
            // Raises the expected count along with the data, so the next round compares against
            // the new rows.
            details->fieldByName("Seq")->setAsInteger(++count[5]);
            details->post();
        }
    }
}

TEST(DataSetMasterDetail, FilterAndLocateStayInsideTheRange)
{
    MasterDetail md;
    // The filter works on top of the link: A has three units, and one of them is PCS.
    md.units->applyFilter(QStringLiteral("UOM= 'PCS'"));
    EXPECT_EQ(md.units->recordCount(), 1);
    EXPECT_EQ(md.units->fieldByName("RefPrice")->asString(), QStringLiteral("1"));
    md.items->next(); // B
    EXPECT_EQ(md.units->fieldByName("RefPrice")->asString(), QStringLiteral("1.5"));
    // A has a unit with rate 12, but the master is on B, whose single unit has rate 1, so nothing
    // is left.
    md.units->applyFilter(QStringLiteral("Rate=12"));
    EXPECT_TRUE(md.units->isEmpty());
    md.units->removeFilter();

    md.items->first(); // A
    // The integer 12 finds the Float value 12.0, because numbers of different types are compared
    // by value. The comparison is exact, so 12.0001 does not match.
    EXPECT_TRUE(md.units->locate(QStringLiteral("UOM;Rate"), {Value("BOX"), Value(12)}));
    EXPECT_EQ(md.units->fieldByName("RefPrice")->asString(), QStringLiteral("12"));
    EXPECT_FALSE(md.units->locate(QStringLiteral("UOM;Rate"), {Value("BOX"), Value(12.0001)}));
    EXPECT_FALSE(md.units->locate(QStringLiteral("UOM"), {Value("box")})); // case counts
    EXPECT_TRUE(md.units->locate(QStringLiteral("UOM"), {Value("box")}, LocateOption::CaseInsensitive));
    EXPECT_FALSE(md.units->locate(QStringLiteral("CODE"), {Value("B")})); // another item's row
    EXPECT_FALSE(md.units->locate(QStringLiteral("UOM"), {Value("PC")}));
    // With PartialKey the start of the text is enough, so PC finds PCS; without it, as just above,
    // it does not.
    EXPECT_TRUE(md.units->locate(QStringLiteral("UOM"), {Value("PC")}, LocateOption::PartialKey));
    EXPECT_EQ(md.units->fieldByName("Rate")->asFloat(), 1.0);
    // Two field names need two values. A shorter list is refused and not matched on the first
    // field alone.
    EXPECT_THROW(md.units->locate(QStringLiteral("UOM;Rate"), {Value("BOX")}), DataSetError);
}

TEST(DataSetMasterDetail, EditingAndAppendingDetailRows)
{
    MasterDetail md;
    md.items->locate(QStringLiteral("CODE"), {Value("C")});
    md.units->append(); // a new detail row belongs to the current master row
    md.units->fieldByName("UOM")->setAsString(QStringLiteral("BOX"));
    md.units->fieldByName("Rate")->setAsFloat(6);
    md.units->post();
    // BOX with rate 6 comes after PCS with rate 1, and it is visible under C although the test did
    // not set its code.
    EXPECT_EQ(columnTexts(*md.units, "UOM"), (QStringList{"PCS", "BOX"}));

    // The change run's pattern: master in edit while its details are edited.
    md.items->first();
    md.items->edit();
    for (md.units->first(); !md.units->eof(); md.units->next()) {
        // No post() is needed in this loop, because next() stores the edited row. The index uses
        // Rate, so changing RefPrice does not move a row while it is being walked.
        md.units->edit();
        md.units->fieldByName("RefPrice")->setAsFloat(md.units->fieldByName("Rate")->asFloat() * 2);
    }
    // Leaves A and comes back, which posts the master's open edit and finds the detail rows anew.
    // The rates 1, 12 and 24 have become the prices 2, 24 and 48.
    md.items->next();
    md.items->first();
    EXPECT_EQ(columnTexts(*md.units, "RefPrice"), (QStringList{"2", "24", "48"}));

    md.units->setMasterSource(nullptr); // unlinked: every row, in index order
    // The six rows at the start and the one added under C, including the row with code a that no
    // item shows.
    EXPECT_EQ(md.units->recordCount(), 7);
}

TEST(DataSetMasterDetail, MasterFieldsMapToTheLeadingIndexFields)
{
    // Price rows indexed by company first and linked to a company list on its Code.
    auto companies = makeDataSet({{"Code", FieldType::String, 10}}, {{"C1"}, {"C2"}});
    // The rows are out of order, and CODE does not hold a company code, so pairing the fields by
    // name would find nothing.
    auto prices =
        makeDataSet({{"Company", FieldType::String, 10}, {"CODE", FieldType::String, 10}, {"Seq", FieldType::Integer}},
                    {{"C2", "X", 1}, {"C1", "Y", 2}, {"C1", "X", 3}, {"C2", "X", 0}});
    DataSource dsMain(companies.get());
    prices->setIndexFieldNames(QStringLiteral("Company;CODE;Seq"));
    // Names the field in the master. It is paired by position with the first field of the index,
    // Company, and not with the column called CODE in this table.
    prices->setMasterFields(QStringLiteral("CODE"));
    prices->setMasterSource(&dsMain);
    companies->first();
    // Company C1 has X with Seq 3 and Y with Seq 2, and CODE sorts before Seq, so 3 comes first.
    EXPECT_EQ(columnTexts(*prices, "Seq"), (QStringList{"3", "2"}));
    companies->next();
    EXPECT_EQ(columnTexts(*prices, "Seq"), (QStringList{"0", "1"}));
}

TEST(DataSetChangeLog, PendingChangesMergeOrUndo)
{
    auto ds = codes({"A", "B"});
    // Has to be on before the edits, since the log is what cancelUpdates() goes back by.
    ds->setLogChanges(true);
    ds->edit();
    ds->fieldByName("Code")->setAsString(QStringLiteral("X"));
    ds->post();
    ds->append();
    ds->fieldByName("Code")->setAsString(QStringLiteral("C"));
    ds->post();
    // The rows are X, B, C at this point, so record 2 is B.
    ds->setRecNo(2);
    ds->deleteRecord();
    // One edit, one new row and one delete. cancelUpdates() takes back all three, including the
    // row that was deleted.
    EXPECT_EQ(ds->changeCount(), 3);
    ds->cancelUpdates();
    EXPECT_EQ(ds->changeCount(), 0);
    EXPECT_EQ(columnTexts(*ds, "Code"), (QStringList{"A", "B"}));

    ds->first();
    ds->edit();
    ds->fieldByName("Code")->setAsString(QStringLiteral("Y"));
    ds->post();
    // Makes the pending change part of the base rows, so the cancel that follows finds nothing to
    // undo and Y stays.
    ds->mergeChangeLog();
    ds->cancelUpdates();
    EXPECT_EQ(columnTexts(*ds, "Code"), (QStringList{"Y", "B"}));

    ds->setLogChanges(false);
    ds->first();
    ds->edit();
    ds->fieldByName("Code")->setAsString(QStringLiteral("Z"));
    ds->post();
    // With logging off a post changes the rows directly and leaves no change behind to undo.
    EXPECT_EQ(ds->changeCount(), 0);
}

TEST(DataSetNotifications, FrozenAroundBulkWorkWithOneRefresh)
{
    auto ds = codes({"A", "B", "C"});
    EventLog log;
    ds->addObserver(&log);
    ds->next();
    ASSERT_EQ(log.events, (std::vector<DataEvent>{DataEvent::Scrolled}));
    log.events.clear();

    ds->disableControls();
    // Each call needs a matching enableControls(), so a routine that freezes the dataset can call
    // another one that does the same.
    ds->disableControls(); // nests
    // The freeze holds back the notifications, not the work: the cursor moves and the posts take
    // effect as usual.
    for (ds->first(); !ds->eof(); ds->next()) {
        ds->edit();
        ds->fieldByName("Code")->setAsString(ds->fieldByName("Code")->asString() + QLatin1Char('1'));
        ds->post();
    }
    // Releases the inner freeze only, so nothing is sent yet. The last release sends one
    // DataSetChanged in place of the many events of the loop.
    ds->enableControls();
    EXPECT_TRUE(log.events.empty());
    ds->enableControls();
    EXPECT_EQ(log.events, (std::vector<DataEvent>{DataEvent::DataSetChanged}));
    ds->enableControls(); // unbalanced release is harmless
    ds->removeObserver(&log);
    ds->first();
    // Still the one event from the release: neither the extra enableControls() nor the move after
    // the removal added another.
    EXPECT_EQ(log.events.size(), 1u);
}

TEST(DataSetStructure, FieldsMatchWithoutCaseAndCopyFromAnotherDataset)
{
    auto src = makeDataSet({{"CODE", FieldType::WideString, 30}, {"RefPrice", FieldType::Fixed, 8}}, {{"A", 1}});
    // Compares pointers: every spelling gives the same Field object, not an equal copy.
    EXPECT_EQ(src->fieldByName("refprice"), src->fieldByName("REFPRICE"));
    EXPECT_EQ(src->findField(QStringLiteral("nope")), nullptr);
    EXPECT_THROW(src->fieldByName(QStringLiteral("nope")), DataSetError);

    DataSet copy;
    // Takes over the field definitions but no rows, so further fields can be added before the
    // dataset is created.
    copy.assignFieldDefs(*src);
    copy.addFieldDef(QStringLiteral("RefPrice_O"), FieldType::Fixed, 8);
    EXPECT_THROW(copy.addFieldDef(QStringLiteral("refprice"), FieldType::Float), DataSetError);
    copy.createDataSet();
    EXPECT_EQ(copy.fieldNames(), (QStringList{"CODE", "RefPrice", "RefPrice_O"}));
    EXPECT_EQ(copy.fieldByName("code")->size(), 30);
    // The fields are fixed once the dataset has been created; adding one later would leave the
    // rows without a cell for it.
    EXPECT_THROW(copy.addFieldDef(QStringLiteral("More"), FieldType::Float), DataSetError);

    src->emptyDataSet();
    // Unlike close(), emptyDataSet() leaves the dataset open, so it can be filled again straight
    // away.
    EXPECT_TRUE(src->active());
    EXPECT_TRUE(src->isEmpty());
}

// A dataset that drops its rows gives their memory back: a workspace emptied before it
// is filled again never holds the old rows' room beside the new ones.
TEST(DataSetStructure, DroppedRowsGiveTheirMemoryBack)
{
    if (heldBytes() < 0)
        GTEST_SKIP() << "the allocator's own figures cannot be read in this build";
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*drop)(DataSet&);
    };
    const Case cases[] = {{"emptied", [](DataSet& ds) { ds.emptyDataSet(); }},
                          {"closed", [](DataSet& ds) { ds.close(); }}};
    // 100,000 rows of 4 fields make 400,000 cells, a block large enough to stand out clearly in
    // the allocator's figures.
    constexpr int kRows = 100000;
    constexpr int kFields = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataSet ds;
        for (int f = 0; f < kFields; ++f)
            ds.addFieldDef(QStringLiteral("N%1").arg(f), FieldType::Integer);
        ds.createDataSet();
        ds.reserve(kRows);
        for (int r = 0; r < kRows; ++r) {
            ds.append();
            for (int f = 0; f < kFields; ++f)
                ds.field(f)->setValue(Value(r));
            ds.post();
        }
        // Measured while the dataset is full. It is still alive at the second reading as well, so
        // the memory has to come back from the drop and not from the destructor.
        const long long filled = heldBytes();
        c.drop(ds);
        // Whole numbers live in the cells themselves: what comes back is the cells' room.
        EXPECT_GE(filled - heldBytes(), static_cast<long long>(kRows) * kFields * sizeof(Value));
    }
}

TEST(DataSetMasterDetail, DetailObserversHearTheMasterMove)
{
    MasterDetail md;
    EventLog log;
    md.units->addObserver(&log);
    md.items->next(); // B: other detail rows
    // A move of the master reaches observers of the detail as one change of the whole set, not as
    // a scroll, because other rows are shown now.
    EXPECT_EQ(log.events, std::vector<DataEvent>{DataEvent::DataSetChanged});
    log.events.clear();
    md.items->edit();
    md.items->fieldByName("Checked")->setAsString(QStringLiteral("F"));
    // The code was not changed, so the detail keeps its range and its observers have nothing to
    // redraw.
    md.items->post(); // same item: the detail range stays
    EXPECT_TRUE(log.events.empty());

    // A master that goes first leaves an unlinked detail, not a dangling link.
    md.items.reset();
    EXPECT_EQ(md.units->masterSource(), nullptr);
    EXPECT_EQ(md.units->recordCount(), 6);
    // log was declared after md and is destroyed before it, so it has to be removed while both
    // still exist.
    md.units->removeObserver(&log);
}

TEST(DataSetReading, ValueAtReadsRowsWithoutMovingTheCursor)
{
    auto ds = codes({"A", "B", "C"});
    ds->setRecNo(2);
    // valueAt() counts rows from 0 while recNo() counts from 1, so row 2 here is the third record.
    EXPECT_TRUE(ds->valueAt(2, 0) == Value("C"));
    // A row past the end gives a null value instead of an error.
    EXPECT_TRUE(ds->valueAt(3, 0).isNull());
    EXPECT_EQ(ds->recNo(), 2);
    ds->edit();
    ds->fieldByName("Code")->setAsString(QStringLiteral("b*"));
    EXPECT_TRUE(ds->valueAt(1, 0) == Value("b*")); // the row being edited shows its new value
}
