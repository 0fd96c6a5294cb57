#include "journal/posting_journal.h"
#include "support/env_guard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace gpc;
using gpc::test::EnvGuard;

namespace {

JournalRunInfo itemRun()
{
    return {QStringLiteral("item"), QStringLiteral("sqlite:/c/acme.db"), QStringLiteral("ACME"), QStringLiteral("anna"),
            0};
}

class JournalTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("sub/journal.db"));

    // One item with a unit value and its note, saved.
    static void savedItem(PostingJournal& j, const QString& code, qint64 docKey)
    {
        j.beginItem(code, docKey);
        j.value(7, QStringLiteral("PCS"), QStringLiteral("ref-price"), QStringLiteral("2.5"), QStringLiteral("2.75"));
        j.value(std::nullopt, QString(), QStringLiteral("note"), std::nullopt, QStringLiteral("line\r\n"));
        j.saving();
        j.saved();
    }

    // A stretch of items recorded ahead, each with one unit value, committed.
    static void recordAhead(PostingJournal& j, std::initializer_list<const char*> codes, const char* before = "1",
                            const char* after = "2")
    {
        j.beginAhead();
        for (const char* code : codes) {
            j.aheadItem(QString::fromLatin1(code), 1);
            j.value(7, QStringLiteral("PCS"), QStringLiteral("ref-price"), QString::fromLatin1(before),
                    QString::fromLatin1(after));
            j.aheadDone(true);
        }
        j.commitAhead();
    }
};

TEST_F(JournalTest, RecordsEachItemsValuesOldAndNewAndListsRunsNewestFirst)
{
    JournalStore store(path);
    {
        PostingJournal j(store, itemRun());
        savedItem(j, QStringLiteral("A1"), 1);
        j.beginItem(QStringLiteral("B2"), 2);
        j.skipped(QStringLiteral("changed on the server since the listing"), 3);
        savedItem(j, QStringLiteral("C3"), 3);
        j.finish();
        EXPECT_EQ(j.itemsWritten(), 2);
        EXPECT_EQ(j.valuesWritten(), 4);
    }
    JournalRunInfo second = itemRun();
    second.window = QStringLiteral("company");
    PostingJournal(store, second).finish();

    const std::vector<JournalRun> runs = store.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].window, QStringLiteral("company"));
    const JournalRun& r = runs[1];
    EXPECT_EQ(r.companyId, QStringLiteral("sqlite:/c/acme.db"));
    EXPECT_EQ(r.companyName, QStringLiteral("ACME"));
    EXPECT_EQ(r.user, QStringLiteral("anna"));
    EXPECT_EQ(r.fields, (QStringList{QStringLiteral("ref-price"), QStringLiteral("note")}));
    EXPECT_EQ(r.itemsWritten, 2);
    EXPECT_EQ(r.valuesWritten, 4);
    EXPECT_EQ(r.itemsSkipped, 1);
    EXPECT_EQ(r.valuesSkipped, 3);
    EXPECT_EQ(r.stateText(), QStringLiteral("complete"));
    EXPECT_TRUE(r.started.isValid());
    EXPECT_TRUE(r.finished.isValid());

    const std::vector<JournalValue> values = store.values(r.id);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].code, QStringLiteral("A1"));
    EXPECT_EQ(values[0].dtlKey, 7);
    EXPECT_EQ(values[0].row, QStringLiteral("PCS"));
    EXPECT_EQ(values[0].oldValue, QStringLiteral("2.5"));
    EXPECT_EQ(values[0].newValue, QStringLiteral("2.75"));
    EXPECT_EQ(values[1].field, QStringLiteral("note"));
    EXPECT_FALSE(values[1].oldValue.has_value()) << "a blank stays apart from empty text";
    EXPECT_EQ(values[1].newValue, QStringLiteral("line\r\n"));
    EXPECT_EQ(values[2].code, QStringLiteral("C3"));
    EXPECT_EQ(values[2].item, 3);
    EXPECT_EQ(values[2].itemState, QStringLiteral("saved"));
}

