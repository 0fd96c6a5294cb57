/*
 * Exercises the selector frame, made of a tick box, a code combo box and a "..." button, after
 * typing, picking, loading an XML packet and returning from the record dialog. Results are read as
 * shown text, as a code list, as data set rows and as XML, because the text may be a summary such
 * as "3 selected" while the codes themselves sit in the data set. The fixture hands its lookup
 * table to the view repository before binding the frame and takes it out again in TearDown. The
 * dialog test queues its clicks ahead of time, since the button's click does not return while the
 * modal dialog is open.
 */
#include "platform/dataset/datapacket.h"
#include "platform/widgets/grid_view.h"
#include "platform/widgets/lookup_combo_box.h"
#include "selectors/event_wait.h"
#include "selectors/lookup_view_repository.h"
#include "selectors/record_selector.h"
#include "selectors/record_selector_dialog.h"
#include "support/dataset_fixture.h"
#include "support/message_recorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::makeDataSet;
using gpc::test::processEventsUntil;

namespace {

// The XML packet of a selection table holding the codes, as GetXMLData writes it.
QString packet(const QStringList& codes)
{
    std::vector<std::vector<Value>> rows;
    for (const QString& code : codes)
        rows.push_back({code});
    // No index is set here, so the rows keep the order given; a test can pass C3, A1, B2 and see
    // whether the frame sorts them.
    auto ds = makeDataSet({{"Code", FieldType::String, 20}}, rows);
    return saveToXmlText(*ds);
}

// A stock group selector in a host window, bound as the by-item window binds it.
class SelectorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        lookup = makeDataSet({{"Code", FieldType::String, 20}, {"Description", FieldType::String, 60}},
                             {{"A1", "Alpha"}, {"B2", "Beta"}, {"C3", "Gamma"}, {"D4", "Delta"}});
        lookupSource.setDataSet(lookup.get());
        TLookupViewRepository::DataSources sources;
        sources.stockGroup = &lookupSource;
        // The repository now refers to a member of this fixture, which is why TearDown puts an
        // empty set of sources back before the fixture goes away.
        LookupViewRepository().setDataSources(sources);
        host.setWindowTitle(QStringLiteral("Maintain Stock Item..."));
        // The host is the Qt parent and deletes the frame, so the raw pointer is not deleted here.
        frame = new TfrSTGroupSelector(&host);
        frame->bindLookup(LookupViewRepository().gvSTGroup, QStringLiteral("gvSTGroupCode"), lookup.get());
        frame->setOnChange([this](QObject* sender) { changes.append(sender); });
        host.resize(300, 40);
        host.show();
        // Lets the pending show and layout events run before a test sends keys or mouse clicks to
        // the controls.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // A test that stopped early may leave the list open, so it is closed before the data
        // sources are taken away.
        frame->edCode->hidePopup();
        LookupViewRepository().setDataSources({});
        EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    }

    // Each selected code is followed by CR LF, so two codes read "B2\r\nD4\r\n". Empty text means
    // that no code restricts the selection, whether the frame is ticked or not.
    QString selectionText()
    {
        QString text;
        frame->GetData(nullptr, text);
        return text;
    }
    QStringList rows() { return gpc::test::columnTexts(*frame->DataSet(), "Code"); }
    // Selecting the old text first makes the keys replace it. The text arrives one key at a time,
    // so the frame passes through shorter texts before the one the test checks.
    void type(const QString& text)
    {
        QLineEdit* edit = frame->edCode->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Clicks the drop-down row whose record holds exactly this code. The code is field 0 here,
    // since the lookup table has no mark field as the dialog's data set does. The helper returns
    // after the click, because a pick may change or close the list it is walking through.
    void pick(const QString& code)
    {
        frame->edCode->showPopup();
        GridView* grid = frame->edCode->dropDownGrid();
        for (int row = 0; row < grid->rowCount(); ++row) {
            if (lookup->valueAt(grid->recNoOfRow(row) - 1, 0).toString() == code) {
                QTableView* table = grid->tableView();
                QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                                  table->visualRect(table->model()->index(row, 0)).center());
                return;
            }
        }
        FAIL() << "no row " << code.toStdString();
    }

    gpc::test::MessageRecorder messages;
    std::unique_ptr<DataSet> lookup;
    DataSource lookupSource{nullptr};
    // Comes after the lookup table and its source, so the host and the frame in it are destroyed
    // before the data they are bound to.
    QWidget host;
    TfrSTGroupSelector* frame = nullptr;
    QList<QObject*> changes;
};

} // namespace

