/*
 * These tests pin down how single options are read from and written to a dataset file on disk. The
 * fixture tests put a starting file in a temporary folder, or leave it absent, then call
 * ReadOption and WriteOption on its path. Results are checked by reading the option back, by
 * loading the rows into a DataSet, or by comparing raw text when the format or untouched bytes
 * matter. The last test needs no file and runs the column helpers on in-memory datasets.
 */
#include "options/file/options_file.h"
#include "options_rows.h"
#include "platform/dataset/datapacket.h"
#include "platform/dataset/errors.h"
#include "support/dataset_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace gpc;
using gpc::test::columnTexts;

namespace {

class OptionsFile : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no test sees another's file, and the
    // folder is removed with the fixture.
    QTemporaryDir dir;
    QString path() const { return dir.filePath(OptionsFileName()); }

    // An options file with the given rows (SEQ, TYPE, DESCRIPTION, CONTENT).
    void writeRows(const std::vector<std::vector<Value>>& rows, PacketFormat format = PacketFormat::XmlIndented)
    {
        gpc::test::writeOptionsFile(path(), rows, format);
    }

    QString fileText() const
    {
        // A file that cannot be opened gives a null string, which compares equal to an empty one.
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

TEST(OptionsFileName, IsRelativeToTheCurrentFolder)
{
    EXPECT_EQ(OptionsFileName(), QStringLiteral("Common/CorlexGlbPriceChangeOptions"));
    // QDir::filePath returns an absolute name unchanged, so the fixture's path() stays inside the
    // temporary folder only while this holds.
    EXPECT_TRUE(QDir::isRelativePath(OptionsFileName()));
}

TEST_F(OptionsFile, ReadsWithoutRegardToCase)
{
    writeRows({{1, "Memo", "RecordChangeHistroy", QByteArray("1")}, {2, "String", "O'Neil's", QByteArray("x")}});
    EXPECT_EQ(ReadOption(path(), QStringLiteral("recordchangehistroy")), QStringLiteral("1"));
    EXPECT_EQ(ReadOption(path(), QStringLiteral("RECORDCHANGEHISTROY")), QStringLiteral("1"));
    EXPECT_EQ(ReadOption(path(), QStringLiteral("o'neil's")), QStringLiteral("x")); // quotes are data
    EXPECT_EQ(ReadOption(path(), QStringLiteral("Nothing")), QString());
    // Pasted between quotes in a filter, this name would give a condition true for every row; the
    // empty result shows it is matched as plain text.
    EXPECT_EQ(ReadOption(path(), QStringLiteral("x' OR ''='")), QString());
}

TEST_F(OptionsFile, MissingFileReadsEmptyAndIsCreatedByAWrite)
{
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(ReadOption(path(), QStringLiteral("RecordChangeHistroy")), QString());
    EXPECT_FALSE(QFile::exists(path())); // reading creates nothing

    WriteOption(path(), QStringLiteral("RecordChangeHistroy"), QStringLiteral("1"), QStringLiteral("Memo"));
    EXPECT_EQ(ReadOption(path(), QStringLiteral("RecordChangeHistroy")), QStringLiteral("1"));
    DataSet ds;
    loadFromFile(ds, path());
    EXPECT_EQ(ds.fieldNames(), (QStringList{"SEQ", "TYPE", "DESCRIPTION", "CONTENT"}));
    EXPECT_EQ(columnTexts(ds, "Seq"), QStringList{"1"});
    EXPECT_EQ(columnTexts(ds, "Type"), QStringList{"Memo"});
}

TEST_F(OptionsFile, WritesTakeTheFirstFreeSeqOrChangeOnlyTheContent)
{
    // SEQ 3 is left free. The new option takes it but is stored last, hence the order 1, 2, 4, 3
    // below.
    writeRows({{1, "String", "A", QByteArray("a")},
               {2, "Memo", "RecordChangeHistroy", QByteArray("0")},
               {4, "Integer", "C", QByteArray("c")}});
    WriteOption(path(), QStringLiteral("New Option"), QStringLiteral("v"), QStringLiteral("Memo"));
    // The name matches row 2 despite its case. That row keeps its spelling and its type Memo,
    // although String is passed here.
    WriteOption(path(), QStringLiteral("recordchangehistroy"), QStringLiteral("1"), QStringLiteral("String"));
    DataSet ds;
    loadFromFile(ds, path());
    EXPECT_EQ(columnTexts(ds, "Seq"), (QStringList{"1", "2", "4", "3"}));
    EXPECT_EQ(columnTexts(ds, "Description"), (QStringList{"A", "RecordChangeHistroy", "C", "New Option"}));
    EXPECT_EQ(columnTexts(ds, "Type"), (QStringList{"String", "Memo", "Integer", "Memo"}));
    EXPECT_EQ(columnTexts(ds, "Content"), (QStringList{"a", "1", "c", "v"}));
}

TEST_F(OptionsFile, EveryWriteRewritesTheFileAsIndentedXml)
{
    writeRows({{1, "Memo", "RecordChangeHistroy", QByteArray("1")}}, PacketFormat::Binary);
    EXPECT_EQ(ReadOption(path(), QStringLiteral("RecordChangeHistroy")), QStringLiteral("1")); // binary reads too
    // The value is already 1, so skipping unchanged values would leave the binary file in place
    // and fail the checks below.
    WriteOption(path(), QStringLiteral("RecordChangeHistroy"), QStringLiteral("1"), QStringLiteral("Memo"));
    const QString text = fileText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n  <METADATA>\n    <FIELDS>\n      <FIELD attrname=\"SEQ\"")));
}

