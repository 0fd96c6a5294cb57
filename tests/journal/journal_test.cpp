/*
 * Exercises PostingJournal, which writes one run, and JournalStore, which owns the SQLite file and
 * reads runs back, together with the note records and the choice of the journal's path. A writer
 * adds items with old and new values, commits them as a stretch and then marks outcomes, which
 * reach the disk with the next commit or with the run's end. The tests follow that order and read
 * the result through the store, its SQLite handle or a second connection. Some fork child
 * processes to leave an unfinished run or to create the journal at the same time; others open
 * older, newer, foreign or damaged files.
 */
#include "journal/posting_journal.h"
#include "support/env_guard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace gpc;
using gpc::test::EnvGuard;

namespace {

// The closing 0 means that the run reverts no other. Tests needing another window or a revert take
// a copy and change those fields.
JournalRunInfo itemRun()
{
    return {QStringLiteral("item"), QStringLiteral("sqlite:/c/acme.db"), QStringLiteral("ACME"), QStringLiteral("anna"),
            0};
}

// Every entry made here has the detail key 7, so two entries of one item differ by their row name,
// as PCS and BOX do in the test of replaced values.
JournalEntry price(const char* before, const char* written, const char* row = "PCS")
{
    return {7, QString::fromLatin1(row), QStringLiteral("ref-price"), QString::fromLatin1(before),
            QString::fromLatin1(written)};
}

class JournalTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The initialiser reads dir, so dir has to be declared before it. The folder "sub" does not
    // exist yet: opening a store has to create it.
    QString path = dir.filePath(QStringLiteral("sub/journal.db"));

    // One item with a unit value and its note (blank before), committed and saved.
    static void savedItem(PostingJournal& j, const QString& code, qint64 docKey)
    {
        // The returned place is the item's number within its run, counted from 1. Each call adds
        // two values, which is why the tests expect twice as many values as items.
        const int item =
            j.add(code, docKey,
                  {price("2.5", "2.75"),
                   {std::nullopt, QString(), QStringLiteral("note"), std::nullopt, QStringLiteral("line\r\n")}});
        // The commit comes before the mark, as in a real posting: the old values must be on disk
        // before the item may change. The mark stays pending until the caller commits again or
        // ends the run.
        j.commit();
        j.saved(item);
    }

    // Items added with one unit value each and committed; their places.
    static std::vector<int> stretch(PostingJournal& j, std::initializer_list<const char*> codes)
    {
        std::vector<int> places;
        // All items share one document key because these tests tell them apart by place and code.
        for (const char* code : codes)
            places.push_back(j.add(QString::fromLatin1(code), 1, {price("1", "2")}));
        j.commit();
        return places;
    }

    // Reads the items table directly, since an item without values would not show up in
    // store.values(). The writer uses this same connection, so even uncommitted statements would
    // be visible: an item still reading "saving" means its outcome has not been executed at all.
    static QStringList states(JournalStore& store, qint64 run)
    {
        QStringList list;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(store.handle(), "SELECT code || ':' || state FROM items WHERE run = ?1 ORDER BY seq", -1,
                           &st, nullptr);
        sqlite3_bind_int64(st, 1, run);
        // The text pointer is valid just until the next step, so fromUtf8 copies it at once.
        while (sqlite3_step(st) == SQLITE_ROW)
            list.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        sqlite3_finalize(st);
        return list;
    }
};

TEST_F(JournalTest, RecordsEachItemsValuesOldAndNewAndListsRunsNewestFirst)
{
    JournalStore store(path);
    {
        PostingJournal j(store, itemRun());
        savedItem(j, QStringLiteral("A1"), 1);
        // The last argument counts the values left unwritten. It goes into valuesSkipped and
        // leaves the written totals alone.
        j.addSkipped(QStringLiteral("B2"), 2, QStringLiteral("changed on the server since the listing"), 3);
        savedItem(j, QStringLiteral("C3"), 3);
        j.finish();
        // Two saved items with a price and a note each give 2 and 4; the skipped B2 adds to
        // neither.
        EXPECT_EQ(j.itemsWritten(), 2);
        EXPECT_EQ(j.valuesWritten(), 4);
    }
    JournalRunInfo second = itemRun();
    second.window = QStringLiteral("company");
    {
        PostingJournal j(store, second);
        // A run that did nothing but skip an item is still kept, unlike the empty one after it.
        j.addSkipped(QStringLiteral("D4"), 4, QStringLiteral("no such item on the server"), 1);
        j.finish();
    }
    PostingJournal(store, second).finish(); // wrote nothing, left nothing: not kept

    const std::vector<JournalRun> runs = store.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].window, QStringLiteral("company"));
    const JournalRun& r = runs[1];
    EXPECT_EQ(r.companyId, QStringLiteral("sqlite:/c/acme.db"));
    EXPECT_EQ(r.companyName, QStringLiteral("ACME"));
    EXPECT_EQ(r.user, QStringLiteral("anna"));
    // Both items wrote a price and a note, yet each field is listed once, in the order first
    // written.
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
    EXPECT_EQ(values[1].note.form, NoteForm::Digest) << "a blank note is not appended to";
    EXPECT_TRUE(noteAsWritten(QStringLiteral("line\r\n"), values[1].newValue, values[1].note));
    // The 6 characters are the four letters of "line" and its two line end characters.
    EXPECT_EQ(values[1].newText(), QStringLiteral("(a note of 6 character(s))"));
    EXPECT_EQ(values[2].code, QStringLiteral("C3"));
    // B2 holds no values but still took place 2, so the third value belongs to item 3: places are
    // not renumbered around skipped items.
    EXPECT_EQ(values[2].item, 3);
    EXPECT_EQ(values[2].itemState, QStringLiteral("saved"));
}

