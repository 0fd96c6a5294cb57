/*
 * Covers the way of a price list from a file to an import report. Readers turn CSV text, a
 * spreadsheet or a saved preview into one PriceList of a header and numbered rows;
 * mapPriceListColumns then decides which column is the key, the unit, the company or a price
 * field; importCellValue reads a single cell for its field; and ImportReport counts and writes the
 * outcomes. Failures to read or map arrive as PriceListError with a message meant for the user, so
 * the tests compare the message text. The tests share no state, and files they make go to
 * temporary directories.
 */
#include "pricechange/import/import_report.h"
#include "pricechange/import/price_list.h"
#include "pricechange/import/price_list_mapping.h"
#include "pricechange/import/spreadsheet.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace gpc;

namespace {

// Flattens a list to one comparable line: cells joined by |, rows by /, and each row led by its
// line in the file. A header Code, Ref Cost with one row gives "Code|Ref Cost/2:A1|1.5".
std::string rowsText(const PriceList& list)
{
    QStringList out{list.header.join(u'|')};
    for (const PriceListRow& r : list.rows)
        out.append(QString::number(r.line) + u':' + r.cells.join(u'|'));
    return out.join(u'/').toStdString();
}

} // namespace

TEST(PriceListCsv, ReadsWhatSpreadsheetProgramsWrite)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"comma", "Code,Ref Cost\nA1,1.5\nB2,2\n", "Code|Ref Cost/2:A1|1.5/3:B2|2"},
        {"semicolon, CRLF, blank lines", "Code;Ref Cost\r\n\r\nA1;1,5\r\n;\r\n", "Code|Ref Cost/3:A1|1,5/4:|"},
        {"tab", "Code\tRef Cost\nA1\t1.5", "Code|Ref Cost/2:A1|1.5"},
        // A comma inside quotes is no separator; a quoted line break stays in the field and
        // the next row's line counts it.
        {"quoted", "Code,Note\n\"A,1\",\"two\nlines \"\"quoted\"\"\"\nB2,x\n",
         "Code|Note/2:A,1|two\nlines \"quoted\"/4:B2|x"},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "Code,Ref Cost\nA1,1\n",
         "Code|Ref Cost/2:A1|1"},
        {"UTF-8", "Code,Description\nA1,Caf\xC3\xA9\n", "Code|Description/2:A1|Caf\u00e9"},
        {"Windows-1252", "Code,Description\nA1,Caf\xE9 \x80 \x96\n", "Code|Description/2:A1|Caf\u00e9 \u20ac \u2013"},
        {"header only", "Code,Ref Cost\n", "Code|Ref Cost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowsText(readPriceListCsv(c.bytes, QStringLiteral("f.csv"))), c.expected);
    }
}

TEST(PriceListCsv, AFileThatCannotBeReadNamesItselfAndWhy)
{
    QTemporaryDir dir;
    const QString sheet = dir.filePath(QStringLiteral("prices.xlsx"));
    QFile f(sheet);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // These four bytes are the signature a zip entry starts with. The file looks like a workbook
    // at its start but has no archive behind it.
    f.write("PK\x03\x04");
    f.close();
    struct Case {
        // The read is kept as a callable so that it throws inside the try below and not while the
        // table is being built.
        std::function<void()> read;
        const char* message;
    };
    const Case cases[] = {
        {[] { readPriceListCsv("Code,Note\nA1,\"open\n", QStringLiteral("f.csv")); },
         "f.csv: line 2: a quoted field is not closed before the end of the file"},
        {[] { readPriceListCsv("\n\n", QStringLiteral("f.csv")); }, "f.csv: the file holds no rows"},
        {[&] { readPriceListFile(dir.filePath(QStringLiteral("missing.csv"))); }, "missing.csv: "},
        {[&] { readPriceListFile(sheet); }, "prices.xlsx: not a spreadsheet file"},
        {[&] { readPriceListFile(dir.filePath(QStringLiteral("prices.pdf"))); }, "prices.pdf: "},
    };
    for (const Case& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const PriceListError& e) {
            // A search inside the message, because a file read by its path may be named with the
            // directory in front.
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.message().toStdString();
        }
    }
}