TEST_F(OptionsFile, WritesReplaceTheFileAtomically)
{
    writeRows({{1, "Memo", "RecordChangeHistroy", QByteArray("0")}});
    const QString before = fileText();
    // A second name for the old file: rewriting in place would change it too.
    const QString link = dir.filePath(QStringLiteral("old-options"));
    // A hard link shares the file's data, so it keeps the old text only if the write puts a new
    // file under the name. The leading :: is needed because the local variable hides the function.
    ASSERT_EQ(::link(QFile::encodeName(path()).constData(), QFile::encodeName(link).constData()), 0);
    WriteOption(path(), QStringLiteral("RecordChangeHistroy"), QStringLiteral("1"), QStringLiteral("Memo"));
    QFile old(link);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(old.readAll()), before);
    EXPECT_EQ(ReadOption(path(), QStringLiteral("RecordChangeHistroy")), QStringLiteral("1"));
    // No temporary file may be left beside the options; the link lies one folder up and is not
    // listed.
    EXPECT_EQ(QDir(QFileInfo(path()).path()).entryList(QDir::Files), QStringList{"CorlexGlbPriceChangeOptions"});
}

TEST_F(OptionsFile, BrokenFilesAndFailedWritesRaiseAndKeepTheFile)
{
    QDir().mkpath(QFileInfo(path()).path());
    {
        // The inner scope closes the file, so its bytes are flushed before the reads below.
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<DATAPACKET><broken");
    }
    EXPECT_THROW(ReadOption(path(), QStringLiteral("X")), DataSetError);
    EXPECT_THROW(WriteOption(path(), QStringLiteral("X"), QStringLiteral("1"), QStringLiteral("Memo")), DataSetError);
    EXPECT_EQ(fileText(), QStringLiteral("<DATAPACKET><broken")); // never overwritten

    // A folder that cannot be made: the error reaches the caller, nothing is written.
    const QString blocked = dir.filePath(QStringLiteral("blocker"));
    {
        // A plain file stands where a folder is needed, which blocks creation even for a user who
        // bypasses permissions.
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString target = blocked + QStringLiteral("/Common/Options");
    EXPECT_THROW(WriteOption(target, QStringLiteral("X"), QStringLiteral("1"), QStringLiteral("Memo")), OptionsError);
    EXPECT_FALSE(QFile::exists(target));
}

TEST(OptionsRoutines, NextFreeNumberAndColumnText)
{
    auto ds = gpc::test::makeDataSet({{"Seq", FieldType::Integer}}, {{1}, {2}, {5}});
    EXPECT_EQ(ColumnText(*ds, QStringLiteral("SEQ")), QStringLiteral("1\r\n2\r\n5\r\n"));
    EXPECT_TRUE(ds->eof());
    // The scan above left the cursor at the end, so the search must not depend on the current row.
    // With 1, 2 and 5 taken, the first gap is 3.
    EXPECT_EQ(NextFreeNumber(*ds, QStringLiteral("seq")), 3);
    auto empty = gpc::test::makeDataSet({{"Seq", FieldType::Integer}}, {});
    EXPECT_EQ(NextFreeNumber(*empty, QStringLiteral("Seq")), 1);
    EXPECT_EQ(ColumnText(*empty, QStringLiteral("Seq")), QString());
    EXPECT_THROW(ColumnText(*ds, QStringLiteral("Nope")), DataSetError);
}