TEST_F(JournalTest, AStoppedRunNamesTheItemItStoppedOnAndCountsOnlyWhatWasSaved)
{
    JournalStore store(path);
    PostingJournal j(store, itemRun());
    const std::vector<int> items = stretch(j, {"A1", "B2", "C3"});
    j.saved(items[0]);
    // The item was already added, so its place is enough and the run finds the code B2 itself.
    // Stopping also writes the pending mark of A1.
    j.stop(QStringLiteral("ST_ITEM.Save: refused"), items[1]);

    const JournalRun r = store.run(j.runId());
    EXPECT_EQ(r.stateText(), QStringLiteral("stopped at item B2"));
    EXPECT_EQ(r.error, QStringLiteral("ST_ITEM.Save: refused"));
    EXPECT_EQ(r.itemsWritten, 1);
    EXPECT_EQ(r.valuesWritten, 1);
    EXPECT_EQ(states(store, r.id), (QStringList{QStringLiteral("A1:saved"), QStringLiteral("B2:failed")}))
        << "C3, never come to, is taken out";
    const std::vector<JournalValue> values = store.values(r.id);
    // One value each for A1 and B2. Those of C3 went when the item was taken out.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[1].itemState, QStringLiteral("failed")) << "its values stay for the record";
}

TEST_F(JournalTest, AStopBeforeTheItemsValuesWereRecordedStillNamesIt)
{
    JournalStore store(path);
    PostingJournal j(store, itemRun());
    savedItem(j, QStringLiteral("A1"), 1);
    // The failure came before add(), so place 0 stands for no recorded item and the code is passed
    // instead. The two values counted below are both from A1.
    j.stop(QStringLiteral("Locate failed"), 0, QStringLiteral("B2"), 2);
    const JournalRun r = store.run(j.runId());
    EXPECT_EQ(r.stateText(), QStringLiteral("stopped at item B2"));
    EXPECT_EQ(store.values(r.id).size(), 2u);
}

// Outcomes ride on the next commit: until then the items read as being saved. A skipped
// item keeps no values; one whose values changed before its save keeps the new ones.
TEST_F(JournalTest, OutcomesRideOnTheNextCommit)
{
    JournalStore store(path);
    PostingJournal j(store, itemRun());
    const std::vector<int> first = stretch(j, {"A1", "B2", "C3"});
    j.saved(first[0]);
    // Replaces B2's single value with two, as when the server's values turn out to differ from
    // those recorded. This must come before saved(), since a revert relies on the values that were
    // really overwritten.
    j.replace(first[1], {price("1.5", "2"), price("3", "4", "BOX")});
    j.saved(first[1]);
    j.skipped(first[2], QStringLiteral("changed on the server since the listing"), 1);
    EXPECT_EQ(states(store, j.runId()),
              (QStringList{QStringLiteral("A1:saving"), QStringLiteral("B2:saving"), QStringLiteral("C3:saving")}));
    // A1 has 1, B2 now has 2, and C3 still has 1, because its skip is pending and its value has
    // not been removed yet.
    EXPECT_EQ(store.values(j.runId()).size(), 4u) << "the replaced values are on disk before the save";
    // The commit that records D4 also carries the three waiting outcomes; D4's own outcome then
    // waits for finish().
    const int d4 = stretch(j, {"D4"})[0];
    EXPECT_EQ(states(store, j.runId()), (QStringList{QStringLiteral("A1:saved"), QStringLiteral("B2:saved"),
                                                     QStringLiteral("C3:skipped"), QStringLiteral("D4:saving")}));
    j.saved(d4);
    j.finish();

    const JournalRun r = store.run(j.runId());
    EXPECT_EQ(r.stateText(), QStringLiteral("complete"));
    EXPECT_EQ(r.itemsWritten, 3);
    // A1 gives 1, B2 gives 2 and D4 gives 1. B2's pair therefore sits at indexes 1 and 2 of the
    // values read below.
    EXPECT_EQ(r.valuesWritten, 4);
    EXPECT_EQ(r.itemsSkipped, 1);
    const std::vector<JournalValue> values = store.values(r.id);
    ASSERT_EQ(values.size(), 4u) << "C3, skipped, keeps none";
    EXPECT_EQ(values[1].oldValue, QStringLiteral("1.5"));
    EXPECT_EQ(values[2].row, QStringLiteral("BOX"));
}