TEST_F(SelectorFixture, ATypedCodeIsTakenAsTypedBlanksIncluded)
{
    EXPECT_TRUE(frame->AllRecords());
    EXPECT_EQ(selectionText(), QString());
    // The list holds "A1" without blanks, so this also shows that a typed code need not match a
    // list entry to be accepted.
    type(QStringLiteral(" A1 "));
    EXPECT_TRUE(frame->isTicked());
    EXPECT_FALSE(changes.isEmpty());
    EXPECT_FALSE(frame->AllRecords());
    EXPECT_EQ(selectionText(), QStringLiteral(" A1 \r\n"));
    EXPECT_EQ(rows(), QStringList({" A1 "}));
    EXPECT_EQ(frame->keyColumnIndex(), 0);
}

TEST_F(SelectorFixture, OneSelectedCodeIsReplacedOnlyByADifferentOne)
{
    struct Case {
        const char* typed;
        const char* kept;
    };
    // Both cases start from ABC. Typing "abc" differs in case alone and leaves the held spelling,
    // while "XYZ" is another code and takes its place.
    for (const Case& c : {Case{"abc", "ABC"}, Case{"XYZ", "XYZ"}}) {
        SCOPED_TRACE(c.typed);
        frame->setText(QStringLiteral("ABC"));
        EXPECT_EQ(rows(), QStringList({"ABC"}));
        type(QString::fromLatin1(c.typed));
        EXPECT_EQ(rows(), QStringList({QString::fromLatin1(c.kept)}));
        EXPECT_EQ(selectionText(), QString::fromLatin1(c.kept) + QStringLiteral("\r\n"));
    }
}

TEST_F(SelectorFixture, UntickingClearsEverythingAndATickWithoutACodeSelectsAll)
{
    type(QStringLiteral("B2"));
    ASSERT_EQ(rows(), QStringList({"B2"}));
    QTest::mouseClick(frame->edSelect, Qt::LeftButton);
    EXPECT_FALSE(frame->isTicked());
    EXPECT_EQ(frame->Text(), QString());
    EXPECT_EQ(frame->DataSet()->recordCount(), 0);
    EXPECT_EQ(selectionText(), QString());

    // Ticked without a code gives the same empty selection text as unticked, so isTicked() is what
    // separates the two states.
    QTest::mouseClick(frame->edSelect, Qt::LeftButton);
    EXPECT_TRUE(frame->isTicked());
    EXPECT_TRUE(frame->AllRecords());
    EXPECT_EQ(selectionText(), QString());
    QString xml;
    frame->GetXMLData(nullptr, xml);
    // An empty selection still gives a packet that declares the field. The blank after "<ROW" in
    // the next search keeps longer element names that begin the same way from matching.
    EXPECT_TRUE(xml.contains(QStringLiteral("attrname=\"Code\"")));
    EXPECT_FALSE(xml.contains(QStringLiteral("<ROW ")));
}

TEST_F(SelectorFixture, APacketSetsSeveralCodesWhateverTheCaseOfItsDeclaration)
{
    // Passed out of order on purpose: the selection text comes back as A1, B2, C3, in key order.
    frame->setText(packet({"C3", "A1", "B2"}));
    EXPECT_EQ(frame->Text(), QStringLiteral("3 selected"));
    EXPECT_TRUE(frame->isTicked());
    EXPECT_TRUE(changes.contains(frame));
    EXPECT_EQ(selectionText(), QStringLiteral("A1\r\nB2\r\nC3\r\n"));
    EXPECT_EQ(frame->DataSet()->recordCount(), 3); // reading leaves the three rows alone
    QString xml;
    frame->GetXMLData(nullptr, xml);
    EXPECT_EQ(xml.count(QStringLiteral("<ROW ")), 3);

    QString upper = packet({"D4", "B2"});
    // The replacement below swaps the first five characters blindly, so the packet has to start
    // with exactly this declaration. If the frame compared case, it would take the whole packet
    // for one long code.
    ASSERT_TRUE(upper.startsWith(QStringLiteral("<?xml")));
    upper.replace(0, 5, QStringLiteral("<?XML"));
    // Forgets the notifications of the first packet, so the check below can be met only by the
    // second one.
    changes.clear();
    frame->setText(upper);
    EXPECT_EQ(frame->Text(), QStringLiteral("2 selected"));
    EXPECT_TRUE(changes.contains(frame));
    EXPECT_EQ(selectionText(), QStringLiteral("B2\r\nD4\r\n"));

    frame->setText(QString());
    EXPECT_EQ(frame->Text(), QString());
    EXPECT_FALSE(frame->isTicked());
    EXPECT_TRUE(frame->AllRecords());
    EXPECT_EQ(frame->DataSet()->recordCount(), 0);
}