TEST_F(JournalTest, AStoppedRunNamesTheItemItStoppedOnAndCountsOnlyWhatWasSaved)
{
    JournalStore store(path);
    PostingJournal j(store, itemRun());
    savedItem(j, QStringLiteral("A1"), 1);
    j.beginItem(QStringLiteral("B2"), 2);
    j.value(8, QStringLiteral("PCS"), QStringLiteral("ref-price"), QStringLiteral("1"), QStringLiteral("1.1"));
    j.saving();
    j.stop(QStringLiteral("ST_ITEM.Save: refused"));

    const JournalRun r = store.run(j.runId());
    EXPECT_EQ(r.stateText(), QStringLiteral("stopped at item B2"));
    EXPECT_EQ(r.error, QStringLiteral("ST_ITEM.Save: refused"));
    EXPECT_EQ(r.itemsWritten, 1);
    EXPECT_EQ(r.valuesWritten, 2);
    const std::vector<JournalValue> values = store.values(r.id);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[2].itemState, QStringLiteral("failed"));
}

TEST_F(JournalTest, AStopBeforeTheItemsValuesWereCommittedStillNamesIt)
{
    JournalStore store(path);
    PostingJournal j(store, itemRun());
    j.beginItem(QStringLiteral("A1"), 1);
    j.value(7, QStringLiteral("PCS"), QStringLiteral("ref-price"), QStringLiteral("2.5"), QStringLiteral("2.75"));
    j.stop(QStringLiteral("Locate failed"));
    const JournalRun r = store.run(j.runId());
    EXPECT_EQ(r.stateText(), QStringLiteral("stopped at item A1"));
    EXPECT_TRUE(store.values(r.id).empty());
}

TEST_F(JournalTest, ARunWhoseProcessDiedReadsAsStoppedOnTheItemItWasSaving)
{
    // ahead: A1 to C3 were recorded ahead in one commit; C3 was never come to.
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "items recorded ahead" : "item by item");
        const QString file = dir.filePath(ahead ? QStringLiteral("ahead.db") : QStringLiteral("each.db"));
        {
            JournalStore create(file);
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The posting process: it commits item B2 before the server's save and dies.
            JournalStore store(file);
            auto* j = new PostingJournal(store, itemRun());
            if (ahead) {
                j->beginAhead();
                for (const char* code : {"A1", "B2", "C3"}) {
                    j->aheadItem(QString::fromLatin1(code), 1);
                    j->value(8, QStringLiteral("PCS"), QStringLiteral("ref-price"), QStringLiteral("1"),
                             QStringLiteral("1.1"));
                    j->aheadDone(true);
                }
                j->commitAhead();
            }
            j->beginItem(QStringLiteral("A1"), 1);
            j->value(8, QStringLiteral("PCS"), QStringLiteral("ref-price"), QStringLiteral("1"), QStringLiteral("1.1"));
            j->saving();
            j->saved();
            j->beginItem(QStringLiteral("B2"), 1);
            j->value(8, QStringLiteral("PCS"), QStringLiteral("ref-price"), QStringLiteral("1"), QStringLiteral("1.1"));
            j->saving();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));

        JournalStore store(file);
        const std::vector<JournalRun> runs = store.runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].stored, QStringLiteral("running"));
        EXPECT_FALSE(runs[0].alive);
        EXPECT_EQ(runs[0].stateText(), QStringLiteral("stopped at item B2"));
        EXPECT_EQ(runs[0].itemsWritten, 1) << "the saved mark of A1 survives the crash";
        const std::vector<JournalValue> values = store.values(runs[0].id);
        ASSERT_EQ(values.size(), ahead ? 3u : 2u);
        EXPECT_EQ(values[1].itemState, QStringLiteral("saving"));
    }
}

