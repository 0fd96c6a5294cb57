/*
 * Drives GridView and LookupComboBox with synthesized mouse and key input, then checks both what
 * the widget shows and what the dataset behind it holds. The grid tests run on five records in
 * code order, wired dataset to DataSource to grid; the combo tests put a three-record lookup
 * behind the drop-down grid. Grid rows count from 0 and record numbers from 1, so without a grid
 * filter or sort row 3 is record 4. Both fixtures also fail a test at tear-down if an error
 * message was recorded while it ran.
 */
#include "platform/widgets/grid_view.h"
#include "platform/widgets/lookup_combo_box.h"
#include "support/dataset_fixture.h"
#include "support/message_recorder.h"
#include "support/model_checker.h"
#include "util/marking.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::makeDataSet;

namespace {

// Five items in code order; two descriptions share their start so searches must choose.
std::unique_ptr<DataSet> items()
{
    // Decimal takes the digits and the number of decimals, so 150 with 2 is 1.50 and 40 with 2 is
    // 0.40. The prices are chosen so that sorting them as numbers and as text gives different last
    // rows, and "apricot jam" starts in lower case so that a case-sensitive search would miss it.
    auto ds = makeDataSet({{"Checked", FieldType::String, 1},
                           {"CODE", FieldType::String, 20},
                           {"DESCRIPTION", FieldType::String, 60},
                           {"Price", FieldType::Fixed, 2}},
                          {{"F", "A100", "Apple juice", Decimal(150, 2)},
                           {"F", "B200", "Banana", Decimal(90, 2)},
                           {"F", "B210", "Blueberry", Decimal(1200, 2)},
                           {"F", "C300", "apricot jam", Decimal(300, 2)},
                           {"F", "D400", "Date", Decimal(40, 2)}});
    // The literal rows already stand in code order, so the index keeps them there and the tests
    // can name records 1 to 5 by their place in the list above.
    ds->setIndexFieldNames(QStringLiteral("CODE"));
    ds->first();
    return ds;
}

// The tests address these columns by position: 0 check box, 1 code, 2 description, 3 price.
// Reordering them breaks the numbers used throughout, and the combo fixture cuts out positions 1
// and 2 for its drop-down.
QList<GridView::Column> itemColumns()
{
    GridView::Column mark;
    mark.name = QStringLiteral("tvChecked");
    mark.caption = QStringLiteral("");
    mark.field = QStringLiteral("Checked");
    mark.width = 30;
    mark.checkBox = true;
    GridView::Column code;
    code.name = QStringLiteral("tvCode");
    code.caption = QStringLiteral("Code");
    code.field = QStringLiteral("CODE");
    code.width = 80;
    // The one column marked read-only; the flags test compares it with the editable description
    // next to it.
    code.readOnly = true;
    GridView::Column description;
    description.name = QStringLiteral("tvDescription");
    description.caption = QStringLiteral("Description");
    description.field = QStringLiteral("DESCRIPTION");
    description.width = 160;
    GridView::Column price;
    price.name = QStringLiteral("tvPrice");
    price.caption = QStringLiteral("Price");
    price.field = QStringLiteral("Price");
    price.width = 60;
    return {mark, code, description, price};
}

// Holds a shown grid with multi-select, footer and filter boxes on. SetUp fills it afresh for each
// test, so marks, filters and sorts do not carry over.
class GridFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds = items();
        source.setDataSet(ds.get());
        grid.setColumns(itemColumns());
        grid.setDataSource(&source);
        grid.setMultiSelect(true);
        grid.setFooterVisible(true);
        grid.setFilterBoxVisible(true);
        grid.resize(420, 260);
        // The grid must be shown and its events processed before a test asks for cell rectangles,
        // since clicks are aimed at the laid-out positions.
        grid.show();
        QApplication::processEvents();
    }
    void TearDown() override { EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString(); }

    QTableView* table() { return grid.tableView(); }
    // Row and column are those of the table's own model, that is the rows as shown: under a filter
    // row 1 is the second row left, not record 2. The point is in viewport coordinates, which is
    // why click() sends its event to the viewport and not to the table.
    QPoint cellCentre(int row, int column)
    {
        return table()->visualRect(table()->model()->index(row, column)).center();
    }
    void click(int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(table()->viewport(), button, modifiers, cellCentre(row, column));
    }
    // One text for each record in the dataset, whatever the grid shows: five entries are expected
    // even while a filter leaves two rows.
    QStringList marks() { return gpc::test::columnTexts(*ds, QStringLiteral("Checked")); }

    gpc::test::MessageRecorder messages;
    // Members are destroyed in reverse order, so the grid goes before the source and the source
    // before the dataset, to which it was given only a plain pointer. Keep the declarations in
    // this order.
    std::unique_ptr<DataSet> ds;
    DataSource source{nullptr};
    GridView grid;
    // Every change the tests make goes through models that keep Qt's rules.
    gpc::test::CheckedModel checkedSource{grid.model()};
    // The initializers of both checkers call into the grid, so they must stay declared below it.
    // They are built before SetUp runs, hence before the columns and the data arrive.
    gpc::test::CheckedModel checkedView{grid.tableView()->model()};
};

} // namespace

