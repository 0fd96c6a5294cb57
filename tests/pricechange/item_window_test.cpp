#include "app/main_window.h"
#include "app/window_factories.h"
#include "cli/cli_run.h"
#include "journal/journal_store.h"
#include "options/file/options_file.h"
#include "options/window/options_delegate.h"
#include "options/window/options_window.h"
#include "options/window/popup_memo_edit.h"
#include "platform/scope_exit.h"
#include "platform/services/clock.h"
#include "platform/widgets/currency_edit.h"
#include "platform/widgets/dataset_table_model.h"
#include "platform/widgets/date_editor.h"
#include "platform/widgets/grid_find_box.h"
#include "platform/widgets/grid_view.h"
#include "platform/widgets/led_progress_bar.h"
#include "platform/widgets/lookup_combo_box.h"
#include "platform/widgets/progress_window.h"
#include "platform/widgets/radio_group.h"
#include "platform/widgets/user_messages.h"
#include "platform/widgets/widget_test_printers.h"
#include "pricecalc/window/price_calc_frame.h"
#include "pricechange/import/price_list.h"
#include "pricechange/item/engine/item_engine.h"
#include "pricechange/item/window/item_window.h"
#include "pricechange/runfile/run_settings_file.h"
#include "pricechange/window/change_chart_panel.h"
#include "pricechange/window/change_legend.h"
#include "pricechange/window/price_list_dialogs.h"
#include "refserver/database.h"
#include "selectors/date_selector.h"
#include "selectors/record_selector.h"
#include "support/company_builder.h"
#include "support/env_guard.h"
#include "support/import_dialogs.h"
#include "support/main_window_support.h"
#include "support/mark_codes.h"
#include "support/message_recorder.h"
#include "support/mnemonics.h"
#include "support/model_checker.h"
#include "support/tab_order.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace gpc;
using gpc::test::CompanyBuilder;
using gpc::test::EnvGuard;
using gpc::test::markCodes;
using gpc::test::MessageRecorder;
using gpc::test::PriceRow;
using gpc::test::queryValue;
using gpc::test::ScopedBizApp;
using gpc::test::sectionList;
using gpc::test::sectionsOf;
using gpc::test::sharedMnemonics;
using gpc::test::tabRound;
using gpc::test::UnitRow;
using gpc::test::windowListCaptions;

namespace {

// A Step 3 box by the object name the window gives it.
template <class Window> QCheckBox* stepBox(const Window& w, const char* name)
{
    auto* box = w->template findChild<QCheckBox*>(QLatin1String(name));
    if (!box)
        throw std::logic_error(std::string("no box ") + name);
    return box;
}

std::string str(const QString& text)
{
    return text.toStdString();
}

// A small company on the reference server, the options file in a folder of its own and
// no user configuration: each test starts where a fresh installation does.
class ItemWindowTest : public ::testing::Test {
protected:
    QTemporaryDir work;
    QString previousDir = QDir::currentPath();
    EnvGuard config{"XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toUtf8()};
    MessageRecorder messages;
    CompanyBuilder company;
    std::unique_ptr<ScopedBizApp> server;

    void SetUp() override
    {
        QDir::setCurrent(work.path());
        company.profile(QStringLiteral("ACME"), QStringLiteral("HQ"))
            .group(QStringLiteral("FRUIT"))
            .priceTag(QStringLiteral("RETAIL"))
            .tax(QStringLiteral("SR"))
            .tax(QStringLiteral("ZR"))
            .customer(QStringLiteral("C1"), QStringLiteral("Cash Sales"))
            .supplier(QStringLiteral("S1"), QStringLiteral("Fruit Farm"));
        company.item(QStringLiteral("A1"), QStringLiteral("Apple"))
            .group(QStringLiteral("FRUIT"))
            .taxes(QStringLiteral("SR"), QStringLiteral("SR"))
            .unit(UnitRow(QStringLiteral("PCS"), "1").refPrice("2.50").refCost("1.80").minPrice("2.00"))
            .unit(UnitRow(QStringLiteral("BOX"), "12").refPrice("27.00").refCost("20.00"))
            .customerPrice(PriceRow(QStringLiteral("PCS"), "2.40")
                               .key(11)
                               .tag(QStringLiteral("RETAIL"))
                               .discount(QStringLiteral("5%")))
            .customerPrice(PriceRow(QStringLiteral("BOX"), "26.00").key(12).company(QStringLiteral("C1")))
            .supplierPrice(PriceRow(QStringLiteral("BOX"), "19.50").key(21).company(QStringLiteral("S1")))
            .note(QStringLiteral("plain note"));
        company.item(QStringLiteral("B2"), QStringLiteral("Banana"))
            .group(QStringLiteral("FRUIT"))
            .taxes(QStringLiteral("ZR"), QStringLiteral("ZR"))
            .unit(QStringLiteral("PCS"), "1", "1.00", "0.60")
            .customerPrice(PriceRow(QStringLiteral("PCS"), "1.20").key(13).tag(QStringLiteral("RETAIL")));
        company.item(QStringLiteral("C3"), QStringLiteral("Cherry"))
            .group(QStringLiteral("FRUIT"))
            .unit(QStringLiteral("PCS"), "1", "3.00", "2.00");
        company.item(QStringLiteral("D4"), QStringLiteral("Date"))
            .group(QStringLiteral("FRUIT"))
            .unit(QStringLiteral("PCS"), "1", "4.00", "3.00");
        server = std::make_unique<ScopedBizApp>(company.build());
    }

    void TearDown() override { QDir::setCurrent(previousDir); }

    // A window standing on its own, shown as the user sees it.
    std::unique_ptr<TfmSTItem> open()
    {
        auto window = std::make_unique<TfmSTItem>();
        window->show();
        QApplication::processEvents();
        return window;
    }

    // A click where the user clicks: on the box of a check box, in the middle of a button.
    static void click(QAbstractButton* button)
    {
        QPoint at = button->rect().center();
        if (qobject_cast<QCheckBox*>(button)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            at = button->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, button).center();
        }
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
    }
    static void list(TfmSTItem& w) { click(w.btnGetFile); }