// Items recorded ahead of their saves, in one commit: each item then posted as recorded
// commits nothing more; one whose values moved meanwhile replaces them; one left before
// its save keeps no values; places stay in posting order.
TEST_F(JournalTest, ItemsRecordedAheadEndAsIfEachHadBeenRecordedOnItsOwn)
{
    JournalStore store(path);
    PostingJournal j(store, itemRun());
    auto price = [&](const char* before, const char* written) {
        j.value(7, QStringLiteral("PCS"), QStringLiteral("ref-price"), QString::fromLatin1(before),
                QString::fromLatin1(written));
    };
    j.beginAhead();
    j.aheadItem(QStringLiteral("A1"), 1);
    price("1", "1.1");
    j.aheadDone(true);
    j.aheadItem(QStringLiteral("B2"), 0); // unknown to the server: only its place
    j.aheadDone(false);
    j.aheadItem(QStringLiteral("C3"), 3);
    price("3", "3.3");
    j.aheadDone(true);
    j.aheadItem(QStringLiteral("D4"), 4);
    price("4", "4.4");
    j.aheadDone(true);
    j.aheadItem(QStringLiteral("E5"), 5);
    price("5", "5.5");
    j.aheadDone(true);
    j.commitAhead();
    EXPECT_EQ(store.values(j.runId()).size(), 4u) << "on disk before the first save";

    j.beginItem(QStringLiteral("A1"), 1);
    price("1", "1.1");
    j.saving();
    j.saved();
    j.beginItem(QStringLiteral("B2"), 0);
    j.skipped(QStringLiteral("no such item on the server"), 1);
    j.beginItem(QStringLiteral("C3"), 3);
    price("3.3", "3.3"); // written meanwhile by someone else, as this run would
    j.saving();
    j.saved();
    j.beginItem(QStringLiteral("D4"), 4);
    j.skipped(QStringLiteral("changed on the server since the listing"), 1);
    j.beginItem(QStringLiteral("E5"), 5);
    price("5", "5.5");
    j.saving();
    j.saved();
    j.finish();

    const JournalRun r = store.run(j.runId());
    EXPECT_EQ(r.stateText(), QStringLiteral("complete"));
    EXPECT_EQ(r.itemsWritten, 3);
    EXPECT_EQ(r.itemsSkipped, 2);
    const std::vector<JournalValue> values = store.values(r.id);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].code, QStringLiteral("A1"));
    EXPECT_EQ(values[0].item, 1);
    EXPECT_EQ(values[1].code, QStringLiteral("C3"));
    EXPECT_EQ(values[1].item, 3);
    EXPECT_EQ(values[1].oldValue, QStringLiteral("3.3")) << "the value the server held at the save";
    EXPECT_EQ(values[2].code, QStringLiteral("E5"));
    EXPECT_EQ(values[2].item, 5);
    for (const JournalValue& v : values)
        EXPECT_EQ(v.itemState, QStringLiteral("saved"));
}

// Texts are kept as they were written, whatever their characters: empty text stays empty
// and apart from a blank, text beyond ASCII and beyond the first plane reads back the same.
TEST_F(JournalTest, TextsAreKeptWithEveryCharacter)
{
    const JournalText texts[] = {QString(""),
                                 std::nullopt,
                                 QStringLiteral("plain 5%"),
                                 QStringLiteral("St\u00fcck M\u00fcller \u20ac"),
                                 QStringLiteral("\U0001F600 end"),
                                 QString(3000, QLatin1Char('x'))};
    JournalStore store(path);
    PostingJournal j(store, itemRun());
    j.beginItem(QStringLiteral("\u00c41"), 1);
    for (const JournalText& t : texts)
        j.value(7, t.value_or(QStringLiteral("-")), QStringLiteral("note"), t, t);
    j.saving();
    j.saved();
    j.finish();
    const std::vector<JournalValue> values = store.values(j.runId());
    ASSERT_EQ(values.size(), std::size(texts));
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(values[i].code, QStringLiteral("\u00c41"));
        EXPECT_EQ(values[i].row, texts[i].value_or(QStringLiteral("-")));
        EXPECT_EQ(values[i].oldValue, texts[i]);
        EXPECT_EQ(values[i].newValue, texts[i]) << "empty text is not a blank";
    }
}