TEST(ImportCellValue, AmountsInEitherNotationDatesAndDiscounts)
{
    struct Case {
        PriceFieldId field;
        const char* cell;
        // Empty means the cell must be read; a status means it must be refused for that reason.
        std::optional<ImportStatus> failure;
        const char* value; // plain text of the value when read
    };
    // When both marks occur, the last one is the decimal mark: 1,234.50 and 1.234,50 are both
    // 1234.5. A lone comma is judged by the digits after it: two in 600,50 make it decimal, three
    // in 1,234 make it thousands. Trailing letters refuse the whole cell, so 12abc does not become
    // 12. A date that can't be read shares the NotANumber status.
    const Case cases[] = {
        {PriceFieldId::RefCost, "12", {}, "12"},
        {PriceFieldId::RefCost, " 7.25 ", {}, "7.25"},
        {PriceFieldId::RefCost, "600,50", {}, "600.5"},    // a decimal comma
        {PriceFieldId::RefCost, "1,234.50", {}, "1234.5"}, // thousands and a point
        {PriceFieldId::RefCost, "1.234,50", {}, "1234.5"}, // thousands and a comma
        {PriceFieldId::RefCost, "1 234,5", {}, "1234.5"},
        {PriceFieldId::RefCost, "1,234", {}, "1234"}, // three digits after one comma: thousands
        {PriceFieldId::RefCost, "0", {}, "0"},        // a zero only where the cell says so
        {PriceFieldId::RefCost, "abc", ImportStatus::NotANumber, ""},
        {PriceFieldId::RefCost, "12abc", ImportStatus::NotANumber, ""},
        {PriceFieldId::RefCost, "-3", ImportStatus::Negative, ""},
        {PriceFieldId::CustDisc, "10%", {}, "10%"},
        {PriceFieldId::CustDateFrom, "2025-03-01", {}, "2025-03-01"},
        {PriceFieldId::CustDateTo, "next week", ImportStatus::NotANumber, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        // An out parameter that starts as Matched, so a refused cell passes only if the call
        // itself sets the reason.
        ImportStatus status = ImportStatus::Matched;
        const std::optional<Value> v = importCellValue(priceField(c.field), QString::fromUtf8(c.cell), status);
        if (c.failure) {
            EXPECT_FALSE(v.has_value());
            EXPECT_EQ(status, *c.failure);
        } else {
            ASSERT_TRUE(v.has_value());
            // Dates are written out in ISO form here, so the comparison does not hang on how Value
            // prints a date.
            const QString text = v->kind() == Value::Kind::Date ? v->toDate().toString(Qt::ISODate) : v->toString();
            EXPECT_EQ(text.toStdString(), c.value);
        }
    }
}

TEST(PriceListMapping, HeadersMapThemselvesAndTheMapOptionWins)
{
    struct Case {
        QStringList header;
        const char* mapText;
        // Empty leaves the choice of key to the mapping.
        std::optional<ImportKey> key;
        const char* expected; // key kind@column unit company fields, or the error's start
    };
    // Puts key, unit, company and fields in one line with zero-based columns; -1 stands for a
    // column the header does not have.
    auto text = [](const PriceListMapping& m) {
        QString out = importKeyName(m.keyKind) + u'@' + QString::number(m.key) + u' ' + QString::number(m.unit) + u' ' +
                      QString::number(m.company);
        for (const auto& [f, c] : m.fields)
            out += u' ' + QLatin1String(f->cliName) + u'@' + QString::number(c);
        return out.toStdString();
    };
    // Columns with an unknown title, like Remark, are passed over. With both Barcode and Code
    // present the barcode is the key unless the caller asks for the code. The map text can name a
    // column by its title or by a number counted from 1, so 1=code is column 0. A wrong field name
    // and a wrong column name give different errors.
    const Case cases[] = {
        {{"Item Code", "UOM", "Ref. Cost", "Reference Price", "Remark"}, "", {}, "code@0 1 -1 ref-cost@2 ref-price@3"},
        {{"code", "unit", "cust-price", "Company"}, "", {}, "code@0 1 3 cust-price@2"},
        {{"Barcode", "Code", "Cost"}, "Cost=ref-cost", ImportKey::Barcode, "barcode@0 -1 -1 ref-cost@2"},
        {{"Barcode", "Code", "ref-cost"}, "", {}, "barcode@0 -1 -1 ref-cost@2"},
        {{"Barcode", "Code", "ref-cost"}, "", ImportKey::Code, "code@1 -1 -1 ref-cost@2"},
        {{"Art.-Nr.", "EK", "VK"}, "1=code,2=ref-cost,3=ref-price", {}, "code@0 -1 -1 ref-cost@1 ref-price@2"},
        {{"Description", "Ref Cost"}, "", {}, "error: f.csv: no column holds the key (code)"},
        {{"Code", "Description"}, "", {}, "error: f.csv: no column holds a price field"},
        {{"Code", "Cost"}, "Cost=profit", {}, "error: --map: unknown field 'profit'"},
        {{"Code", "Cost"}, "Price=ref-price", {}, "error: f.csv: --map: no column 'Price'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.join(u',').toStdString());
        std::string got;
        try {
            // Errors are turned into text as well, so good and bad headers go through the same
            // comparison.
            got = text(mapPriceListColumns(c.header, QString::fromLatin1(c.mapText), c.key, QStringLiteral("f.csv")));
        } catch (const PriceListError& e) {
            got = "error: " + e.message().toStdString();
        }
        // Only as many characters as expected are compared, because an error message may go on
        // after the part that matters.
        EXPECT_EQ(got.substr(0, std::strlen(c.expected)), c.expected);
    }
}

TEST(ImportReport, CountsAndCsv)
{
    ImportReport report;
    // One row for each kind of outcome that matters here: matched, refused, and a repeat of the
    // first row's key and field. The code A,1 holds a comma to exercise the CSV quoting.
    report.rows.push_back({2, "A1", "PCS", "", "ref-cost", "1.8", "2", ImportStatus::Matched});
    report.rows.push_back({3, "A,1", "", "", "ref-cost", "", "x", ImportStatus::NotANumber});
    report.rows.push_back({4, "A1", "PCS", "", "ref-cost", "1.8", "2.1", ImportStatus::Duplicate});
    EXPECT_TRUE(report.hasUnmatched());
    // Each status is listed even when its count is 0, in a fixed order.
    EXPECT_EQ(report.countsText(), QStringLiteral("1 matched, 0 unchanged, 0 not found, 0 more than one match, "
                                                  "1 not a number, 0 negative, 1 duplicate row in the file, "
                                                  "0 a number, not a discount"));
    QString csv;
    QTextStream out(&csv);
    report.writeCsv(out);
    // QTextStream buffers what it is given; without the flush the string could still be empty or
    // cut short.
    out.flush();
    EXPECT_EQ(csv, QStringLiteral("line,key,unit,company,field,old,new,status\n"
                                  "2,A1,PCS,,ref-cost,1.8,2,matched\n"
                                  "3,\"A,1\",,,ref-cost,,x,not a number\n"
                                  "4,A1,PCS,,ref-cost,1.8,2.1,duplicate row in the file\n"));
    // Takes out the refused row, leaving a matched and a duplicate one.
    report.rows.erase(report.rows.begin() + 1);
    EXPECT_FALSE(report.hasUnmatched()) << "duplicates do not fail an import";
}

TEST(PriceListSpreadsheet, ReadsWhatLibreOfficeWrote)
{
    // prices.fods written by hand, converted by LibreOffice (soffice --headless
    // --convert-to xlsx|ods): a sheet before the price list, a code with a leading zero, a
    // percent cell, a date cell, merged cells, a formula and a bare number as a discount.
    for (const char* name : {"prices.xlsx", "prices.ods"}) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral(GPC_FIXTURES "/") + QLatin1String(name);
        // The leading zero of 0012 survives and the percent cell comes back as 10%, not 0.1. Rows
        // are not padded to the header's length: A1 has no date, so it ends after its fourth cell.
        EXPECT_EQ(rowsText(readPriceListFile(path, QStringLiteral("Prices"))),
                  "Code|UOM|Ref Cost|Cust Disc|Cust Date From/"
                  "2:0012|PCS|1.25|10%|2025-03-01/"
                  "3:A1|BOX|2.5|5%+2%/"
                  "4:B2|PCS|1|0.1");
        // What a spreadsheet program may have made of "10%": told from a percent cell.
        const PriceList list = readPriceListFile(path, QStringLiteral("Prices"));
        // Holds the zero-based columns whose cells were plain numbers: column 2 is the cost, and
        // in the B2 row column 3 is the 0.1 typed as a discount.
        EXPECT_EQ(list.rows[0].bareNumbers, (QList<int>{2})) << "1.25 is; 10% and the date are not";
        EXPECT_EQ(list.rows[2].bareNumbers, (QList<int>{2, 3}));
        EXPECT_EQ(rowsText(readPriceListFile(path)), "read me") << "the first sheet";
        EXPECT_EQ(priceListSheets(path), (QStringList{QStringLiteral("Notes"), QStringLiteral("Prices")}));
        try {
            readPriceListFile(path, QStringLiteral("Costs"));
            ADD_FAILURE() << "no error for a missing sheet";
        } catch (const PriceListError& e) {
            EXPECT_TRUE(e.message().endsWith(QStringLiteral(": no sheet 'Costs' (the sheets: Notes, Prices)")))
                << e.message().toStdString();
        }
    }
}

TEST(PriceListSpreadsheet, DamagedOrHostileFilesNameThemselvesAndChangeNothing)
{
    QTemporaryDir dir;
    // The local QFile closes when the lambda returns, which flushes the bytes before anyone reads
    // the path.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    QFile real(QStringLiteral(GPC_FIXTURES "/prices.xlsx"));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray xlsx = real.readAll();
    // A zip whose one part expands to 300 MB of zeros: made here, it compresses to ~300 KB.
    const QString bomb = dir.filePath(QStringLiteral("bomb.xlsx"));
    {
        // The inner block ends the writers' life before the file is read back.
        QuaZip zip(bomb);
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        QuaZipFile part(&zip);
        ASSERT_TRUE(part.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("xl/workbook.xml"))));
        const QByteArray zeros(1 << 20, '\0');
        // 300 blocks of 1 MiB pass the 256 MB limit on one expanded part, yet zeros compress so
        // well that the file stays small. The limit therefore has to be applied to the expanded
        // bytes, not to the file's size.
        for (int i = 0; i < 300; ++i)
            part.write(zeros);
        // The part is closed before its archive, because the zip's directory, written last, has to
        // list the finished entry.
        part.close();
        zip.close();
    }
    struct Case {
        QString path;
        const char* message;
    };
    // The files are written while this table is built, so they exist before the loop starts. A zip
    // keeps its directory at the end, so half a workbook has lost it.
    const Case cases[] = {
        {write("cut.xlsx", xlsx.left(xlsx.size() / 2)), "cut.xlsx: "},
        {write("text.ods", "Code,Ref Cost\nA1,1\n"), "text.ods: not a spreadsheet file"},
        {bomb, "bomb.xlsx: xl/workbook.xml expands past 256 MB"},
    };
    for (const Case& c : cases) {
        try {
            readPriceListFile(c.path);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const PriceListError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.message().toStdString();
        }
    }
}

