/*
 * Checks how version entries are read out of a file's raw bytes, first from the running test
 * program and then from small files written to a temporary directory. The entries sit as key=value
 * lines between a begin and an end marker, with other bytes around them. GetVersionString turns
 * the FileVersion entry into display text, and GetVersionInfoValue returns a single entry by its
 * name.
 */
#include "platform/versioninfo/version_info.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gpc;

namespace {

// The QFile is destroyed on return, which flushes and closes it, so the content is on disk before
// the caller has the path.
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& content)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

// The markers are put together at run time so that this program's own file holds only
// its real block.
QByteArray marker(const char* tail)
{
    return QByteArray("\x01GPC-VERSION-") + tail;
}

QByteArray block(const QByteArray& entries)
{
    // The lengths are given because the literals contain a zero byte: without the 11, the first
    // would end after "junk". The zero bytes check that the search runs through binary content.
    return QByteArray("junk\0before", 11) + marker("BEGIN\x01") + entries + marker("END\x01") +
           QByteArray("after\0", 6);
}

} // namespace

TEST(VersionInfo, ThisProgramCarriesTheProjectVersion)
{
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList parts = QStringLiteral(GPC_PROJECT_VERSION).split(QLatin1Char('.'));
    // The expected text below indexes four parts, so the test stops here if the project version
    // has another count.
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(GetVersionString(self),
              QStringLiteral("Version %1.%2.%3 (%4)").arg(parts[0], parts[1], parts[2], parts[3]));
    EXPECT_EQ(GetVersionInfoValue(QStringLiteral("CompanyName"), self), QStringLiteral("Corlex Accounting Tools"));
    EXPECT_EQ(GetVersionInfoValue(QStringLiteral("CreatedBy")), QStringLiteral("Globle Price Change Team"));
    EXPECT_EQ(GetVersionInfoValue(QStringLiteral("NoSuchEntry")), QString());
}

TEST(VersionInfo, FilesWithAndWithoutVersionInformation)
{
    QTemporaryDir dir;
    struct Case {
        QByteArray content;
        const char* expected;
    };
    const Case cases[] = {
        {QByteArray("no version here"), "Version 0.0.0 (0)"},
        {block("StringFileInfo\\040904E4\\FileVersion=2.0.1.45\n"), "Version 2.0.1 (45)"},
        {block("StringFileInfo\\040904E4\\FileVersion=1.2.3.4\n"), "Version 1.2.3 (4)"},
        {block("StringFileInfo\\040904E4\\FileVersion=1.2.3\n"), "Version 1.2.3 (0)"},
        {block("StringFileInfo\\040904E4\\FileVersion=7\n"), "Version 7.0.0 (0)"},
        {block("StringFileInfo\\040904E4\\CompanyName=X\n"), "Version 0.0.0 (0)"},       // no FileVersion entry
        {block("StringFileInfo\\040704B0\\FileVersion=9.9.9.9\n"), "Version 0.0.0 (0)"}, // another language
        {marker("BEGIN\x01") + "StringFileInfo\\040904E4\\FileVersion=1.1.1.1\n", "Version 0.0.0 (0)"}, // no end
    };
    // The counter gives each case its own file name in the shared directory.
    int n = 0;
    for (const Case& c : cases) {
        const QString path = writeFile(dir, QByteArray::number(++n).constData(), c.content);
        EXPECT_EQ(GetVersionString(path), QString::fromLatin1(c.expected)) << c.content.toStdString();
    }
    // A path with no file behind it gives the same zero version as a file without entries.
    EXPECT_EQ(GetVersionString(dir.filePath(QStringLiteral("missing"))), QStringLiteral("Version 0.0.0 (0)"));
    const QString with = writeFile(dir, "entries", block("StringFileInfo\\040904E4\\CreatedBy=Someone\n"));
    EXPECT_EQ(GetVersionInfoValue(QStringLiteral("CreatedBy"), with), QStringLiteral("Someone"));
    EXPECT_EQ(GetVersionInfoValue(QStringLiteral("CompanyName"), with), QString());
}