// Items with more values than go into one insert keep every value, in order, whether
// recorded on their own or ahead.
TEST_F(JournalTest, EveryValueOfAnItemIsKeptInOrderHoweverManyItHas)
{
    const int counts[] = {1, 15, 16, 17, 32, 33, 40};
    auto valueOf = [](int item, int v) { return QStringLiteral("%1.%2").arg(item).arg(v); };
    auto record = [&](PostingJournal& j, int item) {
        for (int v = 0; v < counts[item]; ++v) {
            const JournalText before = v % 3 == 0 ? std::nullopt : JournalText(valueOf(item, v));
            j.value(v % 2 ? std::optional<qint64>(v) : std::nullopt, QStringLiteral("R%1").arg(v),
                    QStringLiteral("ref-price"), before, valueOf(item, v + 1000));
        }
    };
    JournalStore store(path);
    PostingJournal j(store, itemRun());
    const int items = int(std::size(counts));
    // The first half on their own, the rest recorded ahead.
    for (int i = 0; i < items / 2; ++i) {
        j.beginItem(QStringLiteral("I%1").arg(i), i);
        record(j, i);
        j.saving();
        j.saved();
    }
    j.beginAhead();
    for (int i = items / 2; i < items; ++i) {
        j.aheadItem(QStringLiteral("I%1").arg(i), i);
        record(j, i);
        j.aheadDone(true);
    }
    j.commitAhead();
    for (int i = items / 2; i < items; ++i) {
        j.beginItem(QStringLiteral("I%1").arg(i), i);
        record(j, i);
        j.saving();
        j.saved();
    }
    j.finish();

    const std::vector<JournalValue> values = store.values(j.runId());
    std::size_t at = 0;
    for (int i = 0; i < items; ++i) {
        for (int v = 0; v < counts[i]; ++v, ++at) {
            SCOPED_TRACE(QStringLiteral("item %1 value %2").arg(i).arg(v).toStdString());
            ASSERT_LT(at, values.size());
            const JournalValue& got = values[at];
            EXPECT_EQ(got.code, QStringLiteral("I%1").arg(i));
            EXPECT_EQ(got.dtlKey, v % 2 ? std::optional<qint64>(v) : std::nullopt);
            EXPECT_EQ(got.row, QStringLiteral("R%1").arg(v));
            EXPECT_EQ(got.oldValue, v % 3 == 0 ? std::nullopt : JournalText(valueOf(i, v)));
            EXPECT_EQ(got.newValue, valueOf(i, v + 1000));
        }
    }
    EXPECT_EQ(values.size(), at);
}

