/*
 * Drives the by-company price window against a small company on the reference server, mostly with
 * simulated clicks and keys, and checks what the window shows, what it writes and what it refuses.
 * The usual path is to list the companies, set a formula, press Change, which alters the listed
 * rows in the window alone, and press Post, which writes the marked rows. Marks and prices are
 * read from the price grid, which shows the focused company's rows, so a test focuses a company
 * before it reads them. What was written is read from the company's database by row key. The
 * fixture builds a fresh company, folder, clock and message recorder for each test, so no test
 * depends on another.
 */
#include "app/main_window.h"
#include "app/window_factories.h"
#include "cli/cli_run.h"
#include "options/file/options_file.h"
#include "platform/scope_exit.h"
#include "platform/services/clock.h"
#include "platform/widgets/currency_edit.h"
#include "platform/widgets/dataset_table_model.h"
#include "platform/widgets/date_editor.h"
#include "platform/widgets/grid_find_box.h"
#include "platform/widgets/grid_view.h"
#include "platform/widgets/lookup_combo_box.h"
#include "platform/widgets/radio_group.h"
#include "platform/widgets/user_messages.h"
#include "pricecalc/window/price_calc_frame.h"
#include "pricechange/company/engine/company_engine.h"
#include "pricechange/company/window/company_window.h"
#include "pricechange/window/change_chart_panel.h"
#include "pricechange/window/change_legend.h"
#include "pricechange/window/price_list_dialogs.h"
#include "selectors/date_selector.h"
#include "selectors/record_selector.h"
#include "support/company_builder.h"
#include "support/env_guard.h"
#include "support/import_dialogs.h"
#include "support/mark_codes.h"
#include "support/message_recorder.h"
#include "support/mnemonics.h"
#include "support/tab_order.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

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

namespace {

// A small company on the reference server, the options file in a folder of its own and
// no user configuration.
class CompanyWindowTest : public ::testing::Test {
protected:
    // Declared first because `config` takes its path from it. Members are destroyed in reverse
    // order, so the folder outlives the server, the company and the environment guard.
    QTemporaryDir work;
    // Taken while the fixture is constructed, before SetUp moves into the temporary folder, so it
    // still holds the folder the test program was started in.
    QString previousDir = QDir::currentPath();
    EnvGuard config{"XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toUtf8()};
    // Collects the errors, information and questions the window raises, so a test can compare them
    // word for word. Its `answer` is the reply a question gets. The lists grow through a test, so
    // a test that checks a second round clears them first.
    MessageRecorder messages;
    CompanyBuilder company;
    std::unique_ptr<ScopedBizApp> server;

    void SetUp() override
    {
        QDir::setCurrent(work.path());
        // A fixed time keeps whatever the window derives from the clock the same on every run.
        setClock([] { return QDateTime(QDate(2024, 12, 13), QTime(9, 5, 9)); });
        // Two customers and two suppliers are the least that can show a selector picking one
        // company and leaving out another.
        company.profile(QStringLiteral("ACME"))
            .group(QStringLiteral("FRUIT"))
            .customer(QStringLiteral("C1"), QStringLiteral("Cash Sales"))
            .customer(QStringLiteral("C2"), QStringLiteral("Second Customer"))
            .supplier(QStringLiteral("S1"), QStringLiteral("Fruit Farm"))
            .supplier(QStringLiteral("S2"), QStringLiteral("Veg Farm"));
        // Row keys 11 to 14 are customer prices and 21 and 22 supplier prices; serverPrice() finds
        // rows by these keys. Item A1 has rows for both customers and both suppliers, in two
        // units, so a wrong company, unit or price list shows up as a wrong key. The two figures
        // after the unit's rate are its price and its cost; the margin test works from the cost,
        // 1.80 for PCS and 40.00 for CTN.
        company.item(QStringLiteral("A1"), QStringLiteral("Apple"))
            .group(QStringLiteral("FRUIT"))
            .unit(QStringLiteral("PCS"), "1", "2.50", "1.80")
            .unit(QStringLiteral("CTN"), "24", "55.00", "40.00")
            .customerPrice(PriceRow(QStringLiteral("PCS"), "2.40").key(11).company(QStringLiteral("C1")))
            .customerPrice(PriceRow(QStringLiteral("CTN"), "50.00").key(12).company(QStringLiteral("C1")))
            .customerPrice(PriceRow(QStringLiteral("PCS"), "2.60").key(13).company(QStringLiteral("C2")))
            .supplierPrice(PriceRow(QStringLiteral("PCS"), "1.50").key(21).company(QStringLiteral("S1")))
            .supplierPrice(PriceRow(QStringLiteral("CTN"), "30.00").key(22).company(QStringLiteral("S2")))
            .note(QStringLiteral("plain note"));
        // A second item under C2 alone, so C2's price rows (13 and 14) come from two items while
        // C1's (11 and 12) both belong to A1.
        company.item(QStringLiteral("B2"), QStringLiteral("Banana"))
            .group(QStringLiteral("FRUIT"))
            .unit(QStringLiteral("PCS"), "1", "1.00", "0.60")
            .customerPrice(PriceRow(QStringLiteral("PCS"), "0.90").key(14).company(QStringLiteral("C2")));
        // The server comes up last because build() has to see the whole company. A window opened
        // in a test body therefore finds it in place.
        server = std::make_unique<ScopedBizApp>(company.build());
    }

    void TearDown() override
    {
        // An empty function drops the fixed time, so that it does not leak into tests that run
        // later in the same program.
        setClock({});
        // Leave the temporary folder before `work` is destroyed, since its destructor deletes the
        // folder.
        QDir::setCurrent(previousDir);
    }

    // Opens a window at a fixed size and lets it lay itself out, because the clicks are aimed at
    // real widget positions. The caller owns the window; a test that closes it successfully must
    // give up the pointer first, as PostingAndClosingAskFirst does.
    std::unique_ptr<TfmSTItemCo> open()
    {
        auto window = std::make_unique<TfmSTItemCo>();
        window->resize(1280, 800);
        window->show();
        QApplication::processEvents();
        return window;
    }

    // Presses a button with the mouse instead of calling its click(), so the press goes through
    // the widget's own hit testing.
    static void click(QAbstractButton* button)
    {
        QPoint at = button->rect().center();
        // A check box or radio button reacts only to a press on its indicator or its text. In a
        // wide layout the middle of the widget can be empty space, where a click would do nothing,
        // so the point is the centre of the indicator as the current style draws it.
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            at = button->style()
                     ->subElementRect(qobject_cast<QCheckBox*>(button) ? QStyle::SE_CheckBoxIndicator
                                                                       : QStyle::SE_RadioButtonIndicator,
                                      &option, button)
                     .center();
        }
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
    }

