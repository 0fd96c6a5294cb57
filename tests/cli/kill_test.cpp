// The posting program killed at random points of its posting, by item and by company,
// with the company synced NORMAL and FULL: every item is wholly as before or wholly as
// a complete run leaves it, the journal (settled when it is next read) names exactly the
// items saved, and the revert of the run gives the company file back exactly.
#include "support/company_builder.h"
#include "support/company_snapshot.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>

using namespace gpc;
using gpc::test::CompanyBuilder;
using gpc::test::queryRows;
using gpc::test::Snapshot;
using gpc::test::snapshot;

namespace {

struct ProcessRun {
    int status = -1;
    QString out;
    QString err;
};

class KilledPostingTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString original;

    void SetUp() override
    {
        CompanyBuilder company;
        company.demoData(1000, 5);
        original = company.build();
        // The builder's file goes with the builder: a copy of our own.
        const QString kept = dir.filePath(QStringLiteral("original.db"));
        ASSERT_TRUE(QFile::copy(original, kept));
        original = kept;
    }

    QProcessEnvironment environment(const QString& journal, const char* sync) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("CORLEX_BIZAPP"));
        env.insert(QStringLiteral("CORLEX_JOURNAL"), journal);
        env.insert(QStringLiteral("CORLEX_SQLITE_SYNCHRONOUS"), QString::fromLatin1(sync));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        return env;
    }

    static void start(QProcess& p, const QProcessEnvironment& env, const QStringList& args)
    {
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CORLEX_PRICE_EXE), args);
        ASSERT_TRUE(p.waitForStarted());
    }

    static ProcessRun finish(QProcess& p)
    {
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    ProcessRun run(const QProcessEnvironment& env, const QStringList& args) const
    {
        QProcess p;
        start(p, env, args);
        return finish(p);
    }

    QString copy(const QString& name) const
    {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(original, path));
        return path;
    }
};

// Each item's rows and note as one text: units, price rows and the note, with the times of
// history lines left out (a complete run and a killed one write them at other times).
QMap<QString, QString> itemStates(const QString& path)
{
    static const QRegularExpression time(QStringLiteral("[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9:]+( [AP]M)?"));
    QMap<QString, QString> states;
    for (const QStringList& r :
         queryRows(path, QStringLiteral("SELECT I.Code, quote(U.UOM) || quote(U.Rate) || quote(U.RefPrice) || "
                                        "quote(U.RefCost) || quote(U.MinPrice) || quote(U.MaxPrice) || "
                                        "quote(U.MinCost) || quote(U.MaxCost) FROM ST_ITEM_UOM U JOIN ST_ITEM I ON "
                                        "I.DocKey = U.DocKey ORDER BY U.DtlKey")))
        states[r[0]] += r[1];
    for (const QStringList& r :
         queryRows(path, QStringLiteral("SELECT I.Code, quote(P.DtlKey) || quote(P.StockValue) || quote(P.Discount) || "
                                        "quote(P.DateFrom) || quote(P.DateTo) FROM ST_ITEM_PRICE P JOIN ST_ITEM I ON "
                                        "I.DocKey = P.DocKey ORDER BY P.DtlKey")))
        states[r[0]] += r[1];
    for (const QStringList& r : queryRows(path, QStringLiteral("SELECT Code, quote(Note) FROM ST_ITEM")))
        states[r[0]] += QString(r[1]).replace(time, QStringLiteral("TIME"));
    return states;
}

