/*
 * Drives the record selector dialog through its widgets: a small lookup list and a frame's
 * selection table go in, simulated clicks and keys change the marks, and the tests read those
 * marks back from the dialog's client data set. The fixture's open() builds a fresh dialog for
 * each scenario and by default shows it and processes events until the loading has finished. Tests
 * about pausing or early closing ask open() not to load, so that they can prepare the fetch thread
 * before calling show(). The selection table is expected to change on OK and to stay as it was on
 * Cancel or Escape.
 */
#include "platform/widgets/grid_view.h"
#include "selectors/event_wait.h"
#include "selectors/inc_fetch_data_thread.h"
#include "selectors/lookup_view_repository.h"
#include "selectors/record_selector_dialog.h"
#include "support/dataset_fixture.h"
#include "support/message_recorder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::makeDataSet;
using gpc::test::processEventsUntil;
using gpc::test::spinUntil;

namespace {

// A lookup list as the server sends it (wide strings of width 30) and a frame's
// selection table (Code, a string of width 20, indexed).
std::unique_ptr<DataSet> lookupList(int rows = 5)
{
    std::vector<std::vector<Value>> data = {
        {"A1", "Alpha"}, {"B2", "Beta"}, {"C3", "Gamma"}, {"D4", "Delta"}, {"E5", "Epsilon"}};
    // Cuts the list to its first records, so 0 leaves a list that still has both fields but no
    // rows. A count above five would append rows without any values.
    data.resize(std::size_t(rows));
    return makeDataSet({{"Code", FieldType::WideString, 30}, {"Description", FieldType::WideString, 60}}, data);
}

std::unique_ptr<DataSet> selection(const QStringList& codes)
{
    std::vector<std::vector<Value>> rows;
    for (const QString& code : codes)
        rows.push_back({code});
    // The code field is deliberately unlike the list's own (String of 20 against WideString of
    // 30), so the field definition tells a test whether OK has rebuilt this table.
    auto ds = makeDataSet({{"Code", FieldType::String, 20}}, rows);
    ds->setIndexFieldNames(QStringLiteral("Code"));
    return ds;
}

class DialogFixture : public ::testing::Test {
protected:
    // An error message recorded during a test fails it even when the test's own expectations hold;
    // the texts are joined into the failure output.
    void TearDown() override { EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString(); }

    // Builds the dialog as the frame does and shows it (not modally); loading runs.
    void open(const QStringList& codes, int lookupRows = 5, bool load = true)
    {
        lookup = lookupList(lookupRows);
        selected = selection(codes);
        dialog = std::make_unique<TfmRecordSelector>();
        dialog->SetGridView(LookupViewRepository().gvSTGroup);
        dialog->SetClietDataSet(lookup.get());
        dialog->setSelectedDataSet(selected.get());
        if (!load)
            return;
        dialog->show();
        // Loading completes through the event loop, and the frame's codes are marked when it does,
        // so a test that clicked or read marks earlier would see an unfinished state.
        processEventsUntil([&] { return dialog->Loaded(); });
    }

    QTableView* table() { return dialog->gvRecord->tableView(); }
    // Maps a code to its row in the grid as shown now, so the result is stale after a filter
    // change. Record numbers count from 1 while valueAt counts from 0, hence the minus one. Field
    // 1 is the code because field 0 of the dialog's data set holds the mark. A code that is not
    // shown gives -1.
    int rowOf(const QString& code)
    {
        GridView* grid = dialog->gvRecord;
        for (int row = 0; row < grid->rowCount(); ++row) {
            if (dialog->cdsData.valueAt(grid->recNoOfRow(row) - 1, 1).toString() == code)
                return row;
        }
        return -1;
    }
    // Clicks the centre of the cell, in viewport coordinates. The ASSERT leaves this helper only:
    // a missing code fails the test, but the caller carries on with its next line.
    void click(const QString& code, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton)
    {
        const int row = rowOf(code);
        ASSERT_GE(row, 0) << code.toStdString();
        const QRect cell = table()->visualRect(table()->model()->index(row, column));
        QTest::mouseClick(table()->viewport(), button, modifiers, cell.center());
    }
    // Reads the marks from the data, not from the painted grid. The kind is tested before
    // boolValue(), so a row whose mark is not a Bool, for instance a null, counts as unmarked.
    QStringList marked()
    {
        QStringList codes;
        dialog->cdsData.visitVisibleRows([&](const Value* row) {
            if (row[0].kind() == Value::Kind::Bool && row[0].boolValue())
                codes.append(row[1].toString());
        });
        return codes;
    }