    static QString cell(GridView* grid, int row, const QString& field)
    {
        const int column = grid->columnIndex(field);
        return grid->tableView()->model()->index(row, column).data(Qt::EditRole).toString();
    }
    static QStringList column(GridView* grid, const QString& field)
    {
        QStringList out;
        for (int row = 0; row < grid->rowCount(); ++row)
            out.append(cell(grid, row, field));
        return out;
    }
    static int rowOf(GridView* grid, const QString& field, const QString& value)
    {
        return int(column(grid, field).indexOf(value));
    }
    // Focuses the item; the detail views then show its rows.
    static void focusItem(TfmSTItem& w, const QString& code)
    {
        w.tvMain->setFocusedRow(rowOf(w.tvMain, QStringLiteral("CODE"), code));
    }
    static void clickMark(TfmSTItem& w, int row)
    {
        QTableView* table = w.tvMain->tableView();
        const QRect cellRect = table->visualRect(table->model()->index(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cellRect.center());
    }

    QString serverValue(const char* sql) const { return queryValue(company.path(), QString::fromLatin1(sql)); }
};

// Records the state of the window whenever an operation starts (the engine shows the
// wait cursor first thing) and tries what a user could do while it runs, or as it ends
// (the wait cursor goes last thing).
class OperationProbe : public UserMessages {
public:
    std::function<void()> onStart;
    std::function<void()> onEnd;
    int depth = 0;
    int deepest = 0;
    QStringList information_;
    QStringList errors;
    void information(const QString& text) override { information_.append(text); }
    void error(const QString& text) override { errors.append(text); }
    bool confirm(const QString&) override { return true; }
    void setBusy(bool busy) override
    {
        depth += busy ? 1 : -1;
        deepest = std::max(deepest, depth);
        if (busy && onStart)
            onStart();
        if (!busy && onEnd)
            onEnd();
    }
};

} // namespace

TEST_F(ItemWindowTest, OpensWithTheControlsOfTheThreeSteps)
{
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Maintain Stock Item..."));
    EXPECT_EQ(w->minimumSize(), QSize(1110, 720));
    EXPECT_EQ(w->frPriceCalc->cxCEInput->value(), 12345.1234);
    EXPECT_EQ(w->frPriceCalc->cxSEDec->value(), 4);

    // Captions (typos included), whether enabled, whether ticked.
    const struct {
        QAbstractButton* control;
        const char* caption;
        bool enabled;
        bool ticked;
    } buttons[] = {
        {w->edPrintStockControlItem, "Print Stock Control Item", true, true},
        {w->edPrintNonStockControlItem, "    Non-Stock Control Item", true, true},
        {w->edPrintActiveItem, "Print Active Item", true, true},
        {w->edPrintInActiveItem, "    In-Active Item", true, true},
        {w->edHasSellingPrice, "Customer Price", true, false},
        {w->edHasPurchasePrice, "Supplier Price", true, false},
        {w->edGridMode, "Grid Mode", true, false},
        {w->btnGetFile, "&Get Stock Items List", true, false},
        {stepBox(w, "edRefPrice"), "Reference Price", true, true},
        {stepBox(w, "edRefCost"), "Reference Cost", true, false},
        {stepBox(w, "edMinPrice"), "Minimum Price", true, false},
        {stepBox(w, "edMaxPrice"), "Maximum Price", true, false},
        {stepBox(w, "edMinCost"), "Minimum Cost", true, false},
        {stepBox(w, "edMaxCost"), "Maximum Cost", true, false},
        {stepBox(w, "edCustomerPrice"), "Customer Price", false, false},
        {stepBox(w, "edCustDisc"), "Cust. Disc", false, false},
        {stepBox(w, "edCustDateFrom"), "Cust. Date From", false, false},
        {stepBox(w, "edCustDateTo"), "Cust. Date To", false, false},
        {stepBox(w, "edSupplierPrice"), "Supplier Price", false, false},
        {stepBox(w, "edSuppDisc"), "Supp. Disc", false, false},
        {stepBox(w, "edSuppDateFrom"), "Supp.. Date From", false, false},
        {stepBox(w, "edSuppDateTo"), "Supp. Date To", false, false},
        {w->edBaseRefCost, "Base On Ref Cost", true, false},
        {w->edUpdateBy, "Update Only with", true, false},
        {w->edUpdateNote, "Record Change History", true, false},
        {w->btnChange, "&Change", false, false},
        {w->btnPost, "&Post To A/c", false, false},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.caption);
        EXPECT_EQ(b.control->text(), QString::fromLatin1(b.caption));
        EXPECT_EQ(b.control->isEnabled(), b.enabled);
        EXPECT_EQ(b.control->isChecked(), b.ticked);
    }
    EXPECT_EQ(w->edGridMode->toolTip(), QStringLiteral("For database where records more then 10,000..."));
    EXPECT_EQ(w->edUpdateNote->toolTip(), QStringLiteral("Will update to Note field..."));
    EXPECT_EQ(w->edUpType->count(), 2);
    EXPECT_EQ(w->edUpType->itemText(0), QStringLiteral("UOM"));
    EXPECT_EQ(w->edUpType->itemText(1), QStringLiteral("RATE"));
    EXPECT_EQ(w->edUpType->currentIndex(), -1);
    EXPECT_FALSE(w->edUpType->isEnabled());
    EXPECT_FALSE(w->edUpValue->isEnabled());
    EXPECT_TRUE(w->lbTimer->isHidden());
    EXPECT_EQ(w->lbTimer->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    EXPECT_EQ(w->gbStep1->title(), QStringLiteral("Select Data Range and Option :-"));
    EXPECT_EQ(w->lbStep2->text(), QStringLiteral("Step 2"));
    EXPECT_EQ(w->gbStep3->title(), QStringLiteral(" Step 3 : Select the Field(s) to be Update "));
    EXPECT_EQ(w->frDS->edSelectDate->text(), QStringLiteral("Date Item Created"));
    EXPECT_EQ(w->frDS->arrangement(), TfrDateSelector::Arrangement::TwoLines);

    // The selectors: captions, enabling, and bound to their lookup lists with "..." shown.
    const struct {
        TfrRecordSelector* frame;
        const char* caption;
        bool enabled;
    } selectors[] = {
        {w->frRSStockGroup, "Stock Group", true},
        {w->frRSCategory, "Category ", true},
        {w->frRSCustomerPrice, "Customer Price ", false},
        {w->frRSSupplierPrice, "Supplier Price ", false},
        {w->frRSTax, "Tax ", true},
    };
    for (const auto& s : selectors) {
        SCOPED_TRACE(s.caption);
        EXPECT_EQ(s.frame->SelectorCaption(), QString::fromLatin1(s.caption));
        EXPECT_EQ(s.frame->isEnabled(), s.enabled);
        EXPECT_TRUE(s.frame->btnMore->isVisible());
        ASSERT_NE(s.frame->gridView(), nullptr);
        EXPECT_EQ(s.frame->KeyField(), QStringLiteral("Code"));
    }
    EXPECT_EQ(w->frRSTax->lookupDataSet()->recordCount(), 2); // the lookup lists were reloaded

    // The item grid.
    const QStringList mainCaptions{"", "Code", "Description", "Output Tax", "Input Tax"};
    ASSERT_EQ(w->tvMain->columnCount(), mainCaptions.size());
    for (int c = 0; c < mainCaptions.size(); ++c)
        EXPECT_EQ(w->tvMain->model()->headerData(c, Qt::Horizontal).toString(), mainCaptions[c]);
    EXPECT_TRUE(w->tvMain->columns()[0].checkBox);
    EXPECT_FALSE(w->tvMain->columns()[0].readOnly);
    EXPECT_EQ(w->tvMain->columns()[1].width, 171);
    EXPECT_EQ(w->tvMain->columns()[2].width, 500);
    for (int c = 1; c < mainCaptions.size(); ++c)
        EXPECT_TRUE(w->tvMain->columns()[c].readOnly) << c;
    EXPECT_TRUE(w->tvMain->footerVisible());
    EXPECT_EQ(w->tvMain->footerText(1), QStringLiteral("Count = 0"));
    EXPECT_TRUE(w->tvMain->columnAutoWidth());
    EXPECT_TRUE(w->tvMain->incrementalSearch());
    EXPECT_EQ(w->tvMain->tableView()->selectionMode(), QAbstractItemView::ExtendedSelection);
    QStringList menu;
    for (QAction* a : w->PopupMenu1->actions()) {
        if (!a->isSeparator())
            menu.append(a->text());
    }
    EXPECT_EQ(menu, (QStringList{"Mark All", "Clear All", "Mark Codes...", "Mark Highlighted", "Clear Highlighted"}));

    // The detail grid: tabs, and each view's columns in order with hidden and read-only ones.
    EXPECT_EQ(w->grDetail->tabText(TfmSTItem::glUOM), QStringLiteral("UOM"));
    EXPECT_EQ(w->grDetail->tabText(TfmSTItem::glCustPrice), QStringLiteral("Cust. Price"));
    EXPECT_EQ(w->grDetail->tabText(TfmSTItem::glSuppPrice), QStringLiteral("Supp. Price"));
    EXPECT_TRUE(w->isLevelVisible(TfmSTItem::glUOM));
    EXPECT_FALSE(w->isLevelVisible(TfmSTItem::glCustPrice));
    EXPECT_FALSE(w->isLevelVisible(TfmSTItem::glSuppPrice));
    // caption (field name when it has none), then "h" hidden and "r" read-only
    const auto layout = [](GridView* grid) {
        QStringList out;
        for (int c = 0; c < grid->columnCount(); ++c) {
            const GridView::Column& col = grid->columns()[c];
            QString text = grid->model()->headerData(c, Qt::Horizontal).toString();
            if (!col.visible)
                text += QStringLiteral(" h");
            if (col.readOnly)
                text += QStringLiteral(" r");
            out.append(text);
        }
        return out;
    };
    // Each amount's pair is followed by its "Change" in percent.
    EXPECT_EQ(layout(w->tvUOM), (QStringList{"Code h r",         "UOM r",
                                             "Rate r",           "Orig. Ref Price",
                                             "Ref Price",        "Change r",
                                             "Orig. Ref Cost",   "Ref Cost",
                                             "Change r",         "Orig. Min Price",
                                             "Min Price",        "Change r",
                                             "Max Price h",      "Orig. Max Price h",
                                             "Change h r",       "Min Cost h",
                                             "Orig. Min Cost h", "Change h r",
                                             "Max Cost h",       "Orig. Max Cost h",
                                             "Change h r"}));
    EXPECT_EQ(layout(w->tvCustPrice),
              (QStringList{"DTLKEY h r", "Price Tag r", "Company r", "CODE h r", "TAGTYPE h r", "SEQ h r", "UOM r",
                           "Qty r", "Orig. Unit Price", "Unit Price", "Change r", "Orig. Discount h", "Discount",
                           "Date From", "Orig. Date From h", "Date To", "Orig. Date To h", "Note h r"}));
    EXPECT_EQ(layout(w->tvSuppPrice),
              (QStringList{"DTLKEY h r", "CODE h r", "TAGTYPE h r", "SEQ h r", "Price Tag r", "Company r", "UOM r",
                           "Qty r", "Orig. Unit Price", "Unit Price", "Change r", "Orig. Discount h", "Discount",
                           "Orig. Date From h", "Date From", "Orig. Date To h", "Date To", "Note h r"}));
    EXPECT_EQ(w->grDetail->tabText(TfmSTItem::glPreview), QStringLiteral("Preview"));
    EXPECT_EQ(w->edMinMargin->text(), QStringLiteral("Keep a margin of at least"));
    EXPECT_EQ(w->lbMarginPct->text(), QStringLiteral("% over Ref. Cost"));
    EXPECT_FALSE(w->edMinMargin->isChecked());
    EXPECT_FALSE(w->edMarginPct->isEnabled());
    EXPECT_FALSE(w->btnExportPreview->isEnabled());
    EXPECT_EQ(w->frPriceCalc->lbEnding->text(), QStringLiteral("Price Ending"));
    EXPECT_EQ(w->tvUOM->columns()[w->tvUOM->columnIndex(QStringLiteral("REFPRICE_O"))].field.toUpper(),
              QStringLiteral("REFPRICE_O"));
}

TEST_F(ItemWindowTest, ListsChangesAndPostsThroughItsButtons)
{
    auto w = open();
    w->edHasSellingPrice->click();
    w->edHasPurchasePrice->click();
    list(*w);
    EXPECT_TRUE(messages.errors.isEmpty()) << str(messages.errors.join('\n'));
    EXPECT_EQ(column(w->tvMain, QStringLiteral("CODE")), (QStringList{"A1", "B2", "C3", "D4"}));
    EXPECT_EQ(column(w->tvMain, QStringLiteral("Checked")), (QStringList{"T", "T", "T", "T"}));
    EXPECT_EQ(column(w->tvMain, QStringLiteral("SLTax")), (QStringList{"SR", "ZR", "", ""}));
    EXPECT_EQ(w->tvMain->footerText(1), QStringLiteral("Count = 4"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Maintain Stock Item..."));
    EXPECT_TRUE(w->lbTimer->isVisible());
    EXPECT_TRUE(w->lbTimer->text().startsWith(QStringLiteral(" [Elapsed Time: "))) << str(w->lbTimer->text());
    EXPECT_FALSE(w->btnChange->isEnabled()); // no formula yet
    EXPECT_FALSE(w->btnPost->isEnabled());

    // The detail views follow the focused item.
    focusItem(*w, QStringLiteral("A1"));
    EXPECT_EQ(column(w->tvUOM, QStringLiteral("UOM")), (QStringList{"PCS", "BOX"}));
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("DTLKEY")), (QStringList{"11", "12"}));
    EXPECT_EQ(column(w->tvSuppPrice, QStringLiteral("DTLKEY")), QStringList{"21"});
    focusItem(*w, QStringLiteral("B2"));
    EXPECT_EQ(column(w->tvUOM, QStringLiteral("REFPRICE_O")), QStringList{"1"});
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("DTLKEY")), QStringList{"13"});
    EXPECT_EQ(w->tvSuppPrice->rowCount(), 0);

    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("10%"));
    EXPECT_TRUE(w->btnChange->isEnabled());
    clickMark(*w, rowOf(w->tvMain, QStringLiteral("CODE"), QStringLiteral("B2"))); // B2 is left out
    EXPECT_EQ(column(w->tvMain, QStringLiteral("Checked")), (QStringList{"T", "F", "T", "T"}));
    click(stepBox(w, "edMinPrice"));
    click(stepBox(w, "edCustDisc"));
    QTest::keyClicks(w->cxDisc, QStringLiteral("7%"));
    click(w->btnChange);
    EXPECT_TRUE(messages.errors.isEmpty()) << str(messages.errors.join('\n'));
    EXPECT_TRUE(w->btnPost->isEnabled());

    focusItem(*w, QStringLiteral("A1"));
    EXPECT_EQ(column(w->tvUOM, QStringLiteral("REFPRICE")), (QStringList{"2.75", "29.7"}));
    EXPECT_EQ(column(w->tvUOM, QStringLiteral("REFPRICE_O")), (QStringList{"2.5", "27"}));
    EXPECT_EQ(column(w->tvUOM, QStringLiteral("MINPRICE")), (QStringList{"2.2", "0"}));
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("STOCKVALUE")), (QStringList{"2.64", "28.6"}));
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("DISCOUNT")), (QStringList{"7%", "7%"}));
    EXPECT_EQ(column(w->tvSuppPrice, QStringLiteral("STOCKVALUE")), QStringList{"21.45"});
    focusItem(*w, QStringLiteral("B2"));
    EXPECT_EQ(column(w->tvUOM, QStringLiteral("REFPRICE")), QStringList{"1"});

    // The question first names what would be written (a minimum price of 0 stays 0: not
    // written); Cancel writes nothing.
    const QString listedPrice = serverValue("SELECT U.RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I ON "
                                            "I.DocKey=U.DocKey WHERE I.Code='A1' AND U.UOM='PCS'");
    messages.answer = false;
    click(w->btnPost);
    EXPECT_EQ(messages.questions,
              QStringList{"Post To A/c writes into ACME:\n\nReference Price: 4 value(s)\nMinimum Price: 1 value(s)\n"
                          "Customer Price: 2 value(s)\nCust. Disc: 2 value(s)\nSupplier Price: 1 value(s)\n\n10 "
                          "value(s) of 3 item(s) in all. Post them?"});
    EXPECT_TRUE(messages.information.isEmpty());
    EXPECT_EQ(serverValue("SELECT U.RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I ON I.DocKey=U.DocKey "
                          "WHERE I.Code='A1' AND U.UOM='PCS'"),
              listedPrice);

    messages.answer = true;
    click(w->btnPost);
    EXPECT_TRUE(messages.errors.isEmpty()) << str(messages.errors.join('\n'));
    // The posting is the journal's newest run.
    const JournalRun run = JournalStore().runs().front();
    EXPECT_EQ(run.window, QStringLiteral("item"));
    EXPECT_EQ(run.companyName, QStringLiteral("ACME"));
    EXPECT_EQ(run.itemsWritten, 3);
    EXPECT_EQ(run.valuesWritten, 10);
    EXPECT_EQ(run.stateText(), QStringLiteral("complete"));
    EXPECT_EQ(
        messages.information,
        QStringList{
            "Record Successfully Updated\n\n3 item(s) and 10 value(s) written; 0 item(s) and 0 value(s) skipped."});
    EXPECT_EQ(serverValue("SELECT U.RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I ON I.DocKey=U.DocKey "
                          "WHERE I.Code='A1' AND U.UOM='PCS'")
                  .toDouble(),
              2.75);
    EXPECT_EQ(serverValue("SELECT U.MinPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I ON I.DocKey=U.DocKey "
                          "WHERE I.Code='A1' AND U.UOM='PCS'")
                  .toDouble(),
              2.2);
    EXPECT_EQ(serverValue("SELECT U.RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I ON I.DocKey=U.DocKey "
                          "WHERE I.Code='B2'")
                  .toDouble(),
              1.0);
    EXPECT_EQ(serverValue("SELECT StockValue FROM ST_ITEM_PRICE WHERE DtlKey=11").toDouble(), 2.64);
    EXPECT_EQ(serverValue("SELECT Discount FROM ST_ITEM_PRICE WHERE DtlKey=11"), QStringLiteral("7%"));
    EXPECT_EQ(serverValue("SELECT StockValue FROM ST_ITEM_PRICE WHERE DtlKey=13").toDouble(), 1.2);
    EXPECT_EQ(serverValue("SELECT StockValue FROM ST_ITEM_PRICE WHERE DtlKey=21").toDouble(), 21.45);
    EXPECT_EQ(serverValue("SELECT Note FROM ST_ITEM WHERE Code='A1'"),
              QStringLiteral("plain note")); // history not ticked
    EXPECT_TRUE(w->btnPost->isEnabled());    // the same workspace can be posted again
}