TEST_F(GridFixture, CheckBoxColumnTogglesOnAPlainClickOnlyAndPostsAtOnce)
{
    click(1, 0);
    EXPECT_EQ(marks(), QStringList({"F", "T", "F", "F", "F"}));
    // Browse state shows that the tick was posted by the click itself and left no edit open on the
    // record.
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    click(1, 0);
    EXPECT_EQ(marks(), QStringList({"F", "F", "F", "F", "F"}));
    // Shift, Ctrl and the right button highlight or open menus; they never tick.
    click(2, 0, Qt::ShiftModifier);
    click(3, 0, Qt::ControlModifier);
    click(4, 0, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(marks(), QStringList({"F", "F", "F", "F", "F"}));
    // Space ticks the focused check-box cell.
    grid.setFocusedRow(0);
    grid.setFocusedColumn(0);
    QTest::keyClick(table(), Qt::Key_Space);
    EXPECT_EQ(marks(), QStringList({"T", "F", "F", "F", "F"}));
}

TEST_F(GridFixture, ReadOnlyAndHiddenColumnsAndCentredHeaders)
{
    const QAbstractItemModel* model = table()->model();
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);
    // The mask drops the vertical alignment bits, so only horizontal centring is tested.
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter,
              int(Qt::AlignHCenter));
    grid.setColumnVisible(3, false);
    EXPECT_TRUE(table()->horizontalHeader()->isSectionHidden(3));
    // Hiding a column does not renumber the columns: price keeps index 3.
    EXPECT_EQ(grid.columnIndex(QStringLiteral("tvPrice")), 3);
    EXPECT_EQ(grid.columnIndex(QStringLiteral("description")), 2); // by field, case ignored
}

TEST_F(GridFixture, CurrentRowFollowsTheDataSetBothWays)
{
    ds->setRecNo(4);
    EXPECT_EQ(grid.focusedRow(), 3);
    click(1, 1);
    EXPECT_EQ(ds->recNo(), 2);
    QTest::keyClick(table(), Qt::Key_Down);
    EXPECT_EQ(ds->recNo(), 3);
}