// An item posted with other values than it was recorded ahead with keeps exactly the
// values of its posting, however they differ: the same, a row fewer or more, one changed
// in the middle or at the start.
TEST_F(JournalTest, AnItemKeepsTheValuesOfItsPostingHoweverTheyDifferFromTheLookAhead)
{
    using Values = std::vector<std::pair<const char*, const char*>>; // row, value before
    const struct {
        const char* name;
        Values ahead;
        Values posted;
    } cases[] = {
        {"the same", {{"PCS", "1"}, {"BOX", "2"}, {"CTN", "3"}}, {{"PCS", "1"}, {"BOX", "2"}, {"CTN", "3"}}},
        {"a row went", {{"PCS", "1"}, {"BOX", "2"}, {"CTN", "3"}}, {{"PCS", "1"}, {"BOX", "2"}}},
        {"a row came", {{"PCS", "1"}, {"BOX", "2"}}, {{"PCS", "1"}, {"BOX", "2"}, {"CTN", "3"}}},
        {"the middle moved", {{"PCS", "1"}, {"BOX", "2"}, {"CTN", "3"}}, {{"PCS", "1"}, {"BOX", "9"}, {"CTN", "3"}}},
        {"the first moved", {{"PCS", "1"}, {"BOX", "2"}}, {{"PCS", "9"}, {"BOX", "2"}}},
        {"none left", {{"PCS", "1"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JournalStore store(path);
        PostingJournal j(store, itemRun());
        auto record = [&](const Values& values) {
            for (const auto& [row, before] : values)
                j.value(7, QString::fromLatin1(row), QStringLiteral("ref-price"), QString::fromLatin1(before),
                        QStringLiteral("5"));
        };
        j.beginAhead();
        j.aheadItem(QStringLiteral("A1"), 1);
        record(c.ahead);
        j.aheadDone(true);
        j.commitAhead();
        j.beginItem(QStringLiteral("A1"), 1);
        record(c.posted);
        j.saving();
        j.saved();
        j.finish();

        const JournalRun r = store.run(j.runId());
        EXPECT_EQ(r.valuesWritten, int(c.posted.size()));
        const std::vector<JournalValue> values = store.values(r.id);
        ASSERT_EQ(values.size(), c.posted.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i].row, QString::fromLatin1(c.posted[i].first)) << i;
            EXPECT_EQ(values[i].oldValue, QString::fromLatin1(c.posted[i].second)) << i;
        }
    }
}

// What goes on disk before a save is synced: a stretch recorded ahead, an item's own
// values (recorded on their own, or replacing those recorded ahead) and a revert's
// conflicts. A saved or skipped mark is not (the next synced commit takes it along), and
// after the run the journal syncs every commit again.
TEST_F(JournalTest, CommitsBeforeASaveAreSyncedAndTheMarksAfterItAreNot)
{
    JournalStore store(path);
    std::vector<QByteArray> trace;
    sqlite3_trace_v2(
        store.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* log, void* st, void*) {
            static_cast<std::vector<QByteArray>*>(log)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(st)));
            return 0;
        },
        &trace);
    {
        PostingJournal j(store, itemRun());
        recordAhead(j, {"A1", "B2", "C3"});
        j.beginItem(QStringLiteral("A1"), 1); // as recorded
        j.value(7, QStringLiteral("PCS"), QStringLiteral("ref-price"), QStringLiteral("1"), QStringLiteral("2"));
        j.saving();
        j.saved();
        j.beginItem(QStringLiteral("B2"), 1); // moved since: its own values
        j.value(7, QStringLiteral("PCS"), QStringLiteral("ref-price"), QStringLiteral("9"), QStringLiteral("2"));
        j.saving();
        j.saved();
        j.beginItem(QStringLiteral("C3"), 1);
        j.skipped(QStringLiteral("changed on the server since the listing"), 1);
        savedItem(j, QStringLiteral("D4"), 4); // not recorded ahead
        j.beginItem(QStringLiteral("E5"), 5);
        j.skipped(QStringLiteral("no such item on the server"), 1);
        j.conflict(QStringLiteral("D4"), {QStringLiteral("D4"), 7, QStringLiteral("PCS"), QStringLiteral("ref-price"),
                                          QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("changed since")});
        savedItem(j, QStringLiteral("F6"), 6);
        j.finish();
    }
    sqlite3_trace_v2(store.handle(), 0, nullptr, nullptr);

    bool full = true; // as the store opens the journal
    bool inTransaction = false;
    bool writesValues = false;
    int synced = 0;
    int unsynced = 0;
    for (const QByteArray& sql : trace) {
        if (sql.startsWith("PRAGMA synchronous = "))
            full = sql.endsWith("FULL");
        else if (sql.startsWith("BEGIN")) {
            inTransaction = true;
            writesValues = false;
        } else if (sql.startsWith("INSERT INTO run_values") || sql.startsWith("INSERT INTO conflicts") ||
                   sql.contains("'saving'"))
            writesValues = true;
        if (sql.startsWith("INSERT INTO conflicts")) {
            EXPECT_TRUE(full) << "a conflict";
            ++synced;
        }
        if (sql.startsWith("COMMIT")) {
            if (writesValues) {
                EXPECT_TRUE(full) << "a commit before a save";
                ++synced;
            }
            inTransaction = false;
        }
        if (!inTransaction && sql.startsWith("UPDATE items SET state = 'saved'")) {
            EXPECT_FALSE(full) << "a saved mark";
            ++unsynced;
        }
    }
    EXPECT_EQ(synced, 5) << "the stretch, B2, D4, the conflict and F6";
    EXPECT_EQ(unsynced, 4);

    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(store.handle(), "PRAGMA synchronous", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 2) << "FULL after the run";
    sqlite3_finalize(st);
}

// A revert records ahead only the items with something to write back; one that has
// nothing left when its turn comes is not begun, and the items after it take its place.
TEST_F(JournalTest, AnItemRecordedAheadButNeverBegunGivesItsPlaceToTheNext)
{
    JournalStore store(path);
    PostingJournal j(store, itemRun());
    auto post = [&](const char* code) {
        j.beginItem(QString::fromLatin1(code), 1);
        j.value(7, QStringLiteral("PCS"), QStringLiteral("ref-price"), QStringLiteral("2"), QStringLiteral("1"));
        j.saving();
        j.saved();
    };
    recordAhead(j, {"X1", "Y2"}, "2", "1");
    post("Y2"); // X1 had nothing left to write back
    recordAhead(j, {"Z3"}, "2", "1");
    post("Z3");
    j.finish();

    const JournalRun r = store.run(j.runId());
    EXPECT_EQ(r.stateText(), QStringLiteral("complete"));
    const std::vector<JournalValue> values = store.values(r.id);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].code, QStringLiteral("Y2"));
    EXPECT_EQ(values[0].item, 1);
    EXPECT_EQ(values[1].code, QStringLiteral("Z3"));
    EXPECT_EQ(values[1].item, 2);
}