namespace {

// The item the user sees: the highlighted row of the item grid, its focused row and the
// workspace's current item must be one, and the detail grids must show that item's rows.
void expectInStep(TfmSTItem& w, const QString& code)
{
    DataSet& items = w.engine().MainDataSet;
    const int row = w.tvMain->focusedRow();
    EXPECT_EQ(w.tvMain->highlightedRows(), QList<int>{row});
    ASSERT_GE(row, 0);
    EXPECT_EQ(w.tvMain->recNoOfRow(row), items.recNo());
    EXPECT_EQ(items.fieldByName(QStringLiteral("CODE"))->asString(), code);
    for (GridView* detail : {w.tvUOM, w.tvCustPrice, w.tvSuppPrice}) {
        DataSet* ds = detail->dataSet();
        for (int r = 0; r < detail->rowCount(); ++r)
            EXPECT_EQ(ds->valueAt(detail->recNoOfRow(r) - 1, ds->fieldIndex(QStringLiteral("CODE"))).toString(), code)
                << str(detail->objectName());
        if (detail->rowCount() > 0) {
            const int focused = detail->focusedRow();
            EXPECT_EQ(detail->highlightedRows(), QList<int>{focused}) << str(detail->objectName());
            EXPECT_EQ(detail->recNoOfRow(focused), ds->recNo()) << str(detail->objectName());
        }
    }
}

} // namespace

// A user who clicked an item and edits its units after a change run edits that item: the
// runs walk the whole workspace, and the grids must not be left showing one item while
// the workspace stands on another.
// A change run with a margin: prices below cost plus margin flagged and their items
// unmarked, the preview's colours and percentages in the detail grids, the run's counts
// and histogram, and the preview exported as the command line prints it.
TEST_F(ItemWindowTest, ChangeRunPreviewAndMarginGuard)
{
    auto w = open();
    w->edHasSellingPrice->click();
    list(*w);
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("10%"));
    click(w->frPriceCalc->cxRGOutput->button(int(OutputMode::Reduce)));
    w->frPriceCalc->setDecimals(2);
    click(w->edMinMargin);
    EXPECT_TRUE(w->edMarginPct->isEnabled());
    w->edMarginPct->setValue(30);
    click(w->btnChange);
    ASSERT_TRUE(messages.errors.isEmpty()) << str(messages.errors.join('\n'));
    // 10% down with 30% over cost: A1 falls below on both units and both customer rows,
    // D4 (3.60 over 3.00) too; B2 and C3 keep the margin.
    EXPECT_EQ(messages.information, QStringList{marginGuardMessage(5, 2, *MarginRule::parse(QStringLiteral("30")))});
    EXPECT_EQ(column(w->tvMain, QStringLiteral("Checked")), (QStringList{"F", "T", "T", "F"}));

    auto roles = [](GridView* grid, int row, const char* name, int role) {
        const int c = grid->columnIndex(QLatin1String(name));
        return grid->tableView()->model()->index(row, c).data(role);
    };
    focusItem(*w, QStringLiteral("A1"));
    const gpc::test::CheckedModel checked(w->tvUOM->model());
    const int pcs = rowOf(w->tvUOM, QStringLiteral("UOM"), QStringLiteral("PCS"));
    EXPECT_EQ(roles(w->tvUOM, pcs, "RefPrice", Qt::ForegroundRole).value<QColor>(), ChangePreviewColors::down());
    EXPECT_TRUE(roles(w->tvUOM, pcs, "RefPrice", DataSetTableModel::FlaggedRole).toBool());
    EXPECT_EQ(roles(w->tvUOM, pcs, "RefPrice", Qt::BackgroundRole).value<QColor>(), ChangePreviewColors::flagged());
    EXPECT_EQ(roles(w->tvUOM, pcs, "RefPriceChange", Qt::DisplayRole).toString(), QStringLiteral("-10.00%"));
    // As painted: the amounts with their decimals, the change as its percentage.
    EXPECT_EQ(w->tvUOM->shownText(pcs, w->tvUOM->columnIndex(QStringLiteral("RefPrice"))), QStringLiteral("2.25"));
    EXPECT_EQ(w->tvUOM->shownText(pcs, w->tvUOM->columnIndex(QStringLiteral("RefPriceChange"))),
              QStringLiteral("-10.00%"));
    EXPECT_NEAR(roles(w->tvUOM, pcs, "RefPriceChange", DataSetTableModel::ChangePercentRole).toDouble(), -10.0, 1e-9);
    // Values the run did not touch: no colour, no percentage.
    EXPECT_FALSE(roles(w->tvUOM, pcs, "RefCost", Qt::ForegroundRole).isValid());
    EXPECT_EQ(roles(w->tvUOM, pcs, "RefCostChange", Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(roles(w->tvCustPrice, 0, "StockValueChange", Qt::DisplayRole).toString(), QStringLiteral("-10.00%"));
    EXPECT_TRUE(roles(w->tvCustPrice, 0, "StockValue", DataSetTableModel::FlaggedRole).toBool());
    focusItem(*w, QStringLiteral("B2"));
    EXPECT_EQ(roles(w->tvUOM, 0, "RefPrice", Qt::ForegroundRole).value<QColor>(), ChangePreviewColors::down());
    EXPECT_FALSE(roles(w->tvUOM, 0, "RefPrice", DataSetTableModel::FlaggedRole).toBool());
    EXPECT_FALSE(roles(w->tvUOM, 0, "RefPrice", Qt::BackgroundRole).isValid());

    // Eight values down by 10%, five of them below the margin.
    EXPECT_EQ(w->pnPreview->countsLabel()->text(),
              QStringLiteral("Up: 0    Down: 8    Unchanged: 0    Below margin: 5"));
    ASSERT_EQ(w->pnPreview->bins().size(), 1u);
    EXPECT_EQ(w->pnPreview->bins()[0].count, 8);
    EXPECT_EQ(w->lgPreview->flaggedLabel()->text(), QStringLiteral("Below margin"));

    ASSERT_TRUE(w->btnExportPreview->isEnabled());
    const QString path = work.filePath(QStringLiteral("preview.csv"));
    w->exportPreview(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), QStringLiteral("kind,code,uom,rate,company,dtlkey,field,old,new,flag"));
    EXPECT_TRUE(lines.contains(QStringLiteral("uom,A1,PCS,1,,,ref-price,2.5,2.25,below-margin")))
        << str(lines.join('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("uom,B2,PCS,1,,,ref-price,1,0.9,"))) << str(lines.join('\n'));
    EXPECT_EQ(lines.size(), 1 + 8);
    EXPECT_EQ(column(w->tvMain, QStringLiteral("CODE")).size(), 4); // the export leaves the grids as they were

    // Posting leaves the held items as they were on the server.
    click(w->btnPost);
    EXPECT_EQ(serverValue("SELECT U.RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I ON I.DocKey=U.DocKey "
                          "WHERE I.Code='A1' AND U.UOM='PCS'")
                  .toDouble(),
              2.5);
    EXPECT_EQ(serverValue("SELECT U.RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I ON I.DocKey=U.DocKey "
                          "WHERE I.Code='B2'")
                  .toDouble(),
              0.9);

    // A new listing empties the preview.
    list(*w);
    EXPECT_EQ(w->pnPreview->countsLabel()->text(),
              QStringLiteral("Up: 0    Down: 0    Unchanged: 0    Below margin: 0"));
}

TEST_F(ItemWindowTest, GridsStayOnTheChosenItemThroughEveryOperation)
{
    auto w = open();
    // The grids' models keep Qt's rules through listings, runs and marking.
    gpc::test::CheckedModel mainModel(w->tvMain->tableView()->model());
    gpc::test::CheckedModel unitModel(w->tvUOM->tableView()->model());
    list(*w);
    auto clickRow = [](GridView* grid, int row, const QString& field) {
        QTableView* t = grid->tableView();
        const QRect r = t->visualRect(t->model()->index(row, grid->columnIndex(field)));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
    };
    clickRow(w->tvMain, rowOf(w->tvMain, QStringLiteral("CODE"), QStringLiteral("C3")), QStringLiteral("CODE"));
    expectInStep(*w, QStringLiteral("C3"));

    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("5%"));
    click(w->btnChange);
    ASSERT_TRUE(messages.errors.isEmpty()) << str(messages.errors.join('\n'));
    expectInStep(*w, QStringLiteral("C3"));

    // The user types a price into the unit row shown, then posts.
    QTableView* units = w->tvUOM->tableView();
    const QModelIndex price = units->model()->index(0, w->tvUOM->columnIndex(QStringLiteral("REFPRICE")));
    QApplication::setActiveWindow(w.get());
    units->setFocus();
    units->setCurrentIndex(price);
    QTest::keyClick(units, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("999"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the grid takes the edit once the editor has seen Enter
    EXPECT_EQ(cell(w->tvUOM, 0, QStringLiteral("REFPRICE")), QStringLiteral("999"));
    expectInStep(*w, QStringLiteral("C3"));

    click(w->btnPost);
    ASSERT_TRUE(messages.errors.isEmpty()) << str(messages.errors.join('\n'));
    expectInStep(*w, QStringLiteral("C3"));
    EXPECT_EQ(serverValue("SELECT U.RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I ON I.DocKey=U.DocKey "
                          "WHERE I.Code='C3'")
                  .toDouble(),
              999.0);
    EXPECT_EQ(serverValue("SELECT U.RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I ON I.DocKey=U.DocKey "
                          "WHERE I.Code='A1' AND U.UOM='PCS'")
                  .toDouble(),
              2.625);

    // A unit row the user chose stays chosen too.
    clickRow(w->tvMain, rowOf(w->tvMain, QStringLiteral("CODE"), QStringLiteral("A1")), QStringLiteral("CODE"));
    clickRow(w->tvUOM, 1, QStringLiteral("UOM"));
    click(w->btnChange);
    expectInStep(*w, QStringLiteral("A1"));
    EXPECT_EQ(w->tvUOM->focusedRow(), 1);

    // A new listing of the same items comes back to the same item.
    clickRow(w->tvMain, rowOf(w->tvMain, QStringLiteral("CODE"), QStringLiteral("B2")), QStringLiteral("CODE"));
    list(*w);
    expectInStep(*w, QStringLiteral("B2"));

    // Marking commands leave the highlight, the focused row and the workspace together.
    w->ClearAll1->trigger();
    expectInStep(*w, QStringLiteral("B2"));
    w->MarkHighlighted1->trigger();
    expectInStep(*w, QStringLiteral("B2"));
    EXPECT_EQ(column(w->tvMain, QStringLiteral("Checked")), (QStringList{"F", "T", "F", "F"}));
}

// The message a run ends with comes when the run is over: the progress window is gone and
// the elapsed time is the run's, however long the message stays open.
TEST_F(ItemWindowTest, ResultMessagesComeAfterTheRunAndItsTime)
{
    auto w = open();
    list(*w);
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("5%"));
    click(w->btnChange);

    QDateTime now(QDate(2026, 12, 15), QTime(9, 0));
    setClock([&] { return now; });
    struct SlowReader : UserMessages {
        QDateTime* clock = nullptr;
        QStringList texts;
        QList<bool> progressShown;
        void information(const QString& text) override
        {
            texts.append(text);
            progressShown.append(fmProgressBar().isVisible());
            *clock = clock->addSecs(3600); // the user reads for an hour
        }
        void error(const QString& text) override { texts.append(text); }
        bool confirm(const QString&) override { return true; }
        void setBusy(bool) override {}
    };
    auto reader = std::make_unique<SlowReader>();
    reader->clock = &now;
    SlowReader* r = reader.get();
    auto previous = setUserMessages(std::move(reader));
    click(w->btnPost);
    const QStringList texts = r->texts;
    const QList<bool> progressShown = r->progressShown;
    setUserMessages(std::move(previous));
    setClock({});

    EXPECT_EQ(
        texts,
        QStringList{
            "Record Successfully Updated\n\n4 item(s) and 5 value(s) written; 0 item(s) and 0 value(s) skipped."});
    EXPECT_EQ(progressShown, QList<bool>{false});
    EXPECT_EQ(w->lbTimer->text(), QStringLiteral(" [Elapsed Time: 00:00:00:000]"));
}

TEST_F(ItemWindowTest, Step1PriceSwitchesDriveTheirStep3BoxesAndTab)
{
    auto w = open();
    const struct {
        const char* name;
        QCheckBox* step1;
        TfrRecordSelector* selector;
        TfmSTItem::Level tab;
        QCheckBox* price;
        QList<QCheckBox*> terms;
    } switches[] = {
        {"customer",
         w->edHasSellingPrice,
         w->frRSCustomerPrice,
         TfmSTItem::glCustPrice,
         stepBox(w, "edCustomerPrice"),
         {stepBox(w, "edCustDisc"), stepBox(w, "edCustDateFrom"), stepBox(w, "edCustDateTo")}},
        {"supplier",
         w->edHasPurchasePrice,
         w->frRSSupplierPrice,
         TfmSTItem::glSuppPrice,
         stepBox(w, "edSupplierPrice"),
         {stepBox(w, "edSuppDisc"), stepBox(w, "edSuppDateFrom"), stepBox(w, "edSuppDateTo")}},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.name);
        click(s.step1);
        EXPECT_TRUE(s.selector->isEnabled());
        EXPECT_TRUE(w->isLevelVisible(s.tab));
        EXPECT_TRUE(s.price->isEnabled());
        EXPECT_TRUE(s.price->isChecked());
        for (QCheckBox* t : s.terms) {
            EXPECT_TRUE(t->isEnabled());
            EXPECT_FALSE(t->isChecked());
            click(t);
        }
        click(s.step1); // off: all four unticked and disabled
        EXPECT_FALSE(s.selector->isEnabled());
        EXPECT_FALSE(w->isLevelVisible(s.tab));
        EXPECT_FALSE(s.price->isChecked());
        EXPECT_FALSE(s.price->isEnabled());
        for (QCheckBox* t : s.terms) {
            EXPECT_FALSE(t->isChecked());
            EXPECT_FALSE(t->isEnabled());
        }
        click(s.step1); // on again: only the price box comes back ticked
        EXPECT_TRUE(s.price->isChecked());
        for (QCheckBox* t : s.terms)
            EXPECT_FALSE(t->isChecked());
    }
    // The tabs are shown at the next listing with the rows the server sent.
    list(*w);
    w->grDetail->setCurrentIndex(TfmSTItem::glSuppPrice);
    EXPECT_EQ(w->grDetail->currentWidget(), w->tvSuppPrice);
}

TEST_F(ItemWindowTest, ChangeFollowsTheFormulaAndBoxRules)
{
    auto w = open();
    // No listing yet: neither rule enables Change.
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("10%"));
    EXPECT_FALSE(w->btnChange->isEnabled());
    w->frPriceCalc->cxTEFormula->clear();
    click(w->edHasSellingPrice);
    click(w->edHasPurchasePrice);
    click(stepBox(w, "edCustDisc"));
    EXPECT_FALSE(w->btnChange->isEnabled());
    click(stepBox(w, "edCustDisc"));

    list(*w);
    EXPECT_FALSE(w->btnChange->isEnabled()); // the listing applies the formula rule: no formula

    // Box rule: a ticked box enables Change without a formula; unticking any of them hands
    // the decision back to the formula rule, whatever the others show.
    click(stepBox(w, "edCustDisc"));
    EXPECT_TRUE(w->btnChange->isEnabled());
    click(stepBox(w, "edCustDateTo"));
    EXPECT_TRUE(w->btnChange->isEnabled());
    click(stepBox(w, "edCustDateTo"));
    EXPECT_FALSE(w->btnChange->isEnabled());
    EXPECT_TRUE(stepBox(w, "edCustDisc")->isChecked());
    click(stepBox(w, "edSuppDisc"));
    EXPECT_TRUE(w->btnChange->isEnabled());
    QTest::keyClicks(w->cxDisc, QStringLiteral("5")); // decided by the formula rule
    EXPECT_FALSE(w->btnChange->isEnabled());

    // "Supp.. Date From" and "Supp. Date To" never touch Change.
    click(stepBox(w, "edSuppDateFrom"));
    click(stepBox(w, "edSuppDateTo"));
    EXPECT_FALSE(w->btnChange->isEnabled());
    click(stepBox(w, "edSuppDateFrom"));
    EXPECT_FALSE(w->btnChange->isEnabled());

    // Formula rule: blanks are no formula.
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("  "));
    EXPECT_FALSE(w->btnChange->isEnabled());
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("5%"));
    EXPECT_TRUE(w->btnChange->isEnabled());
    w->frPriceCalc->cxTEFormula->clear();
    EXPECT_FALSE(w->btnChange->isEnabled());
}

