/*
 * Checks that a dataset saved as a packet, in flat XML, indented XML or binary, loads back with
 * the same fields and values, and that bad packets are refused. The round trip and the damage test
 * share one set of columns and rows covering many types and extreme values. The XML tests pin the
 * exact text written and the leniency allowed when reading. The refusal tests load into a dataset
 * that already holds data and check that this data is still there after the exception.
 */
#include "platform/dataset/datapacket.h"
#include "platform/dataset/errors.h"
#include "support/dataset_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::columnTexts;
using gpc::test::makeDataSet;

namespace {

// The order here fixes the order of the values in each row of allTypeRows. W alone sets the fourth
// member, and the row of blanks still gives it a text.
const std::vector<FieldDef> kAllTypes = {
    {"S", FieldType::String, 20}, {"W", FieldType::WideString, 10, true},
    {"I", FieldType::Integer},    {"L", FieldType::LargeInt},
    {"F", FieldType::Float},      {"X", FieldType::Fixed, 8},
    {"B", FieldType::Boolean},    {"D", FieldType::Date},
    {"T", FieldType::DateTime},   {"Bin", FieldType::Blob},
    {"M", FieldType::Memo},
};

// Supplies rows that are hard to carry through text: blanks beside empty values, smallest and
// largest numbers, and characters XML treats specially.
std::vector<std::vector<Value>> allTypeRows()
{
    // Holds each byte value from 0 to 255 once, so zero bytes and line breaks are part of the
    // blob.
    const QByteArray allBytes = [] {
        QByteArray b;
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
        return b;
    }();
    // The sum 0.1 + 0.2 is not the double nearest to 0.3, so writing too few digits would change
    // it. An XML parser turns raw tabs and line breaks in attribute values into spaces, and XML
    // 1.0 does not allow the character 1 at all, so the memo needs escaping beyond the usual
    // entities. The space after \x01 matters: without it the e of end would join the hex escape.
    // The short blob passes its length because it starts with a zero byte.
    return {
        {"plain", "wide", 1, std::int64_t(1), 1.5, Decimal(123456789, 8), true, QDate(2024, 12, 13),
         QDateTime(QDate(2024, 12, 13), QTime(17, 5, 9, 123)), QByteArray("abc"), "memo"},
        // Empty text is kept apart from blank.
        {"", "", 0, std::int64_t(0), 0.0, Decimal(0, 8), false, QDate(1899, 12, 30),
         QDateTime(QDate(1, 1, 1), QTime(0, 0)), QByteArray(""), ""},
        {Value(), "x", Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value()},
        // Characters that need escaping, non-ASCII, extremes.
        {"<a & \"b\"> 'c'", QString::fromUtf8("Ünï €𝄞"), std::numeric_limits<std::int32_t>::min(),
         std::numeric_limits<std::int64_t>::max(), 0.1 + 0.2, Decimal(-99999999999, 8), true, QDate(9999, 12, 31),
         QDateTime(QDate(2000, 2, 29), QTime(23, 59, 59, 999)), allBytes,
         QString::fromUtf8("line1\r\nline2\ttab\nlf\rcr \x01 end  ")},
        {"trailing  ", "w", 2147483647, std::int64_t(-1), -1e-300, Decimal(1, 8), false, QDate(1, 1, 1),
         QDateTime(QDate(1970, 1, 1), QTime(0, 0)), QByteArray("\0\r\n", 3), QString::fromUtf8("{\\rtf1 x}")},
    };
}

// Compares field definitions first, then rows in step. It moves the cursors of both datasets to
// the end. A failed ASSERT leaves this helper but not the calling test.
void expectSameRows(DataSet& a, DataSet& b)
{
    // Has to hold before the loops, which index both datasets by the field count of the first.
    ASSERT_EQ(a.fieldCount(), b.fieldCount());
    for (int i = 0; i < a.fieldCount(); ++i) {
        EXPECT_EQ(a.field(i)->fieldName(), b.field(i)->fieldName());
        EXPECT_EQ(a.field(i)->dataType(), b.field(i)->dataType()) << i;
        EXPECT_EQ(a.field(i)->size(), b.field(i)->size()) << i;
        EXPECT_EQ(a.field(i)->required(), b.field(i)->required()) << i;
    }
    // The row loop tests the end of the first dataset alone, so unequal counts have to stop here.
    ASSERT_EQ(a.recordCount(), b.recordCount());
    a.first();
    b.first();
    for (int row = 1; !a.eof(); a.next(), b.next(), ++row) {
        for (int i = 0; i < a.fieldCount(); ++i) {
            const Value& va = a.field(i)->value();
            const Value& vb = b.field(i)->value();
            // Kinds are checked separately, so a value that compares equal but came back as
            // another kind still fails.
            EXPECT_EQ(va.kind(), vb.kind()) << "row " << row << " field " << i;
            EXPECT_TRUE(va == vb) << "row " << row << " field " << a.field(i)->fieldName().toStdString() << ": "
                                  << va.toString().toStdString() << " vs " << vb.toString().toStdString();
        }
    }
}

} // namespace