// A run that stops within a stretch recorded ahead: the items it never came to are taken
// out; the item it stopped on reads as it would without the look-ahead, with its values
// when it stopped in its save and without them when it stopped before.
TEST_F(JournalTest, AStopWithinItemsRecordedAheadLeavesOnlyWhatThePostingCameTo)
{
    for (const bool inTheSave : {true, false}) {
        SCOPED_TRACE(inTheSave ? "stopped in the save" : "stopped before the save");
        JournalStore store(dir.filePath(inTheSave ? QStringLiteral("a.db") : QStringLiteral("b.db")));
        PostingJournal j(store, itemRun());
        recordAhead(j, {"A1", "B2", "C3"});
        j.beginItem(QStringLiteral("A1"), 1);
        j.value(7, QStringLiteral("PCS"), QStringLiteral("ref-price"), QStringLiteral("1"), QStringLiteral("2"));
        j.saving();
        j.saved();
        j.beginItem(QStringLiteral("B2"), 1);
        j.value(7, QStringLiteral("PCS"), QStringLiteral("ref-price"), QStringLiteral("1"), QStringLiteral("2"));
        if (inTheSave)
            j.saving();
        j.stop(QStringLiteral("refused"));

        const JournalRun r = store.run(j.runId());
        EXPECT_EQ(r.stateText(), QStringLiteral("stopped at item B2"));
        EXPECT_EQ(r.itemsWritten, 1);
        const std::vector<JournalValue> values = store.values(r.id);
        ASSERT_EQ(values.size(), inTheSave ? 2u : 1u);
        EXPECT_EQ(values[0].code, QStringLiteral("A1"));
        if (inTheSave) {
            EXPECT_EQ(values[1].itemState, QStringLiteral("failed"));
        }
    }
}

TEST_F(JournalTest, ARunOfThisProcessNotEndedYetIsRunning)
{
    JournalStore store(path);
    PostingJournal j(store, itemRun());
    EXPECT_EQ(store.run(j.runId()).stateText(), QStringLiteral("running"));
}

TEST_F(JournalTest, ARevertedRunReadsRevertedOrPartlyReverted)
{
    JournalStore store(path);
    qint64 posted = 0;
    {
        PostingJournal j(store, itemRun());
        savedItem(j, QStringLiteral("A1"), 1);
        j.finish();
        posted = j.runId();
    }
    JournalRunInfo revert = itemRun();
    revert.window = QStringLiteral("revert");
    revert.reverts = posted;
    {
        PostingJournal r(store, revert);
        r.conflict(QStringLiteral("A1"), {QStringLiteral("A1"), 7, QStringLiteral("PCS"), QStringLiteral("ref-price"),
                                          QStringLiteral("2.75"), QStringLiteral("3"), QStringLiteral("changed")});
        r.finish();
        EXPECT_EQ(store.run(posted).stateText(), QStringLiteral("partly reverted"));
        const std::vector<JournalConflict> conflicts = store.conflicts(r.runId());
        ASSERT_EQ(conflicts.size(), 1u);
        EXPECT_EQ(conflicts[0].written, QStringLiteral("2.75"));
        EXPECT_EQ(conflicts[0].server, QStringLiteral("3"));
    }
    PostingJournal(store, revert).finish();
    EXPECT_EQ(store.run(posted).stateText(), QStringLiteral("reverted"));
}