// Each commit is one transaction, synced as the store opens the journal; outcomes add
// no transaction of their own.
TEST_F(JournalTest, EachStretchIsOneSyncedCommitAndOutcomesAddNone)
{
    JournalStore store(path);
    std::vector<QByteArray> trace;
    // SQLite takes a plain function pointer, so the lambda cannot capture and receives the list
    // through the context argument. sqlite3_sql gives the statement as prepared, with its
    // parameters not filled in, which lets the checks below match by prefix.
    sqlite3_trace_v2(
        store.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* log, void* st, void*) {
            static_cast<std::vector<QByteArray>*>(log)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(st)));
            return 0;
        },
        &trace);
    {
        PostingJournal j(store, itemRun());
        // The marks of one stretch travel with the commit of the next, and those of the third with
        // finish(). That makes 3 + 1 commits and one marking statement for each stretch of four
        // neighbours.
        for (int s = 0; s < 3; ++s) {
            for (int item : stretch(j, {"A", "B", "C", "D"}))
                j.saved(item);
        }
        // A conflict also waits for the commit that ends the run instead of opening a transaction.
        j.addConflict({QStringLiteral("A"), 7, QStringLiteral("PCS"), QStringLiteral("ref-price"), QStringLiteral("2"),
                       QStringLiteral("3"), QStringLiteral("changed since")});
        j.finish();
    }
    // Tracing stops here because the list is destroyed before the store, and statements run after
    // that would write into freed memory.
    sqlite3_trace_v2(store.handle(), 0, nullptr, nullptr);
    int commits = 0;
    int savedMarks = 0;
    for (const QByteArray& sql : trace) {
        // The sync level must be set when the store opens the file, not switched back and forth
        // during a run.
        EXPECT_FALSE(sql.startsWith("PRAGMA synchronous")) << sql.constData();
        commits += sql.startsWith("COMMIT");
        savedMarks += sql.startsWith("UPDATE items SET state = 'saved'");
    }
    EXPECT_EQ(commits, 4) << "three stretches and the end";
    EXPECT_EQ(savedMarks, 3) << "the marks of neighbouring items in one statement";

    sqlite3_stmt* st = nullptr;
    // The setting belongs to a connection and is not stored in the file, so it has to be asked of
    // the store's own handle.
    ASSERT_EQ(sqlite3_prepare_v2(store.handle(), "PRAGMA synchronous", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 2) << "FULL";
    sqlite3_finalize(st);
}