// "3 selected" is shown, not typed: it never becomes a code, and opening the list
// without picking changes nothing. Picking or typing replaces the codes.
TEST_F(SelectorFixture, TheSummaryIsNeverTakenAsACode)
{
    frame->setText(packet({"A1", "B2", "C3"}));
    frame->edCode->showPopup();
    ASSERT_TRUE(frame->edCode->isPopupVisible());
    QTest::keyClick(frame->edCode->dropDownGrid()->tableView(), Qt::Key_Escape);
    ASSERT_FALSE(frame->edCode->isPopupVisible());
    EXPECT_FALSE(frame->AllRecords());
    EXPECT_EQ(selectionText(), QStringLiteral("A1\r\nB2\r\nC3\r\n"));
    EXPECT_EQ(frame->Text(), QStringLiteral("3 selected"));

    // One picked code replaces all three held ones, and the text changes from the summary to the
    // code itself.
    pick(QStringLiteral("D4"));
    EXPECT_EQ(frame->Text(), QStringLiteral("D4"));
    EXPECT_EQ(selectionText(), QStringLiteral("D4\r\n"));

    frame->setText(packet({"A1", "B2", "C3"}));
    type(QStringLiteral("B2"));
    EXPECT_EQ(selectionText(), QStringLiteral("B2\r\n"));

    // A pick is taken exactly, also when it only differs in case from the code held.
    frame->setText(QStringLiteral("c3"));
    EXPECT_EQ(rows(), QStringList({"c3"}));
    // Typing would keep the held spelling here, as "abc" kept "ABC" in the earlier test; a pick
    // replaces "c3" by "C3".
    pick(QStringLiteral("C3"));
    EXPECT_EQ(selectionText(), QStringLiteral("C3\r\n"));
}

TEST_F(SelectorFixture, DisablingTheFrameDisablesItsControls)
{
    // Covers the "..." button too, so that the dialog cannot be opened from a disabled frame.
    frame->setEnabled(false);
    EXPECT_FALSE(frame->edSelect->isEnabled());
    EXPECT_FALSE(frame->edCode->isEnabled());
    EXPECT_FALSE(frame->btnMore->isEnabled());
    frame->setEnabled(true);
    EXPECT_TRUE(frame->edSelect->isEnabled());
    EXPECT_TRUE(frame->edCode->isEnabled());
    EXPECT_TRUE(frame->btnMore->isEnabled());
}

