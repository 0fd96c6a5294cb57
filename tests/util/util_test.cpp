/*
 * Checks text fitting, elapsed-time texts, row marking, code lists and the copying of a dataset
 * into a packet, mostly with tables of cases run through one loop. The marking tests build small
 * datasets in memory, filter them, run a routine, then take the filter off to read what the hidden
 * rows hold. The clock and the busy cursor handler are shared between tests, so the helpers that
 * replace them take the replacement out again. Marking is judged by what it leaves behind, such as
 * cursor, controls and edit state, as well as by the marks.
 */
#include "platform/dataset/datapacket.h"
#include "platform/dataset/errors.h"
#include "platform/services/busy_cursor.h"
#include "platform/services/clock.h"
#include "support/dataset_fixture.h"
#include "util/dataset_to_packet.h"
#include "util/elapsed_time.h"
#include "util/filtered_data.h"
#include "util/marking.h"
#include "util/text_fit.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::columnTexts;
using gpc::test::makeDataSet;

TEST(TextFit, ShortenMiddle)
{
    struct Case {
        QString text;
        int max;
        QString expected;
    };
    const QString sixty = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567");
    // The expected texts fit h = max / 2, with h - 2 characters kept from the start and h - 1 from
    // the end around the three dots. Maximum 38 gives h = 19, so 17 + 3 + 18 = 38; maximum 5 gives
    // h = 2, so 0 + 3 + 1 = 4.
    const Case cases[] = {
        {QStringLiteral("12345"), 5, QStringLiteral("12345")},         // exactly the maximum
        {QStringLiteral("123456"), 5, QStringLiteral("...6")},         // odd maximum: h = 2, a character short
        {QStringLiteral("1234567890"), 8, QStringLiteral("12...890")}, // even: exactly 8
        {sixty, 38, sixty.left(17) + QStringLiteral("...") + sixty.right(18)},
        {QString(), 0, QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortenMiddle(c.text, c.max), c.expected) << c.text.toStdString();
    }
    // 20 characters of caption and 40 of code make 60, enough to force shortening to an even
    // maximum, which is filled exactly.
    const QString caption = QStringLiteral("Updating ItemCode : ") + QString(40, QLatin1Char('X'));
    EXPECT_EQ(ShortenMiddle(caption, 50).size(), 50);
}