// A run whose program died reads as stopped on its first item not known to be saved.
// Settled against the server, its items read as they ended: saved, not saved (the first
// after the last saved one is the one it stopped on, the rest never come to), or changed.
TEST_F(JournalTest, ARunWhoseProgramDiedIsSettledItemByItem)
{
    {
        // The file is made and closed before the fork. A SQLite connection must not be carried
        // into a child process, so parent and child each open their own.
        JournalStore create(path);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        JournalStore store(path);
        // Allocated and not deleted, so that no destructor gets to end the run. _exit skips the
        // store's destructor as well, which leaves the journal as a sudden death would.
        auto* j = new PostingJournal(store, itemRun());
        const std::vector<int> first = stretch(*j, {"A1", "B2"});
        j->saved(first[0]);
        j->saved(first[1]);
        stretch(*j, {"C3", "D4", "E5", "F6", "G7"});
        _exit(0); // C3 to G7 recorded, their outcomes never
    }
    int status = 0;
    // The child must be gone before the journal is read, as an unfinished run whose program is
    // still alive reads as running.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));

    JournalStore store(path);
    std::vector<JournalRun> runs = store.runs();
    ASSERT_EQ(runs.size(), 1u);
    const qint64 run = runs[0].id;
    EXPECT_FALSE(runs[0].alive);
    EXPECT_EQ(runs[0].stateText(), QStringLiteral("stopped at item C3"));
    EXPECT_EQ(runs[0].itemsWritten, 2) << "the marks of the first stretch rode on the second's commit";
    EXPECT_EQ(store.unsettledRuns(), std::vector<qint64>{run});
    // C3 to G7 are still "saving", with one value each. A1 and B2 were settled by the second
    // commit.
    ASSERT_EQ(store.unsettledValues(run).size(), 5u);

    using O = JournalStore::Outcome;
    // The keys are places, so C3 is 3 and G7 is 7. The last item saved is D4 at 4. C3 lies before
    // it and was therefore passed over: skipped. F6 is the first unsaved item after it: failed. G7
    // follows the failure and is removed. E5 keeps its own state, changed.
    store.settle(run, {{3, O::NotSaved}, {4, O::Saved}, {5, O::Changed}, {6, O::NotSaved}, {7, O::NotSaved}});
    EXPECT_TRUE(store.unsettledRuns().empty());
    EXPECT_EQ(states(store, run),
              (QStringList{QStringLiteral("A1:saved"), QStringLiteral("B2:saved"), QStringLiteral("C3:skipped"),
                           QStringLiteral("D4:saved"), QStringLiteral("E5:changed"), QStringLiteral("F6:failed")}));
    const JournalRun settled = store.run(run);
    EXPECT_EQ(settled.stateText(), QStringLiteral("stopped at item F6"));
    // A1, B2 and D4 count as written. E5 does not, since what the server holds there is not what
    // the run wrote.
    EXPECT_EQ(settled.itemsWritten, 3);
    EXPECT_EQ(settled.valuesWritten, 3);
    // One value each for A1, B2, D4 and E5. F6 was found unsaved and loses its values, while an
    // item that a running program reports as failed keeps them.
    EXPECT_EQ(store.values(run).size(), 4u) << "the values of the saved items and of the changed one";
}

// Texts are kept as they were written, whatever their characters: empty text stays empty
// and apart from a blank, text beyond ASCII and beyond the first plane reads back the same.
TEST_F(JournalTest, TextsAreKeptWithEveryCharacter)
{
    // The emoji lies outside the first plane and takes two UTF-16 units, so a conversion that
    // works unit by unit would break it. The last text checks that length alone cuts nothing.
    const JournalText texts[] = {QString(""),
                                 std::nullopt,
                                 QStringLiteral("plain 5%"),
                                 QStringLiteral("St\u00fcck M\u00fcller \u20ac"),
                                 QStringLiteral("\U0001F600 end"),
                                 QString(3000, QLatin1Char('x'))};
    JournalStore store(path);
    PostingJournal j(store, itemRun());
    std::vector<JournalEntry> entries;
    // Each text serves as old value, new value and row name. A row name cannot be blank, so the
    // blank case uses "-" there.
    for (const JournalText& t : texts)
        entries.push_back({7, t.value_or(QStringLiteral("-")), QStringLiteral("cust-disc"), t, t});
    const int item = j.add(QStringLiteral("\u00c41"), 1, entries);
    j.commit();
    j.saved(item);
    j.finish();
    const std::vector<JournalValue> values = store.values(j.runId());
    // The count is asserted first, because the loop uses the same index for both lists.
    ASSERT_EQ(values.size(), std::size(texts));
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(values[i].code, QStringLiteral("\u00c41"));
        EXPECT_EQ(values[i].row, texts[i].value_or(QStringLiteral("-")));
        EXPECT_EQ(values[i].oldValue, texts[i]);
        EXPECT_EQ(values[i].newValue, texts[i]) << "empty text is not a blank";
    }
}