    gpc::test::MessageRecorder messages;
    std::unique_ptr<DataSet> lookup;
    std::unique_ptr<DataSet> selected;
    // Declared after the two data sets it points to, so that the fixture destroys the dialog
    // before them.
    std::unique_ptr<TfmRecordSelector> dialog;
};

// Model columns of the grid; they agree with the field positions in cdsData, with Description
// following as column 2.
constexpr int CheckColumn = 0;
constexpr int CodeColumn = 1;

} // namespace

TEST_F(DialogFixture, MarksExactlyTheFrameCodesThatTheListHoldsAndOkKeepsOnlyThose)
{
    // Case and trailing blanks count; codes missing from the list are not marked.
    open({"B2", "c3", "A1 ", "ZZ"});
    EXPECT_EQ(marked(), QStringList({"B2"}));
    EXPECT_EQ(dialog->RecordCount(), 5);
    EXPECT_EQ(dialog->gvRecord->footerText(0), QStringLiteral("5"));
    EXPECT_FALSE(dialog->gvRecord->gridMode()); // Fast Select is up

    // The click adds D4 to the surviving B2, so OK writes two rows, and the three codes that
    // matched nothing drop out of the selection.
    click("D4", CodeColumn);
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The selection table now has the list's key field and the marks in key order.
    ASSERT_EQ(selected->fieldDefs().size(), 1u);
    EXPECT_EQ(selected->fieldDefs()[0].name, QStringLiteral("Code"));
    EXPECT_EQ(selected->fieldDefs()[0].type, FieldType::WideString);
    EXPECT_EQ(selected->fieldDefs()[0].size, 30);
    EXPECT_EQ(gpc::test::columnTexts(*selected, "Code"), QStringList({"B2", "D4"}));
    EXPECT_FALSE(dialog->cdsData.active());
}