TEST_F(ItemWindowTest, BaseOnRefCostIsEnabledWhileAPriceBoxIsTicked)
{
    auto w = open();
    click(w->edHasSellingPrice); // ticks "Customer Price" in Step 3 as well
    click(stepBox(w, "edCustomerPrice"));
    EXPECT_TRUE(w->edBaseRefCost->isEnabled()); // Reference Price still ticked
    click(stepBox(w, "edRefPrice"));
    EXPECT_FALSE(w->edBaseRefCost->isEnabled());
    for (QCheckBox* box : {stepBox(w, "edRefPrice"), stepBox(w, "edMinPrice"), stepBox(w, "edMaxPrice"),
                           stepBox(w, "edCustomerPrice")}) {
        SCOPED_TRACE(str(box->text()));
        click(box);
        EXPECT_TRUE(w->edBaseRefCost->isEnabled());
        click(box);
        EXPECT_FALSE(w->edBaseRefCost->isEnabled());
    }
    for (QCheckBox* box : {stepBox(w, "edRefCost"), stepBox(w, "edMinCost"), stepBox(w, "edMaxCost")})
        click(box);
    EXPECT_FALSE(w->edBaseRefCost->isEnabled());
    // The Step 1 switch ticks "Customer Price" again: that counts too.
    click(w->edHasSellingPrice);
    click(w->edHasSellingPrice);
    EXPECT_TRUE(stepBox(w, "edCustomerPrice")->isChecked());
    EXPECT_TRUE(w->edBaseRefCost->isEnabled());

    click(w->edUpdateBy);
    EXPECT_TRUE(w->edUpType->isEnabled());
    EXPECT_TRUE(w->edUpValue->isEnabled());
    click(w->edUpdateBy);
    EXPECT_FALSE(w->edUpType->isEnabled());
    EXPECT_FALSE(w->edUpValue->isEnabled());
}

TEST_F(ItemWindowTest, RecordChangeHistoryIsKeptInTheOptionsFile)
{
    const QString file = OptionsFileName();
    {
        auto w = open(); // no options file
        EXPECT_FALSE(w->edUpdateNote->isChecked());
        EXPECT_FALSE(QFile::exists(file)); // reading writes nothing
        click(w->edUpdateNote);
        EXPECT_EQ(ReadOption(file, QStringLiteral("RecordChangeHistroy")), QStringLiteral("1"));
        click(w->edUpdateNote);
        EXPECT_EQ(ReadOption(file, QStringLiteral("RecordChangeHistroy")), QStringLiteral("0"));
        click(w->edUpdateNote);
    }
    EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("Common/CorlexGlbPriceChangeOptions"))));
    EXPECT_TRUE(open()->edUpdateNote->isChecked()); // a stored 1

    // A file without the entry, or with anything but 1, leaves it unticked.
    QFile::remove(file);
    WriteOption(file, QStringLiteral("SomethingElse"), QStringLiteral("1"), QStringLiteral("Memo"));
    EXPECT_FALSE(open()->edUpdateNote->isChecked());
    WriteOption(file, QStringLiteral("RecordChangeHistroy"), QStringLiteral("yes"), QStringLiteral("Memo"));
    EXPECT_FALSE(open()->edUpdateNote->isChecked());

    // A file that cannot be read stops the creation.
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not an options packet");
    broken.close();
    EXPECT_THROW(TfmSTItem(), AppError);
    EXPECT_TRUE(messages.errors.isEmpty()); // the opener shows it
}

TEST_F(ItemWindowTest, RecordChangeHistoryReadsWhatTheOptionsEditorWrote)
{
    // The options editor on the file the window reads, as Tools > Options... opens it.
    TfmOptions editor;
    editor.lDBXMLFile = OptionsFileName();
    editor.LoadOptions();
    editor.show();
    const auto cellEditor = [&editor](int row, int column) {
        editor.tvOptions->setFocusedRow(row);
        editor.tvOptions->setFocusedColumn(column);
        return editor.openCellEditor();
    };
    const auto enter = [&editor] { QTest::keyClick(editor.delegate()->openEditor(), Qt::Key_Return); };
    const auto setContent = [&](const QString& text) {
        auto* memo = qobject_cast<PopupMemoEdit*>(cellEditor(0, 3));
        ASSERT_NE(memo, nullptr);
        memo->showPopup();
        memo->popupEditor()->setPlainText(text);
        memo->okButton()->click();
        enter();
    };

    QTest::mouseClick(editor.navigator->button(NavigatorBar::Append), Qt::LeftButton);
    auto* type = qobject_cast<QComboBox*>(cellEditor(0, 1));
    ASSERT_NE(type, nullptr);
    type->setCurrentIndex(type->findText(QStringLiteral("Memo")));
    enter();
    auto* description = qobject_cast<QLineEdit*>(cellEditor(0, 2));
    ASSERT_NE(description, nullptr);
    QTest::keyClicks(description, QStringLiteral("RecordChangeHistroy"));
    enter();
    setContent(QStringLiteral("1"));
    QTest::mouseClick(editor.navigator->button(NavigatorBar::Post), Qt::LeftButton);
    EXPECT_TRUE(open()->edUpdateNote->isChecked());

    setContent(QStringLiteral("0"));
    QTest::keyClick(editor.tvOptions->tableView(), Qt::Key_F3);
    EXPECT_FALSE(open()->edUpdateNote->isChecked());
    EXPECT_TRUE(messages.errors.isEmpty()) << str(messages.errors.join(QLatin1Char('\n')));
}

TEST_F(ItemWindowTest, GridModeIsAnnouncedAndTakesEffectAtTheNextListing)
{
    auto w = open();
    list(*w);
    EXPECT_FALSE(w->tvMain->gridMode());
    click(w->edGridMode);
    EXPECT_EQ(messages.information, QStringList{TfmSTItem::GridModeMessage});
    EXPECT_EQ(messages.information.first(),
              QStringLiteral("By selection this option features such as automatic sorting, filtering and summary "
                             "calculations are disabled."));
    EXPECT_FALSE(w->tvMain->gridMode());
    list(*w);
    EXPECT_TRUE(w->tvMain->gridMode());
    EXPECT_EQ(w->tvMain->footerText(1), QStringLiteral("Count = 4"));
    EXPECT_EQ(column(w->tvMain, QStringLiteral("CODE")), (QStringList{"A1", "B2", "C3", "D4"}));

    // A change run in grid mode leaves the grid showing its result.
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("10%"));
    click(w->btnChange);
    focusItem(*w, QStringLiteral("C3"));
    EXPECT_EQ(column(w->tvUOM, QStringLiteral("REFPRICE")), QStringList{"3.3"});
    EXPECT_TRUE(w->tvMain->tableView()->updatesEnabled());

    click(w->edGridMode); // off: no message
    EXPECT_EQ(messages.information.size(), 1);
    list(*w);
    EXPECT_FALSE(w->tvMain->gridMode());
}

TEST_F(ItemWindowTest, MarkingCommandsOfTheContextMenu)
{
    auto w = open();
    for (QAction* command : w->PopupMenu1->actions())
        command->trigger(); // nothing listed yet: nothing to mark, no error
    EXPECT_TRUE(messages.errors.isEmpty()) << str(messages.errors.join('\n'));
    list(*w);
    const QString checked = QStringLiteral("Checked");

    // The menu is the grid's context menu.
    bool shown = false;
    QTimer::singleShot(0, w.get(), [&] {
        QWidget* popup = QApplication::activePopupWidget();
        shown = popup == w->PopupMenu1;
        if (popup)
            popup->close();
        if (shown)
            w->ClearAll1->trigger();
    });
    QTableView* table = w->tvMain->tableView();
    const QPoint at = table->visualRect(table->model()->index(1, 1)).center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &menuEvent);
    EXPECT_TRUE(shown);
    EXPECT_EQ(column(w->tvMain, checked), (QStringList{"F", "F", "F", "F"}));

    w->tvMain->setFocusedRow(0);
    w->tvMain->setHighlightedRows({0, 2});
    w->MarkHighlighted1->trigger();
    EXPECT_EQ(column(w->tvMain, checked), (QStringList{"T", "F", "T", "F"}));
    w->MarkAll1->trigger();
    EXPECT_EQ(column(w->tvMain, checked), (QStringList{"T", "T", "T", "T"}));
    w->tvMain->setFocusedRow(3);
    w->tvMain->setHighlightedRows({1, 3});
    w->ClearHighlighted1->trigger();
    EXPECT_EQ(column(w->tvMain, checked), (QStringList{"T", "F", "T", "F"}));
    EXPECT_TRUE(messages.errors.isEmpty()) << str(messages.errors.join('\n'));
}