    // Reads the edit value and not the display text, so a price comes back without padding: 2.60
    // reads as "2.6" and 50.00 as "50". Tests that care about the formatted text use shownText()
    // instead.
    static QString cell(GridView* grid, int row, const QString& field)
    {
        const int column = grid->columnIndex(field);
        return grid->tableView()->model()->index(row, column).data(Qt::EditRole).toString();
    }
    // The values of one field from the top row to the bottom one. On the price grid these are the
    // rows of the focused company only.
    static QStringList column(GridView* grid, const QString& field)
    {
        QStringList out;
        for (int row = 0; row < grid->rowCount(); ++row)
            out.append(cell(grid, row, field));
        return out;
    }
    // The marks of every price row, company by company (C1, then C2), as the price grid
    // shows them.
    static QStringList marks(TfmSTItemCo& w)
    {
        // Focuses the two customers in turn, so it leaves C2 focused. A test that goes on with C1
        // has to focus it again.
        QStringList out;
        for (const char* company : {"C1", "C2"}) {
            focusCompany(w, QString::fromLatin1(company));
            out += column(w.tvCustPrice, QStringLiteral("Checked"));
        }
        return out;
    }
    static QString focusedCompany(TfmSTItemCo& w)
    {
        return cell(w.tvMain, w.tvMain->focusedRow(), QStringLiteral("CODE"));
    }
    static void focusCompany(TfmSTItemCo& w, const QString& code)
    {
        // The code must be in the list: indexOf gives -1 for one that is not, and that would be
        // passed on as the row.
        w.tvMain->setFocusedRow(int(column(w.tvMain, QStringLiteral("CODE")).indexOf(code)));
        // Lets pending events run before the caller reads the price grid.
        QApplication::processEvents();
    }
    double serverPrice(int key) const
    {
        // Reads the company's database directly and not through the window, so it tells a posted
        // price from one that is merely shown.
        return queryValue(company.path(),
                          QStringLiteral("SELECT StockValue FROM ST_ITEM_PRICE WHERE DtlKey=%1").arg(key))
            .toDouble();
    }
    QString serverNote(const char* code) const
    {
        return queryValue(company.path(),
                          QStringLiteral("SELECT Note FROM ST_ITEM WHERE Code='%1'").arg(QLatin1String(code)));
    }
};

} // namespace

// No two controls of the window answer to the same Alt letter; its buttons each have one.
TEST_F(CompanyWindowTest, EveryControlHasALetterOfItsOwn)
{
    auto w = open();
    // sharedMnemonics() lists the clashes, so an empty list is the pass and a failure prints the
    // controls that share a letter.
    EXPECT_EQ(sharedMnemonics(*w), QStringList()) << sharedMnemonics(*w).join(u'\n').toStdString();
    // The casts give the braced list a single element type, without which the loop could not
    // deduce it.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(w->btnGetFile),
                               static_cast<QAbstractButton*>(w->btnChange), static_cast<QAbstractButton*>(w->btnPost)})
        EXPECT_FALSE(QKeySequence::mnemonic(b->text()).isEmpty()) << b->text().toStdString();
}

// Tab goes through the steps as they read: Step 1 top to bottom (the company type before
// Grid Mode and the button), Step 2, Step 3 with Change last, the grids, the buttons.
TEST_F(CompanyWindowTest, TabFollowsTheSteps)
{
    // Tab skips disabled controls, so the test first lists and runs a change to get Change and
    // Post enabled. Otherwise they would be missing from the round.
    auto w = open();
    click(w->btnGetFile);
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("10%"));
    click(w->btnChange); // every button enabled
    ASSERT_TRUE(w->btnPost->isEnabled());
    w->activateWindow();
    // Keyboard focus moves only in an active window, so the walk waits until the window system has
    // activated it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));

    // The walk starts at the stock group box, the first control of Step 1, and gives the widgets
    // in the order Tab reaches them. Each is then replaced by the index of the container that
    // holds it: 0 for Step 1, 1 for the price calculator, 2 for Step 3, 3 for the grids, 4 for the
    // export button and 5 for Post.
    const QList<QWidget*> round = tabRound(w->frRSStockGroup->edCode);
    const QList<int> sections = sectionsOf(round, {w->gbStep1->parentWidget(), w->frPriceCalc->parentWidget(),
                                                   w->gbStep3, w->grDetail, w->btnExportPreview, w->btnPost});
    // Sorted indices mean that Tab finishes one section before it enters the next: 0,0,1,2,3
    // passes, while 0,1,0 fails because it goes back. The loop after it makes sure that no section
    // is skipped, which sorting alone would not notice.
    EXPECT_TRUE(std::is_sorted(sections.begin(), sections.end())) << sectionList(sections);
    for (int s = 0; s < 6; ++s)
        EXPECT_TRUE(sections.contains(s)) << "section " << s << " in " << sectionList(sections);
    // The position in the round, or -1 for a widget Tab does not reach. A later Step 1 control
    // that is missing therefore fails the comparison with the one before it.
    auto at = [&](QWidget* w) { return round.indexOf(w); };
    const QList<QWidget*> step1 = {
        w->frRSStockGroup->edCode, w->frRSCategory->edCode, w->frDS->edSelectDate, w->edPrintInActiveItem,
        w->cxRGCompanyCustomer,    w->edGridMode,           w->btnGetFile};
    for (qsizetype i = 1; i < step1.size(); ++i)
        EXPECT_GT(at(step1[i]), at(step1[i - 1])) << step1[i]->objectName().toStdString();
    // value() gives 0 past the end of the list, so a button that wrongly came last would fail here
    // too and not read out of range.
    EXPECT_EQ(sections.value(at(w->btnGetFile) + 1), 1) << "Step 2 follows Get Stock Items List";
    EXPECT_EQ(sections.value(at(w->btnChange) + 1), 3) << "Change ends Step 3";
    EXPECT_EQ(at(w->grDetail->tabBar()) + 1, at(w->findBox->editor())) << "the tabs, then the find box on the first";
    EXPECT_EQ(at(w->findBox->editor()) + 1, at(w->tvMain->tableView())) << "the find box goes just before its grid";
    EXPECT_EQ(round.last(), w->btnPost);
}

