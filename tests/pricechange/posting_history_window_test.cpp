/*
 * Drives the posting history window against a temporary company database and a temporary journal.
 * The fixture builds the company, connects to it, then records one finished run for it and leaves
 * a run of another company open, so the window has both states to list. The tests read the window
 * through its table models and buttons, check a revert against the database itself, and read
 * exported files back from the journal's directory. The later tests open the window through the
 * main window's menu to check its reuse and its size.
 */
#include "app/main_window.h"
#include "app/window_factories.h"
#include "journal/posting_journal.h"
#include "pricechange/common/journal_link.h"
#include "pricechange/history/posting_history_window.h"
#include "server/ole.h"
#include "support/company_builder.h"
#include "support/message_recorder.h"
#include "support/temporary_journal.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::CompanyBuilder;
using gpc::test::MessageRecorder;
using gpc::test::queryValue;
using gpc::test::ScopedBizApp;
using gpc::test::TemporaryJournal;
using gpc::test::UnitRow;

namespace {

// Reads the display text through the view's own model, so the result follows the order and the
// search filter the user sees. An empty model gives an empty list.
QStringList column(QTableView* view, int c)
{
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        out.append(view->model()->index(r, c).data().toString());
    return out;
}

// A company as a run left it, and the journal of that run: A1's and B2's reference
// prices went from 2.5 and 1 to 2.75 and 1.1; B2's was set to 1.2 by hand since.
class PostingHistoryWindowTest : public ::testing::Test {
protected:
    // The declaration order matters: members are destroyed in reverse, so the open run goes before
    // the store it was made from, and the store before the temporary journal.
    TemporaryJournal journalFile;
    CompanyBuilder company;
    QString path;
    std::unique_ptr<ScopedBizApp> server;
    // Its answer is what a question gets, and it keeps the questions, errors and information
    // texts, so no dialog has to be clicked.
    MessageRecorder messages;
    std::unique_ptr<JournalStore> store;
    std::unique_ptr<PostingJournal> running; // a run of another window, not ended yet
    qint64 run = 0;
    qint64 other = 0;
    QStringList exported;

    void SetUp() override
    {
        company.profile(QStringLiteral("ACME"));
        // The prices are chosen against the run recorded below. A1 holds 2.75, just what the run
        // wrote, so it can be reverted; B2 holds 1.2 where the run wrote 1.1, so it has to be left
        // alone.
        company.item(QStringLiteral("A1"), QStringLiteral("Apple"))
            .unit(UnitRow(QStringLiteral("PCS"), "1").refPrice("2.75"));
        company.item(QStringLiteral("B2"), QStringLiteral("Banana"))
            .unit(UnitRow(QStringLiteral("PCS"), "1").refPrice("1.2"));
        path = company.build();
        server = std::make_unique<ScopedBizApp>(path);

        store = std::make_unique<JournalStore>(journalFile.path);
        // Read from the configured backend and not made up, so that the recorded run carries the
        // identity of the company the tests are connected to.
        const QString companyId = companyIdentity(configuredBizAppBackend());
        // Started before the other run and not finished, which gives it the older place in the
        // list and the state "running". It also holds no items, so its value table is empty.
        running = std::make_unique<PostingJournal>(*store, JournalRunInfo{QStringLiteral("company"),
                                                                          QStringLiteral("sqlite:/x.db"),
                                                                          QStringLiteral("OTHER"), QString()});
        other = running->runId();
        PostingJournal j(*store, {QStringLiteral("item"), companyId, QStringLiteral("ACME"), QStringLiteral("anna")});
        for (const char* code : {"A1", "B2"}) {
            const QString c = QString::fromLatin1(code);
            // The journal needs the database's real keys: a revert has to find the same item and
            // unit row again, and the builder assigned those keys.
            const qint64 docKey =
                queryValue(path, QStringLiteral("SELECT DocKey FROM ST_ITEM WHERE Code = '%1'").arg(c)).toLongLong();
            const qint64 unitKey =
                queryValue(path, QStringLiteral("SELECT DtlKey FROM ST_ITEM_UOM WHERE DocKey = %1").arg(docKey))
                    .toLongLong();
            // Each item is added with its old and new values, committed, and then marked saved by
            // the index add() returned.
            const int item = j.add(c, docKey,
                                   {{unitKey, QStringLiteral("PCS"), QStringLiteral("ref-price"),
                                     QString::fromLatin1(code[0] == 'A' ? "2.5" : "1"),
                                     QString::fromLatin1(code[0] == 'A' ? "2.75" : "1.1")}});
            j.commit();
            j.saved(item);
        }
        // Ends the run, which is what makes it show as "complete".
        j.finish();
        run = j.runId();
        // Replaces the file dialog. The suggested name is kept, so the tests can check it, but it
        // is placed in the temporary directory.
        TfmPostingHistory::setFileChooser([this](QWidget*, const QString& caption, const QString& suggested) {
            exported.append(caption);
            return journalFile.dir.filePath(suggested);
        });
    }
    // The chooser is set on the class, not on a window, and its lambda captures this fixture; left
    // in place it would outlive the fixture and refer to a destroyed object.
    void TearDown() override { TfmPostingHistory::setFileChooser({}); }