// While the grid's updates are held (a run walks the dataset) it does not follow each
// move; when they resume it stands on the dataset's row, and that row alone is highlighted.
TEST_F(GridFixture, AfterHeldUpdatesTheGridStandsAndHighlightsWhereTheDataSetIs)
{
    // The highlight lists hold grid rows counted from 0, while endRecNo is a record number counted
    // from 1.
    struct Case {
        const char* name;
        QList<int> highlightBefore;
        int endRecNo;
        QList<int> highlightAfter;
    };
    // Record 4 is row 3: it lies inside {1, 3}, so both rows stay highlighted. Record 1 is row 0,
    // outside that highlight, so the highlight shrinks to {0}.
    const Case cases[] = {
        {"one row, moved elsewhere", {1}, 4, {3}},
        {"one row, back on it", {1}, 2, {1}},
        {"several rows, ending inside them", {1, 3}, 4, {1, 3}},
        {"several rows, ending outside them", {1, 3}, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain click replaces whatever the previous case left highlighted; the further rows
        // are added with Ctrl.
        click(c.highlightBefore.first(), 1);
        for (int row : c.highlightBefore.mid(1))
            click(row, 1, Qt::ControlModifier);
        ASSERT_EQ(grid.highlightedRows(), c.highlightBefore);
        grid.beginUpdate();
        // The empty loop walks the dataset to its end, as a run would, so the grid has moves to
        // ignore before the final record is set.
        for (ds->first(); !ds->eof(); ds->next()) {
        }
        ds->setRecNo(c.endRecNo);
        grid.endUpdate();
        EXPECT_EQ(grid.focusedRow(), c.endRecNo - 1);
        EXPECT_EQ(grid.highlightedRows(), c.highlightAfter);
    }
}

// With columns sharing the grid's width, every caption stays whole however narrow the grid.
TEST_F(GridFixture, SharedWidthsNeverCutACaption)
{
    grid.setColumnAutoWidth(true);
    QHeaderView* header = table()->horizontalHeader();
    for (const int width : {900, 420, 260}) {
        grid.resize(width, 200);
        QApplication::processEvents();
        int total = 0;
        for (int column = 0; column < grid.columnCount(); ++column) {
            // The header's size hint for a section is the width its caption needs, so no section
            // may be smaller.
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << width << " column " << column;
            total += header->sectionSize(column);
        }
        // The columns must fill the viewport exactly, but this is asked only from 300 pixels up:
        // in a narrower one the whole captions may need more room than there is.
        const int available = table()->viewport()->width();
        if (available >= 300) {
            EXPECT_EQ(total, available) << width;
        }
        // The wide column gives up its room first.
        EXPECT_GE(header->sectionSize(2), header->sectionSize(1)) << width;
    }
}

TEST_F(GridFixture, IncrementalSearchJumpsToTheFirstRowStartingWithTheTypedText)
{
    // Starting on the last row shows that the search also finds rows above the current one: "ap"
    // goes from record 5 to record 1.
    grid.setFocusedRow(4);
    grid.setFocusedColumn(2); // Description
    QSignalSpy changed(&grid, &GridView::incrementalSearchChanged);
    QTest::keyClicks(table(), QStringLiteral("ap"));
    EXPECT_EQ(grid.incrementalSearchText(), QStringLiteral("ap"));
    EXPECT_EQ(ds->recNo(), 1); // "Apple juice": case is ignored, the first match wins
    QTest::keyClicks(table(), QStringLiteral("r"));
    EXPECT_EQ(ds->recNo(), 4);                      // "apricot jam"
    QTest::keyClicks(table(), QStringLiteral("x")); // matches nothing: not taken
    EXPECT_EQ(grid.incrementalSearchText(), QStringLiteral("apr"));
    EXPECT_EQ(ds->recNo(), 4);
    // Shortening the text searches from the top again. Record 4 still matches "ap", yet the grid
    // returns to record 1.
    QTest::keyClick(table(), Qt::Key_Backspace);
    EXPECT_EQ(grid.incrementalSearchText(), QStringLiteral("ap"));
    EXPECT_EQ(ds->recNo(), 1);
    QTest::keyClick(table(), Qt::Key_Escape);
    EXPECT_EQ(grid.incrementalSearchText(), QString());
    // Five changes at least: three accepted letters, the Backspace and the Escape.
    EXPECT_GE(changed.count(), 5);

    // Moving away ends a search; a check-box column searches the first text column.
    QTest::keyClicks(table(), QStringLiteral("b"));
    QTest::keyClick(table(), Qt::Key_Down);
    EXPECT_EQ(grid.incrementalSearchText(), QString());
    grid.setFocusedColumn(0);
    // The focused column 0 holds check boxes, so the text is looked up in the code column, where
    // "d4" finds D400.
    QTest::keyClicks(table(), QStringLiteral("d4"));
    EXPECT_EQ(ds->recNo(), 5);
}

TEST_F(GridFixture, FilterRowIgnoresCaseTellsTheOwnerAndNeverFiltersTheDataSet)
{
    QSignalSpy filterChanged(&grid, &GridView::filterChanged);
    QTest::keyClicks(grid.filterEditor(2), QStringLiteral("AP"));
    EXPECT_TRUE(grid.filterActive());
    EXPECT_GE(filterChanged.count(), 1);
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.recNoOfRow(0), 1);
    EXPECT_EQ(grid.recNoOfRow(1), 4);
    // A record the filter hides has no row, which is reported as -1.
    EXPECT_EQ(grid.rowOfRecNo(2), -1);
    EXPECT_EQ(ds->recordCount(), 5);
    EXPECT_EQ(grid.footerText(1), QString()); // no footer text given for the column

    // Clicking a shown row moves the dataset to that record.
    click(1, 1);
    // Shown row 1 is record 4 here; taking the row number for the record number would give 2.
    EXPECT_EQ(ds->recNo(), 4);

    // Grid mode switches grid filtering off and tells the owner so.
    filterChanged.clear();
    grid.setGridMode(true);
    EXPECT_FALSE(grid.filterActive());
    EXPECT_EQ(grid.rowCount(), 5);
    EXPECT_EQ(filterChanged.count(), 1);
    EXPECT_FALSE(grid.filterEditor(2)->isEnabled());
    // In grid mode a filter text set from code has no effect either, so all five rows stay.
    grid.setFilterText(2, QStringLiteral("ban"));
    EXPECT_EQ(grid.rowCount(), 5);
    grid.setGridMode(false);
    grid.setFilterText(2, QStringLiteral("ban"));
    EXPECT_EQ(grid.rowCount(), 1);
}