// On a small screen as on a large one the window fills the area without scroll bars, and
// the company list keeps at least six rows in view.
TEST_F(CompanyWindowTest, OpensFillingTheAreaWithSixCompaniesInView)
{
    // The main window's size on screens of 1280x800 and 1920x1080, less a title bar.
    for (const QSize screen : {QSize(1280, 780), QSize(1920, 1060)}) {
        // Names the screen width in a failure, since the same checks run for both sizes.
        SCOPED_TRACE(screen.width());
        // A new main window for each size, so the layout of the first screen cannot carry over to
        // the second.
        TfmMain main;
        registerWindowFactories(main);
        main.resize(screen);
        main.show();
        QApplication::processEvents();
        main.actStockItemByCompany->trigger();
        // One pass of the event loop may only queue further layout work, so several passes run
        // before sizes are measured.
        for (int k = 0; k < 5; ++k)
            QApplication::processEvents();
        const auto subs = main.mdiArea()->subWindowList();
        ASSERT_EQ(subs.size(), 1);
        auto* w = qobject_cast<TfmSTItemCo*>(subs[0]->widget());
        ASSERT_NE(w, nullptr);
        // The window is not maximised by the test; it has to open at exactly the size of the area
        // by itself.
        EXPECT_EQ(subs[0]->geometry(), main.mdiArea()->viewport()->rect());
        auto* scroll = w->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        QTableView* list = w->tvMain->tableView();
        // The viewport leaves out the column headings, so this is room for six whole rows. With
        // rows 24 pixels high, for example, it must be at least 144 pixels.
        EXPECT_GE(list->viewport()->height(), 6 * list->verticalHeader()->defaultSectionSize());
    }
}

// Pins down the state of a window in which nothing has been done yet: captions, ticks, what is
// enabled and the grid columns. The other tests start from these defaults, for instance the ticked
// Customer Price box and the disabled Change and Post.
TEST_F(CompanyWindowTest, OpensWithTheControlsOfTheThreeSteps)
{
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Maintain Stock Itemn - By Company..."));
    EXPECT_EQ(w->minimumSize(), QSize(880, 660));
    EXPECT_EQ(w->frPriceCalc->cxCEInput->value(), 12345.1234);
    EXPECT_EQ(w->frPriceCalc->cxSEDec->value(), 4);
    // Captions are compared with their ampersands and leading spaces, so a changed Alt letter or
    // indent fails too. The push buttons are expected unticked because isChecked() is false for a
    // button that cannot be checked.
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
        {w->cxRGCompanyCustomer, "Customer Price", true, true},
        {w->cxRGCompanySupplier, "Supp&lier Price", true, false},
        {w->edGridMode, "Grid Mode", true, false},
        {w->btnGetFile, "&Get Stock Items List", true, false},
        {w->edCustomerPrice, "Customer Price", true, true},
        {w->edCustDisc, "Discount", true, false},
        {w->edCustDateFrom, "Date From", true, false},
        {w->edCustDateTo, "Date To", true, false},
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
    EXPECT_EQ(w->cxRGCompany->title(), QStringLiteral(" Compan&y Type"));
    EXPECT_EQ(w->gbStep1->title(), QStringLiteral("Select Data Range and Option :-"));
    EXPECT_EQ(w->gbStep3->title(), QStringLiteral(" Step 3 : Select the Field(s) to be Update "));
    EXPECT_TRUE(w->frRSCustomerPrice->isEnabled());
    EXPECT_FALSE(w->frRSSupplierPrice->isEnabled());
    // The customer selector already offers C1 and C2 before anything is listed.
    EXPECT_EQ(w->frRSCustomerPrice->lookupDataSet()->recordCount(), 2);
    EXPECT_FALSE(w->edUpType->isEnabled());
    // Index -1 means that no entry is chosen, so the user has to pick one after ticking the box.
    EXPECT_EQ(w->edUpType->currentIndex(), -1);
    EXPECT_TRUE(w->lbTimer->isHidden());
    EXPECT_EQ(w->edGridMode->toolTip(), QStringLiteral("For database where records more then 10,000..."));
    EXPECT_EQ(w->edUpdateNote->toolTip(), QStringLiteral("Will update to Note field..."));

    // Grid columns: captions in order and which are shown.
    QStringList shown;
    // A column without a caption falls back to its field name. The test is for a null caption and
    // not an empty one, because the first column has a deliberately blank heading, which has to
    // appear as "" in the list.
    for (const GridView::Column& c : w->tvCustPrice->columns()) {
        if (c.visible)
            shown.append(c.caption.isNull() ? c.field : c.caption);
    }
    EXPECT_EQ(shown, (QStringList{"", "Item Code", "Item Description", "UOM", "Qty", "Orig. Unit Price", "Unit Price",
                                  "Change", "Discount", "Date From", "Date To"}));
    EXPECT_EQ(w->tvMain->columns()[0].caption, QStringLiteral("Code"));
    EXPECT_EQ(w->tvMain->columns()[1].caption, QStringLiteral("Company Name"));
}