// Journals made by earlier builds keep their tables: values without rowids, and an item
// state checked with an IN list. Each layout is written and read alike, and refuses a
// state outside the four.
TEST_F(JournalTest, AJournalOfEachLayoutIsWrittenAndReadAlikeAndChecksItsItemStates)
{
    const struct {
        const char* name;
        const char* tables; // run over a journal as this build makes it
    } layouts[] = {
        {"this build's", ""},
        {"values without rowids",
         "DROP TABLE run_values; CREATE TABLE run_values (run INTEGER NOT NULL, item INTEGER NOT NULL, n INTEGER NOT "
         "NULL, dtl_key INTEGER, row TEXT NOT NULL DEFAULT '', field TEXT NOT NULL, old TEXT, new TEXT, PRIMARY KEY "
         "(run, item, n), FOREIGN KEY (run, item) REFERENCES items(run, seq)) WITHOUT ROWID;"},
        {"item states in an IN list",
         "DROP TABLE items; CREATE TABLE items (run INTEGER NOT NULL REFERENCES runs(run), seq INTEGER NOT NULL, code "
         "TEXT NOT NULL, doc_key INTEGER, state TEXT NOT NULL CHECK (state IN ('saving', 'saved', 'failed', "
         "'skipped')), reason TEXT, PRIMARY KEY (run, seq)) WITHOUT ROWID;"},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        QFile::remove(path);
        {
            JournalStore create(path);
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, layout.tables, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        JournalStore store(path);
        qint64 id = 0;
        {
            PostingJournal j(store, itemRun());
            id = j.runId();
            recordAhead(j, {"A1", "B2", "C3"});
            savedItem(j, QStringLiteral("A1"), 1);
            j.beginItem(QStringLiteral("B2"), 1);
            j.skipped(QStringLiteral("changed on the server since the listing"), 1);
            j.stop(QStringLiteral("disk full"));
        }
        const std::vector<JournalValue> values = store.values(id);
        ASSERT_EQ(values.size(), 2u) << "B2 skipped and C3 never reached keep no values";
        EXPECT_EQ(values[0].code, QStringLiteral("A1"));
        EXPECT_EQ(values[0].itemState, QStringLiteral("saved"));
        EXPECT_EQ(values[0].newValue, QStringLiteral("2.75"));
        EXPECT_EQ(values[1].field, QStringLiteral("note"));
        EXPECT_EQ(store.run(id).itemsWritten, 1);
        EXPECT_EQ(store.run(id).itemsSkipped, 1);

        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        const QByteArray bad =
            QStringLiteral("INSERT INTO items (run, seq, code, state) VALUES (%1, 99, 'X', 'done')").arg(id).toUtf8();
        EXPECT_EQ(sqlite3_exec(db, bad.constData(), nullptr, nullptr, nullptr), SQLITE_CONSTRAINT);
        sqlite3_close(db);
    }
}

TEST_F(JournalTest, AnUnknownRunIsAnError)
{
    JournalStore store(path);
    EXPECT_THROW(store.run(42), JournalError);
}

TEST_F(JournalTest, AJournalOfANewerVersionIsRefused)
{
    {
        JournalStore create(path);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA user_version = 9", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    try {
        JournalStore store(path);
        FAIL() << "opened";
    } catch (const JournalError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("newer version"))) << e.what();
    }
}

TEST_F(JournalTest, AJournalThatCannotBeCreatedSaysWhere)
{
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        JournalStore store(dir.filePath(QStringLiteral("file/journal.db")));
        FAIL() << "opened";
    } catch (const JournalError& e) {
        EXPECT_TRUE(e.message().contains(dir.filePath(QStringLiteral("file")))) << e.what();
    }
}

TEST(JournalPath, TheSettingComesFromTheEnvironmentThenTheConfigurationFileElseTheDataFolder)
{
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    const QString data = home.filePath(QStringLiteral("data"));
    EnvGuard xdgConfig("XDG_CONFIG_HOME", config.toUtf8());
    EnvGuard xdgData("XDG_DATA_HOME", data.toUtf8());
    struct Case {
        const char* env;  // CORLEX_JOURNAL, or nullptr
        const char* conf; // the line in corlex.conf, or nullptr
        QString expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, data + QStringLiteral("/corlex-price-change/journal.db")},
        {nullptr, "CORLEX_JOURNAL=/srv/j.db", QStringLiteral("/srv/j.db")},
        {"/tmp/env.db", "CORLEX_JOURNAL=/srv/j.db", QStringLiteral("/tmp/env.db")},
        {"~/j/x.db", nullptr, QDir::homePath() + QStringLiteral("/j/x.db")},
    };
    for (const Case& c : cases) {
        QDir().mkpath(config + QStringLiteral("/corlex-price-change"));
        QFile conf(config + QStringLiteral("/corlex-price-change/corlex.conf"));
        if (c.conf) {
            ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
            conf.write(QByteArray(c.conf) + '\n');
            conf.close();
        } else {
            conf.remove();
        }
        EnvGuard env("CORLEX_JOURNAL", c.env ? QByteArray(c.env) : QByteArray());
        EXPECT_EQ(JournalStore::defaultPath(), c.expected) << (c.env ? c.env : "-") << " " << (c.conf ? c.conf : "-");
    }
}

} // namespace