// The comparison leaves the source cursor at the end, and the next format is saved from there, so
// saving has to cover all rows wherever the cursor stands. Saving the loaded copy must give
// identical bytes, which also catches differences the row comparison does not look at.
TEST(DataPacket, EveryValueSurvivesARoundTripInEachForm)
{
    auto source = makeDataSet(kAllTypes, allTypeRows());
    for (PacketFormat format : {PacketFormat::Xml, PacketFormat::XmlIndented, PacketFormat::Binary}) {
        SCOPED_TRACE(int(format));
        const QByteArray packet = saveToPacket(*source, format);
        // Starts without any fields, so the definitions have to come from the packet itself.
        DataSet loaded;
        loadFromPacket(loaded, packet);
        expectSameRows(*source, loaded);
        // And once more, from what was loaded.
        EXPECT_EQ(saveToPacket(loaded, format), packet);
    }
    DataSet fromText;
    loadFromXmlText(fromText, saveToXmlText(*source));
    expectSameRows(*source, fromText);
}

TEST(DataPacket, XmlShape)
{
    // The values are picked for the text they produce. Decimal(125, 1) is written as 12.5, without
    // padding to the 8 decimals of its column, the quote in the code becomes an entity, and the
    // blank third value gives no attribute in the ROW.
    auto ds =
        makeDataSet({{"Code", FieldType::String, 20}, {"Rate", FieldType::Fixed, 8}, {"COUNT(*)", FieldType::Integer}},
                    {{"A\"B", Decimal(125, 1), Value()}});
    const QString flat = saveToXmlText(*ds);
    EXPECT_TRUE(flat.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                               "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>")));
    EXPECT_TRUE(flat.contains(QStringLiteral("<FIELD attrname=\"Code\" fieldtype=\"string\" WIDTH=\"20\"/>")));
    EXPECT_TRUE(flat.contains(QStringLiteral("<FIELD attrname=\"Rate\" fieldtype=\"fixedFMT\" DECIMALS=\"8\"/>")));
    // A name that is no XML name travels under an alias.
    EXPECT_TRUE(flat.contains(QStringLiteral("attrname=\"_F3\" fieldname=\"COUNT(*)\"")));
    EXPECT_TRUE(
        flat.contains(QStringLiteral("<PARAMS/></METADATA><ROWDATA><ROW Code=\"A&quot;B\" Rate=\"12.5\"/></ROWDATA>")));

    const QString indented = saveToXmlText(*ds, true);
    // Empty lines are dropped, so index 0 is the XML declaration and index 1 the root element.
    // Reading through value() gives an empty string for an index past the end, which turns a short
    // output into a failed comparison.
    const QStringList lines = indented.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(1), QStringLiteral("<DATAPACKET Version=\"2.0\">"));
    EXPECT_EQ(lines.value(2), QStringLiteral("  <METADATA>"));
    EXPECT_EQ(lines.value(3), QStringLiteral("    <FIELDS>"));
    EXPECT_TRUE(lines.value(4).startsWith(QStringLiteral("      <FIELD attrname=\"Code\"")));
    EXPECT_TRUE(lines.contains(QStringLiteral("    <PARAMS/>")));
    EXPECT_TRUE(lines.contains(QStringLiteral("    <ROW Code=\"A&quot;B\" Rate=\"12.5\"/>")));
    EXPECT_EQ(lines.last(), QStringLiteral("</DATAPACKET>"));

    // Without rows the ROWDATA element is still written, and the reader insists on it: a packet
    // that lacks it is refused further down.
    ds->emptyDataSet();
    EXPECT_TRUE(saveToXmlText(*ds).contains(QStringLiteral("<ROWDATA/>")));
}