// A change run with a margin: customer prices below their unit's cost plus margin are
// flagged and their rows unmarked, the price grid shows the preview's colours and
// percentages, the panel the run's counts, the export what the command line prints, and
// the posting leaves the flagged rows alone.
TEST_F(CompanyWindowTest, ChangeRunPreviewAndMarginGuard)
{
    auto w = open();
    click(w->btnGetFile);
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("10%"));
    // The button ids of the output group are the OutputMode values. Reduce turns the formula into
    // 10% off; the tests that leave the mode alone get an increase.
    click(w->frPriceCalc->cxRGOutput->button(int(OutputMode::Reduce)));
    w->frPriceCalc->setDecimals(2);
    EXPECT_FALSE(w->edMarginPct->isEnabled());
    click(w->edMinMargin);
    EXPECT_TRUE(w->edMarginPct->isEnabled());
    // The lowest allowed price becomes cost times 1.30: 1.80 gives 2.34 for A1 in PCS, 40.00 gives
    // 52.00 for CTN, and 0.60 gives 0.78 for B2.
    w->edMarginPct->setValue(30);
    click(w->btnChange);
    ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    // 10% down with 30% over cost: C1's PCS (2.16 < 2.34) and CTN (45 < 52) rows fall
    // below; C2's PCS row lands on the line (2.34) and B2's (0.81 over 0.78) keeps it.
    EXPECT_EQ(messages.information,
              QStringList{marginGuardMessage(2, 2, *MarginRule::parse(QStringLiteral("30")), MarkedUnit::PriceRows)});

    // Reads any model role of a price cell by field name. Like cell(), it sees the focused company
    // only, so the row numbers below change their meaning with each focusCompany().
    auto role = [&](int row, const char* name, int role) {
        const int c = w->tvCustPrice->columnIndex(QLatin1String(name));
        return w->tvCustPrice->tableView()->model()->index(row, c).data(role);
    };
    focusCompany(*w, QStringLiteral("C1"));
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("Checked")), (QStringList{"F", "F"}));
    // A flagged row carries both signs: the text colour of a falling price and the background of a
    // price below the margin. C2's rows further down have the first without the second.
    EXPECT_EQ(role(0, "STOCKVALUE", Qt::ForegroundRole).value<QColor>(), ChangePreviewColors::down());
    EXPECT_TRUE(role(0, "STOCKVALUE", DataSetTableModel::FlaggedRole).toBool());
    EXPECT_EQ(role(0, "STOCKVALUE", Qt::BackgroundRole).value<QColor>(), ChangePreviewColors::flagged());
    // The change column is derived from the old and new price: (2.16 - 2.40) / 2.40 is -10%.
    EXPECT_EQ(role(0, "STOCKVALUEChange", Qt::DisplayRole).toString(), QStringLiteral("-10.00%"));
    EXPECT_EQ(w->tvCustPrice->shownText(0, w->tvCustPrice->columnIndex(QStringLiteral("STOCKVALUE"))),
              QStringLiteral("2.16"));
    EXPECT_EQ(w->tvCustPrice->shownText(0, w->tvCustPrice->columnIndex(QStringLiteral("STOCKVALUEChange"))),
              QStringLiteral("-10.00%"));
    // The discount was not touched: no colour.
    EXPECT_FALSE(role(0, "DISCOUNT", Qt::ForegroundRole).isValid());
    focusCompany(*w, QStringLiteral("C2"));
    // A price exactly on the line passes: 2.60 less 10% is 2.34, and 1.80 plus 30% is 2.34 as
    // well. Only a price under the line loses its mark.
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("Checked")), (QStringList{"T", "T"}));
    EXPECT_EQ(role(0, "STOCKVALUE", Qt::ForegroundRole).value<QColor>(), ChangePreviewColors::down());
    EXPECT_FALSE(role(0, "STOCKVALUE", DataSetTableModel::FlaggedRole).toBool());
    EXPECT_FALSE(role(0, "STOCKVALUE", Qt::BackgroundRole).isValid());

    // The two rows below the margin are counted under Down as well, so the figures overlap: four
    // prices fell, and two of those four are flagged.
    EXPECT_EQ(w->pnPreview->countsLabel()->text(),
              QStringLiteral("Up: 0    Down: 4    Unchanged: 0    Below margin: 2"));
    // All four prices moved by the same -10%, so the chart has a single bar, and it holds all
    // four.
    ASSERT_EQ(w->pnPreview->bins().size(), 1u);
    EXPECT_EQ(w->pnPreview->bins()[0].count, 4);
    EXPECT_EQ(w->lgPreview->flaggedLabel()->text(), QStringLiteral("Below margin"));

    ASSERT_TRUE(w->btnExportPreview->isEnabled());
    const QString path = work.filePath(QStringLiteral("preview.csv"));
    w->exportPreview(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Lines end in CR LF; skipping empty parts drops the piece after the last line end.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The export includes the flagged rows although they are no longer marked, with the reason in
    // the last field. For the other rows that field is empty, hence the trailing comma. The old
    // price comes before the new one.
    EXPECT_EQ(lines, (QStringList{"kind,code,uom,rate,company,dtlkey,field,old,new,flag",
                                  "cust,A1,PCS,1,C1,11,price,2.4,2.16,below-margin",
                                  "cust,A1,CTN,24,C1,12,price,50,45,below-margin",
                                  "cust,A1,PCS,1,C2,13,price,2.6,2.34,", "cust,B2,PCS,1,C2,14,price,0.9,0.81,"}));
    // The export leaves the grids where they were.
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("DTLKEY")), (QStringList{"13", "14"}));

    // Posting leaves the flagged rows as they are on the server.
    click(w->btnPost);
    // Rows 11 and 12 lost their marks to the guard and keep their old prices; 13 and 14 get the
    // previewed ones.
    EXPECT_EQ(serverPrice(11), 2.4);
    EXPECT_EQ(serverPrice(12), 50.0);
    EXPECT_EQ(serverPrice(13), 2.34);
    EXPECT_EQ(serverPrice(14), 0.81);

    // A new listing empties the preview; the supplier type has no guard.
    click(w->btnGetFile);
    EXPECT_EQ(w->pnPreview->countsLabel()->text(),
              QStringLiteral("Up: 0    Down: 0    Unchanged: 0    Below margin: 0"));
    click(w->cxRGCompanySupplier);
    // Moving to suppliers both disables the guard and unticks it, so a tick made for customers
    // cannot stay in force unseen.
    EXPECT_FALSE(w->edMinMargin->isEnabled());
    EXPECT_FALSE(w->edMinMargin->isChecked());
}

TEST_F(CompanyWindowTest, TheCompanyTypeSwitch)
{
    auto w = open();
    // Unticked first, so that the tick found after the switch must have been set by the switch.
    click(w->edCustomerPrice);
    EXPECT_FALSE(w->edCustomerPrice->isChecked());
    click(w->cxRGCompanySupplier);
    EXPECT_EQ(w->edCustomerPrice->text(), QStringLiteral("Supplier Price"));
    EXPECT_TRUE(w->edCustomerPrice->isChecked());
    EXPECT_FALSE(w->edBaseRefCost->isEnabled());
    EXPECT_FALSE(w->edBaseRefCost->isChecked());
    EXPECT_FALSE(w->frRSCustomerPrice->isEnabled());
    EXPECT_TRUE(w->frRSSupplierPrice->isEnabled());
    // On the way back the Ref Cost box is usable again but stays unticked.
    click(w->cxRGCompanyCustomer);
    EXPECT_EQ(w->edCustomerPrice->text(), QStringLiteral("Customer Price"));
    EXPECT_TRUE(w->edBaseRefCost->isEnabled());
    EXPECT_FALSE(w->edBaseRefCost->isChecked());
    EXPECT_TRUE(w->frRSCustomerPrice->isEnabled());
    EXPECT_FALSE(w->frRSSupplierPrice->isEnabled());
}