TEST_F(GridFixture, HeaderClickSortsTheGridOnlyOutsideGridMode)
{
    QHeaderView* header = table()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + header->sectionSize(3) / 2, header->height() / 2));
    ASSERT_EQ(grid.rowCount(), 5);
    // By price as a number (0.40 first), not as text; the dataset keeps its own order.
    EXPECT_EQ(grid.recNoOfRow(0), 5);
    // As numbers the highest price is 12.00, record 3. Sorted as text "3.00" would come last,
    // which is record 4, so this line tells the two orders apart.
    EXPECT_EQ(grid.recNoOfRow(4), 3);
    EXPECT_EQ(gpc::test::columnTexts(*ds, "CODE").first(), QStringLiteral("A100"));

    grid.setGridMode(true);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + header->sectionSize(3) / 2, header->height() / 2));
    // Record 1 on top means dataset order. The earlier ascending sort would put record 5 there,
    // and a second click reversing it would put record 3 there.
    EXPECT_EQ(grid.recNoOfRow(0), 1);
}

TEST_F(GridFixture, FooterCellsTakeTheirTextFromTheOwner)
{
    grid.setFooterText(1, [](const GridView& g) { return QStringLiteral("Count = %1").arg(g.rowCount()); });
    EXPECT_EQ(grid.footerText(1), QStringLiteral("Count = 5"));
    grid.setFilterText(1, QStringLiteral("b2"));
    // The text function was set once and gives 2 now, so it is called again for the filtered grid
    // and its result is not kept.
    EXPECT_EQ(grid.footerText(1), QStringLiteral("Count = 2"));
    // A painter replaces the default painting of its cell.
    QRect painted;
    grid.setFooterPainter(1, [&](QPainter&, const GridView::FooterCell& cell) {
        painted = cell.bounds;
        return true;
    });
    // Grabbing renders the grid at once, so the painter has run before the checks below.
    grid.grab();
    EXPECT_TRUE(painted.isValid());
    EXPECT_GT(painted.width(), 40);
}

