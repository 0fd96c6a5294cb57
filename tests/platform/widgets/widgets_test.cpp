/*
 * Exercises the widgets that present a dataset, along with the LED progress bar and the message
 * helpers. Most tests build a small in-memory dataset, hand its raw pointer to a DataSetTableModel
 * and then change either side, checking that the other follows. CheckedModel watches many of these
 * models and turns a broken model rule into a test failure, so it has to be attached before the
 * changes start. Model rows count from zero while the dataset's recNo counts from one.
 */
#include "platform/dataset/errors.h"
#include "platform/widgets/dataset_table_model.h"
#include "platform/widgets/grid_view.h"
#include "platform/widgets/led_progress_bar.h"
#include "platform/widgets/user_messages.h"
#include "support/dataset_fixture.h"
#include "support/message_recorder.h"
#include "support/model_checker.h"
#include "util/marking.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTableView>
#include <cmath>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::CheckedModel;
using gpc::test::makeDataSet;

namespace {

std::unique_ptr<DataSet> items()
{
    // Decimal takes the unscaled number and its count of decimals, so Decimal(150, 2) is 1.50 and
    // is shown as 1.5. The last row leaves Price and Active null, which gives the tests an empty
    // cell to read and an unset box to tick.
    return makeDataSet(
        {{"Checked", FieldType::String, 1},
         {"CODE", FieldType::WideString, 30},
         {"Price", FieldType::Fixed, 8},
         {"Active", FieldType::Boolean}},
        {{"T", "A", Decimal(150, 2), true}, {"F", "B", Decimal(-2, 0), false}, {"T", "C", Value(), Value()}});
}

} // namespace

// The checker above only counts if a rule the tester finds broken fails the test: a model
// whose alignment holds bits that are no alignment.
TEST(CheckedModel, ABrokenRuleFailsTheRunningTest)
{
    class BadAlignment : public QAbstractTableModel {
    public:
        // A table's cells have no children, hence zero rows under a valid parent. Keeping to that
        // leaves the alignment as the rule this model is meant to break.
        int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
        int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
        QVariant data(const QModelIndex&, int role) const override
        {
            return role == Qt::TextAlignmentRole ? QVariant(0x4000) : QVariant();
        }
    } model;
    // The macro passes when the statement raises exactly one non-fatal failure whose text contains
    // "model tester"; no failure, or a second one, fails this test.
    EXPECT_NONFATAL_FAILURE({ CheckedModel checked(&model); }, "model tester");
}

TEST(DataSetTableModel, PassesTheModelTesterThroughEveryKindOfChange)
{
    auto ds = items();
    DataSetTableModel model;
    CheckedModel tester(&model);
    model.setDataSet(ds.get());
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("CODE"));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("1.5"));
    EXPECT_EQ(model.data(model.index(2, 2)).toString(), QString());
    EXPECT_EQ(model.data(model.index(1, 2), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);

    // Two of the three rows hold T, so the filter has to take one row out of the model and
    // removeFilter has to bring it back before the append below.
    ds->applyFilter(QStringLiteral("Checked='T'"));
    EXPECT_EQ(model.rowCount(), 2);
    ds->removeFilter();
    ds->last();
    ds->append();
    // The field was created as CODE, so this lookup also relies on field names matching without
    // regard to case.
    ds->fieldByName("Code")->setAsString(QStringLiteral("D"));
    ds->post();
    EXPECT_EQ(model.rowCount(), 4);
    ds->deleteRecord();
    EXPECT_EQ(model.rowCount(), 3);
    ds->disableControls();
    ds->emptyDataSet();
    EXPECT_EQ(model.rowCount(), 3); // frozen: the grid is told once, at the end
    ds->enableControls();
    EXPECT_EQ(model.rowCount(), 0);
    ds->close();
    EXPECT_EQ(model.rowCount(), 0);
    // The model was given a plain pointer and does not own the dataset, so it has to drop that
    // pointer when the dataset is destroyed; the rowCount call after this would otherwise read
    // freed memory.
    ds.reset(); // a dataset that goes away leaves an empty model
    EXPECT_EQ(model.rowCount(), 0);
}