// Follows the two rules that enable Change. Ticking a field box enables it once there is a
// listing, even without a formula; unticking a box, typing a discount or finishing a listing makes
// it depend on the formula.
TEST_F(CompanyWindowTest, TheChangeButtonFollowsTheFormulaAndTheBoxes)
{
    auto w = open();
    click(w->edCustDisc);
    EXPECT_FALSE(w->btnChange->isEnabled()); // no listing yet
    click(w->btnGetFile);
    EXPECT_FALSE(w->btnChange->isEnabled()); // no formula: the formula rule at the end of a listing
    // The box was ticked before the listing, so the first click unticks it and the second ticks
    // it. It is that tick which enables Change while the formula is still empty.
    click(w->edCustDisc);
    click(w->edCustDisc);
    EXPECT_TRUE(w->btnChange->isEnabled());
    click(w->edCustDateTo);
    // Discount is still ticked here, yet Change goes off, because unticking a box looks at the
    // formula, and that is empty.
    click(w->edCustDateTo); // unticked: the formula rule again
    EXPECT_FALSE(w->btnChange->isEnabled());
    QTest::keyClicks(w->cxDisc, QStringLiteral("5%"));
    EXPECT_FALSE(w->btnChange->isEnabled());
    w->frPriceCalc->cxTEFormula->setText(QStringLiteral("10%"));
    // The same typing that had no effect a moment ago enables the button now that there is a
    // formula.
    QTest::keyClicks(w->cxDisc, QStringLiteral("+1"));
    EXPECT_TRUE(w->btnChange->isEnabled());
    click(w->edUpdateBy);
    EXPECT_TRUE(w->edUpType->isEnabled());
    EXPECT_TRUE(w->edUpValue->isEnabled());
    click(w->edUpdateBy);
    EXPECT_FALSE(w->edUpType->isEnabled());
    EXPECT_FALSE(w->edUpValue->isEnabled());

    // Grid mode says what it switches off when it is ticked, not when it is unticked.
    click(w->edGridMode);
    click(w->edGridMode);
    // Two clicks but one message: the tick gives it and the untick gives none.
    EXPECT_EQ(messages.information, QStringList{TfmSTItemCo::GridModeMessage});
}

// List, change and post through the buttons, in both company types; the server is read back.
TEST_F(CompanyWindowTest, ListChangeAndPostInBothTypes)
{
    auto w = open();
    // The formula is set before the listing, so Change is enabled as soon as the listing ends,
    // without a field box being touched.
    w->frPriceCalc->cxTEFormula->setText(QStringLiteral("10%"));
    w->frPriceCalc->cxSEDec->setValue(2);
    click(w->edUpdateNote);
    click(w->btnGetFile);
    EXPECT_FALSE(w->lbTimer->isHidden());
    EXPECT_EQ(column(w->tvMain, QStringLiteral("CODE")), (QStringList{"C1", "C2"}));
    EXPECT_EQ(w->tvMain->footerText(0), QStringLiteral("Count = 2"));
    focusCompany(*w, QStringLiteral("C1"));
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("DTLKEY")), (QStringList{"11", "12"}));
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("Description")), (QStringList{"Apple", "Apple"}));
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("Checked")), (QStringList{"T", "T"}));
    EXPECT_TRUE(w->glCustPrice->text().startsWith(QStringLiteral("Cust. Price")));
    ASSERT_TRUE(w->btnChange->isEnabled());
    EXPECT_FALSE(w->btnPost->isEnabled());

    // C2's first row is unmarked by a click in its grid.
    focusCompany(*w, QStringLiteral("C2"));
    QTableView* table = w->tvCustPrice->tableView();
    const int checked = w->tvCustPrice->columnIndex(QStringLiteral("Checked"));
    // visualRect() is in viewport coordinates, so the click has to go to the viewport and not to
    // the table itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(0, checked)).center());
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("Checked")), (QStringList{"F", "T"}));

    click(w->btnChange);
    EXPECT_TRUE(w->btnPost->isEnabled());
    // Change passes over the unmarked row, which stays at 2.6, while 0.90 plus 10% becomes 0.99.
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("STOCKVALUE")), (QStringList{"2.6", "0.99"}));
    click(w->btnPost);
    // The five values are three prices (rows 11, 12 and 14) and one note for each of the two
    // items. Row 13 was unmarked and does not count as skipped.
    EXPECT_EQ(
        messages.information,
        QStringList{
            "Record Successfully Updated\n\n2 item(s) and 5 value(s) written; 0 item(s) and 0 value(s) skipped."});
    EXPECT_EQ(serverPrice(11), 2.64);
    EXPECT_EQ(serverPrice(12), 55.0);
    EXPECT_EQ(serverPrice(13), 2.6);
    EXPECT_EQ(serverPrice(14), 0.99);
    // Supplier row 21 belongs to the same item but to the other price list, so a customer posting
    // must not touch it.
    EXPECT_EQ(serverPrice(21), 1.5);
    EXPECT_TRUE(serverNote("A1").contains(QStringLiteral("Old Cust. Price: 2.4")));

    // Suppliers: the supplier selector picks S2 alone.
    messages.clear();
    // The second round reuses the window, so it also shows that a posting leaves the window fit
    // for a new listing of the other type. Formula, decimals and history box keep their settings.
    click(w->cxRGCompanySupplier);
    w->frRSSupplierPrice->setText(QStringLiteral("S2"));
    click(w->btnGetFile);
    EXPECT_EQ(column(w->tvMain, QStringLiteral("CODE")), QStringList{"S2"});
    EXPECT_TRUE(w->glCustPrice->text().startsWith(QStringLiteral("Supp. Price")));
    click(w->btnChange);
    click(w->btnPost);
    // Two values this time: the price of row 22, 30.00 plus 10%, and A1's note. Row 21 belongs to
    // S1, which was not listed, and keeps its price.
    EXPECT_EQ(
        messages.information,
        QStringList{
            "Record Successfully Updated\n\n1 item(s) and 2 value(s) written; 0 item(s) and 0 value(s) skipped."});
    EXPECT_EQ(serverPrice(22), 33.0);
    EXPECT_EQ(serverPrice(21), 1.5);
    EXPECT_TRUE(serverNote("A1").contains(QStringLiteral("Old Supp. Price: 30")));
}

// The other type's selector keeps what it holds, but only the chosen type's selector
// filters the list.
TEST_F(CompanyWindowTest, OnlyTheChosenTypesSelectorPicksCompanies)
{
    auto w = open();
    click(w->edGridMode); // the company grid loads only the rows it shows
    // Filled in while the customer type is chosen and left there. It must have no effect on the
    // supplier listing that follows.
    w->frRSCustomerPrice->setText(QStringLiteral("C2"));
    click(w->cxRGCompanySupplier);
    click(w->btnGetFile);
    // The supplier selector is empty, which means no restriction, so both suppliers come up in
    // spite of the C2 held by the other selector.
    EXPECT_EQ(column(w->tvMain, QStringLiteral("CODE")), (QStringList{"S1", "S2"}));
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
    w->frRSSupplierPrice->setText(QStringLiteral("S1"));
    click(w->cxRGCompanyCustomer);
    EXPECT_EQ(w->frRSCustomerPrice->Text(), QStringLiteral("C2"));
    click(w->btnGetFile);
    EXPECT_EQ(column(w->tvMain, QStringLiteral("CODE")), QStringList{"C2"});
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
}