TEST_F(ItemWindowTest, NothingThatTouchesTheWorkspaceRunsDuringAnOperation)
{
    auto w = open();
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("10%"));
    auto probe = std::make_unique<OperationProbe>();
    OperationProbe* p = probe.get();
    auto previous = setUserMessages(std::move(probe));

    struct Seen {
        bool get, change, post, grid, detail, closed;
        QStringList marks;
    };
    QList<Seen> seen;
    p->onStart = [&] {
        Seen s{w->btnGetFile->isEnabled(),
               w->btnChange->isEnabled(),
               w->btnPost->isEnabled(),
               w->tvMain->isEnabled(),
               w->grDetail->isEnabled(),
               false,
               {}};
        // What a user could do while the progress window lets events through.
        click(w->btnGetFile);
        click(w->btnChange);
        w->btnGetFileClick();
        w->btnChangeClick();
        w->btnPostClick();
        w->ClearAll1->trigger();
        s.closed = w->close();
        if (w->engine().MainDataSet.active())
            s.marks = column(w->tvMain, QStringLiteral("Checked"));
        seen.append(s);
    };
    list(*w);
    click(w->btnChange);
    click(w->btnPost);
    p->onStart = nullptr;
    const QStringList errors = p->errors;
    const QStringList information = p->information_;
    const int deepest = p->deepest;
    setUserMessages(std::move(previous));

    EXPECT_TRUE(errors.isEmpty()) << str(errors.join('\n'));
    EXPECT_EQ(
        information,
        QStringList{
            "Record Successfully Updated\n\n4 item(s) and 5 value(s) written; 0 item(s) and 0 value(s) skipped."});
    EXPECT_EQ(deepest, 1); // no operation started inside another
    ASSERT_EQ(seen.size(), 3);
    for (const Seen& s : seen) {
        EXPECT_FALSE(s.get);
        EXPECT_FALSE(s.change);
        EXPECT_FALSE(s.post);
        EXPECT_FALSE(s.grid);
        EXPECT_FALSE(s.detail);
        EXPECT_FALSE(s.closed);
    }
    EXPECT_EQ(seen[1].marks, (QStringList{"T", "T", "T", "T"})); // "Clear All" did not run
    // Afterwards every command is back as its rules say.
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->btnGetFile->isEnabled());
    EXPECT_TRUE(w->btnChange->isEnabled());
    EXPECT_TRUE(w->btnPost->isEnabled());
    EXPECT_TRUE(w->tvMain->isEnabled());
    EXPECT_TRUE(w->grDetail->isEnabled());
    EXPECT_TRUE(w->close());
    w.release(); // closing frees it
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The progress window grows for a caption its title bar would cut ("Appending un...28 of
// 212554"), and starts each run at its designed size again.
TEST_F(ItemWindowTest, TheProgressWindowShowsItsLongestCaptionWhole)
{
    TfmProgressBar& progress = fmProgressBar();
    progress.begin();
    EXPECT_EQ(progress.size(), QSize(294, 48));
    const QString caption = QStringLiteral("Appending customer price rows 212554 of 212554");
    progress.step(caption, 212554, 212554);
    QFont title = QApplication::font();
    title.setBold(true);
    EXPECT_GT(progress.width(), QFontMetrics(title).horizontalAdvance(caption));
    EXPECT_NEAR(progress.gOverall()->geometry().center().x(), progress.width() / 2, 1) << "the bar centred";
    progress.end();
    progress.begin();
    EXPECT_EQ(progress.size(), QSize(294, 48));
    progress.end();
}

// A listing keeps the window alive: the progress window follows its stages, and the
// application handles events (repaints, input) as it goes, while the grids, whose rows
// are half-filled meanwhile, wait for the end.
TEST_F(ItemWindowTest, ListingShowsItsProgressAndKeepsTheWindowResponding)
{
    auto w = open();
    // Shown for a run, the progress window can be painted at once: the run's first stage
    // may be a long wait on the server.
    fmProgressBar().begin();
    ASSERT_NE(fmProgressBar().windowHandle(), nullptr);
    EXPECT_TRUE(fmProgressBar().windowHandle()->isExposed());
    fmProgressBar().end();

    list(*w); // a workspace for the next listing to replace
    // Whatever the event loop gets to do while the listing runs.
    QStringList captions;
    bool gridsFrozen = true;
    QTimer sampler;
    sampler.setInterval(0);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!w->operationRunning() || !fmProgressBar().isVisible())
            return;
        if (captions.isEmpty() || captions.last() != fmProgressBar().windowTitle())
            captions.append(fmProgressBar().windowTitle());
        gridsFrozen =
            gridsFrozen && !w->tvMain->tableView()->updatesEnabled() && !w->tvUOM->tableView()->updatesEnabled();
    });
    sampler.start();
    list(*w);
    sampler.stop();

    EXPECT_TRUE(messages.errors.isEmpty()) << str(messages.errors.join('\n'));
    for (const char* stage : {"Begin Get data...", "Begin Filter Tax...", "Appending items : 0 of 4",
                              "Loading units...", "Appending units : 0 of 5"})
        EXPECT_TRUE(captions.contains(QLatin1String(stage))) << stage << " in " << str(captions.join(" | "));
    EXPECT_TRUE(gridsFrozen);
    // The end: the new listing shown, the progress window gone.
    EXPECT_FALSE(fmProgressBar().isVisible());
    EXPECT_TRUE(w->tvMain->tableView()->updatesEnabled());
    EXPECT_EQ(column(w->tvMain, QStringLiteral("CODE")), (QStringList{"A1", "B2", "C3", "D4"}));
}

// Input that reaches the held commands while a run goes on, or as it ends, meets them as
// the run held them: a click or a key on a button, or a letter typed in the item grid,
// never acts once the run is over (a second listing nobody asked for, a posting after a
// change run, a jump to another item).
TEST_F(ItemWindowTest, InputGivenDuringARunNeverActsAfterIt)
{
    auto w = open();
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("10%"));
    list(*w);
    click(w->btnChange); // from here on all three buttons are enabled between runs
    ASSERT_TRUE(messages.errors.isEmpty()) << str(messages.errors.join('\n'));
    focusItem(*w, QStringLiteral("B2"));

    auto probe = std::make_unique<OperationProbe>();
    OperationProbe* p = probe.get();
    auto previous = setUserMessages(std::move(probe));
    // A button of another window of the program, as the main window's menu is.
    QPushButton elsewhere(QStringLiteral("Elsewhere"));
    elsewhere.show();
    int elsewhereClicks = 0;
    QObject::connect(&elsewhere, &QPushButton::clicked, [&] { ++elsewhereClicks; });
    bool armed = false;
    auto giveInput = [&] {
        if (!armed)
            return;
        for (QPushButton* button : {w->btnGetFile, w->btnChange, w->btnPost, &elsewhere}) {
            const QPointF at = QRectF(button->rect()).center();
            const QPointF global = button->mapToGlobal(at);
            QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                                Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                                Qt::NoButton, Qt::NoModifier));
            QCoreApplication::postEvent(
                button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
            QCoreApplication::postEvent(
                button, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
        }
        QCoreApplication::postEvent(w->tvMain->tableView(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, QStringLiteral("D")));
    };
    int runs = 0;
    p->onStart = [&] {
        if (p->depth == 1)
            ++runs;
        giveInput();
    };
    p->onEnd = [&] {
        giveInput();
        armed = false;
    };
    const QString listedPrice = serverValue("SELECT U.RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I ON I.DocKey=U.DocKey "
                                            "WHERE I.Code='A1' AND U.UOM='PCS'");

    struct Case {
        const char* name;
        QPushButton* button;
    };
    for (const Case& c :
         {Case{"listing", w->btnGetFile}, Case{"change run", w->btnChange}, Case{"posting", w->btnPost}}) {
        SCOPED_TRACE(c.name);
        runs = 0;
        armed = true;
        click(c.button);
        QApplication::processEvents(); // whatever input is left reaches the window now
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(p->deepest, 1);
        EXPECT_EQ(elsewhereClicks, 0) << "input elsewhere in the program is dropped too";
        EXPECT_EQ(w->engine().MainDataSet.fieldByName(QStringLiteral("CODE"))->asString(), QStringLiteral("B2"));
        if (c.button != w->btnPost) { // nothing was posted by itself
            EXPECT_EQ(serverValue("SELECT U.RefPrice FROM ST_ITEM_UOM U JOIN ST_ITEM I ON I.DocKey=U.DocKey "
                                  "WHERE I.Code='A1' AND U.UOM='PCS'"),
                      listedPrice);
        }
    }
    p->onStart = nullptr;
    p->onEnd = nullptr;
    const QStringList errors = p->errors;
    const QStringList information = p->information_;
    setUserMessages(std::move(previous));
    EXPECT_TRUE(errors.isEmpty()) << str(errors.join('\n'));
    EXPECT_EQ(
        information,
        QStringList{
            "Record Successfully Updated\n\n4 item(s) and 5 value(s) written; 0 item(s) and 0 value(s) skipped."});
    EXPECT_TRUE(w->btnGetFile->isEnabled());
    EXPECT_TRUE(w->btnChange->isEnabled());
    EXPECT_TRUE(w->btnPost->isEnabled());
}

TEST_F(ItemWindowTest, FailedListingKeepsItsLastStatusText)
{
    auto w = open();
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("10%"));
    list(*w);
    ASSERT_TRUE(messages.errors.isEmpty());
    w->lbTimer->clear();
    {
        // The notes cannot be read any more: the listing stops after the tax filter.
        refserver::Connection admin(company.path(), refserver::Connection::Mode::ReadWrite);
        admin.exec("ALTER TABLE ST_ITEM DROP COLUMN Note");
    }
    list(*w);
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Begin Append data..."));
    EXPECT_FALSE(fmProgressBar().isVisible());
    EXPECT_TRUE(w->lbTimer->text().startsWith(QStringLiteral(" [Elapsed Time: "))) << str(w->lbTimer->text());
    EXPECT_TRUE(w->btnGetFile->isEnabled());
    EXPECT_TRUE(w->btnChange->isEnabled()); // the formula rule ran
    EXPECT_TRUE(w->tvMain->isEnabled());
    EXPECT_EQ(messages.busyDepth, 0);

    // The next listing that succeeds shows the window's own caption again.
    {
        refserver::Connection admin(company.path(), refserver::Connection::Mode::ReadWrite);
        admin.exec("ALTER TABLE ST_ITEM ADD COLUMN Note NTEXT");
    }
    list(*w);
    EXPECT_EQ(messages.errors.size(), 1);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Maintain Stock Item..."));
    EXPECT_EQ(w->tvMain->rowCount(), 4);
}

TEST_F(ItemWindowTest, StepTwoTakesNoDiscountTheServerWouldCutNorDatesTheWrongWayRound)
{
    auto w = open();
    w->edHasSellingPrice->click();
    list(*w);
    QTest::keyClicks(w->cxDisc, QStringLiteral("10% off until the 31st!!")); // 24 characters
    EXPECT_EQ(w->cxDisc->text(), QStringLiteral("10% off until the 31"));

    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("10%"));
    click(stepBox(w, "edCustDateFrom"));
    click(stepBox(w, "edCustDateTo"));
    w->edDateFrom->setDate(QDate(2025, 2, 1));
    w->edDateTo->setDate(QDate(2025, 1, 31));
    click(w->btnChange);
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].contains(QStringLiteral("is after \"Date To\""))) << str(messages.errors[0]);
    focusItem(*w, QStringLiteral("A1"));
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("DATETO")), (QStringList{"", ""}));
    EXPECT_EQ(column(w->tvUOM, QStringLiteral("REFPRICE")), (QStringList{"2.5", "27"}));
}