// A note written is kept by its length and digest; appended to, only what was appended
// (and the note before by its length and digest). What the server holds is then told as
// written, as before, or neither, and a revert gets the note before back.
TEST(JournalNotes, ANoteIsKeptByDigestAndToldAsWrittenOrAsBefore)
{
    const QString before = QStringLiteral("Old note\r\n\u00e9t\u00e9 \U0001F600\r\n");
    const QString lines = QStringLiteral("Date: 15/12/2026 09:30:15  Old Ref. Price: 1  New Ref. Price: 2\r\n");
    // The appended form applies when the written note begins with a note that existed, even an
    // empty one. A blank note, a rewritten one and a shortened one have no such common start to
    // rely on and are kept by digest.
    const struct {
        const char* name;
        JournalText before;
        QString written;
        NoteForm form;
    } notes[] = {
        {"lines appended", before, before + lines, NoteForm::Appended},
        {"appended to empty text", QString(""), lines, NoteForm::Appended},
        {"over a blank note", std::nullopt, lines, NoteForm::Digest},
        {"rewritten (rich text made plain)", QStringLiteral("{\\rtf1 Old note}"), before + lines, NoteForm::Digest},
        {"cut shorter", before + lines, before, NoteForm::Digest},
    };
    for (const auto& n : notes) {
        SCOPED_TRACE(n.name);
        const NoteRecord r = noteRecord(n.before, n.written);
        EXPECT_EQ(r.form, n.form);
        // Mirrors what is stored as the old value: an appended note needs none, because the
        // earlier text can be cut out of the written one, while the digest form needs the whole
        // earlier text for a revert.
        const JournalText old = r.form == NoteForm::Appended ? std::nullopt : n.before;
        // The new value is passed as absent: the record alone must be enough to recognise the
        // text.
        EXPECT_TRUE(noteAsWritten(n.written, std::nullopt, r));
        EXPECT_FALSE(noteAsBefore(n.written, old, r));
        // A blank note and empty text on the server are treated alike here, so a blank original is
        // looked up as an empty string.
        EXPECT_TRUE(noteAsBefore(n.before.value_or(QString()), old, r));
        EXPECT_FALSE(noteAsWritten(n.before.value_or(QString()), std::nullopt, r));
        // One extra character at the end is enough to make the note count as changed, in either
        // form.
        EXPECT_FALSE(noteAsWritten(n.written + QStringLiteral("x"), std::nullopt, r));
        EXPECT_EQ(noteBefore(n.written, old, r), n.before.value_or(QString()));
        if (r.form == NoteForm::Appended) {
            // Someone edited the start of the note since: the lines appended are still cut off.
            const QString edited = QStringLiteral("Edited\r\n") + n.written;
            // The match rests on the note's end, so new text in front does no harm. Cutting the
            // appended lines off leaves "Edited" and its line end, followed by the earlier note,
            // and the other person's edit survives the revert.
            EXPECT_TRUE(noteAsWritten(edited, std::nullopt, r));
            EXPECT_EQ(noteBefore(edited, old, r), QStringLiteral("Edited\r\n") + *n.before);
        }
    }
}

// Items with more values than go into one insert keep every value, in order.
TEST_F(JournalTest, EveryValueOfAnItemIsKeptInOrderHoweverManyItHas)
{
    // The counts lie just below, on and just above 16 and 32, where values grouped in sixteens
    // would be lost or doubled by a wrong boundary.
    const int counts[] = {1, 15, 16, 17, 32, 33, 40};
    auto valueOf = [](int item, int v) { return QStringLiteral("%1.%2").arg(item).arg(v); };
    JournalStore store(path);
    PostingJournal j(store, itemRun());
    const int items = int(std::size(counts));
    std::vector<int> places;
    for (int i = 0; i < items; ++i) {
        std::vector<JournalEntry> entries;
        for (int v = 0; v < counts[i]; ++v) {
            // Old values are blank at every third position and keys are absent at every even one,
            // so all four combinations occur: position 0 has neither, 1 has both, 2 has just the
            // old value and 3 just the key.
            const JournalText before = v % 3 == 0 ? std::nullopt : JournalText(valueOf(i, v));
            // New values are offset by 1000, so none can be mistaken for an old one: item 2,
            // position 4 goes from "2.4" to "2.1004".
            entries.push_back({v % 2 ? std::optional<qint64>(v) : std::nullopt, QStringLiteral("R%1").arg(v),
                               QStringLiteral("ref-price"), before, valueOf(i, v + 1000)});
        }
        places.push_back(j.add(QStringLiteral("I%1").arg(i), i, entries));
        // With 7 items this commits after index 3. The first transaction holds 1 + 15 + 16 + 17 =
        // 49 values and the second 32 + 33 + 40 = 105.
        if (i == items / 2)
            j.commit();
    }
    j.commit();
    for (int place : places)
        j.saved(place);
    j.finish();

    const std::vector<JournalValue> values = store.values(j.runId());
    std::size_t at = 0;
    for (int i = 0; i < items; ++i) {
        // The position runs on across items, so a missing, doubled or misplaced value shifts
        // everything after it and shows up at once.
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
    // Catches surplus values past the last one expected; 154 are due in all.
    EXPECT_EQ(values.size(), at);
    EXPECT_EQ(store.run(j.runId()).valuesWritten, int(at));
}

// The same unfinished record reads as stopped once its program is gone. What makes the difference
// is that the process that wrote it is still alive.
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
    // A revert is an ordinary run that points to the one it undoes. The state text of the posted
    // run is worked out from such runs.
    JournalRunInfo revert = itemRun();
    revert.window = QStringLiteral("revert");
    revert.reverts = posted;
    {
        PostingJournal r(store, revert);
        r.addConflict({QStringLiteral("A1"), 7, QStringLiteral("PCS"), QStringLiteral("ref-price"),
                       QStringLiteral("2.75"), QStringLiteral("3"), QStringLiteral("changed")});
        r.finish();
        // The conflict means that a value was left as it stood on the server, so the posted run is
        // not fully undone.
        EXPECT_EQ(store.run(posted).stateText(), QStringLiteral("partly reverted"));
        const std::vector<JournalConflict> conflicts = store.conflicts(r.runId());
        ASSERT_EQ(conflicts.size(), 1u);
        EXPECT_EQ(conflicts[0].written, QStringLiteral("2.75"));
        EXPECT_EQ(conflicts[0].server, QStringLiteral("3"));
    }
    // An empty revert still has an effect, whereas an empty ordinary run is not kept: with no
    // conflict left, the posted run now reads as fully reverted.
    PostingJournal(store, revert).finish();
    EXPECT_EQ(store.run(posted).stateText(), QStringLiteral("reverted"));
}