// Rows listed as customer rows stay customer rows after the switch moves: the caption says
// so, and posting writes them into the customer list with the customer labels.
TEST_F(CompanyWindowTest, PostingFollowsTheTypeOfTheListing)
{
    auto w = open();
    w->frPriceCalc->cxTEFormula->setText(QStringLiteral("10%"));
    w->frPriceCalc->cxSEDec->setValue(2);
    click(w->edUpdateNote);
    click(w->btnGetFile);
    click(w->cxRGCompanySupplier);
    // The switch alone neither clears nor reloads the rows. The caption warns that they still
    // belong to the type they were listed under.
    EXPECT_EQ(w->glCustPrice->text(), QStringLiteral("Cust. Price: rows of the customer price lists (listed under "
                                                     "\"Customer Price\": changed and posted there; list again for "
                                                     "supplier prices)"));
    click(w->btnChange);
    click(w->btnPost);
    // The six values are the four customer prices and one note for each of the two items.
    EXPECT_EQ(
        messages.information,
        QStringList{
            "Record Successfully Updated\n\n2 item(s) and 6 value(s) written; 0 item(s) and 0 value(s) skipped."});
    EXPECT_EQ(serverPrice(11), 2.64);
    EXPECT_EQ(serverPrice(21), 1.5);
    EXPECT_TRUE(serverNote("A1").contains(QStringLiteral("Old Cust. Price: 2.4")));
    // Neither the prices nor the labels in the note may follow the switch; any "Supp." here would
    // record a customer change as a supplier one.
    EXPECT_FALSE(serverNote("A1").contains(QStringLiteral("Supp.")));
}

TEST_F(CompanyWindowTest, MarkingCommandsOnTheCompanyGrid)
{
    auto w = open();
    click(w->btnGetFile);
    focusCompany(*w, QStringLiteral("C1"));
    w->ClearAll1->trigger();
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("Checked")), (QStringList{"F", "F"})); // shown at once
    w->tvMain->setHighlightedRows({1});                                                    // C2, with C1 focused
    // The command works on the highlighted companies together with the focused one: C2 is
    // highlighted and C1 focused, and the rows of both end up marked.
    w->MarkHighlighted1->trigger();
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("Checked")), (QStringList{"T", "T"}));
    focusCompany(*w, QStringLiteral("C2"));
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("Checked")), (QStringList{"T", "T"}));
    w->tvMain->setHighlightedRows({});
    // With nothing highlighted only the focused company counts, so C2's rows are cleared and C1's
    // stay marked.
    w->ClearHighlighted1->trigger();
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("Checked")), (QStringList{"F", "F"}));
    focusCompany(*w, QStringLiteral("C1"));
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("Checked")), (QStringList{"T", "T"}));
    w->MarkAll1->trigger();
    focusCompany(*w, QStringLiteral("C2"));
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("Checked")), (QStringList{"T", "T"}));
}

TEST_F(CompanyWindowTest, RateThatIsNoNumberIsRefusedAndTheOptionIsRemembered)
{
    auto w = open();
    w->frPriceCalc->cxTEFormula->setText(QStringLiteral("10%"));
    click(w->edUpdateNote);
    // The tick is written to the options file at once, before any listing or posting. The key has
    // to be spelled exactly as it is here to be found.
    EXPECT_EQ(ReadOption(OptionsFileName(), QStringLiteral("RecordChangeHistroy")), QStringLiteral("1"));
    click(w->btnGetFile);
    click(w->edUpdateBy);
    // Entry 1 limits the run by rate, as the error text below shows, so the value beside it has to
    // be a number.
    w->edUpType->setCurrentIndex(1);
    QTest::keyClicks(w->edUpValue, QStringLiteral("twelve"));
    click(w->btnChange);
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].contains(QStringLiteral("'twelve' is not a valid rate")))
        << messages.errors[0].toStdString();
    focusCompany(*w, QStringLiteral("C1"));
    // The run is refused as a whole before any row is altered: both prices are still the listed
    // ones.
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("STOCKVALUE")), (QStringList{"2.4", "50"}));
}

// Opened from the main window's command: a new window each time, each with its own server
// object and workspace.
TEST_F(CompanyWindowTest, TheMainWindowCommandOpensIndependentWindows)
{
    TfmMain main;
    registerWindowFactories(main);
    main.resize(1400, 1000);
    main.show();
    QApplication::processEvents();
    ASSERT_TRUE(main.actStockItemByCompany->isEnabled());
    main.actStockItemByCompany->trigger();
    main.actStockItemByCompany->trigger();
    QApplication::processEvents();
    // Creation order keeps subs[0] the window opened first, whichever of the two is active.
    const auto subs = main.mdiArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(subs.size(), 2);
    auto* first = qobject_cast<TfmSTItemCo*>(subs[0]->widget());
    auto* second = qobject_cast<TfmSTItemCo*>(subs[1]->widget());
    ASSERT_TRUE(first && second);
    QStringList captions;
    for (const auto& e : main.windowListEntries())
        captions.append(e.caption);
    EXPECT_EQ(captions, (QStringList{"Maintain Stock Itemn - By Company...", "Maintain Stock Itemn - By Company..."}));
    // The design's minimum; it opens filling the area (no scroll bars), and maximised it
    // fills the area.
    EXPECT_EQ(subs[0]->minimumSize(), QSize(880, 660));
    EXPECT_EQ(subs[0]->geometry(), main.mdiArea()->viewport()->rect());
    auto* scroll = first->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    subs[0]->showMaximized();
    QApplication::processEvents();
    EXPECT_EQ(subs[0]->size(), main.mdiArea()->viewport()->size());
    // Back to normal size before the rest, so that the first window is not closed while maximised.
    subs[0]->showNormal();
    QApplication::processEvents();

    click(first->btnGetFile);
    // Listing in the first window must leave the second without an open dataset; a shared engine
    // would show up here.
    EXPECT_TRUE(first->engine().MainDataSet.active());
    EXPECT_FALSE(second->engine().MainDataSet.active());
    EXPECT_NE(&first->engine(), &second->engine());
    subs[0]->close();
    QApplication::processEvents();
    ASSERT_EQ(main.windowListEntries().size(), 1);
    // Both windows carry the same caption, so the remaining entry is told apart by its window
    // pointer.
    EXPECT_EQ(main.windowListEntries().first().window, second);
}