// The window inside the program's main window, opened from its menu.
TEST_F(ItemWindowTest, ImportPriceListShowsTheReportThenWritesWhatTheFileBrings)
{
    QFile csv(work.filePath(QStringLiteral("costs.csv")));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("Code;UOM;Supplier cost;Remark\nA1;PCS;2,10;new\nB2;;0,60;same\nXX;;1;gone\n");
    csv.close();
    TfmSTItem::setImportFileChooser([&](QWidget*) { return csv.fileName(); });
    ScopeExit noChooser([] { TfmSTItem::setImportFileChooser({}); });
    auto w = open();
    EXPECT_FALSE(w->btnImport->isEnabled()) << "nothing listed to import into";
    list(*w);
    ASSERT_TRUE(w->btnImport->isEnabled());

    // The user maps the unnamed cost column, looks at the report, and cancels or applies.
    QString counts;
    QStringList mappedBoxes;
    auto answer = [&](bool apply) {
        gpc::test::answerImportDialogs(counts, apply, [apply](TfmPriceListMapping& mapping) {
            // The second time the mapping made the first time is chosen already.
            EXPECT_EQ(mapping.btnOk->isEnabled(), apply);
            mapping.cbColumns[2]->setCurrentIndex(mapping.cbColumns[2]->findData(QStringLiteral("ref-cost")));
            EXPECT_TRUE(mapping.btnOk->isEnabled());
        });
    };
    answer(false);
    click(w->btnImport);
    EXPECT_TRUE(counts.startsWith(QStringLiteral("1 matched, 1 unchanged, 1 not found"))) << counts.toStdString();
    focusItem(*w, QStringLiteral("A1"));
    const QString cost = priceField(PriceFieldId::RefCost).columnName();
    EXPECT_EQ(cell(w->tvUOM, rowOf(w->tvUOM, QStringLiteral("UOM"), QStringLiteral("PCS")), cost),
              QStringLiteral("1.8"))
        << "cancel changes nothing";

    answer(true); // the mapping is remembered for this header: the dialog opens with it
    click(w->btnImport);
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(u'\n').toStdString();
    focusItem(*w, QStringLiteral("A1"));
    EXPECT_EQ(cell(w->tvUOM, rowOf(w->tvUOM, QStringLiteral("UOM"), QStringLiteral("PCS")), cost),
              QStringLiteral("2.1"));
    EXPECT_TRUE(w->fieldBox(PriceFieldId::RefCost)->isChecked());
    EXPECT_EQ(w->pnPreview->summary().up, 1);
    EXPECT_EQ(w->focusWidget(), w->btnImport) << "the user comes back to where the import started";
    EXPECT_TRUE(w->btnPost->isEnabled());
    // Only the items the file names stay marked.
    EXPECT_EQ(column(w->tvMain, QStringLiteral("Checked")),
              (QStringList{QStringLiteral("T"), QStringLiteral("T"), QStringLiteral("F"), QStringLiteral("F")}));
}

// The preview saved as a workbook imports back matched row for row: a new listing takes
// the run's values from the file, and the same after a person edited it in a spreadsheet
// program (preview-edited.xlsx: this test's workbook converted by LibreOffice to a flat
// document, A1's PCS reference price made 2.75 and C1's discount on A1's box "12%" there,
// and converted back to XLSX by LibreOffice).
TEST_F(ItemWindowTest, ThePreviewWorkbookImportsBackRowForRow)
{
    auto w = open();
    w->edHasSellingPrice->click();
    list(*w);
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("10%"));
    click(w->frPriceCalc->cxRGOutput->button(int(OutputMode::Reduce)));
    w->frPriceCalc->setDecimals(2);
    click(stepBox(w, "edCustDisc"));
    QTest::keyClicks(w->cxDisc, QStringLiteral("5%"));
    click(w->btnChange);
    ASSERT_TRUE(messages.errors.isEmpty()) << str(messages.errors.join('\n'));
    const QStringList changed = column(w->tvMain, QStringLiteral("CODE"));
    auto unitPrices = [&] {
        QStringList out;
        for (const QString& code : changed) {
            focusItem(*w, code);
            out.append(code + u':' + column(w->tvUOM, QStringLiteral("REFPRICE")).join(u'/') + u':' +
                       column(w->tvCustPrice, QStringLiteral("DISCOUNT")).join(u'/'));
        }
        return out;
    };
    const QStringList afterRun = unitPrices();

    const QString path = work.filePath(QStringLiteral("preview.xlsx"));
    w->exportPreview(path);
    const PriceList saved = readPriceListFile(path);
    ASSERT_EQ(saved.header.mid(0, 4), (QStringList{"code", "uom", "company", "dtlkey"}));
    const int price = int(saved.header.indexOf(QStringLiteral("ref-price")));
    const int disc = int(saved.header.indexOf(QStringLiteral("cust-disc")));
    ASSERT_GE(price, 0);
    ASSERT_GE(disc, 0);
    int discounts = 0;
    for (const PriceListRow& r : saved.rows) {
        SCOPED_TRACE(r.cells.join(u'|').toStdString());
        EXPECT_FALSE(r.isBareNumber(disc)) << "a discount is a text cell";
        if (!r.cell(price).isEmpty()) {
            EXPECT_TRUE(r.isBareNumber(price)) << "an amount is a number";
        }
        discounts += r.cell(disc) == u"5%";
    }
    EXPECT_EQ(discounts, 2);

    auto importFile = [&](const QString& file, QString& counts) {
        TfmSTItem::setImportFileChooser([file](QWidget*) { return file; });
        gpc::test::answerImportDialogs(counts, true, [](TfmPriceListMapping& mapping) {
            EXPECT_TRUE(mapping.btnOk->isEnabled()) << "a saved preview maps itself";
        });
        click(w->btnImport);
    };
    ScopeExit noChooser([] { TfmSTItem::setImportFileChooser({}); });

    list(*w);
    QString counts;
    importFile(path, counts);
    EXPECT_TRUE(counts.startsWith(QStringLiteral("%1 matched,").arg(saved.rows.size()))) << str(counts);
    EXPECT_TRUE(counts.contains(QStringLiteral(" 0 not found,"))) << str(counts);
    EXPECT_EQ(unitPrices(), afterRun);

    list(*w);
    importFile(QStringLiteral(GPC_FIXTURES "/preview-edited.xlsx"), counts);
    EXPECT_TRUE(messages.errors.isEmpty()) << str(messages.errors.join('\n'));
    EXPECT_TRUE(counts.startsWith(QStringLiteral("%1 matched,").arg(saved.rows.size()))) << str(counts);
    QStringList edited = afterRun;
    ASSERT_EQ(edited[0], QStringLiteral("A1:2.25/24.3:5%/5%"));
    edited[0] = QStringLiteral("A1:2.75/24.3:5%/12%");
    EXPECT_EQ(unitPrices(), edited);
}

// A saved run opened in the window fills Steps 1 to 3 (nothing runs by itself), and the
// listing and change run the user then starts give the rows the command line gives from
// the same file. Saved again, the window writes the same settings.
TEST_F(ItemWindowTest, ASavedRunGivesTheRowsTheCommandLineGives)
{
    const QString saved = work.filePath(QStringLiteral("fruit.json"));
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"kind": "items", "version": 1, "stock-group": ["FRUIT"], "tax": ["SR", "XX"],
               "customer-prices": true, "customer-price-tag": ["RETAIL"], "formula": "10%", "mode": "reduce",
               "decimals": 2, "ending": ".99", "fields": ["ref-price", "cust-price", "cust-disc"],
               "disc": "7%", "min-margin": "20", "history": false, "inactive": false})");
    f.close();

    auto w = open();
    w->openRunSettings(saved);
    ASSERT_TRUE(messages.errors.isEmpty()) << str(messages.errors.join('\n'));
    ASSERT_EQ(messages.information.size(), 1);
    EXPECT_EQ(messages.information[0], QStringLiteral("fruit.json:\nTaxes not in this company, left out: XX"));
    EXPECT_EQ(w->frPriceCalc->cxTEFormula->text(), QStringLiteral("10%"));
    EXPECT_TRUE(w->edHasSellingPrice->isChecked());
    EXPECT_TRUE(w->fieldBox(PriceFieldId::CustDisc)->isChecked());
    EXPECT_FALSE(w->fieldBox(PriceFieldId::RefCost)->isChecked());
    EXPECT_TRUE(column(w->tvMain, QStringLiteral("CODE")).isEmpty()) << "opening lists nothing";
    EXPECT_EQ(PriceChangeWindow::recentRunSettings().value(0), saved);

    list(*w);
    click(w->btnChange);
    ASSERT_TRUE(messages.errors.isEmpty()) << str(messages.errors.join('\n'));
    const QString preview = work.filePath(QStringLiteral("window.csv"));
    w->exportPreview(preview);
    QFile p(preview);
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    const QStringList windowRows = QString::fromUtf8(p.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);

    const gpc::test::CliRun cli = gpc::test::runInProcess(
        {QStringLiteral("items"), QStringLiteral("--settings"), saved, QStringLiteral("--company"), company.path()});
    EXPECT_EQ(cli.status, 0) << str(cli.err);
    EXPECT_TRUE(cli.err.contains(QStringLiteral("tax: XX is no active tax code of the company; left out")))
        << str(cli.err);
    ASSERT_GT(windowRows.size(), 2) << str(windowRows.join('\n'));
    EXPECT_EQ(cli.lines(), windowRows);

    const QString again = work.filePath(QStringLiteral("again.json"));
    w->saveRunSettings(again);
    EXPECT_EQ(PriceChangeWindow::recentRunSettings().mid(0, 2), (QStringList{again, saved}));
    QFile a(again);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ItemRunSettings expected = readRunSettingsFile(saved).items;
    expected.selection.taxes.codes.removeAll(QStringLiteral("XX")); // left out
    EXPECT_EQ(QString::fromUtf8(a.readAll()), QString::fromUtf8(runSettingsJson(expected)));

    // A by-company file is refused, naming it, and changes nothing.
    QFile c(saved);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly | QIODevice::Truncate));
    c.write(R"({"kind": "companies", "version": 1, "formula": "50%"})");
    c.close();
    w->openRunSettings(saved);
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].startsWith(saved + QStringLiteral(" holds the settings of a run by company")))
        << str(messages.errors[0]);
    EXPECT_EQ(w->frPriceCalc->cxTEFormula->text(), QStringLiteral("10%"));
}

class ItemWindowInMainTest : public ItemWindowTest {
protected:
    std::unique_ptr<TfmMain> main;

    void SetUp() override
    {
        ItemWindowTest::SetUp();
        main = std::make_unique<TfmMain>();
        registerWindowFactories(*main);
        main->resize(1400, 1000);
        main->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        main.reset();
        ItemWindowTest::TearDown();
    }

    TfmSTItem* openFromMenu()
    {
        const int before = int(main->mdiArea()->subWindowList().size());
        main->actStockItem->trigger();
        QApplication::processEvents();
        const auto subs = main->mdiArea()->subWindowList(QMdiArea::CreationOrder);
        return subs.size() > before ? qobject_cast<TfmSTItem*>(subs.last()->widget()) : nullptr;
    }
    static QMdiSubWindow* subWindow(TfmSTItem* w) { return qobject_cast<QMdiSubWindow*>(w->parentWidget()); }
};

TEST_F(ItemWindowInMainTest, EachCommandOpensANewWindowInTheWindowList)
{
    ASSERT_TRUE(main->actStockItem->isEnabled());
    TfmSTItem* first = openFromMenu();
    ASSERT_NE(first, nullptr);
    TfmSTItem* second = openFromMenu();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(windowListCaptions(*main), (QStringList{"Maintain Stock Item...", "Maintain Stock Item..."}));
    EXPECT_EQ(subWindow(first)->minimumSize(), QSize(1110, 720));
    EXPECT_GE(subWindow(first)->width(), 1110);

    // Listing captions do not rename the entry.
    list(*first);
    EXPECT_EQ(windowListCaptions(*main).first(), QStringLiteral("Maintain Stock Item..."));

    subWindow(first)->close();
    QApplication::processEvents();
    ASSERT_EQ(main->windowListEntries().size(), 1);
    EXPECT_EQ(main->windowListEntries().first().window, second);
}

// The window opens filling the area it is given, at a small screen's size and a large
// one's, without a scroll bar where its contents fit.
TEST_F(ItemWindowInMainTest, OpensFillingTheArea)
{
    // The main window's size on screens of 1280x800 and 1920x1080, less a title bar.
    for (const QSize screen : {QSize(1280, 780), QSize(1920, 1060)}) {
        SCOPED_TRACE(screen.width());
        main->resize(screen);
        QApplication::processEvents();
        TfmSTItem* w = openFromMenu();
        ASSERT_NE(w, nullptr);
        for (int k = 0; k < 5; ++k)
            QApplication::processEvents();
        EXPECT_EQ(subWindow(w)->geometry(), main->mdiArea()->viewport()->rect());
        auto* scroll = w->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        subWindow(w)->close();
        QApplication::processEvents();
    }
}