// The second ROW uses lower case and the reverse attribute order, yet its values reach the right
// fields. The third has no attributes and still counts as a row, with blanks that read as empty
// text.
TEST(DataPacket, ReadsFieldAndAttributeNamesWithoutCase)
{
    DataSet ds;
    loadFromXmlText(ds, QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?>"
                                       "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                       "<FIELD attrname=\"CODE\" fieldtype=\"string\" WIDTH=\"5\"/>"
                                       "<FIELD attrname=\"REFPRICE\" fieldtype=\"r8\"/>"
                                       "</FIELDS><PARAMS/></METADATA><ROWDATA>"
                                       "<ROW CODE=\"A\" REFPRICE=\"1.5\"/><ROW refprice=\"2\" code=\"B\"/><ROW/>"
                                       "</ROWDATA></DATAPACKET>"));
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(columnTexts(ds, "RefPrice"), (QStringList{"1.5", "2", ""}));
    EXPECT_EQ(columnTexts(ds, "Code"), (QStringList{"A", "B", ""}));
}

TEST(DataPacket, RefusesBrokenPacketsAndKeepsTheDataset)
{
    // Ends just inside the opened ROWDATA, so a case adds its rows and then the tail. The fields
    // have tight limits to break: width 3, a 32-bit integer and two decimals.
    const QString head = QStringLiteral("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                        "<FIELD attrname=\"Code\" fieldtype=\"string\" WIDTH=\"3\"/>"
                                        "<FIELD attrname=\"N\" fieldtype=\"i4\"/>"
                                        "<FIELD attrname=\"X\" fieldtype=\"fixedFMT\" DECIMALS=\"2\"/>"
                                        "<FIELD attrname=\"D\" fieldtype=\"date\"/>"
                                        "<FIELD attrname=\"B\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
                                        "</FIELDS><PARAMS/></METADATA><ROWDATA>");
    const QString tail = QStringLiteral("</ROWDATA></DATAPACKET>");
    struct Case {
        QString packet;
        const char* fragment;
    };
    // Most row cases break one limit each: 3000000000 is above the i4 maximum of 2147483647, 1.234
    // has a third decimal, and 2023 had no 29 February. Cutting the tail to 12 characters leaves
    // the closing ROWDATA tag and the start of the next one. Code and code are different
    // attributes to an XML parser, so the duplicate has to be found by the loader when it matches
    // names without case.
    const Case cases[] = {
        {QString(), "the packet is empty"},
        {QStringLiteral("not xml at all"), "Invalid data packet"},
        {head + QStringLiteral("<ROW Code=\"A\"/>"), "Invalid data packet"}, // truncated
        {head + QStringLiteral("<ROW Code=\"A\"/>") + tail.left(12), "Invalid data packet"},
        {QStringLiteral("<OTHER/>"), "the root element is 'OTHER', not DATAPACKET"},
        {QStringLiteral("<DATAPACKET><ROWDATA/></DATAPACKET>"), "METADATA/FIELDS is missing"},
        {head.left(head.indexOf(QStringLiteral("<ROWDATA>"))) + QStringLiteral("</DATAPACKET>"), "ROWDATA is missing"},
        {head + QStringLiteral("<ROW Code=\"ABCD\"/>") + tail,
         "row 1, field 'Code': a text of 4 characters does not fit the width 3"},
        {head + QStringLiteral("<ROW N=\"12x\"/>") + tail, "row 1, field 'N': '12x' is not a valid i4 value"},
        {head + QStringLiteral("<ROW/><ROW N=\"3000000000\"/>") + tail, "row 2, field 'N'"},
        {head + QStringLiteral("<ROW X=\"1.234\"/>") + tail, "field 'X': '1.234' is not a valid fixedFMT value"},
        {head + QStringLiteral("<ROW D=\"20230229\"/>") + tail, "field 'D': '20230229'"},
        {head + QStringLiteral("<ROW B=\"@@@\"/>") + tail, "field 'B'"},
        {head + QStringLiteral("<ROW Extra=\"1\"/>") + tail, "row 1 has a value for the unknown field 'Extra'"},
        {head + QStringLiteral("<ROW Code=\"A\" code=\"B\"/>") + tail, "row 1 gives the field 'Code' twice"},
        {head + QStringLiteral("<ITEM/>") + tail, "unexpected element 'ITEM' in ROWDATA"},
        {QStringLiteral("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" "
                        "fieldtype=\"money\"/></FIELDS></METADATA><ROWDATA/></DATAPACKET>"),
         "field 'A' has the unknown type 'money'"},
        {QStringLiteral("<DATAPACKET><METADATA><FIELDS/></METADATA><ROWDATA/></DATAPACKET>"), "no fields are defined"},
    };
    // The field Keep occurs in none of the packets, so a load that replaced the fields before
    // failing would show up as well as one that lost the row.
    auto ds = makeDataSet({{"Keep", FieldType::String, 5}}, {{"me"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        try {
            loadFromXmlText(*ds, c.packet);
            FAIL() << "accepted";
        } catch (const PacketError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.fragment))) << e.what();
        }
        EXPECT_EQ(columnTexts(*ds, "Keep"), QStringList{"me"});
    }
}