// Posting asks first, naming the company and what it would write; a change run not yet
// posted makes closing ask, as in the by-item window.
TEST_F(CompanyWindowTest, PostingAndClosingAskFirst)
{
    // Closes the window and reports whether it let itself be closed. After a refusal the pointer
    // keeps owning it. After a successful close the window deletes itself, so the pointer must let
    // go before events are processed, or the window would be deleted twice.
    auto closed = [](std::unique_ptr<TfmSTItemCo>& w) {
        if (!w->close())
            return false;
        w.release(); // a window that closes frees itself
        QApplication::processEvents();
        return true;
    };
    auto w = open();
    click(w->btnGetFile);
    EXPECT_TRUE(closed(w)) << "a listing alone is nothing to lose";
    EXPECT_TRUE(messages.questions.isEmpty());

    w = open();
    w->frPriceCalc->cxTEFormula->setText(QStringLiteral("10%"));
    click(w->btnGetFile);
    click(w->btnChange);
    // From here each question is answered with no, so both closing and posting are called off.
    messages.answer = false;
    // Plain close() and not the helper, as the window is expected to stay open and is used further
    // on.
    EXPECT_FALSE(w->close());
    ASSERT_EQ(messages.questions.size(), 1);
    EXPECT_EQ(messages.questions[0],
              QStringLiteral("The prices changed in this window are not posted. Close it and discard them?"));
    messages.questions.clear();
    click(w->btnPost); // Cancel: nothing is written
    ASSERT_EQ(messages.questions.size(), 1);
    EXPECT_TRUE(messages.questions[0].contains(QStringLiteral("Customer Price")))
        << messages.questions[0].toStdString();
    EXPECT_TRUE(messages.information.isEmpty());
    EXPECT_EQ(serverPrice(11), 2.4);
    // A posting that was cancelled leaves the changes unposted, so closing has to ask again.
    EXPECT_FALSE(w->close());
    messages.answer = true;
    click(w->btnPost);
    EXPECT_EQ(serverPrice(11), 2.64);
    EXPECT_TRUE(messages.information.value(0).startsWith(QStringLiteral("Record Successfully Updated")));
    // Emptied so that the check at the end sees only what closing asks. The answer is now yes, so
    // a needless question would not keep the window open and would show only in this list.
    messages.questions.clear();
    EXPECT_TRUE(closed(w));
    EXPECT_TRUE(messages.questions.isEmpty());
}

TEST_F(CompanyWindowTest, ImportPriceListWritesTheRowsItNamesOnly)
{
    QFile csv(work.filePath(QStringLiteral("agreed.csv")));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    // The first line matches row 11. The second names C2 with CTN, a unit C2 has no price row for,
    // so it counts as not found and must not create one.
    csv.write("Code,Company,UOM,Cust Price\nA1,C1,PCS,2.55\nA1,C2,CTN,9\n");
    csv.close();
    TfmSTItemCo::setImportFileChooser([&](QWidget*) { return csv.fileName(); });
    // The chooser is static and refers to `csv`, a local variable. The guard is declared after
    // `csv` and so runs before it is destroyed, even when a failed ASSERT leaves the test early.
    ScopeExit noChooser([] { TfmSTItemCo::setImportFileChooser({}); });
    auto w = open();
    EXPECT_FALSE(w->btnImport->isEnabled());
    click(w->btnGetFile);
    ASSERT_TRUE(w->btnImport->isEnabled());

    QString counts;
    // Set up before the click, because the dialogs are answered while the click is still being
    // handled; `counts` is filled by the time it returns.
    gpc::test::answerImportDialogs(counts);
    click(w->btnImport);
    EXPECT_TRUE(counts.startsWith(QStringLiteral("1 matched, 0 unchanged, 1 not found"))) << counts.toStdString();
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(u'\n').toStdString();
    focusCompany(*w, QStringLiteral("C1"));
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("STOCKVALUE")), (QStringList{"2.55", "50"}));
    // A listing marks every row, but the import leaves marks only on the rows it matched. Posting
    // afterwards therefore writes nothing that the file does not name.
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("Checked")), (QStringList{"T", "F"}));
    focusCompany(*w, QStringLiteral("C2"));
    EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("Checked")), (QStringList{"F", "F"}));
    EXPECT_TRUE(w->edCustomerPrice->isChecked());
    // Imported prices can be posted directly, without a Change run.
    EXPECT_TRUE(w->btnPost->isEnabled());
}

// The find box above the company list finds companies by code or name, letter case
// ignored, as one types; Enter and F3 go on round the end. It marks no price row.
TEST_F(CompanyWindowTest, FindBoxGoesFromCompanyToCompany)
{
    auto w = open();
    EXPECT_FALSE(w->findBox->isEnabled()) << "nothing listed yet";
    click(w->btnGetFile);
    ASSERT_TRUE(w->findBox->isEnabled());
    EXPECT_EQ(w->findBox->editor()->placeholderText(), QStringLiteral("Code or company name"));
    focusCompany(*w, QStringLiteral("C2"));
    // Nothing is highlighted, so only the focused C2 loses its marks. The mixed pattern T, T, F, F
    // would show a mark set by the find box as well as one removed by it.
    w->ClearHighlighted1->trigger();
    const QStringList before = marks(*w);
    ASSERT_EQ(before, (QStringList{"T", "T", "F", "F"}));
    // marks() has left C2 focused, and the steps below are traced from C1.
    focusCompany(*w, QStringLiteral("C1"));
    QLineEdit* box = w->findBox->editor();
    // Typing searches from the focused company onward, that one included: "S" stays on C1 because
    // of "Cash Sales". Enter goes to the next match, "Second Customer", and once more wraps round
    // to C1. Shift+F3 goes backwards and wraps from C1 to C2. Text found nowhere leaves the focus
    // on C2 and sets the not-found sign.
    const struct {
        const char* typed; // replaces the text; none: Enter, or F3 with `shift`
        bool shift;
        const char* focused;
        bool found;
    } steps[] = {
        {"second", false, "C2", true}, {"c1", false, "C1", true},    {"S", false, "C1", true}, // Cash Sales holds it
        {nullptr, false, "C2", true},  {nullptr, false, "C1", true}, {nullptr, true, "C2", true},
        {"zz", false, "C2", false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed ? step.typed : "next");
        if (step.typed) {
            box->clear();
            QTest::keyClicks(box, QString::fromLatin1(step.typed));
        } else {
            QTest::keyClick(box, step.shift ? Qt::Key_F3 : Qt::Key_Return,
                            step.shift ? Qt::ShiftModifier : Qt::NoModifier);
        }
        EXPECT_EQ(focusedCompany(*w), QString::fromLatin1(step.focused));
        EXPECT_EQ(w->findBox->notFound(), !step.found);
    }
    // The box moves the focus and does not filter: both companies are still listed.
    EXPECT_EQ(w->tvMain->rowCount(), 2);
    EXPECT_EQ(marks(*w), before);
}