// The items a journal holds so far (read beside the program writing it).
int journalItems(const QString& journal)
{
    if (!QFile::exists(journal))
        return 0;
    sqlite3* db = nullptr;
    int items = 0;
    if (sqlite3_open_v2(QFile::encodeName(journal).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM items", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            items = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return items;
}

TEST_F(KilledPostingTest, EveryItemIsWhollyOldOrNewTheJournalNamesTheSavedOnesAndTheRevertIsExact)
{
    const struct {
        const char* name;
        QStringList args;
    } programs[] = {
        {"by item",
         {QStringLiteral("items"), QStringLiteral("--customer-prices"), QStringLiteral("--supplier-prices"),
          QStringLiteral("--fields"), QStringLiteral("ref-price,ref-cost,min-price,cust-price,cust-disc,supp-price"),
          QStringLiteral("--disc"), QStringLiteral("5%"), QStringLiteral("--formula"), QStringLiteral("10%"),
          QStringLiteral("--decimals"), QStringLiteral("2"), QStringLiteral("--history")}},
        {"by company",
         {QStringLiteral("companies"), QStringLiteral("--fields"), QStringLiteral("price,disc"),
          QStringLiteral("--disc"), QStringLiteral("7%"), QStringLiteral("--formula"), QStringLiteral("5%"),
          QStringLiteral("--decimals"), QStringLiteral("2"), QStringLiteral("--history")}},
    };
    const Snapshot before = snapshot(original);
    const QMap<QString, QString> old = itemStates(original);
    std::mt19937 random(20261218);
    int partial = 0; // kills that left some items saved and some not
    for (const auto& program : programs) {
        for (const char* sync : {"NORMAL", "FULL"}) {
            SCOPED_TRACE(std::string(program.name) + ", " + sync);
            // A complete run: what every item becomes.
            const QString whole = copy(QStringLiteral("whole.db"));
            const ProcessRun complete =
                run(environment(dir.filePath(QStringLiteral("whole-journal.db")), sync),
                    QStringList{program.args} << QStringLiteral("--company") << whole << QStringLiteral("--post"));
            ASSERT_EQ(complete.status, 0) << complete.err.toStdString();
            const QMap<QString, QString> now = itemStates(whole);

            for (int kill = 0; kill < 4; ++kill) {
                // Killed once the journal holds a number of items (its first stretch, a later
                // one, one at random), a moment later: somewhere in the saves of a stretch,
                // whatever the machine's speed.
                const int recorded = kill == 0 ? 1 : kill < 3 ? 64 * (2 * kill) + 1 : 64 * int(random() % 6) + 1;
                const int pause = int(random() % 3000);
                SCOPED_TRACE("killed " + std::to_string(pause) + " us after " + std::to_string(recorded) +
                             " item(s) were recorded");
                const QString path = copy(QStringLiteral("killed.db"));
                const QString journal = dir.filePath(QStringLiteral("journal-%1-%2-%3.db")
                                                         .arg(QLatin1String(program.name).left(5))
                                                         .arg(QLatin1String(sync))
                                                         .arg(kill));
                const QProcessEnvironment env = environment(journal, sync);
                QProcess p;
                start(p, env,
                      QStringList{program.args} << QStringLiteral("--company") << path << QStringLiteral("--post"));
                while (p.state() == QProcess::Running && journalItems(journal) < recorded)
                    QThread::usleep(200);
                QThread::usleep(static_cast<unsigned long>(pause));
                p.kill();
                p.waitForFinished(60000);

                // Every item wholly as before or wholly as the complete run left it.
                const QMap<QString, QString> after = itemStates(path);
                QSet<QString> changed;
                for (auto it = after.begin(); it != after.end(); ++it) {
                    if (it.value() == old.value(it.key()))
                        continue;
                    EXPECT_EQ(it.value(), now.value(it.key())) << it.key().toStdString() << " is half written";
                    changed.insert(it.key());
                }

                // The journal, settled as it is read, names exactly those items as saved.
                const ProcessRun list = run(env, {QStringLiteral("journal"), QStringLiteral("list")});
                ASSERT_EQ(list.status, 0) << list.err.toStdString();
                const QStringList runs = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                if (runs.size() < 2) {
                    EXPECT_TRUE(changed.isEmpty()) << "killed before its run began, yet items changed";
                    continue;
                }
                const QString id = runs[1].section(QLatin1Char(','), 0, 0);
                const ProcessRun show = run(env, {QStringLiteral("journal"), QStringLiteral("show"), id,
                                                  QStringLiteral("--format"), QStringLiteral("json")});
                ASSERT_EQ(show.status, 0) << show.err.toStdString();
                QSet<QString> saved;
                const QRegularExpression value(QStringLiteral("\"code\": \"([^\"]+)\",[^}]*\"state\": \"([a-z]+)\""));
                for (auto m = value.globalMatch(show.out); m.hasNext();) {
                    const QRegularExpressionMatch v = m.next();
                    EXPECT_NE(v.captured(2), QStringLiteral("saving")) << "unsettled: " << v.captured(1).toStdString();
                    EXPECT_NE(v.captured(2), QStringLiteral("changed")) << v.captured(1).toStdString();
                    if (v.captured(2) == u"saved")
                        saved.insert(v.captured(1));
                }
                EXPECT_EQ(saved, changed);
                if (!saved.isEmpty() && saved.size() < now.size())
                    ++partial;

                // Its revert, on the company the run was posted to, gives the file back.
                const ProcessRun revert = run(env, {QStringLiteral("journal"), QStringLiteral("revert"), id});
                EXPECT_EQ(revert.status, 0) << revert.err.toStdString() << revert.out.toStdString();
                EXPECT_TRUE(snapshot(path) == before) << "the revert left the company different";
            }
        }
    }
    // Not a timing check: a test whose kills all missed the posting tells nothing.
    EXPECT_GT(partial, 0);
}

} // namespace