TEST(PriceListPreviewLayout, ASavedPreviewReadsBackOneValuePerRow)
{
    // A by-item preview (unit, customer and supplier rows by their command-line names)
    // and a by-company one (price rows by their row names): each row keeps its line and
    // brings its new value to its field's column; the note a posting writes is no price.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preview.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kind,code,uom,rate,company,dtlkey,field,old,new,flag\r\n"
            "uom,0012,PCS,1,,,ref-price,2.5,2.75,\r\n"
            "cust,0012,PCS,,C1,11,cust-disc,,10%,\r\n"
            "note,0012,,,,,note,,old note,\r\n"
            "supp,0012,BOX,,S1,21,price,19.5,18,below-margin\r\n"
            "cust,B2,PCS,1,C2,12,date-to,,2026-12-31,\r\n");
    f.close();
    EXPECT_EQ(rowsText(readPriceListFile(path)), "code|uom|company|dtlkey|ref-price|cust-disc|supp-price|cust-date-to/"
                                                 "2:0012|PCS|||2.75/"
                                                 "3:0012|PCS|C1|11||10%/"
                                                 "5:0012|BOX|S1|21|||18/"
                                                 "6:B2|PCS|C2|12||||2026-12-31");
    const PriceList list = readPriceListFile(path);
    // No map text and no chosen key: the header the reader makes must be one the mapping
    // understands by itself, the dtlkey column included.
    const PriceListMapping m = mapPriceListColumns(list.header, QString(), {}, path);
    EXPECT_EQ(m.key, 0);
    EXPECT_EQ(m.unit, 1);
    EXPECT_EQ(m.company, 2);
    EXPECT_EQ(m.rowKey, 3);
    EXPECT_EQ(m.fields.size(), 4u);

    // Truncating matters, since the same path still holds the longer preview from above.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("kind,code,field,new\nuom,A1,ref-price,1\ncust,A1,ref-price2,2\n");
    f.close();
    try {
        readPriceListFile(path);
        ADD_FAILURE() << "no error for a field no price has";
    } catch (const PriceListError& e) {
        // The whole message is compared here, with the full path in front, unlike the partial
        // checks of the other read errors.
        EXPECT_EQ(e.message(), path + QStringLiteral(": line 3: \"ref-price2\" names no price field of a cust row"));
    }
}