TEST_F(GridFixture, MarkHighlightedRowsMarksTheHighlightedRowsAndKeepsTheHighlight)
{
    click(1, 1);
    click(3, 1, Qt::ControlModifier);
    EXPECT_EQ(grid.highlightedRows(), QList<int>({1, 3}));
    MarkHighlightedRows(QStringLiteral("T"), &source, grid);
    EXPECT_EQ(marks(), QStringList({"F", "T", "F", "T", "F"}));
    EXPECT_EQ(grid.highlightedRows(), QList<int>({1, 3}));

    // Under a grid filter the highlighted rows map to their own records.
    grid.setFilterText(2, QStringLiteral("b")); // Banana, Blueberry
    ASSERT_EQ(grid.rowCount(), 2);
    // Row 1 of the filtered grid is Blueberry, record 3. The plain click drops the former
    // highlight, but the marks already posted on records 2 and 4 remain.
    click(1, 1);
    MarkHighlightedRows(QStringLiteral("T"), &source, grid);
    EXPECT_EQ(marks(), QStringList({"F", "T", "T", "T", "F"}));
}

TEST_F(GridFixture, CellStyleHookPaintsTheRowsItChooses)
{
    grid.setCellStyleHook([](QStyleOptionViewItem& option, int row, int) {
        if (row == 2)
            option.backgroundBrush = QColor(255, 0, 255);
    });
    // Keeps the focus highlight off rows 2 and 3, whose background colours are compared.
    grid.setFocusedRow(0);
    const QImage image = table()->viewport()->grab().toImage();
    const QRect marked = table()->visualRect(table()->model()->index(2, 1));
    const QRect plain = table()->visualRect(table()->model()->index(3, 1));
    // Sampled three pixels inside the right edge, away from the start of the short code text, so
    // that the background is what gets read.
    EXPECT_EQ(image.pixelColor(marked.right() - 3, marked.center().y()), QColor(255, 0, 255));
    EXPECT_NE(image.pixelColor(plain.right() - 3, plain.center().y()), QColor(255, 0, 255));
}

TEST_F(GridFixture, RowIndicatorPointsAtTheFocusedRow)
{
    grid.setRowIndicatorVisible(true);
    QHeaderView* indicator = table()->verticalHeader();
    // Counts the pixels darker than grey level 80 within one row's strip of the vertical header.
    // The header is grabbed anew on each call, so the count follows the focus.
    const auto darkPixels = [indicator](int row) {
        const QImage image = indicator->grab().toImage();
        const int top = indicator->sectionViewportPosition(row);
        int dark = 0;
        for (int y = top; y < top + indicator->sectionSize(row); ++y) {
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 80 ? 1 : 0;
        }
        return dark;
    };
    grid.setFocusedRow(2);
    EXPECT_GT(darkPixels(2), 0);
    EXPECT_EQ(darkPixels(1), 0);
    grid.setFocusedRow(1);
    EXPECT_GT(darkPixels(1), 0);
    EXPECT_EQ(darkPixels(2), 0);
}

// ----------------------------------------------------------------------------------------

namespace {

// Sets up a combo whose drop-down grid lists codes G1 to G3. As in the grid fixture, the widget is
// declared last so that it is destroyed before its source and dataset.
class ComboFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        lookup = makeDataSet({{"Code", FieldType::String, 20}, {"Description", FieldType::String, 40}},
                             {{"G1", "Grocery"}, {"G2", "Hardware"}, {"G3", "Toys"}});
        source.setDataSet(lookup.get());
        // Takes the code and description columns, which become 0 and 1 here. They name the fields
        // in capitals while this dataset writes Code and Description, so the fixture relies on
        // field names matching without regard to case.
        QList<GridView::Column> columns = itemColumns().mid(1, 2);
        combo.dropDownGrid()->setColumns(columns);
        combo.setListSource(&source);
        combo.setKeyFieldNames(QStringLiteral("Code"));
        // The list column is given by its grid column name, the key by its dataset field name.
        combo.setListColumn(QStringLiteral("tvCode"));
        combo.show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // A test that stops early at an ASSERT can leave the drop-down open; it is closed before
        // the members are destroyed.
        combo.hidePopup();
        EXPECT_TRUE(messages.errors.isEmpty());
    }
    QTableView* popupTable() { return combo.dropDownGrid()->tableView(); }

    gpc::test::MessageRecorder messages;
    std::unique_ptr<DataSet> lookup;
    DataSource source{nullptr};
    LookupComboBox combo;
};

} // namespace

