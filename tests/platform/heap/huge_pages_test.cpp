/*
 * Tests how a program asks glibc's malloc for huge pages by starting itself again with a changed
 * GLIBC_TUNABLES. The decision, hugePageTunables(), is tested directly with kernel modes and user
 * settings. The restart is tested from outside: runProbe() starts a helper program, reads its
 * printed lines into a Probe, and the tests compare starts, tunables, arguments, exit code and
 * huge page use. Those tests are skipped where the kernel's mode is not madvise or a sanitizer
 * replaces malloc.
 */
#include "platform/heap/huge_pages.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using gpc::hugePageTunables;

namespace {

TEST(HugePageTunables, AskedOnlyWhereTheKernelWaitsToBeAskedAndTheUserHasNotChosen)
{
    const char* const madvise = "always [madvise] never\n";
    struct Case {
        const char* mode;
        const char* tunables; // null: unset
        const char* wanted;   // null: no change
    };
    // The kernel marks the mode in force with square brackets, and only madvise leads to a change.
    // Other tunables are kept and the new one is joined with a colon; a hugetlb setting already
    // there, 0 or 1, is left to stand.
    const Case cases[] = {
        {madvise, nullptr, "glibc.malloc.hugetlb=1"},
        {madvise, "", "glibc.malloc.hugetlb=1"},
        {madvise, "glibc.malloc.tcache_count=0", "glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=1"},
        {madvise, "glibc.malloc.hugetlb=0", nullptr},
        {madvise, "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1", nullptr},
        {"[always] madvise never\n", nullptr, nullptr},
        {"always madvise [never]\n", nullptr, nullptr},
        {"", nullptr, nullptr}, // no such file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " / " + (c.tunables ? c.tunables : "(unset)"));
        const std::optional<std::string> got = hugePageTunables(c.mode, c.tunables);
        if (c.wanted)
            EXPECT_EQ(got, std::optional<std::string>(c.wanted));
        else
            EXPECT_EQ(got, std::nullopt);
    }
}

struct Probe {
    int starts = 0;
    QString tunables;
    QStringList args;
    // -1 means that the line was never printed, which a check for 0 or for more than 0 then
    // catches.
    long hugeKb = -1;
    int exitCode = -1;
};

// What the probe is given, a space and a character beyond ASCII among it; the first is its exit code.
QStringList probeArgs()
{
    return {QStringLiteral("7"), QStringLiteral("two words"), QStringLiteral("pr\u00eds")};
}

Probe runProbe(const QString& tunables, const QStringList& before = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed first, so that a value in the environment of whoever runs the tests cannot decide
    // the outcome. A null string leaves it unset; an empty one would set it to nothing.
    env.remove(QStringLiteral("GLIBC_TUNABLES"));
    if (!tunables.isNull())
        env.insert(QStringLiteral("GLIBC_TUNABLES"), tunables);
    process.setProcessEnvironment(env);
    const QStringList args = probeArgs();
    // before is a wrapping command: its first item is the program to start, and the rest go ahead
    // of the probe's path and arguments.
    if (before.isEmpty())
        process.start(QStringLiteral(HUGE_PAGES_PROBE), args);
    else
        process.start(before.first(), before.mid(1) + QStringList{QStringLiteral(HUGE_PAGES_PROBE)} + args);
    EXPECT_TRUE(process.waitForFinished(30000));
    Probe probe;
    probe.exitCode = process.exitCode();
    // The probe prints and flushes "start" before it may start again, and both starts write to the
    // same output, so a restart shows as two such lines.
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line == QLatin1String("start"))
            ++probe.starts;
        else if (line.startsWith(QLatin1String("tunables ")))
            probe.tunables = line.mid(9);
        else if (line.startsWith(QLatin1String("arg ")))
            probe.args.append(line.mid(4));
        else if (line.startsWith(QLatin1String("huge ")))
            probe.hugeKb = line.mid(5).toLong();
    }
    return probe;
}

class StartWithHugePages : public testing::Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "the sanitizers' allocators ignore malloc's tunables; nothing is started again";
#endif
        QFile mode(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
        // Without madvise in force no restart is due, and the tests that expect two starts would
        // fail.
        if (!mode.open(QIODevice::ReadOnly) || !mode.readAll().contains("[madvise]"))
            GTEST_SKIP() << "this kernel gives huge pages without being asked, or none";
    }
};

TEST_F(StartWithHugePages, StartsOnceMoreWithTheTunableAndTheSameArgumentsAndExitCode)
{
    const Probe unset = runProbe(QString());
    EXPECT_EQ(unset.starts, 2);
    EXPECT_EQ(unset.tunables, QLatin1String("glibc.malloc.hugetlb=1"));
    EXPECT_EQ(unset.args, probeArgs());
    EXPECT_EQ(unset.exitCode, 7);
    EXPECT_GT(unset.hugeKb, 0) << "malloc's memory has no huge pages";

    // A user's unrelated tunable must survive the restart, ahead of the added one.
    const Probe other = runProbe(QStringLiteral("glibc.malloc.tcache_count=0"));
    EXPECT_EQ(other.starts, 2);
    EXPECT_EQ(other.tunables, QLatin1String("glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=1"));
    EXPECT_GT(other.hugeKb, 0);
}

TEST_F(StartWithHugePages, AUserWhoTurnedThemOffStartsOnceWithout)
{
    const Probe off = runProbe(QStringLiteral("glibc.malloc.hugetlb=0"));
    EXPECT_EQ(off.starts, 1);
    EXPECT_EQ(off.tunables, QLatin1String("glibc.malloc.hugetlb=0"));
    EXPECT_EQ(off.exitCode, 7);
    EXPECT_EQ(off.hugeKb, 0);
}

TEST_F(StartWithHugePages, UnderValgrindTheProgramRunsOnceWithoutThem)
{
    // valgrind's tool is the process's file there: starting it again would end the run.
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty())
        GTEST_SKIP() << "no valgrind here";
    const Probe probe = runProbe(QString(), {valgrind, QStringLiteral("--tool=none"), QStringLiteral("-q")});
    EXPECT_EQ(probe.starts, 1);
    EXPECT_EQ(probe.tunables, QLatin1String("(unset)"));
    EXPECT_EQ(probe.exitCode, 7);
}

} // namespace