TEST_F(DialogFixture, ClickMarkingFollowsAutoMarkTheButtonAndTheKeys)
{
    struct Case {
        const char* name;
        bool autoMark;
        int column;
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButton button;
        // True if a click changes the mark of the row it lands on. The focus has to move in either
        // case.
        bool flips;
    };
    const Case cases[] = {
        {"auto mark, plain click", true, CodeColumn, Qt::NoModifier, Qt::LeftButton, true},
        {"auto mark, plain click on the box flips once", true, CheckColumn, Qt::NoModifier, Qt::LeftButton, true},
        {"auto mark, shift click", true, CodeColumn, Qt::ShiftModifier, Qt::LeftButton, false},
        {"auto mark, shift click on the box", true, CheckColumn, Qt::ShiftModifier, Qt::LeftButton, false},
        {"auto mark, ctrl click", true, CodeColumn, Qt::ControlModifier, Qt::LeftButton, false},
        {"auto mark, right click", true, CodeColumn, Qt::NoModifier, Qt::RightButton, false},
        {"no auto mark, click focuses only", false, CodeColumn, Qt::NoModifier, Qt::LeftButton, false},
        {"no auto mark, the box still ticks", false, CheckColumn, Qt::NoModifier, Qt::LeftButton, true},
        {"no auto mark, right click on the box", false, CheckColumn, Qt::NoModifier, Qt::RightButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open({"B2"});
        dialog->edAutoMark->setChecked(c.autoMark);
        // A right click opens the grid's menu; close it again.
        QTimer::singleShot(0, [] {
            if (QWidget* menu = QApplication::activePopupWidget())
                menu->close();
        });
        // With B2 marked at the start, clicks that flip give C3 a mark and take B2's away, leaving
        // C3; clicks that do not flip leave B2. A click that flipped twice would also leave B2,
        // which is how the case of the box under auto mark catches a double flip.
        click("C3", c.column, c.modifiers, c.button);
        click("B2", c.column, c.modifiers, c.button);
        EXPECT_EQ(marked(), c.flips ? QStringList({"C3"}) : QStringList({"B2"}));
        EXPECT_EQ(dialog->cdsData.fieldByName("Code")->asString(), QStringLiteral("B2")); // the click focused
    }
}

TEST_F(DialogFixture, AGridFilterClearsEveryMarkAndMarkAllThenMarksOnlyTheShownRows)
{
    open({"A1", "D4"});
    // Editor 2 belongs to Description. The capitals match "Beta" and "Delta", so the filter
    // ignores case and finds text inside a value. D4 stays in view and loses its mark all the
    // same.
    QTest::keyClicks(dialog->gvRecord->filterEditor(2), QStringLiteral("TA")); // Beta, Delta
    ASSERT_EQ(dialog->gvRecord->rowCount(), 2);
    EXPECT_EQ(marked(), QStringList()); // also A1, which the filter hides

    click("B2", CodeColumn);
    EXPECT_EQ(marked(), QStringList({"B2"}));
    QTest::mouseClick(dialog->SpBtnCheckAllCmds, Qt::LeftButton);
    EXPECT_EQ(marked(), QStringList({"B2", "D4"}));

    // With all five rows shown again, a mark that the filtered Mark All had put on the hidden A1,
    // C3 or E5 would appear in the next check.
    dialog->gvRecord->clearFilter(); // no filter left: the marks stay
    EXPECT_EQ(marked(), QStringList({"B2", "D4"}));
    QTest::mouseClick(dialog->SpBtnCheckAllCmds, Qt::LeftButton);
    EXPECT_EQ(marked().size(), 5);
    QTest::mouseClick(dialog->SpBtnUncheckAllCmds, Qt::LeftButton);
    EXPECT_EQ(marked(), QStringList());
}

TEST_F(DialogFixture, MarkHighlightedMarksTheHighlightedRows)
{
    open({});
    // Without auto mark the clicks only build up a highlight: the plain click starts it with A1,
    // and the Ctrl clicks extend it by C3 and E5. The marks stay empty until the command copies
    // the highlight into them.
    dialog->edAutoMark->setChecked(false);
    click("A1", CodeColumn);
    click("C3", CodeColumn, Qt::ControlModifier);
    click("E5", CodeColumn, Qt::ControlModifier);
    EXPECT_EQ(marked(), QStringList());
    dialog->actMarkHighlighted->trigger();
    EXPECT_EQ(marked(), QStringList({"A1", "C3", "E5"}));
    // Marking is painted: bold on the tooltip colour, except where highlighted.
    dialog->gvRecord->setHighlightedRows({rowOf("B2")});
    const QImage image = table()->viewport()->grab().toImage();
    auto background = [&](const QString& code) {
        // Samples two pixels in from the right edge of the Description cell, away from the start
        // of the text, so that the colour read is the background and not a letter.
        const QRect cell = table()->visualRect(table()->model()->index(rowOf(code), 2));
        return image.pixelColor(cell.right() - 2, cell.center().y());
    };
    EXPECT_EQ(background("A1"), table()->palette().color(QPalette::ToolTipBase));
    EXPECT_NE(background("D4"), table()->palette().color(QPalette::ToolTipBase));
}

// After the loading and after each marking command, the grid's focused and highlighted
// rows and the list's current row are one.
TEST_F(DialogFixture, GridAndListStayTogetherThroughLoadingAndMarking)
{
    open({"B2", "D4"});
    // The grid speaks of rows and the data set of record numbers, so the focused row is translated
    // with recNoOfRow before the two are compared. The trace names the step, as the same checks
    // run after each one.
    auto expectTogether = [&](const char* after) {
        SCOPED_TRACE(after);
        GridView* grid = dialog->gvRecord;
        const int row = grid->focusedRow();
        ASSERT_GE(row, 0);
        EXPECT_EQ(grid->recNoOfRow(row), dialog->cdsData.recNo());
        EXPECT_TRUE(grid->highlightedRows().contains(row));
    };
    expectTogether("loading");
    dialog->edAutoMark->setChecked(false);
    click("C3", CodeColumn);
    expectTogether("a click");
    dialog->actSelectAll->trigger();
    expectTogether("Select All");
    // Select All sets marks and leaves the highlight alone, so C3 is still the single highlighted
    // row.
    EXPECT_EQ(dialog->gvRecord->highlightedRows(), QList<int>{rowOf("C3")});
    dialog->actClearAll->trigger();
    expectTogether("Clear All");
    // Extends the highlight left on C3 by A1. Clear All has removed the marks, so exactly these
    // two come back.
    click("A1", CodeColumn, Qt::ControlModifier);
    dialog->actMarkHighlighted->trigger();
    expectTogether("Mark Highlighted");
    EXPECT_EQ(marked(), QStringList({"A1", "C3"}));
}

TEST_F(DialogFixture, CancelChangesNothingAndAnEmptyListGivesAnEmptySelection)
{
    // Cancel, or Escape wherever the focus is (the grid, the filter box above it).
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Cancel", [&] { QTest::mouseClick(dialog->Button2, Qt::LeftButton); }},
        {"Escape in the grid", [&] { QTest::keyClick(table(), Qt::Key_Escape); }},
        {"Escape in the filter box",
         [&] {
             auto* filter = dialog->gvRecord->findChild<QLineEdit*>();
             ASSERT_NE(filter, nullptr);
             filter->setFocus();
             QTest::keyClick(filter, Qt::Key_Escape);
         }},
    };
    for (const auto& [name, cancel] : ways) {
        SCOPED_TRACE(name);
        open({"B2"});
        // Gives the dialog a change to throw away. Afterwards the table must still hold B2 with
        // its width of 20; a table rewritten by OK would have 30.
        click("C3", CodeColumn);
        cancel();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_EQ(gpc::test::columnTexts(*selected, "Code"), QStringList({"B2"}));
        EXPECT_EQ(selected->fieldDefs()[0].size, 20);
    }

    open({"B2"}, 0);
    EXPECT_EQ(dialog->gvRecord->rowCount(), 0);
    EXPECT_EQ(dialog->gvRecord->footerText(0), QStringLiteral("0"));
    // B2 has no counterpart in the empty list, so accepting leaves the selection table open with
    // no records.
    dialog->accept();
    EXPECT_TRUE(selected->active());
    EXPECT_EQ(selected->recordCount(), 0);
}