TEST_F(ItemWindowInMainTest, MaximisingFillsASmallAreaAndTheContentsScroll)
{
    TfmSTItem* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    QMdiSubWindow* sub = subWindow(w);
    main->resize(1000, 650);
    QApplication::processEvents();
    QWidget* viewport = main->mdiArea()->viewport();
    ASSERT_LT(viewport->width(), 1110);
    EXPECT_EQ(sub->minimumSize(), QSize(1110, 720).boundedTo(viewport->size()));
    for (int i = 0; i < 2; ++i) {
        sub->showMaximized();
        for (int k = 0; k < 5; ++k)
            QApplication::processEvents();
        EXPECT_FALSE(sub->isMaximized());
        EXPECT_EQ(sub->geometry(), viewport->rect());
    }
    // Nothing is cut off: what does not fit scrolls.
    auto* scroll = w->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_GE(scroll->widget()->width(), scroll->widget()->minimumSizeHint().width());

    // A larger area gives the design minimum back.
    main->resize(1400, 1000);
    QApplication::processEvents();
    EXPECT_EQ(sub->minimumSize(), QSize(1110, 720));
}

TEST_F(ItemWindowInMainTest, OnASmallScreenTheWindowFitsTheAreaAndOpensAtStepOne)
{
    main->resize(1000, 650);
    QApplication::processEvents();
    TfmSTItem* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    for (int k = 0; k < 5; ++k)
        QApplication::processEvents();
    QWidget* viewport = main->mdiArea()->viewport();
    EXPECT_TRUE(viewport->rect().contains(subWindow(w)->geometry())) << subWindow(w)->geometry().width();
    auto* scroll = w->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->horizontalScrollBar()->value(), 0);
}

// At 1280 by 800 the item grid's captions and its item count are whole, with the list's
// scroll bar showing.
TEST_F(ItemWindowInMainTest, ItemGridCaptionsAndCountAreWholeOnASmallScreen)
{
    main->resize(1280, 800);
    QApplication::processEvents();
    TfmSTItem* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    list(*w);
    w->tvMain->tableView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (int k = 0; k < 5; ++k)
        QApplication::processEvents();
    QHeaderView* header = w->tvMain->tableView()->horizontalHeader();
    for (int column = 0; column < w->tvMain->columnCount(); ++column) {
        if (w->tvMain->isColumnVisible(column)) {
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
        }
    }
    const int code = w->tvMain->columnIndex(QStringLiteral("tvMainCode"));
    EXPECT_GE(header->sectionSize(code),
              w->tvMain->fontMetrics().horizontalAdvance(QStringLiteral("Count = 100000")) + 8);
}

TEST_F(ItemWindowInMainTest, FailedCreationLeavesNoWindowBehind)
{
    ASSERT_NE(openFromMenu(), nullptr);
    messages.clear();
    const int subs = int(main->mdiArea()->subWindowList().size());

    {
        // No server: the lookup reload fails first.
        EnvGuard nowhere("CORLEX_BIZAPP", QByteArray());
        EXPECT_EQ(openFromMenu(), nullptr);
    }
    // An unreadable options file: the window had joined the list and leaves it again.
    QDir().mkpath(QStringLiteral("Common"));
    QFile broken(OptionsFileName());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<broken");
    broken.close();
    EXPECT_EQ(openFromMenu(), nullptr);

    EXPECT_EQ(messages.errors.size(), 2);
    EXPECT_EQ(int(main->mdiArea()->subWindowList().size()), subs);
    EXPECT_EQ(windowListCaptions(*main), QStringList{"Maintain Stock Item..."});
    QApplication::processEvents();
    EXPECT_EQ(int(main->mdiArea()->subWindowList().size()), subs);
}

// A change not posted yet is not lost by closing the window unasked.
TEST_F(ItemWindowTest, ClosingWithAChangeNotPostedAsksFirst)
{
    // A window that closes frees itself (later); the test lets go of it first.
    auto closed = [](std::unique_ptr<TfmSTItem>& w) {
        if (!w->close())
            return false;
        w.release();
        QApplication::processEvents();
        return true;
    };
    auto w = open();
    list(*w);
    EXPECT_TRUE(closed(w)) << "a listing alone is nothing to lose";
    EXPECT_TRUE(messages.questions.isEmpty());

    w = open();
    list(*w);
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("5%"));
    click(w->btnChange);
    messages.answer = false;
    EXPECT_FALSE(w->close());
    ASSERT_EQ(messages.questions.size(), 1);
    EXPECT_EQ(messages.questions[0],
              QStringLiteral("The prices changed in this window are not posted. Close it and discard them?"));
    click(w->btnPost); // Cancel again: still not posted
    EXPECT_FALSE(w->close());
    messages.answer = true;
    click(w->btnPost);
    messages.questions.clear();
    EXPECT_TRUE(closed(w));
    EXPECT_TRUE(messages.questions.isEmpty());
}

// No two controls of the window answer to the same Alt letter, and its buttons each have one.
TEST_F(ItemWindowTest, EveryControlHasALetterOfItsOwn)
{
    auto w = open();
    EXPECT_EQ(sharedMnemonics(*w), QStringList());
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(w->btnGetFile),
                               static_cast<QAbstractButton*>(w->btnChange), static_cast<QAbstractButton*>(w->btnPost)})
        EXPECT_FALSE(QKeySequence::mnemonic(b->text()).isEmpty()) << b->text().toStdString();
}

// Listing again throws the workspace away: with a change not posted it asks first, as
// closing does. What counts as unposted is a change run or a value typed into a grid, not
// a mark, and a new listing leaves nothing unposted.
TEST_F(ItemWindowTest, ListingAgainWithAChangeNotPostedAsksFirst)
{
    auto w = open();
    list(*w);
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("5%"));
    click(w->btnChange);
    focusItem(*w, QStringLiteral("A1"));
    const QStringList changed = column(w->tvUOM, QStringLiteral("REFPRICE"));
    messages.answer = false;
    click(w->btnGetFile);
    ASSERT_EQ(messages.questions.size(), 1);
    EXPECT_EQ(messages.questions[0],
              QStringLiteral("The prices changed in this window are not posted. List again and discard them?"));
    focusItem(*w, QStringLiteral("A1"));
    EXPECT_EQ(column(w->tvUOM, QStringLiteral("REFPRICE")), changed) << "kept";

    messages.answer = true;
    click(w->btnGetFile);
    EXPECT_EQ(messages.questions.size(), 2);
    messages.questions.clear();
    ASSERT_TRUE(w->close()) << "nothing is unposted after a new listing";
    w.release(); // a window that closes frees itself
    QApplication::processEvents();
    EXPECT_TRUE(messages.questions.isEmpty());

    // A mark is no unposted work; a typed price is.
    w = open();
    list(*w);
    clickMark(*w, rowOf(w->tvMain, QStringLiteral("CODE"), QStringLiteral("B2")));
    click(w->btnGetFile);
    EXPECT_TRUE(messages.questions.isEmpty());
    focusItem(*w, QStringLiteral("A1"));
    QAbstractItemModel* units = w->tvUOM->tableView()->model();
    ASSERT_TRUE(
        units->setData(units->index(0, w->tvUOM->columnIndex(QStringLiteral("REFPRICE"))), QStringLiteral("9.99")));
    messages.answer = false;
    EXPECT_FALSE(w->close());
    EXPECT_EQ(messages.questions.size(), 1);
    messages.answer = true;
}

// Ctrl+F4 closes the active inner window, asking first about a change not posted.
TEST_F(ItemWindowInMainTest, CtrlF4ClosesTheActiveWindowAskingFirst)
{
    TfmSTItem* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    list(*w);
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("5%"));
    click(w->btnChange);
    messages.answer = false;
    QTest::keyClick(w->frPriceCalc->cxTEFormula, Qt::Key_F4, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(messages.questions.size(), 1);
    EXPECT_EQ(windowListCaptions(*main), QStringList{"Maintain Stock Item..."});
    messages.answer = true;
    QTest::keyClick(w->frPriceCalc->cxTEFormula, Qt::Key_F4, Qt::ControlModifier);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // a closed window frees itself
    EXPECT_TRUE(windowListCaptions(*main).isEmpty());
}

// Inside the window its own buttons' Alt letters win over the main window's menu bar:
// Alt+C presses Change, where the menu's "Price Calculator..." answers to the same letter.
TEST_F(ItemWindowInMainTest, TheWindowsOwnLettersWinOverTheMenuBar)
{
    TfmSTItem* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(QKeySequence::mnemonic(main->menuBar()->actions().value(1)->text()),
              QKeySequence(QStringLiteral("Alt+C")));
    list(*w);
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("5%"));
    ASSERT_TRUE(w->btnChange->isEnabled());
    QSignalSpy changed(w->btnChange, &QAbstractButton::clicked);
    QTest::keyClick(w->frPriceCalc->cxTEFormula, Qt::Key_C, Qt::AltModifier);
    QTest::qWait(300); // the button's animated click
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(windowListCaptions(*main), QStringList{"Maintain Stock Item..."}) << "no calculator opened";
    EXPECT_TRUE(w->btnPost->isEnabled()) << "the change ran";
}

TEST_F(ItemWindowInMainTest, TheProgramStaysOpenWhileAWindowKeepsAChangeNotPosted)
{
    TfmSTItem* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    list(*w);
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("5%"));
    click(w->btnChange);
    messages.answer = false;
    EXPECT_FALSE(main->close());
    EXPECT_EQ(messages.questions.size(), 1);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(windowListCaptions(*main), QStringList{"Maintain Stock Item..."});
    messages.answer = true;
    EXPECT_TRUE(main->close());
}
// Tab goes through the steps as they read: Step 1 top to bottom, Step 2, Step 3 with
// Change last, the grids, the buttons under them, and round to Step 1 again.
TEST_F(ItemWindowTest, TabFollowsTheSteps)
{
    auto w = open();
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("10%"));
    list(*w);
    click(w->btnChange); // every button enabled
    ASSERT_TRUE(w->btnPost->isEnabled());
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));

    QWidget* first = w->frRSStockGroup->edCode;
    ASSERT_NE(first, nullptr);
    const QList<QWidget*> round = tabRound(first);
    QWidget* step2 = w->frPriceCalc->parentWidget();
    QWidget* grids = w->findBox->parentWidget(); // the find box and the grids under it
    ASSERT_TRUE(grids->isAncestorOf(w->tvMain));
    const QList<int> sections =
        sectionsOf(round, {w->gbStep1, step2, w->gbStep3, grids, w->btnExportPreview, w->btnPost});
    EXPECT_TRUE(std::is_sorted(sections.begin(), sections.end())) << sectionList(sections);
    for (int s = 0; s < 6; ++s)
        EXPECT_TRUE(sections.contains(s)) << "section " << s << " in " << sectionList(sections);
    auto at = [&](QWidget* w) { return round.indexOf(w); };
    // Step 1 as it reads: the selectors (tax last), the date, the kinds of item, the price
    // lists, Grid Mode, then the button.
    const QList<QWidget*> step1 = {first,
                                   w->frRSTax->edCode,
                                   w->frDS->edSelectDate,
                                   w->edPrintStockControlItem,
                                   w->edPrintInActiveItem,
                                   w->edHasSellingPrice,
                                   w->edHasPurchasePrice,
                                   w->edGridMode,
                                   w->btnGetFile};
    for (qsizetype i = 1; i < step1.size(); ++i)
        EXPECT_GT(at(step1[i]), at(step1[i - 1])) << str(step1[i]->objectName());
    EXPECT_EQ(sections.value(at(w->btnGetFile) + 1), 1) << "Step 2 follows Get Stock Items List";
    EXPECT_EQ(at(w->btnChange) + 1, at(w->findBox->editor())) << "Change ends Step 3";
    EXPECT_EQ(at(w->findBox->editor()) + 1, at(w->tvMain->tableView())) << "the find box goes just before its grid";
    EXPECT_EQ(round.last(), w->btnPost);
}

TEST_F(ItemWindowTest, AWorkbookOfSeveralSheetsAsksForTheSheet)
{
    // Written by LibreOffice: a sheet "Notes" before the sheet "Prices".
    TfmSTItem::setImportFileChooser([](QWidget*) { return QStringLiteral(GPC_FIXTURES "/prices.ods"); });
    ScopeExit noChooser([] { TfmSTItem::setImportFileChooser({}); });
    auto w = open();
    list(*w);
    QStringList offered;
    QStringList header;
    QTimer::singleShot(0, [&] {
        auto* ask = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(ask, nullptr);
        offered = ask->comboBoxItems();
        ask->setTextValue(QStringLiteral("Prices"));
        QTimer::singleShot(0, [&] {
            auto* mapping = qobject_cast<TfmPriceListMapping*>(QApplication::activeModalWidget());
            ASSERT_NE(mapping, nullptr);
            for (int c = 0; c < mapping->tvRows->columnCount(); ++c)
                header.append(mapping->tvRows->horizontalHeaderItem(c)->text());
            mapping->reject();
        });
        ask->accept();
    });
    click(w->btnImport);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Notes"), QStringLiteral("Prices")}));
    EXPECT_EQ(header, (QStringList{QStringLiteral("Code"), QStringLiteral("UOM"), QStringLiteral("Ref Cost"),
                                   QStringLiteral("Cust Disc"), QStringLiteral("Cust Date From")}));
}