TEST_F(ComboFixture, ASummaryIsShownButIsNoValueUntilTypedOver)
{
    QSignalSpy changed(&combo, &LookupComboBox::valueChanged);
    QSignalSpy edited(&combo, &LookupComboBox::edited);
    combo.setSummaryText(QStringLiteral("3 selected"));
    EXPECT_EQ(combo.text(), QStringLiteral("3 selected"));
    EXPECT_EQ(combo.value(), QString());
    EXPECT_TRUE(combo.showsSummary());
    EXPECT_EQ(changed.count(), 1);
    combo.setSummaryText(QStringLiteral("3 selected")); // nothing changed, nothing raised
    EXPECT_EQ(changed.count(), 1);

    // With the whole summary selected, the first key replaces it instead of adding to it.
    combo.lineEdit()->selectAll();
    QTest::keyClicks(combo.lineEdit(), QStringLiteral("g2"));
    EXPECT_FALSE(combo.showsSummary());
    EXPECT_EQ(combo.value(), QStringLiteral("g2"));
    EXPECT_EQ(edited.count(), 2);
    // One change came from the summary and one from each of the two typed characters.
    EXPECT_EQ(changed.count(), 3); // each keystroke is posted at once

    combo.setValue(QStringLiteral("3 selected")); // the same text as a value is a value
    EXPECT_EQ(combo.value(), QStringLiteral("3 selected"));
}

TEST_F(ComboFixture, TheDropDownFindsTheCurrentCodeAndAClickPicksARow)
{
    combo.setValue(QStringLiteral("g2"));
    QSignalSpy opening(&combo, &LookupComboBox::popupOpening);
    QSignalSpy picked(&combo, &LookupComboBox::picked);
    combo.showPopup();
    ASSERT_TRUE(combo.isPopupVisible());
    EXPECT_EQ(opening.count(), 1);
    EXPECT_EQ(combo.dropDownGrid()->rowCount(), 3);
    EXPECT_EQ(combo.dropDownGrid()->focusedRow(), 1); // found without regard to case

    // The click lands in the description column, yet the value becomes the row's code G3: the
    // whole row picks, and the key field supplies the value.
    const QRect row3 = popupTable()->visualRect(popupTable()->model()->index(2, 1));
    QTest::mouseClick(popupTable()->viewport(), Qt::LeftButton, {}, row3.center());
    EXPECT_FALSE(combo.isPopupVisible());
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.first().first().toString(), QStringLiteral("G3"));
    EXPECT_EQ(combo.value(), QStringLiteral("G3"));
}

TEST_F(ComboFixture, EscapeClosesWithoutPickingAndEnterPicksTheFocusedRow)
{
    combo.setSummaryText(QStringLiteral("2 selected"));
    QSignalSpy picked(&combo, &LookupComboBox::picked);
    // Both spies start after the summary is set, so its own change is not counted and Escape must
    // leave both at zero.
    QSignalSpy changed(&combo, &LookupComboBox::valueChanged);
    combo.showPopup();
    QTest::keyClick(popupTable(), Qt::Key_Escape);
    EXPECT_FALSE(combo.isPopupVisible());
    EXPECT_EQ(picked.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(combo.showsSummary());

    combo.showPopup();
    // The typed text goes to the drop-down grid's incremental search, which focuses row 2; Enter
    // then picks that row and its code replaces the summary.
    QTest::keyClicks(popupTable(), QStringLiteral("g3"));
    QTest::keyClick(popupTable(), Qt::Key_Return);
    EXPECT_FALSE(combo.isPopupVisible());
    EXPECT_EQ(combo.value(), QStringLiteral("G3"));
    EXPECT_EQ(picked.count(), 1);
}