TEST_F(DialogFixture, PauseHoldsTheLoadingAndFastSelectKeepsGridMode)
{
    open({"B2"}, 5, false);
    // Set before show(), so the thread is held from its start and the unfinished state can be
    // examined without racing the loading.
    dialog->FIncFetchThread->setPaused(true);
    QTest::mouseClick(dialog->btnFastSelect, Qt::LeftButton);
    EXPECT_TRUE(dialog->FastSelect());
    dialog->show();
    // Checking isRunning() as well rules out the moment when the pause is already requested but
    // the thread has not started.
    spinUntil([&] { return dialog->FIncFetchThread->isRunning() && dialog->FIncFetchThread->Suspended(); });
    // All five rows have arrived, yet loading does not count as finished: the footer says "5
    // loaded" and B2 has no mark. After the pause ends the footer is the bare "5" and B2 is
    // marked.
    EXPECT_EQ(dialog->gvRecord->footerText(0), QStringLiteral("5 loaded"));
    EXPECT_TRUE(dialog->gvRecord->gridMode());
    EXPECT_FALSE(dialog->Loaded());
    EXPECT_EQ(marked(), QStringList());

    QTest::mouseClick(dialog->SpeedButton1, Qt::LeftButton); // Pause again: go on
    processEventsUntil([&] { return dialog->Loaded(); });
    EXPECT_EQ(marked(), QStringList({"B2"}));
    EXPECT_EQ(dialog->gvRecord->footerText(0), QStringLiteral("5"));
    EXPECT_TRUE(dialog->gvRecord->gridMode()); // Fast Select is down
    QTest::mouseClick(dialog->btnFastSelect, Qt::LeftButton);
    EXPECT_FALSE(dialog->gvRecord->gridMode());
}

TEST_F(DialogFixture, ClosingBeforeTheLoadingRanOrWhilePausedDoesNotHang)
{
    open({"B2"}, 5, false);
    dialog.reset(); // never shown: the thread never started

    open({"B2"}, 5, false);
    dialog->FIncFetchThread->setPaused(true);
    dialog->show();
    spinUntil([&] { return dialog->FIncFetchThread->isRunning() && dialog->FIncFetchThread->Suspended(); });
    // Destroys the dialog while its thread is suspended and nothing else will resume it; the test
    // gets past this line only if the destructor returns.
    dialog.reset();

    open({"B2"}, 5, false);
    dialog->show(); // the start is posted but not yet handled
    dialog.reset();
    // Processes events once more with the dialog gone, so that a start still being delivered to it
    // would show up in this test and not in a later one.
    QCoreApplication::processEvents();
}