// The find box moves the focused item to the next whose code or description holds the
// text anywhere, letter case ignored, as one types; Enter and F3 go on to the next, Shift+F3
// back, both round the end. A text no item holds leaves the focused item and says so.
// Nothing is marked or filtered.
TEST_F(ItemWindowTest, FindBoxGoesFromMatchToMatch)
{
    auto w = open();
    EXPECT_FALSE(w->findBox->isEnabled()) << "nothing listed yet";
    list(*w);
    ASSERT_TRUE(w->findBox->isEnabled());
    w->ClearAll1->trigger();
    clickMark(*w, 2); // marks of both kinds to keep
    const QStringList marks = column(w->tvMain, QStringLiteral("Checked"));
    ASSERT_EQ(marks, (QStringList{"F", "F", "T", "F"}));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QLineEdit* box = w->findBox->editor();
    w->tvMain->tableView()->setFocus();
    QTest::keyClick(w->tvMain->tableView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), box) << "Ctrl+F goes to the box";
    box->setFocus();
    focusItem(*w, QStringLiteral("A1"));
    auto* status = w->findBox->findChild<QLabel*>(QStringLiteral("lbFindStatus"));
    ASSERT_NE(status, nullptr);

    const struct {
        const char* typed; // replaces the box's text; none: the key is pressed in the box
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* focused;
        bool found;
    } steps[] = {
        {"ch", 0, {}, "C3", true},                 // description, start of a word, other case
        {"B2", 0, {}, "B2", true},                 // code
        {"d4", 0, {}, "D4", true},                 // code, other case
        {"RRY", 0, {}, "C3", true},                // inside the description
        {"a", 0, {}, "D4", true},                  // Cherry holds none: on to Date
        {nullptr, Qt::Key_Return, {}, "A1", true}, // round the end
        {nullptr, Qt::Key_Enter, {}, "B2", true},
        {nullptr, Qt::Key_F3, {}, "D4", true},
        {nullptr, Qt::Key_F3, Qt::ShiftModifier, "B2", true},
        {nullptr, Qt::Key_F3, Qt::ShiftModifier, "A1", true},
        {nullptr, Qt::Key_F3, Qt::ShiftModifier, "D4", true}, // round the start
        {"1apple", 0, {}, "A1", false},                       // "1" finds A1; code and description are not one text
        {"zz", 0, {}, "A1", false},
        {nullptr, Qt::Key_F3, {}, "A1", false},
        {"", 0, {}, "A1", true}, // an empty box finds nothing and says nothing
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed ? std::string("typed ") + step.typed : "key " + std::to_string(step.key));
        if (step.typed) {
            box->clear();
            QTest::keyClicks(box, QString::fromLatin1(step.typed));
        } else {
            QTest::keyClick(box, Qt::Key(step.key), step.modifiers);
        }
        EXPECT_EQ(cell(w->tvMain, w->tvMain->focusedRow(), QStringLiteral("CODE")), QString::fromLatin1(step.focused));
        EXPECT_EQ(w->findBox->notFound(), !step.found);
        EXPECT_EQ(status->isVisible(), !step.found);
        EXPECT_EQ(box->palette().color(QPalette::Text) == ChangePreviewColors::down(), !step.found);
        EXPECT_EQ(QApplication::focusWidget(), box) << "Enter stays in the box";
    }
    EXPECT_EQ(w->tvMain->rowCount(), 4);
    EXPECT_EQ(column(w->tvMain, QStringLiteral("Checked")), marks);
    EXPECT_EQ(w->engine().MainDataSet.fieldByName(QStringLiteral("CODE"))->asString(), QStringLiteral("A1"))
        << "the detail grids follow the found item";

    // F3 in the grid goes on with the box's text, in the order the grid shows.
    QTest::keyClicks(box, QStringLiteral("E")); // Apple, Cherry, Date
    EXPECT_EQ(cell(w->tvMain, w->tvMain->focusedRow(), QStringLiteral("CODE")), QStringLiteral("A1"));
    w->tvMain->tableView()->sortByColumn(w->tvMain->columnIndex(QStringLiteral("CODE")), Qt::DescendingOrder);
    w->tvMain->tableView()->setFocus();
    const struct {
        Qt::KeyboardModifiers modifiers;
        const char* focused;
    } keys[] = {{{}, "D4"}, {{}, "C3"}, {{}, "A1"}, {Qt::ShiftModifier, "C3"}};
    for (const auto& k : keys) {
        QTest::keyClick(w->tvMain->tableView(), Qt::Key_F3, k.modifiers);
        EXPECT_EQ(cell(w->tvMain, w->tvMain->focusedRow(), QStringLiteral("CODE")), QString::fromLatin1(k.focused));
    }
}

// The box finds by the rows as they are now: a row changed on its own, or every row at
// once (as a listing or a change run tells the grid), after the box last read them.
TEST_F(ItemWindowTest, FindBoxFollowsChangedRows)
{
    auto w = open();
    list(*w);
    QLineEdit* box = w->findBox->editor();
    QTest::keyClicks(box, QStringLiteral("banana"));
    ASSERT_EQ(cell(w->tvMain, w->tvMain->focusedRow(), QStringLiteral("CODE")), QStringLiteral("B2"));

    DataSet& items = w->engine().MainDataSet;
    Field* description = items.fieldByName(QStringLiteral("DESCRIPTION"));
    auto rename = [&](const char* code, const char* name) {
        ASSERT_TRUE(items.locate(QStringLiteral("CODE"), {Value(QString::fromLatin1(code))}));
        items.edit();
        description->setAsString(QString::fromUtf8(name));
        items.post();
    };
    const struct {
        const char* typed;
        const char* focused;
        bool found;
    } searches[] = {{"cherry", "D4", false}, {"BLUE", "C3", true}, {"apple", "D4", false}, {"brûlée", "A1", true}};
    auto search = [&](int from, int to) {
        focusItem(*w, QStringLiteral("D4"));
        for (int i = from; i < to; ++i) {
            SCOPED_TRACE(searches[i].typed);
            box->setText(QString::fromUtf8(searches[i].typed)); // pasted, not letter by letter
            EXPECT_EQ(cell(w->tvMain, w->tvMain->focusedRow(), QStringLiteral("CODE")),
                      QString::fromLatin1(searches[i].focused));
            EXPECT_EQ(w->findBox->notFound(), !searches[i].found);
        }
    };
    rename("C3", "Blueberry"); // the grid hears of the one row
    search(0, 2);
    {
        auto held = holdControls(items); // the grid hears of every row once
        rename("A1", "CRÈME BRÛLÉE");    // letters beyond ASCII fold too
    }
    search(2, 4);
}

// "Mark Codes..." marks exactly the items of the codes pasted (each code as the company
// stores it, whatever separates them) and clears every other item, then says how many
// codes were found and names those that were not, the first thirty of them.
TEST_F(ItemWindowTest, MarkCodesMarksExactlyThoseItems)
{
    auto w = open();
    EXPECT_FALSE(markCodes(w->MarkCodes1, QStringLiteral("A1"))) << "nothing listed: nothing to ask";
    list(*w);
    const QList<QAction*> menu = w->PopupMenu1->actions();
    ASSERT_EQ(menu.indexOf(w->MarkCodes1), menu.indexOf(w->ClearAll1) + 1);
    EXPECT_EQ(w->MarkCodes1->text(), QStringLiteral("Mark Codes..."));

    QString many;
    QStringList named;
    for (int i = 1; i <= 35; ++i) {
        const QString code = QStringLiteral("U%1").arg(i, 2, 10, QLatin1Char('0'));
        many += code + QLatin1Char('\n');
        if (i <= 30)
            named.append(code);
    }
    const QString tail = QStringLiteral("; every other row is cleared.");
    const struct {
        QString pasted;
        QStringList marks; // A1, B2, C3, D4
        QString message;
    } cases[] = {
        {QStringLiteral("A1\nC3\n"), {"T", "F", "T", "F"}, QStringLiteral("2 of 2 item codes found and marked") + tail},
        {QStringLiteral("d4, B2;x9\tA1 "),
         {"T", "T", "F", "F"},
         QStringLiteral("2 of 4 item codes found and marked") + tail + QStringLiteral("\n\nNot found (2): d4, x9")},
        {QStringLiteral(" \n C3 \t C3 ,,; "),
         {"F", "F", "T", "F"},
         QStringLiteral("1 of 1 item codes found and marked") + tail},
        {QStringLiteral("ZZ"),
         {"F", "F", "F", "F"},
         QStringLiteral("0 of 1 item codes found and marked") + tail + QStringLiteral("\n\nNot found (1): ZZ")},
        {many + QStringLiteral("D4"),
         {"F", "F", "F", "T"},
         QStringLiteral("1 of 36 item codes found and marked") + tail + QStringLiteral("\n\nNot found (35): ") +
             named.join(QStringLiteral(", ")) + QStringLiteral(" and 5 more")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(str(c.pasted));
        messages.clear();
        ASSERT_TRUE(markCodes(w->MarkCodes1, c.pasted));
        EXPECT_EQ(column(w->tvMain, QStringLiteral("Checked")), c.marks);
        EXPECT_EQ(messages.information, QStringList{c.message});
        EXPECT_TRUE(messages.errors.isEmpty()) << str(messages.errors.join('\n'));
    }

    // Cancel, or a list of nothing but separators (Mark stays disabled), changes nothing.
    messages.clear();
    ASSERT_TRUE(markCodes(w->MarkCodes1, QStringLiteral("A1"), false));
    ASSERT_TRUE(markCodes(w->MarkCodes1, QStringLiteral(" ,;\n\t")));
    EXPECT_EQ(column(w->tvMain, QStringLiteral("Checked")), (QStringList{"F", "F", "F", "T"}));
    EXPECT_TRUE(messages.information.isEmpty());
}

// File › Recent Run Settings lists the files saved or opened last and opens one into the
// window the user is in.
TEST_F(ItemWindowInMainTest, RecentRunSettingsOpenIntoTheActiveWindow)
{
    TfmSTItem* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("7%"));
    const QString saved = work.filePath(QStringLiteral("seven.json"));
    w->saveRunSettings(saved);
    w->frPriceCalc->cxTEFormula->clear();

    emit main->mnuRecentRunSettings->aboutToShow();
    const QList<QAction*> recent = main->mnuRecentRunSettings->actions();
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent[0]->text(), QStringLiteral("&1 ") + saved);
    recent[0]->trigger();
    EXPECT_TRUE(messages.errors.isEmpty()) << str(messages.errors.join('\n'));
    EXPECT_EQ(w->frPriceCalc->cxTEFormula->text(), QStringLiteral("7%"));
}

// A file of one company's prices without a company column: the company is chosen once in
// the mapping dialog, among the customers and suppliers (a company column disables it).
TEST_F(ItemWindowTest, ThePriceListsCompanyIsChosenOnceWhenNoColumnNamesIt)
{
    QFile csv(work.filePath(QStringLiteral("agreed.csv")));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("Code,UOM,Cust Price\nA1,BOX,26.50\n");
    csv.close();
    TfmSTItem::setImportFileChooser([&](QWidget*) { return csv.fileName(); });
    ScopeExit noChooser([] { TfmSTItem::setImportFileChooser({}); });
    auto w = open();
    w->edHasSellingPrice->click();
    list(*w);
    QString counts;
    QStringList offered;
    gpc::test::answerImportDialogs(counts, true, [&](TfmPriceListMapping& mapping) {
        for (int i = 0; i < mapping.cbCompany->count(); ++i)
            offered.append(mapping.cbCompany->itemText(i));
        EXPECT_TRUE(mapping.cbCompany->isEnabled());
        mapping.cbColumns[1]->setCurrentIndex(mapping.cbColumns[1]->findData(QStringLiteral("company")));
        EXPECT_FALSE(mapping.cbCompany->isEnabled()) << "a company column names the company";
        mapping.cbColumns[1]->setCurrentIndex(mapping.cbColumns[1]->findData(QStringLiteral("unit")));
        mapping.cbCompany->setCurrentText(QStringLiteral("C1"));
    });
    click(w->btnImport);
    EXPECT_EQ(offered, (QStringList{"", "C1", "S1"}));
    EXPECT_TRUE(counts.startsWith(QStringLiteral("1 matched,"))) << str(counts);
    focusItem(*w, QStringLiteral("A1"));
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("STOCKVALUE")), (QStringList{"2.4", "26.5"}));
}