TEST(DataPacket, RefusesDamagedBinaryPackets)
{
    auto source = makeDataSet(kAllTypes, allTypeRows());
    const QByteArray good = saveToPacket(*source, PacketFormat::Binary);
    // Makes sure the damage below is done to a packet recognised as binary.
    ASSERT_TRUE(isBinaryPacket(good));
    auto target = makeDataSet({{"Keep", FieldType::String, 5}}, {{"me"}});
    // Every cut and a flipped byte in every region is caught.
    for (qsizetype cut : {qsizetype(8), qsizetype(20), good.size() / 2, good.size() - 1}) {
        EXPECT_THROW(loadFromPacket(*target, good.left(cut)), PacketError) << cut;
    }
    // The offsets lie near the start, a third of the way in and close to the end.
    for (qsizetype at : {qsizetype(9), qsizetype(30), good.size() / 3, good.size() - 10}) {
        QByteArray bad = good;
        // Flipping one bit guarantees that the byte differs from the original, whatever its value
        // was.
        bad[at] = char(bad[at] ^ 0x40);
        EXPECT_THROW(loadFromPacket(*target, bad), PacketError) << at;
    }
    // Checked once after all the failed loads, since any of them could have altered the target.
    EXPECT_EQ(columnTexts(*target, "Keep"), QStringList{"me"});
}

TEST(DataPacket, FilesAndLoadingIntoAnIndexedDataset)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("packet.xml"));
    auto source = makeDataSet({{"CODE", FieldType::String, 5}, {"Rate", FieldType::Float}},
                              {{"B", 2.0}, {"A", 12.0}, {"A", 1.0}});
    // Writes binary under an xml suffix. The load is given no format, so it has to work from the
    // content and not from the file name.
    saveToFile(*source, path, PacketFormat::Binary);
    DataSet ds;
    // The index is named while the dataset has no fields yet, and the load has to honour it.
    // Sorting by CODE and then Rate gives A 1, A 12 and B 2, hence the rates 1, 12, 2; sorting by
    // Rate alone would give 1, 2, 12.
    ds.setIndexFieldNames(QStringLiteral("CODE;Rate"));
    loadFromFile(ds, path);
    EXPECT_EQ(columnTexts(ds, "Rate"), (QStringList{"1", "12", "2"}));

    auto other = makeDataSet({{"Other", FieldType::String, 5}}, {{"x"}});
    // The index needs CODE: the load is refused before anything changes.
    EXPECT_THROW(loadFromPacket(ds, saveToPacket(*other)), DataSetError);
    // The three rows from the file are still there after the refused load.
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_THROW(loadFromFile(ds, dir.filePath(QStringLiteral("missing"))), DataSetError);
}