TEST(TextFit, PadString)
{
    struct Case {
        const char* text;
        int width;
        int alignment;
        const char* expected;
    };
    // Alignment 0 puts the spaces after the text, 1 before it, and both 2 and 7 centre it. An odd
    // space goes to the right: "ABC" in 6 has 3 to share, 1 left and 2 right. A width below the
    // text's length keeps the first characters, whatever the alignment.
    const Case cases[] = {
        {"ABC", 6, 0, "ABC   "}, {"ABC", 6, 1, "   ABC"}, {"ABC", 6, 2, " ABC  "},   {"ABC", 6, 7, " ABC  "},
        {"ABC", 2, 0, "AB"},     {"ABC", 2, 1, "AB"},     {"ABC", 2, 2, "AB"},       {"ABC", 3, 1, "ABC"},
        {"", 3, 0, "   "},       {"ABC", 0, 0, ""},       {"ABCD", 7, 2, " ABCD  "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PadString(QString::fromLatin1(c.text), c.width, c.alignment), QString::fromLatin1(c.expected))
            << c.text << " " << c.width << " " << c.alignment;
}

class FixedClock : public ::testing::Test {
protected:
    QDateTime now = QDateTime(QDate(2024, 12, 13), QTime(17, 5, 9));
    void SetUp() override
    {
        // The function reads the member at each call, so a test moves time on by assigning to now.
        setClock([this] { return now; });
    }
    // The installed function captures this fixture, so it has to be taken out before the fixture
    // is destroyed.
    void TearDown() override { setClock({}); }
};

TEST_F(FixedClock, ElapsedTimeTextAndTheSharedMark)
{
    StartElapsedTime();
    now = now.addMSecs(5250);
    EXPECT_EQ(GetElapsedTimeText(), QStringLiteral(" [Elapsed Time: 00:00:05:250]"));
    EXPECT_EQ(elapsedTimeMark(), 5250); // the mark now holds the duration

    // Reading the text has overwritten the start mark with 5250, so a new measurement needs a new
    // start.
    StartElapsedTime();
    // 26 h 3 min 4 s 5 ms is 93,784,005 ms, which still fits a 32-bit int. The hours shown are 26
    // - 24 = 2.
    now = now.addMSecs(((26 * 60 + 3) * 60 + 4) * 1000 + 5);
    EXPECT_EQ(GetElapsedTimeText(), QStringLiteral(" [Elapsed Time: 02:03:04:005]")); // a day drops out
}

// Runs without the fixture, so the time really passes between the two calls and the text can only
// be matched by a pattern.
TEST(ElapsedTime, RightAfterTheStartItIsAFewMilliseconds)
{
    StartElapsedTime();
    const QString text = GetElapsedTimeText();
    // The fixed 0 before the last two digits accepts 0 to 99 ms; a longer pause between the calls
    // fails the test.
    static const QRegularExpression re(QStringLiteral("^ \\[Elapsed Time: 00.00.00.0\\d\\d\\]$"));
    EXPECT_TRUE(re.match(text).hasMatch()) << text.toStdString();
}

namespace {

// Keeps the order of the busy calls, so that a test can tell a proper on-off pair from a missing
// or doubled one. The handler captures this object and is therefore removed in the destructor.
struct BusyRecorder {
    std::vector<bool> calls;
    BusyRecorder()
    {
        setBusyCursorHandler([this](bool busy) { calls.push_back(busy); });
    }
    ~BusyRecorder() { setBusyCursorHandler({}); }
};

// A view without widgets. The highlighted rows are record numbers counted from 1, while the
// focused row is an index counted from 0, with -1 for none. A depth of 0 alone could also mean
// that no update was begun, which is why updates counts the begins.
struct FakeView : HighlightedRowsView {
    std::vector<int> rows;
    int focused = -1;
    int depth = 0;
    int updates = 0;
    std::vector<int> highlightedRecNos() const override { return rows; }
    int focusedRowIndex() const override { return focused; }
    void beginUpdate() override
    {
        ++depth;
        ++updates;
    }
    void endUpdate() override { --depth; }
};

// Rows start unmarked with the codes "1" to n in order, so without a filter a row's code equals
// its record number.
std::unique_ptr<DataSet> marked(int n)
{
    std::vector<std::vector<Value>> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({"F", QString::number(i)});
    return makeDataSet({{"Checked", FieldType::String, 1}, {"Code", FieldType::String, 10}}, rows);
}

} // namespace

TEST(Marking, MarkAllRowsCoversWhatTheDatasetLetsThrough)
{
    BusyRecorder busy;
    auto ds = marked(5);
    // The source is given a bare pointer; declared after the dataset, it is destroyed before it.
    DataSource source(ds.get());
    ds->applyFilter(QStringLiteral("Code<>'3'"));
    ds->setRecNo(2);
    MarkAllRows(QStringLiteral("T"), &source);
    EXPECT_EQ(ds->recNo(), 2);
    EXPECT_FALSE(ds->controlsDisabled());
    EXPECT_EQ(busy.calls, (std::vector<bool>{true, false}));
    // The filter has to come off before the column is read, or row 3, which must have kept its
    // "F", would not be seen.
    ds->removeFilter();
    EXPECT_EQ(columnTexts(*ds, "Checked"), (QStringList{"T", "T", "F", "T", "T"}));

    ds->close();
    MarkAllRows(QStringLiteral("F"), &source); // closed: nothing happens
    EXPECT_EQ(busy.calls.size(), 2u);
}

TEST(Marking, FailuresRestoreCursorControlsAndBusyCursor)
{
    BusyRecorder busy;
    // Leaves out the Checked column, so that marking fails after it has been asked to start.
    auto ds = makeDataSet({{"Code", FieldType::String, 10}}, {{"A"}, {"B"}});
    DataSource source(ds.get());
    ds->setRecNo(2);
    EXPECT_THROW(MarkAllRows(QStringLiteral("T"), &source), DataSetError); // no CHECKED field
    EXPECT_EQ(ds->recNo(), 2);
    EXPECT_FALSE(ds->controlsDisabled());
    // Browse state shows that the failed marking left no row open for editing.
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    FakeView view;
    view.rows = {1};
    EXPECT_THROW(MarkHighlightedRows(QStringLiteral("T"), &source, view), DataSetError);
    EXPECT_EQ(view.depth, 0);
    // Each failed call adds its own true and false; a busy cursor left on would lack the closing
    // false.
    EXPECT_EQ(busy.calls, (std::vector<bool>{true, false, true, false}));
}

TEST(Marking, MarkHighlightedRowsAndTheFocusedRowRule)
{
    struct Case {
        std::vector<int> highlighted;
        int current; // record number before marking
        int focused; // the view's focused row index
        QStringList expected;
    };
    // The focused row is marked too when its index plus 1 equals the current record number: index
    // 1 with record 2 adds row 2. Index 3 would be record 4, so with record 2 current it adds
    // nothing.
    const Case cases[] = {
        {{1, 3}, 2, -1, {"T", "F", "T", "F"}},
        {{1, 3}, 2, 1, {"T", "T", "T", "F"}}, // focused index = current record number - 1
        {{1, 3}, 2, 3, {"T", "F", "T", "F"}},
        {{}, 4, 3, {"F", "F", "F", "T"}}, // nothing highlighted: only the focused current row
        {{}, 4, 0, {"F", "F", "F", "F"}},
    };
    for (const Case& c : cases) {
        // Each case needs a new dataset, since marks from the case before would stay in the rows.
        auto ds = marked(4);
        DataSource source(ds.get());
        ds->setRecNo(c.current);
        FakeView view;
        view.rows = c.highlighted;
        view.focused = c.focused;
        MarkHighlightedRows(QStringLiteral("T"), &source, view);
        EXPECT_EQ(ds->recNo(), c.current);
        EXPECT_EQ(view.updates, 1);
        EXPECT_EQ(view.depth, 0);
        EXPECT_EQ(columnTexts(*ds, "Checked"), c.expected);
    }
}

TEST(DataSetToPacketRoutine, CopiesTheVisibleRowsIntoAnotherDataset)
{
    auto ds = marked(4);
    ds->applyFilter(QStringLiteral("Code>'1'"));
    ds->setIndexFieldNames(QStringLiteral("Code"));
    // Moves to the third visible row, so that the record number 1 expected after the copy shows a
    // changed position. Unlike the marking routines, this one does not return to the row it
    // started from.
    ds->last();
    QByteArray packet;
    DataSetToPacket(*ds, packet);
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_FALSE(ds->controlsDisabled());
    DataSet copy;
    loadFromPacket(copy, packet);
    EXPECT_EQ(columnTexts(copy, "Code"), (QStringList{"2", "3", "4"}));
    // The declared field size travels in the packet along with the values.
    EXPECT_EQ(copy.fieldByName("Checked")->size(), 1);

    DataSet closed;
    EXPECT_THROW(DataSetToPacket(closed, packet), DataSetError);
    EXPECT_FALSE(closed.controlsDisabled());
}

TEST(FilteredData, QuotesEachLineForAnInList)
{
    struct Case {
        QString text;
        const char* expected;
    };
    // CR, LF and CR LF each end a line, and the break after the last line adds no entry. A quote
    // inside a line is doubled, so the line stays one SQL literal. Text that is empty or all
    // blanks still gives one empty literal, so the list between the brackets of IN is not left
    // bare.
    const Case cases[] = {
        {QStringLiteral("A\r\nB\r\n"), "'A','B'"},
        {QStringLiteral("A\nB\rC"), "'A','B','C'"},
        {QString(), "''"},
        {QStringLiteral("  \r\n\t\r\n"), "''"},
        {QStringLiteral("O'NEIL\r\n"), "'O''NEIL'"},
        {QStringLiteral("\r\n\r\nA\r\n\r\nB\r\n"), "'A','','B'"}, // leading empties dropped, later ones kept
        {QStringLiteral(" A \r\n"), "' A '"},                     // lines are not trimmed
        {QStringLiteral("x' OR '1'='1\r\n"), "'x'' OR ''1''=''1'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFilteredData(c.text), QString::fromLatin1(c.expected)) << c.text.toStdString();
}

// A list pasted from elsewhere: any mix of separators, blanks and repeats, codes kept as
// written; a command-line option splits at commas only.
TEST(Marking, SplitCodeListSeparatorsBlanksAndDuplicates)
{
    struct Case {
        QString text;
        CodeSeparators separators;
        QStringList expected;
    };
    // With Any, a space also separates, so "C3 D4" gives two codes. With Commas, spaces are
    // trimmed at the ends but kept inside, and a semicolon belongs to the code: "A 1;C" is
    // therefore no repeat of "A 1".
    const Case cases[] = {
        {QStringLiteral("A1\nB2\r\nC3\n"), CodeSeparators::Any, {"A1", "B2", "C3"}},
        {QStringLiteral("A1,B2;C3 D4\tE5"), CodeSeparators::Any, {"A1", "B2", "C3", "D4", "E5"}},
        {QStringLiteral(" ,; A1 ,, ;\n\n\t B2 ;"), CodeSeparators::Any, {"A1", "B2"}},
        {QStringLiteral("B2\nA1\nB2\na1"), CodeSeparators::Any, {"B2", "A1", "a1"}}, // first place; case kept
        {QStringLiteral(" \n,;\t "), CodeSeparators::Any, {}},
        {QString(), CodeSeparators::Any, {}},
        {QStringLiteral(" A 1 , B2,,A 1;C"), CodeSeparators::Commas, {"A 1", "B2", "A 1;C"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitCodeList(c.text, c.separators), c.expected) << c.text.toStdString();
    }
}

// Exactly the listed rows end up marked, whatever they held before; codes match as stored
// (letter case included); rows the dataset filters out are neither marked nor found.
TEST(Marking, MarkListedCodesMarksExactlyThoseAndSaysWhichWereFound)
{
    struct Case {
        QStringList codes;
        QStringList before;
        QStringList after;
        QStringList found;
        QStringList notFound;
    };
    // The before and after lists have one entry for each of the rows 1 to 5. Row 3 is filtered
    // out, so its entry is the same in both, even when "3" is listed. Found and missing codes keep
    // the order of the request: "9", "1", "x" gives "1" found and "9", "x" missing.
    const Case cases[] = {
        {{"2", "4"}, {"T", "T", "F", "F", "T"}, {"F", "T", "F", "T", "F"}, {"2", "4"}, {}},
        {{"9", "1", "x"}, {"F", "F", "F", "F", "F"}, {"T", "F", "F", "F", "F"}, {"1"}, {"9", "x"}},
        {{"3"}, {"T", "T", "T", "T", "T"}, {"F", "F", "T", "F", "F"}, {}, {"3"}}, // filtered out
        {{"nothing"}, {"T", "F", "T", "F", "T"}, {"F", "F", "T", "F", "F"}, {}, {"nothing"}},
        {{}, {"T", "F", "F", "F", "T"}, {"F", "F", "F", "F", "F"}, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<Value>> rows;
        for (int i = 0; i < c.before.size(); ++i)
            rows.push_back({c.before[i], QString::number(i + 1)});
        auto ds = makeDataSet({{"Checked", FieldType::String, 1}, {"Code", FieldType::String, 10}}, rows);
        DataSource source(ds.get());
        ds->applyFilter(QStringLiteral("Code<>'3'"));
        ds->setRecNo(2);
        const CodeListMatch match = MarkListedCodes(c.codes, &source, QStringLiteral("Code"));
        EXPECT_EQ(match.found, c.found) << c.codes.join(u',').toStdString();
        EXPECT_EQ(match.notFound, c.notFound) << c.codes.join(u',').toStdString();
        EXPECT_EQ(ds->recNo(), 2);
        EXPECT_FALSE(ds->controlsDisabled());
        EXPECT_EQ(ds->state(), DataSetState::Browse);
        // Matching alone must split the codes as marking did. It runs while the filter is still
        // on, so "3" stays unfound, and the column read below shows that it changed no mark.
        const CodeListMatch matched = MatchCodeList(c.codes, *ds, QStringLiteral("Code"));
        EXPECT_EQ(matched.found, c.found);
        EXPECT_EQ(matched.notFound, c.notFound);
        ds->removeFilter();
        EXPECT_EQ(columnTexts(*ds, "Checked"), c.after) << c.codes.join(u',').toStdString();
    }

    auto upper = makeDataSet({{"Checked", FieldType::String, 1}, {"CODE", FieldType::String, 10}}, {{"F", "AB-1"}});
    DataSource source(upper.get());
    // Without a third argument the routine uses its default code field. "ab-1" differs from the
    // stored "AB-1" in case, so the row stays unmarked.
    const CodeListMatch lower = MarkListedCodes({"ab-1"}, &source);
    EXPECT_EQ(lower.notFound, QStringList{"ab-1"});
    EXPECT_EQ(columnTexts(*upper, "Checked"), QStringList{"F"});

    upper->close();
    // On a closed dataset the call does not throw: it reports the code as not found, though the
    // row held exactly "AB-1".
    const CodeListMatch closed = MarkListedCodes({"AB-1"}, &source);
    EXPECT_EQ(closed.notFound, QStringList{"AB-1"});
    EXPECT_TRUE(closed.found.isEmpty());
}