// Journals of the first version, in each layout earlier builds made, are brought to this
// one when opened: their runs read as before (notes in full), new runs go in beside them,
// and item states are still checked.
TEST_F(JournalTest, AJournalOfTheFirstVersionInEachLayoutIsUpgradedAndKeepsItsRuns)
{
    const char* const runs =
        "CREATE TABLE runs (run INTEGER PRIMARY KEY AUTOINCREMENT, started TEXT NOT NULL, finished TEXT, user TEXT "
        "NOT NULL DEFAULT '', company_id TEXT NOT NULL DEFAULT '', company_name TEXT NOT NULL DEFAULT '', window TEXT "
        "NOT NULL, fields TEXT NOT NULL DEFAULT '', reverts INTEGER REFERENCES runs(run), state TEXT NOT NULL CHECK "
        "(state IN ('running', 'complete', 'stopped')), error TEXT, pid INTEGER, host TEXT, items_written INTEGER NOT "
        "NULL DEFAULT 0, values_written INTEGER NOT NULL DEFAULT 0, items_skipped INTEGER NOT NULL DEFAULT 0, "
        "values_skipped INTEGER NOT NULL DEFAULT 0, conflicts INTEGER NOT NULL DEFAULT 0);"
        "CREATE INDEX runs_reverts ON runs (reverts);"
        "CREATE TABLE conflicts (run INTEGER NOT NULL REFERENCES runs(run), n INTEGER NOT NULL, code TEXT NOT NULL, "
        "dtl_key INTEGER, row TEXT NOT NULL DEFAULT '', field TEXT NOT NULL, written TEXT, server TEXT, reason TEXT "
        "NOT NULL DEFAULT '', PRIMARY KEY (run, n)) WITHOUT ROWID;";
    // The old check does not know the state "changed". The upgrade has to widen it, which the last
    // insert of each pass proves.
    const char* const itemsChecked =
        "CREATE TABLE items (run INTEGER NOT NULL REFERENCES runs(run), seq INTEGER NOT NULL, code TEXT NOT NULL, "
        "doc_key INTEGER, state TEXT NOT NULL CHECK (state = 'saving' OR state = 'saved' OR state = 'failed' OR state "
        "= 'skipped'), reason TEXT, PRIMARY KEY (run, seq)) WITHOUT ROWID;";
    const char* const itemsInList =
        "CREATE TABLE items (run INTEGER NOT NULL REFERENCES runs(run), seq INTEGER NOT NULL, code TEXT NOT NULL, "
        "doc_key INTEGER, state TEXT NOT NULL CHECK (state IN ('saving', 'saved', 'failed', 'skipped')), reason "
        "TEXT, PRIMARY KEY (run, seq)) WITHOUT ROWID;";
    const char* const valuesRowid =
        "CREATE TABLE run_values (run INTEGER NOT NULL, item INTEGER NOT NULL, n INTEGER NOT NULL, dtl_key INTEGER, "
        "row TEXT NOT NULL DEFAULT '', field TEXT NOT NULL, old TEXT, new TEXT, PRIMARY KEY (run, item, n), FOREIGN "
        "KEY (run, item) REFERENCES items(run, seq));";
    const char* const valuesWithoutRowid =
        "CREATE TABLE run_values (run INTEGER NOT NULL, item INTEGER NOT NULL, n INTEGER NOT NULL, dtl_key INTEGER, "
        "row TEXT NOT NULL DEFAULT '', field TEXT NOT NULL, old TEXT, new TEXT, PRIMARY KEY (run, item, n), FOREIGN "
        "KEY (run, item) REFERENCES items(run, seq)) WITHOUT ROWID;";
    const char* const oldRun = "INSERT INTO runs (started, window, state, items_written, values_written) VALUES "
                               "('2026-01-02T03:04:05.000Z', 'item', 'complete', 1, 2);"
                               "INSERT INTO items VALUES (1, 1, 'A1', 5, 'saved', NULL);"
                               "INSERT INTO run_values VALUES (1, 1, 1, 9, 'PCS', 'ref-price', '1', '2');"
                               "INSERT INTO run_values VALUES (1, 1, 2, NULL, '', 'note', 'old', 'old+new');"
                               "PRAGMA user_version = 1;";
    // The second and third layouts each differ from the first in one table, so a failure points to
    // the table definition that was not handled.
    const struct {
        const char* name;
        const char* items;
        const char* values;
    } layouts[] = {
        {"the last layout", itemsChecked, valuesRowid},
        {"values without rowids", itemsChecked, valuesWithoutRowid},
        {"item states in an IN list", itemsInList, valuesRowid},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        QFile::remove(path);
        // sqlite3_open creates a file but not its folder, and no store has been opened yet to make
        // it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        const QByteArray sql = QByteArray(runs) + layout.items + layout.values + oldRun;
        ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);

        // Opening is what upgrades the file; the checks that follow already read the new layout.
        JournalStore store(path);
        std::vector<JournalValue> old = store.values(1);
        ASSERT_EQ(old.size(), 2u);
        // Old notes were stored in full and have no digest. They keep a form of their own, in
        // which the stored new value itself is compared and shown.
        EXPECT_EQ(old[1].note.form, NoteForm::Text);
        EXPECT_EQ(old[1].newText(), QStringLiteral("old+new"));
        EXPECT_TRUE(noteAsWritten(QStringLiteral("old+new"), old[1].newValue, old[1].note));
        EXPECT_EQ(store.run(1).stateText(), QStringLiteral("complete"));
        qint64 id = 0;
        {
            PostingJournal j(store, itemRun());
            id = j.runId();
            savedItem(j, QStringLiteral("B2"), 2);
            j.finish();
        }
        EXPECT_EQ(store.values(id).size(), 2u);
        EXPECT_EQ(store.values(id)[1].note.form, NoteForm::Digest);

        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        // The run exists, place 99 is free and the required columns are filled, so the state is
        // what breaks the constraint. The second insert differs just in the state and is accepted,
        // which confirms it.
        const QByteArray bad =
            QStringLiteral("INSERT INTO items (run, seq, code, state) VALUES (%1, 99, 'X', 'done')").arg(id).toUtf8();
        EXPECT_EQ(sqlite3_exec(db, bad.constData(), nullptr, nullptr, nullptr), SQLITE_CONSTRAINT);
        const QByteArray changed =
            QStringLiteral("INSERT INTO items (run, seq, code, state) VALUES (%1, 99, 'X', 'changed')")
                .arg(id)
                .toUtf8();
        EXPECT_EQ(sqlite3_exec(db, changed.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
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
    // Any number above the version this program writes would do. The store must refuse it rather
    // than work on a layout it does not know.
    sqlite3_exec(db, "PRAGMA user_version = 9", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The message is examined, so a plain check for a throw is not enough. FAIL() leaves the test
    // if the constructor returns normally.
    try {
        JournalStore store(path);
        FAIL() << "opened";
    } catch (const JournalError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("newer version"))) << e.what();
    }
}

TEST_F(JournalTest, AJournalThatCannotBeCreatedSaysWhere)
{
    // An ordinary file stands where the journal's folder would have to be, so creating that folder
    // fails for every user, root included.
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

// What CORLEX_JOURNAL may name by mistake: a folder, another program's database, a file
// that cannot be written. Each is refused with its name; another program's file is left
// exactly as it was.
TEST_F(JournalTest, AFolderAnotherProgramsDatabaseOrAReadOnlyFileIsRefusedByName)
{
    QDir().mkpath(dir.filePath(QStringLiteral("folder")));
    const QString other = dir.filePath(QStringLiteral("other.db"));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(other).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('mine')", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    QFile otherFile(other);
    ASSERT_TRUE(otherFile.open(QIODevice::ReadOnly));
    // The whole content is kept for a byte comparison, because even a changed header or an added
    // table would be damage to the other program's file.
    const QByteArray otherBytes = otherFile.readAll();
    otherFile.close();
    // The folder "new" does not exist; the closing slash alone has to make the path count as a
    // folder.
    const struct {
        QString path;
        const char* says;
    } cases[] = {
        {dir.filePath(QStringLiteral("folder")), "is a folder"},
        {dir.filePath(QStringLiteral("new/")), "is a folder"},
        {other, "is not a posting journal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            JournalStore store(c.path);
            FAIL() << "opened";
        } catch (const JournalError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.says))) << e.what();
            EXPECT_TRUE(e.message().contains(c.path)) << e.what();
        }
    }
    ASSERT_TRUE(otherFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(otherFile.readAll(), otherBytes) << "another program's file is left as it was";

    if (geteuid() != 0) { // root writes whatever the file's mode says
        {
            JournalStore create(path);
        }
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        // Opening stands outside the try block because it has to succeed: a journal that cannot be
        // written can still be read. The refusal comes when a run begins.
        JournalStore store(path);
        try {
            PostingJournal j(store, itemRun());
            FAIL() << "a run began";
        } catch (const JournalError& e) {
            EXPECT_TRUE(e.message().contains(path)) << e.what();
        }
    }
}