// "Mark Codes..." takes company codes: every price row of the companies found is marked,
// every other row cleared, and the codes not found are named.
TEST_F(CompanyWindowTest, MarkCodesMarksThePriceRowsOfThoseCompanies)
{
    auto w = open();
    click(w->btnGetFile);
    const QList<QAction*> menu = w->PopupMenu1->actions();
    // The command comes directly after Clear All in the popup menu.
    ASSERT_EQ(menu.indexOf(w->MarkCodes1), menu.indexOf(w->ClearAll1) + 1);
    focusCompany(*w, QStringLiteral("C1"));
    const QString tail = QStringLiteral("; every other row is cleared.");
    // The codes may be separated by semicolons, line breaks or spaces. Letter case counts here,
    // unlike in the find box: of "c1;C1\nC9" only C1 is found, hence 1 of 3 and two codes named.
    // Each case starts from the marks the one before left, so it also shows that old marks are
    // cleared.
    const struct {
        const char* pasted;
        QStringList marks; // C1's rows, then C2's
        QString message;
    } cases[] = {
        {"C2", {"F", "F", "T", "T"}, QStringLiteral("1 of 1 company codes found and marked") + tail},
        {"c1;C1\nC9",
         {"T", "T", "F", "F"},
         QStringLiteral("1 of 3 company codes found and marked") + tail + QStringLiteral("\n\nNot found (2): c1, C9")},
        {"C2 C1", {"T", "T", "T", "T"}, QStringLiteral("2 of 2 company codes found and marked") + tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        messages.clear();
        ASSERT_TRUE(markCodes(w->MarkCodes1, QString::fromLatin1(c.pasted)));
        // Checked before marks() is called, as that moves the focus itself. The price grid is read
        // next without refocusing, which shows that it is refreshed in place.
        EXPECT_EQ(focusedCompany(*w), QStringLiteral("C1")) << "the focused company stays";
        EXPECT_EQ(column(w->tvCustPrice, QStringLiteral("Checked")), c.marks.mid(0, 2)) << "shown at once";
        EXPECT_EQ(marks(*w), c.marks);
        // marks() ends on C2; the next case expects to start from C1.
        focusCompany(*w, QStringLiteral("C1"));
        EXPECT_EQ(messages.information, QStringList{c.message});
        EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(u'\n').toStdString();
    }
}

// The preview saved as a workbook imports back into a new listing row for row.
TEST_F(CompanyWindowTest, ThePreviewWorkbookImportsBackRowForRow)
{
    auto w = open();
    click(w->btnGetFile);
    QTest::keyClicks(w->frPriceCalc->cxTEFormula, QStringLiteral("10%"));
    click(w->frPriceCalc->cxRGOutput->button(int(OutputMode::Reduce)));
    w->frPriceCalc->setDecimals(2);
    click(w->btnChange);
    ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join(u'\n').toStdString();
    // The prices of all four rows in key order, 11 to 14, gathered by focusing each customer in
    // turn.
    auto prices = [&] {
        QStringList out;
        for (const QString& company : {QStringLiteral("C1"), QStringLiteral("C2")}) {
            focusCompany(*w, company);
            out.append(column(w->tvCustPrice, QStringLiteral("STOCKVALUE")));
        }
        return out;
    };
    EXPECT_EQ(prices(), (QStringList{"2.16", "45", "2.34", "0.81"}));
    const QString path = work.filePath(QStringLiteral("preview.xlsx"));
    w->exportPreview(path);

    TfmSTItemCo::setImportFileChooser([&](QWidget*) { return path; });
    ScopeExit noChooser([] { TfmSTItemCo::setImportFileChooser({}); });
    click(w->btnGetFile);
    // Nothing was posted, so the new listing brings back the server's prices. Without this step
    // the import would meet the prices it holds already and could not be seen to change anything.
    EXPECT_EQ(prices(), (QStringList{"2.4", "50", "2.6", "0.9"}));
    QString counts;
    gpc::test::answerImportDialogs(counts);
    click(w->btnImport);
    // None is unchanged because the workbook's new prices are compared with the freshly listed old
    // ones; all four rows find their partner by themselves.
    EXPECT_TRUE(counts.startsWith(QStringLiteral("4 matched, 0 unchanged, 0 not found"))) << counts.toStdString();
    EXPECT_EQ(prices(), (QStringList{"2.16", "45", "2.34", "0.81"}));
}

// A saved run by company: the type, the picked companies (one the company lacks is named
// and selects nothing) and the fields go into the controls, and the rows the user then
// lists and changes are those the command line gives from the same file.
TEST_F(CompanyWindowTest, ASavedRunGivesTheRowsTheCommandLineGives)
{
    const QString saved = work.filePath(QStringLiteral("suppliers.json"));
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // S9 does not exist in this company, while S1 does. The run must go ahead with S1 and say what
    // it left out.
    f.write(R"({"kind": "companies", "version": 1, "type": "supplier", "pick": ["S1", "S9"], "formula": "3",
               "mode": "increase", "decimals": 2, "fields": ["supp-price", "supp-disc"], "disc": "2%"})");
    f.close();
    auto w = open();
    w->openRunSettings(saved);
    ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join(u'\n').toStdString();
    EXPECT_EQ(messages.information.value(0),
              QStringLiteral("suppliers.json:\nSuppliers not in this company, left out: S9"));
    EXPECT_TRUE(w->cxRGCompanySupplier->isChecked());
    EXPECT_TRUE(w->edCustDisc->isChecked()) << "the discount box of the supplier rows";
    click(w->btnGetFile);
    click(w->btnChange);
    ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join(u'\n').toStdString();
    const QString preview = work.filePath(QStringLiteral("window.csv"));
    w->exportPreview(preview);
    QFile p(preview);
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    const QStringList windowRows = QString::fromUtf8(p.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // More than the heading line, as otherwise the loop below would pass without checking a single
    // row.
    ASSERT_GT(windowRows.size(), 1);
    for (const QString& row : windowRows.mid(1))
        EXPECT_TRUE(row.startsWith(QStringLiteral("supp,"))) << row.toStdString();

    // The command line reads the same settings file and the same company. The window has posted
    // nothing, so both start from the same prices.
    const gpc::test::CliRun cli = gpc::test::runInProcess({QStringLiteral("companies"), QStringLiteral("--settings"),
                                                           saved, QStringLiteral("--company"), company.path()});
    EXPECT_EQ(cli.status, 0) << cli.err.toStdString();
    // Compared whole and in order, heading included, so a difference in rounding, sorting or
    // format between window and command line fails here.
    EXPECT_EQ(cli.lines(), windowRows);
}