    // A file that can't be opened reads as empty text, so a missing export fails the caller's
    // check of its content.
    QString file(const QString& name) const
    {
        QFile f(journalFile.dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(PostingHistoryWindowTest, ShowsTheRunsNewestFirstAndARunsValuesNarrowedBySearch)
{
    TfmPostingHistory w(journalFile.path);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Posting History"));
    EXPECT_EQ(column(w.tvRuns, 0), (QStringList{QString::number(run), QString::number(other)}));
    EXPECT_EQ(column(w.tvRuns, 2), (QStringList{"ACME", "OTHER"}));
    EXPECT_EQ(column(w.tvRuns, 7), (QStringList{"complete", "running"}));
    EXPECT_EQ(w.currentRun(), run);
    EXPECT_EQ(column(w.tvValues, 0), (QStringList{"A1", "B2"}));
    EXPECT_EQ(column(w.tvValues, 3), (QStringList{"2.5", "1"}));
    EXPECT_EQ(column(w.tvValues, 4), (QStringList{"2.75", "1.1"}));

    // The search ignores case: "b2" finds B2.
    w.edSearch->setText(QStringLiteral("b2"));
    EXPECT_EQ(column(w.tvValues, 0), (QStringList{"B2"}));
    // The search looks at the values too, not just the codes: 2.75 is the new price of A1.
    w.edSearch->setText(QStringLiteral("2.75"));
    EXPECT_EQ(column(w.tvValues, 0), (QStringList{"A1"}));
    w.edSearch->clear();
    EXPECT_EQ(w.tvValues->model()->rowCount(), 2);

    // The export holds the whole run, whatever the search shows.
    w.edSearch->setText(QStringLiteral("b2"));
    w.btnExport->click();
    const QString csv = file(QStringLiteral("posting-run-%1.csv").arg(run));
    EXPECT_TRUE(csv.startsWith(QStringLiteral("item,code,dockey,dtlkey,row,field,old,new,state\r\n")))
        << csv.toStdString();
    // Three line ends are the header and two values, although the table shows one row at this
    // moment.
    EXPECT_EQ(csv.count(QStringLiteral("\r\n")), 3);

    w.selectRun(other);
    EXPECT_EQ(w.tvValues->model()->rowCount(), 0);
    EXPECT_FALSE(w.btnRevert->isEnabled()) << "a run still running is not reverted";
}

TEST_F(PostingHistoryWindowTest, RevertRunAsksThenWritesBackAndListsTheValuesItLeftAlone)
{
    TfmPostingHistory w(journalFile.path);
    // The first click is answered with no: the question must be asked, and the database must stay
    // as it was.
    messages.answer = false;
    w.btnRevert->click();
    ASSERT_EQ(messages.questions.size(), 1);
    // The question counts what the run recorded, 2 values in 2 items, though only one of them
    // turns out to be revertible.
    EXPECT_TRUE(messages.questions[0].startsWith(
        QStringLiteral("Revert run %1 of ACME: write back the old values of 2 value(s) in 2 item(s)?").arg(run)));
    // A1 was built first, so the lowest DocKey is its row; 2.75 shows that nothing was written
    // back.
    EXPECT_EQ(queryValue(path, QStringLiteral("SELECT RefPrice FROM ST_ITEM_UOM ORDER BY DocKey LIMIT 1")),
              QStringLiteral("2.75"));

    messages.answer = true;
    w.btnRevert->click();
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(column(w.tvValues, 0), (QStringList{"A1", "B2"})) << "the reverted run stays chosen";
    const auto prices = gpc::test::queryRows(path, QStringLiteral("SELECT RefPrice FROM ST_ITEM_UOM ORDER BY DocKey"));
    ASSERT_EQ(prices.size(), 2u);
    EXPECT_EQ(prices[0].value(0), QStringLiteral("2.5"));
    EXPECT_EQ(prices[1].value(0), QStringLiteral("1.2")) << "changed since the run: left alone";
    ASSERT_EQ(messages.information.size(), 1);
    EXPECT_TRUE(messages.information[0].contains(QStringLiteral("1 item(s) and 1 value(s) written back")));
    EXPECT_TRUE(
        messages.information[0].contains(QStringLiteral("1 value(s) were changed on the server since the run")));
    // The revert is journalled as a run of its own and takes row 0, which moves the reverted run
    // to row 1. It is only partly reverted because B2 was skipped.
    EXPECT_EQ(column(w.tvRuns, 7).value(1), QStringLiteral("partly reverted"));
    EXPECT_EQ(column(w.tvRuns, 3).value(0), QStringLiteral("revert of %1").arg(run));
    // isHidden() tells whether the label itself was hidden, which works here although the window
    // is never shown; isVisible() would be false in either case.
    EXPECT_FALSE(w.lbTimer->isHidden());

    // The conflict table sets what the run wrote, 1.1, beside what the server holds now, 1.2.
    EXPECT_EQ(column(w.tvConflicts, 0), (QStringList{"B2"}));
    EXPECT_EQ(column(w.tvConflicts, 3), (QStringList{"1.1"}));
    EXPECT_EQ(column(w.tvConflicts, 4), (QStringList{"1.2"}));
    ASSERT_TRUE(w.btnExportConflicts->isEnabled());
    w.btnExportConflicts->click();
    // The file is named after the revert's run, not the reverted one. Run ids count up, so it is
    // the next after the fixture's run.
    const QString csv = file(QStringLiteral("revert-run-%1-conflicts.csv").arg(run + 1));
    EXPECT_TRUE(csv.startsWith(QStringLiteral("code,dtlkey,row,field,written,server,reason\r\nB2,")))
        << csv.toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral(",PCS,ref-price,1.1,1.2,changed on the server since the run\r\n")));
}

TEST_F(PostingHistoryWindowTest, FileMenuOpensOneWindow)
{
    TfmMain main;
    registerWindowFactories(main);
    main.show();
    ASSERT_TRUE(main.actPostingHistory->isEnabled());
    main.actPostingHistory->trigger();
    // The second trigger must bring back the open window; a second subwindow would make the count
    // below 2.
    main.actPostingHistory->trigger();
    QApplication::processEvents();
    const auto subs = main.mdiArea()->subWindowList();
    ASSERT_EQ(subs.size(), 1);
    auto* w = qobject_cast<TfmPostingHistory*>(subs[0]->widget());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->tvRuns->model()->rowCount(), 2);
    ASSERT_EQ(main.windowListEntries().size(), 1);
    EXPECT_EQ(main.windowListEntries()[0].caption, QStringLiteral("Posting History"));
}

// The window opens as wide as its runs' columns need, bounded by the MDI area: no column
// is hidden behind a scroll bar when there is room.
TEST_F(PostingHistoryWindowTest, OpensAtTheSizeItsColumnsNeed)
{
    // The large size has room for the run columns; the small one checks that the wanted width
    // gives way to the MDI area.
    for (const QSize screen : {QSize(1280, 800), QSize(500, 400)}) {
        SCOPED_TRACE(screen.width());
        TfmMain main;
        registerWindowFactories(main);
        main.resize(screen);
        main.show();
        main.actPostingHistory->trigger();
        QApplication::processEvents();
        // A second pass handles the layout and resize work that the first may have posted.
        QApplication::processEvents();
        const auto subs = main.mdiArea()->subWindowList();
        ASSERT_EQ(subs.size(), 1);
        auto* w = qobject_cast<TfmPostingHistory*>(subs[0]->widget());
        const QSize area = main.mdiArea()->viewport()->size();
        EXPECT_LE(subs[0]->width(), area.width());
        EXPECT_LE(subs[0]->height(), area.height());
        if (screen.width() > 1000) {
            // A scroll bar whose maximum is 0 has nowhere to scroll, so the columns fit the
            // viewport.
            EXPECT_EQ(w->tvRuns->horizontalScrollBar()->maximum(), 0) << "every run column shows";
            EXPECT_GT(subs[0]->width(), 500);
        }
    }
}

TEST_F(PostingHistoryWindowTest, ALongNoteKeepsEveryValueColumnInView)
{
    // A run that replaced a note of several hundred characters (kept as its text).
    PostingJournal j(*store, {QStringLiteral("item"), companyIdentity(configuredBizAppBackend()),
                              QStringLiteral("ACME"), QStringLiteral("anna")});
    // The text has 50 characters, so twelve repeats make 600: far wider than the window if the
    // column were sized to its content.
    const QString note = QStringLiteral("Date: 13/12/2024 05:05:09 PM  Old Ref. Price: 2.5 ").repeated(12);
    // A note belongs to the item, not to a unit row, so the row key is absent and the row name
    // empty.
    const int item = j.add(QStringLiteral("A1"), 1,
                           {{std::nullopt, QString(), QStringLiteral("note"), note, QStringLiteral("Short note")}});
    j.commit();
    j.saved(item);
    j.finish();

    TfmMain main;
    registerWindowFactories(main);
    main.resize(1280, 800);
    main.show();
    main.actPostingHistory->trigger();
    QApplication::processEvents();
    QApplication::processEvents();
    auto* w = qobject_cast<TfmPostingHistory*>(main.mdiArea()->subWindowList().value(0)->widget());
    ASSERT_NE(w, nullptr);
    w->selectRun(j.runId());
    QApplication::processEvents();
    ASSERT_EQ(column(w->tvValues, 2), QStringList{QStringLiteral("note")});
    const int last = w->tvValues->model()->columnCount() - 1;
    // Compares the left edge of the last column with the viewport's width, so the column has to
    // begin in view; how much of it fits is not checked.
    EXPECT_LT(w->tvValues->columnViewportPosition(last), w->tvValues->viewport()->width())
        << "the last column starts at " << w->tvValues->columnViewportPosition(last);
}

} // namespace