// A journal with a damaged page takes no new run: the posting stops before it begins,
// naming the file and what to do. Pages of the run table and of the items a listing reads.
TEST_F(JournalTest, ADamagedJournalTakesNoNewRun)
{
    for (const char* table : {"runs", "items"}) {
        SCOPED_TRACE(table);
        QFile::remove(path);
        {
            JournalStore store(path);
            // Forty runs put real rows into both tables before one of their pages is overwritten.
            for (int r = 0; r < 40; ++r) {
                PostingJournal j(store, itemRun());
                savedItem(j, QStringLiteral("A%1").arg(r), r);
                j.finish();
            }
        }
        int page = 0;
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
            sqlite3_stmt* st = nullptr;
            // The root page is the one every access to the table goes through, so damage there
            // cannot be missed.
            const QByteArray sql = QByteArray("SELECT rootpage FROM sqlite_schema WHERE name = '") + table + "'";
            sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            page = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // SQLite numbers pages from 1, and pages of 4096 bytes are assumed: page 3 would give 2 *
        // 4096 + 8 = 8200. The 2000 bytes written end well inside the page, so neighbouring pages
        // stay intact.
        ASSERT_TRUE(file.seek(qint64(page - 1) * 4096 + 8)); // past the page header's first bytes
        file.write(QByteArray(2000, '\xa5'));
        file.close();

        // The store still opens on the damaged file; the check that refuses it belongs to
        // beginning a run.
        JournalStore store(path);
        try {
            PostingJournal j(store, itemRun());
            FAIL() << "a run began";
        } catch (const JournalError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("is damaged"))) << e.what();
            EXPECT_TRUE(e.message().contains(path)) << e.what();
        }
    }
}