// The checker itself: a model that breaks a rule fails the test that checks it.
TEST(DataSetTableModel, ModelCheckerFailsABrokenModel)
{
    class Broken : public QAbstractTableModel {
    public:
        int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
        int columnCount(const QModelIndex& = QModelIndex()) const override { return 1; }
        // An alignment that is no alignment.
        QVariant data(const QModelIndex&, int role) const override
        {
            return role == Qt::TextAlignmentRole ? QVariant(0x7fff0000) : QVariant();
        }
    };
    // Model and checker are both created inside the statement, so a failure raised at any point of
    // the checker's life, its destruction included, is caught here and does not reach the test
    // itself.
    EXPECT_NONFATAL_FAILURE(
        {
            Broken broken;
            CheckedModel checked(&broken);
        },
        "model tester");
}

TEST(DataSetTableModel, CheckBoxesEditingAndTheCurrentRow)
{
    auto ds = items();
    DataSetTableModel model;
    CheckedModel tester(&model);
    model.setDataSet(ds.get());
    // The third value makes a column read-only and the fourth shows it as a check box. Check box
    // columns work over a text field holding T or F as well as over a Boolean field.
    model.setColumns({{"Checked", QString(), false, true},
                      {"Code", QStringLiteral("Code"), true},
                      {"Price", QStringLiteral("Price")},
                      {"Active", QStringLiteral("Active"), false, true}});
    EXPECT_EQ(model.data(model.index(0, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(model.data(model.index(1, 3), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    // The spy starts after the set-up so that it counts the two ticks below and nothing else: one
    // dataChanged for each.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(ds->fieldByName("Checked")->asString(), QStringLiteral("T"));
    EXPECT_TRUE(model.setData(model.index(2, 3), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(ds->fieldByName("Active")->asBoolean());
    EXPECT_EQ(changed.count(), 2);

    EXPECT_FALSE(model.setData(model.index(0, 1), QStringLiteral("X"))); // read-only column
    // Created before the refused edit so that the error text lands in its list, where the test can
    // count and read it.
    gpc::test::MessageRecorder messages;
    EXPECT_FALSE(model.setData(model.index(0, 2), QStringLiteral("abc")));
    EXPECT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors.value(0).contains(QStringLiteral("'abc'")));
    // The refused value must not leave the dataset in an open edit; being back in Browse is what
    // lets the valid edit below start afresh.
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_TRUE(model.setData(model.index(0, 2), QStringLiteral("2.25")));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("2.25"));

    QSignalSpy moved(&model, &DataSetTableModel::currentRowChanged);
    // Record 3 is model row 2. The signal carries the zero-based row, and setCurrentRow(0) below
    // makes the same conversion the other way, to record 1.
    ds->setRecNo(3);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.takeFirst().value(0).toInt(), 2);
    model.setCurrentRow(0);
    EXPECT_EQ(ds->recNo(), 1);
}

// Grids with Edit, Post and Cancel: an edit waits in the row for the post, and a row
// being appended shows after the others.
TEST(DataSetTableModel, BufferedEditsWaitForThePostAndANewRowShows)
{
    auto ds = items();
    DataSetTableModel model;
    CheckedModel tester(&model);
    // With buffering on, setData leaves the dataset in Edit and the value in its edit buffer.
    // Posting is then up to a later step: a change of row, or endRowEdit.
    model.setBufferedEditing(true);
    model.setDataSet(ds.get());
    const auto code = [&](int row) { return model.data(model.index(row, 1)).toString(); };

    EXPECT_TRUE(model.setData(model.index(1, 1), QStringLiteral("Bee")));
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    EXPECT_EQ(code(1), QStringLiteral("Bee"));
    EXPECT_EQ(ds->valueAt(1, 1).toString(), QStringLiteral("Bee")); // the buffer, not yet the row
    model.setCurrentRow(2);                                         // leaving the row posts it
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(ds->recNo(), 3);
    EXPECT_EQ(code(1), QStringLiteral("Bee"));

    // The current row is 2 here, so editing row 0 also has to move the dataset there first. Cancel
    // then throws the buffer away and the cell reads A again.
    EXPECT_TRUE(model.setData(model.index(0, 1), QStringLiteral("X")));
    ds->cancel();
    EXPECT_EQ(code(0), QStringLiteral("A"));

    // A new row: shown last and current; what the program set on it does not count, so
    // leaving it untouched drops it.
    ds->append();
    // The unposted record already counts as a model row: three stored rows plus the new one make
    // 4, and it sits at index 3.
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.currentRow(), 3);
    ds->fieldByName("Code")->setAsString(QStringLiteral("N"));
    // Values set straight on the fields do not pass through setData, so the model is told to show
    // them. This call does not mark the row as touched, which is why moving to row 0 drops it and
    // the count returns to 3.
    model.currentRowValuesChanged();
    EXPECT_EQ(code(3), QStringLiteral("N"));
    model.setCurrentRow(0);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->recNo(), 1);

    // Touched by the user, it is posted when left.
    ds->append();
    // Going through setData is what marks the new row as touched by the user; endRowEdit then
    // posts it without a change of row, and the record count becomes 4.
    EXPECT_TRUE(model.setData(model.index(3, 1), QStringLiteral("D")));
    model.endRowEdit();
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(ds->recordCount(), 4);
    EXPECT_EQ(code(3), QStringLiteral("D"));
}

TEST(DataSetTableModel, DetailModelFollowsTheMaster)
{
    auto master = makeDataSet({{"CODE", FieldType::String, 5}}, {{"A"}, {"B"}});
    // Code A has two detail rows and code B has one, so the row count alone tells which master
    // record the detail is following.
    auto detail = makeDataSet({{"CODE", FieldType::String, 5}, {"UOM", FieldType::String, 5}},
                              {{"A", "PCS"}, {"B", "PCS"}, {"A", "BOX"}});
    DataSource dsMain(master.get());
    // The detail is matched on its index fields: its CODE, named here, is compared with the master
    // field named on the next line, for the record the master source stands on.
    detail->setIndexFieldNames(QStringLiteral("CODE"));
    detail->setMasterFields(QStringLiteral("CODE"));
    detail->setMasterSource(&dsMain);
    DataSetTableModel model;
    CheckedModel tester(&model);
    model.setDataSet(detail.get());
    master->first();
    EXPECT_EQ(model.rowCount(), 2);
    master->next();
    EXPECT_EQ(model.rowCount(), 1); // no read of the detail needed: it follows
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("PCS"));
}

// A change previewed in the grid: colours by direction, the percentage, flagged cells.
TEST(DataSetTableModel, PreviewsAChangeThroughItsRoles)
{
    // Each row is one kind of change from Price_O to Price. The percentage is taken against the
    // size of the original, so -4 to -3 is a rise of 25%. An original of zero has a direction but
    // no percentage, and 3 to 3.0001 still counts as a rise although its percentage is shown as
    // 0.00%.
    auto ds = makeDataSet({{"CODE", FieldType::WideString, 30},
                           {"Price_O", FieldType::Fixed, 8},
                           {"Price", FieldType::Fixed, 8},
                           {"Flag", FieldType::String, 20}},
                          {{"up", Decimal(10, 0), Decimal(11, 0), Value()},
                           {"down", Decimal(10, 0), Decimal(95, 1), "below"},
                           {"same", Decimal(10, 0), Decimal(10, 0), Value()},
                           {"from zero", Decimal(0, 0), Decimal(5, 0), Value()},
                           {"negative", Decimal(-4, 0), Decimal(-3, 0), Value()},
                           {"tiny", Decimal(3, 0), Decimal(30001, 4), Value()},
                           {"blank", Value(), Value(), Value()}});
    DataSetTableModel model;
    CheckedModel tester(&model);
    model.setDataSet(ds.get());
    // The callback receives the dataset and a row number and reads that row through valueAt, so it
    // does not depend on which record is current. A row is flagged when its Flag field is not
    // null, here just the "down" row.
    const auto flaggedRow = [](DataSet& d, int row) {
        return !d.valueAt(row, d.fieldIndex(QStringLiteral("Flag"))).isNull();
    };
    DataSetTableModel::Column price(QStringLiteral("Price"), QStringLiteral("Price"));
    price.originalField = QStringLiteral("Price_O");
    price.flagged = flaggedRow;
    DataSetTableModel::Column change(QStringLiteral("Price"), QStringLiteral("Change"));
    change.originalField = QStringLiteral("Price_O");
    change.change = true;
    // The last two columns read the same field, Price: one shows the value, the other, with its
    // change setting on, shows the percentage against Price_O.
    model.setColumns({{QStringLiteral("CODE")}, {QStringLiteral("Price_O")}, price, change});
    const int priceColumn = 2;
    const int changeColumn = 3;

    struct Row {
        const char* code;
        int direction;
        const char* changeText;
        double percent; // NaN: none
        bool flagged;
    };
    // NaN stands for "no percentage expected" because 0.0 is a real expectation: the "same" row
    // has a valid percentage of zero, though its text is empty. NaN equals nothing, itself
    // included, so the loop tests it with std::isnan.
    const double none = std::nan("");
    const Row rows[] = {
        {"up", 1, "+10.00%", 10.0, false},
        {"down", -1, "-5.00%", -5.0, true},
        {"same", 0, "", 0.0, false},
        {"from zero", 1, "", none, false},
        {"negative", 1, "+25.00%", 25.0, false},
        {"tiny", 1, "0.00%", 0.1 / 3 / 10, false},
        {"blank", 0, "", none, false},
    };
    // Expectations are matched to dataset rows by position, so the counts must agree before the
    // loop indexes the table; the code compared in each pass confirms the pairing.
    ASSERT_EQ(model.rowCount(), int(std::size(rows)));
    for (int r = 0; r < model.rowCount(); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(row.code);
        ASSERT_EQ(model.data(model.index(r, 0)).toString(), QString::fromUtf8(row.code));
        const QModelIndex value = model.index(r, priceColumn);
        const QModelIndex pct = model.index(r, changeColumn);
        const QColor colour = row.direction > 0   ? ChangePreviewColors::up()
                              : row.direction < 0 ? ChangePreviewColors::down()
                                                  : QColor();
        EXPECT_EQ(model.data(value, DataSetTableModel::DirectionRole).toInt(), row.direction);
        // A role without a value converts to a default QColor, so the same comparison covers both
        // coloured cells and cells that must have no colour.
        EXPECT_EQ(model.data(value, Qt::ForegroundRole).value<QColor>(), colour);
        EXPECT_EQ(model.data(pct, Qt::ForegroundRole).value<QColor>(), colour);
        EXPECT_EQ(model.data(pct).toString(), QString::fromUtf8(row.changeText));
        const QVariant percent = model.data(pct, DataSetTableModel::ChangePercentRole);
        if (std::isnan(row.percent)) {
            EXPECT_FALSE(percent.isValid());
        } else {
            ASSERT_TRUE(percent.isValid());
            EXPECT_NEAR(percent.toDouble(), row.percent, 1e-9);
        }
        EXPECT_EQ(model.data(value, DataSetTableModel::FlaggedRole).toBool(), row.flagged);
        EXPECT_EQ(model.data(value, Qt::BackgroundRole).value<QColor>(),
                  row.flagged ? ChangePreviewColors::flagged() : QColor());
        EXPECT_EQ(model.data(pct, Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    }
    // Columns without an original have no preview.
    EXPECT_FALSE(model.data(model.index(0, 1), DataSetTableModel::DirectionRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::ForegroundRole).isValid());

    // The change column is read-only; an edit of the value recolours the row's cells.
    EXPECT_TRUE(model.flags(model.index(0, priceColumn)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, changeColumn)) & Qt::ItemIsEditable);
    // The refusal matters because this column stands on the editable field Price: a typed 5 would
    // be a percentage written as a price.
    EXPECT_FALSE(model.setData(model.index(0, changeColumn), QStringLiteral("5")));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(model.index(0, priceColumn), QStringLiteral("8")));
    ASSERT_GE(changed.count(), 1);
    // The two bounds ask for one signal spanning columns 2 to 3, since the percentage and its
    // colour depend on the edited price. Taking 10 down to 8 turns the row from a rise into a fall
    // of 20%.
    EXPECT_LE(changed.last().value(0).toModelIndex().column(), changeColumn - 1);
    EXPECT_GE(changed.last().value(1).toModelIndex().column(), changeColumn);
    EXPECT_EQ(model.data(model.index(0, changeColumn)).toString(), QStringLiteral("-20.00%"));
    EXPECT_EQ(model.data(model.index(0, priceColumn), Qt::ForegroundRole).value<QColor>(), ChangePreviewColors::down());
}

// A text value against its listed copy: no text and an empty text are the same value, so
// an untouched empty discount is not drawn as changed; a new text is.
TEST(DataSetTableModel, EmptyAndMissingTextReadAsUnchanged)
{
    auto ds = makeDataSet({{"Disc_O", FieldType::WideString, 20}, {"Disc", FieldType::WideString, 20}},
                          {{"", Value()}, {Value(), ""}, {"", "5%"}, {"5%", Value()}});
    DataSetTableModel model;
    model.setDataSet(ds.get());
    DataSetTableModel::Column disc(QStringLiteral("Disc"), QStringLiteral("Disc"));
    disc.originalField = QStringLiteral("Disc_O");
    model.setColumns({disc});
    // One entry per dataset row: empty against null and null against empty are unchanged, a text
    // where there was none counts as up, and a text removed counts as down. Text has no size to
    // compare, so the sign tells whether it appeared or vanished.
    const int directions[] = {0, 0, 1, -1};
    for (int r = 0; r < model.rowCount(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(model.data(model.index(r, 0), DataSetTableModel::DirectionRole).toInt(), directions[r]);
        EXPECT_EQ(model.data(model.index(r, 0), Qt::ForegroundRole).isValid(), directions[r] != 0);
    }
}

// The grid hands its columns' preview settings to its model; a change column sorts by
// the percentage, not by the value beneath it.
TEST(GridView, PreviewColumnsReachTheModelAndSortByPercent)
{
    auto ds = makeDataSet(
        {{"CODE", FieldType::WideString, 30}, {"Price_O", FieldType::Fixed, 8}, {"Price", FieldType::Fixed, 8}},
        {{"A", Decimal(100, 0), Decimal(110, 0)}, // +10%
         {"B", Decimal(1, 0), Decimal(3, 0)},     // +200%
         {"C", Decimal(50, 0), Decimal(45, 0)}}); // -10%
    GridView grid;
    grid.setDataSet(ds.get());
    GridView::Column code;
    code.field = QStringLiteral("CODE");
    GridView::Column change;
    change.field = QStringLiteral("Price");
    change.caption = QStringLiteral("Change");
    change.originalField = QStringLiteral("Price_O");
    change.change = true;
    grid.setColumns({code, change});
    EXPECT_EQ(grid.model()->data(grid.model()->index(1, 1)).toString(), QStringLiteral("+200.00%"));
    // The sort runs on the model the view displays, and the order is read back from that same
    // model, because that is the order the user sees.
    QAbstractItemModel* shown = grid.tableView()->model();
    shown->sort(1, Qt::AscendingOrder);
    QStringList order;
    for (int r = 0; r < shown->rowCount(); ++r)
        order.append(shown->index(r, 0).data().toString());
    // The percentages are -10, +10 and +200. Comparing the displayed texts by character code would
    // give A, B, C instead, since a plus sign comes before a minus sign, so the sort has to use
    // the number.
    EXPECT_EQ(order, (QStringList{"C", "A", "B"})); // by value: B, C, A
}

TEST(LedProgressBar, LightsItsShareOfSegments)
{
    LedProgressBar bar;
    bar.resize(280, 18);
    // The number of segments follows from the width, so the expectations below are stated in terms
    // of n. Half of an odd n is rounded down: 21 segments would light 10.
    const int n = bar.segmentCount();
    EXPECT_GT(n, 20);
    EXPECT_EQ(bar.litSegments(), 0);
    bar.setMaximum(4);
    bar.setPosition(2);
    EXPECT_EQ(bar.litSegments(), n / 2);
    bar.setPosition(4);
    EXPECT_EQ(bar.litSegments(), n);
    bar.setPosition(9);
    EXPECT_EQ(bar.litSegments(), n);
    bar.setMaximum(0); // nothing to show rather than a division by zero
    EXPECT_EQ(bar.litSegments(), 0);
    bar.setMaximum(3);
    bar.setPosition(1);
    // Grabbing the widget makes it paint itself, here with a third of its range reached, so the
    // drawing code runs as well as the arithmetic.
    const QImage image = bar.grab().toImage();
    EXPECT_FALSE(image.isNull());
}

TEST(UserMessages, GuardedHandlersReportErrorsAndTheBusyCursorIsRouted)
{
    // While it exists the recorder receives what goes through userMessages(), including the errors
    // runGuarded reports. runGuarded returns true when its function finishes and false when it
    // throws, so a caller can tell whether the work was done.
    gpc::test::MessageRecorder messages;
    EXPECT_TRUE(runGuarded([] {}));
    EXPECT_FALSE(runGuarded([] { throw DataSetError(QStringLiteral("Field 'X' not found")); }));
    EXPECT_EQ(messages.errors, QStringList{"Field 'X' not found"});
    userMessages().information(QStringLiteral("Record Successfully Updated"));
    EXPECT_EQ(messages.information, QStringList{"Record Successfully Updated"});

    auto ds = items();
    DataSource source(ds.get());
    MarkAllRows(QStringLiteral("T"), &source);
    // Two calls, one to show the busy cursor and one to take it away, for the whole run over three
    // rows and not per row. A depth of zero shows that they are balanced.
    EXPECT_EQ(messages.busyCalls, 2);
    EXPECT_EQ(messages.busyDepth, 0);
}