// The "..." button: the dialog opens modally with the frame's codes marked; the test
// clicks rows in it, then OK or Cancel.
TEST_F(SelectorFixture, TheDialogHandsTheMarkedCodesBackOnOkOnly)
{
    struct Case {
        const char* name;
        QString before; // the frame's Text before the dialog
        // Each click flips a mark, so a code that is already in the frame is taken off by clicking
        // it.
        QStringList clicks;
        bool ok;
        QString text;
        QString selection;
        bool ticked;
    };
    // In the third case B2 starts marked and its click removes the last mark, so OK empties the
    // frame and unticks it. ZZ finds no row to mark, so OK alone, without a click, drops it. The
    // cancel case marks C3 first to have something to discard.
    const Case cases[] = {
        {"three marks", QString(), {"D4", "A1", "B2"}, true, "3 selected", "A1\r\nB2\r\nD4\r\n", true},
        {"one mark", QString(), {"C3"}, true, "C3", "C3\r\n", true},
        {"the only mark taken off", "B2", {"B2"}, true, QString(), QString(), false},
        {"a code the list lacks is dropped", "ZZ", {}, true, QString(), QString(), false},
        {"cancel", packet({"A1", "B2"}), {"C3"}, false, "2 selected", "A1\r\nB2\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame->setText(c.before);
        QString title;
        // Queued before the button is pressed, because that click returns only when the modal
        // dialog has closed; the timer fires inside the dialog's event loop. The locals captured
        // by reference are still alive then, as the loop body is waiting in the click.
        QTimer::singleShot(0, [&] {
            TfmRecordSelector* dialog = frame->F;
            if (!dialog)
                return;
            // The frame's codes are marked at the end of loading; a click sent earlier could not
            // flip a mark that is not there yet.
            processEventsUntil([&] { return dialog->Loaded(); });
            title = dialog->windowTitle();
            QTableView* table = dialog->gvRecord->tableView();
            for (const QString& code : c.clicks) {
                for (int row = 0; row < dialog->gvRecord->rowCount(); ++row) {
                    if (dialog->cdsData.valueAt(dialog->gvRecord->recNoOfRow(row) - 1, 1).toString() == code)
                        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                                          table->visualRect(table->model()->index(row, 1)).center());
                }
            }
            // Has to be reached for each case: closing the dialog is what lets the click on the
            // "..." button return.
            QTest::mouseClick(c.ok ? dialog->Button1 : dialog->Button2, Qt::LeftButton);
        });
        QTest::mouseClick(frame->btnMore, Qt::LeftButton);
        EXPECT_EQ(frame->F, nullptr);
        EXPECT_EQ(title, QStringLiteral("Maintain Stock Item... - Select Stock Group..."));
        EXPECT_EQ(frame->Text(), c.text);
        EXPECT_EQ(selectionText(), c.selection);
        EXPECT_EQ(frame->isTicked(), c.ticked);
        EXPECT_EQ(frame->AllRecords(), c.selection.isEmpty());
    }
}

TEST_F(SelectorFixture, CustomerViewPaintsTheSearchTextUnderCompanyName)
{
    auto customers = makeDataSet({{"Code", FieldType::String, 20},
                                  {"CompanyName", FieldType::String, 60},
                                  {"CurrencyCode", FieldType::String, 6}},
                                 {{"300-A001", "Acme Trading", "USD"}, {"300-B002", "Bolt & Nut", "MYR"}});
    DataSource customerSource(customers.get());
    TLookupViewRepository::DataSources sources;
    sources.customer = &customerSource;
    LookupViewRepository().setDataSources(sources);
    TfrSTPriceTagSelector customer(&host);
    // Combines the price tag frame with the customer view: the caption belongs to the frame class,
    // while the columns and the footer come from the view.
    customer.bindLookup(LookupViewRepository().gvARCustomer, QStringLiteral("gvARCustomerCode"), customers.get());
    EXPECT_EQ(customer.FrameCaption(), QStringLiteral("Select Stock Price Tag..."));
    customer.edCode->showPopup();
    GridView* grid = customer.edCode->dropDownGrid();
    EXPECT_FALSE(grid->isColumnVisible(grid->columnIndex(QStringLiteral("gvARCustomerAgent"))));
    EXPECT_FALSE(grid->isColumnVisible(grid->columnIndex(QStringLiteral("gvARCustomerArea"))));
    EXPECT_EQ(grid->footerText(0), QStringLiteral("2"));

    // Counts strongly blue pixels in the bottom 24 pixel rows of the grid's image. The limits
    // accept pure blue (0, 0, 255) and shades close to it, but not a pale blue such as (100, 150,
    // 255), whose red and green are too high.
    auto bluePixels = [&] {
        const QImage image = grid->grab().toImage();
        int blue = 0;
        for (int y = image.height() - 24; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                blue += c.blue() > 200 && c.red() < 80 && c.green() < 80 ? 1 : 0;
            }
        }
        return blue;
    };
    // Finding none before the typing shows that the blue counted later comes from the search text.
    EXPECT_EQ(bluePixels(), 0);
    grid->tableView()->setFocus();
    QTest::keyClicks(grid->tableView(), QStringLiteral("300-b"));
    EXPECT_EQ(grid->incrementalSearchText(), QStringLiteral("300-b"));
    // A loose limit, since the exact number of pixels depends on the font and its smoothing.
    EXPECT_GT(bluePixels(), 10);
    customer.edCode->hidePopup();
}