// Several programs that post at once on a journal not made yet: each begins its run.
TEST_F(JournalTest, ProgramsThatCreateTheJournalAtOnceAllBeginTheirRuns)
{
    const int programs = 6;
    std::vector<pid_t> children;
    for (int i = 0; i < programs; ++i) {
        // The parent has opened no store so far, so the children inherit no connection and race to
        // create the folder, the file and its tables.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                JournalStore store(path);
                PostingJournal j(store, itemRun());
                savedItem(j, QStringLiteral("A%1").arg(i), i);
                j.finish();
            } catch (const JournalError& e) {
                fprintf(stderr, "%s\n", e.what());
                // A child must leave through _exit on both paths. Returning would let it carry on
                // with the parent's loop and the remaining tests.
                _exit(1);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The exit status has a meaning only after a normal exit, so that is tested first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    JournalStore store(path);
    // Counting after all children have ended shows that none replaced a journal another had just
    // created.
    EXPECT_EQ(store.runs().size(), std::size_t(programs));
}

TEST(JournalPath, TheSettingComesFromTheEnvironmentThenTheConfigurationFileElseTheDataFolder)
{
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    const QString data = home.filePath(QStringLiteral("data"));
    // Both base folders point into a temporary home, so the user's real settings and journal play
    // no part.
    EnvGuard xdgConfig("XDG_CONFIG_HOME", config.toUtf8());
    EnvGuard xdgData("XDG_DATA_HOME", data.toUtf8());
    struct Case {
        const char* env;  // CORLEX_JOURNAL, or nullptr
        const char* conf; // the line in corlex.conf, or nullptr
        QString expected;
    };
    // The cases go through the order of precedence: the data folder when nothing is set, the
    // configuration line over that, and the environment over both. The last one expands a leading
    // "~" to the home folder.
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
            // The file written for an earlier case would otherwise still supply its line to this
            // one.
            conf.remove();
        }
        // Declared inside the loop, so that each setting lasts for a single case.
        EnvGuard env("CORLEX_JOURNAL", c.env ? QByteArray(c.env) : QByteArray());
        EXPECT_EQ(JournalStore::defaultPath(), c.expected) << (c.env ? c.env : "-") << " " << (c.conf ? c.conf : "-");
    }
}

} // namespace
