/*
 * Streams preview rows into an XLSX file without holding them all. The constructor opens the
 * output file and the zip in it, writes the fixed parts, then opens the sheet's entry and leaves
 * it open. Each call of write turns one row into cells, picks their styles from the kind of value
 * and the way it moved, and adds the text to a buffer that goes to the zip in pieces. The last
 * step, finish, closes the sheet, writes the workbook part that needs the final row number, closes
 * the zip and commits the file. Any failure on the way is thrown as an AppError, and without the
 * commit the target path stays as it was.
 */
#include "pricechange/window/preview_workbook.h"

#include "platform/apperror.h"
#include "platform/services/change_percent.h"
#include "platform/widgets/dataset_table_model.h"
#include "pricechange/common/price_fields.h"

#include <QDate>
#include <QFile>
#include <QSaveFile>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace gpc {

// The workbook is written as SpreadsheetML parts in a zip through the same zip library
// the price lists are read with (a second zip library in the process clashes with it:
// both export the same C names).

namespace {

// The values index kHeader and kWidths and also give the column letter, so a new column needs an
// entry in all three. Flag stays last: a sheet without flags simply ends at Percent.
enum Column { Kind, Code, Uom, Rate, Company, DtlKey, FieldName, Old, New, Percent, Flag };

const char* const kHeader[] = {"kind",  "code", "uom", "rate",     "company", "dtlkey",
                               "field", "old",  "new", "change %", "flag"};
const double kWidths[] = {6, 14, 8, 7, 12, 8, 12, 12, 12, 9, 13};

// What a cell holds, which decides its number format.
enum class CellKind { General, Text, Date, Percent };
// How a new value moved, which decides its colour.
enum class Move { None, Up, Down };

// Cell styles: 0 the default, 1 the bold header, then one per kind, move and flag.
int styleOf(CellKind kind, Move move = Move::None, bool flagged = false)
{
    // The order must match the nested loops in stylesPart, which write the styles this number
    // points at. A flagged date that rose gives 2 + (2 * 3 + 1) * 2 + 1 = 17; the highest, a
    // flagged percent that fell, gives 25.
    return 2 + (int(kind) * 3 + int(move)) * 2 + int(flagged);
}

QString argb(const QColor& c)
{
    // The alpha byte is masked off and written as a fixed FF, and the rest is padded to six
    // digits: without the padding a pure blue would come out as FFFF instead of FF0000FF.
    return QStringLiteral("FF%1").arg(c.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

QString stylesPart()
{
    // These are styles 0 and 1, the default and the bold header. They come before the loop because
    // styleOf starts counting at 2.
    QString xfs = QStringLiteral("<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                                 "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" applyFont=\"1\"/>");
    // Indexed by CellKind, so the order here is General, Text, Date, Percent. 164 is the custom
    // format declared under numFmts below; the others are built into the format.
    const int numFmts[] = {0, 49 /* @ */, 164 /* yyyy-mm-dd */, 10 /* 0.00% */};
    // Writes 4 * 3 * 2 = 24 styles in the order styleOf counts them. Fonts 0 and 1 are plain and
    // bold, so Up (1) takes font 2 and Down (2) font 3; a flag takes fill 2, as the format
    // reserves fills 0 and 1.
    for (int kind = 0; kind < 4; ++kind)
        for (int move = 0; move < 3; ++move)
            for (int flagged = 0; flagged < 2; ++flagged)
                xfs += QStringLiteral("<xf numFmtId=\"%1\" fontId=\"%2\" fillId=\"%3\" borderId=\"0\" "
                                      "applyNumberFormat=\"1\" applyFont=\"1\" applyFill=\"1\"/>")
                           .arg(numFmts[kind])
                           .arg(move == 0 ? 0 : move + 1)
                           .arg(flagged ? 2 : 0);
    // The three colours are filled in by one call, then the count, then the styles: each later arg
    // takes the lowest marker still left. The count of 2 + 24 must follow the number of xf entries
    // written above.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
               "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\"/></numFmts>"
               "<fonts count=\"4\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
               "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font>"
               "<font><sz val=\"11\"/><color rgb=\"%1\"/><name val=\"Calibri\"/></font>"
               "<font><sz val=\"11\"/><color rgb=\"%2\"/><name val=\"Calibri\"/></font></fonts>"
               "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
               "<fill><patternFill patternType=\"gray125\"/></fill>"
               "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"%3\"/><bgColor indexed=\"64\"/></patternFill>"
               "</fill></fills>"
               "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
               "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
               "<cellXfs count=\"%4\">%5</cellXfs>"
               "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
               "</styleSheet>")
        .arg(argb(ChangePreviewColors::up()), argb(ChangePreviewColors::down()), argb(ChangePreviewColors::flagged()))
        .arg(2 + 24)
        .arg(xfs);
}

// The three part names given here must be the ones the constructor and finish write into the zip;
// a spreadsheet program finds each part's type by them.
const char* const kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";
const char* const kRootRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
// The workbook part refers to the sheet as rId1, so that id must stay the same here and in finish.
const char* const kWorkbookRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

// The rows of a sheet, the header's included (the message below names the rest).
constexpr int kMaxSheetRows = 1048576;

// "A", "B", ... for the columns used here (fewer than 27).
QString columnName(int column)
{
    // One letter only: 0 gives A and 10 gives K. From 26 on the result would no longer be a column
    // name.
    return QString(QChar(u'A' + column));
}

QString escaped(const QString& text)
{
    QString out = text.toHtmlEscaped(); // & < > "
    // Characters XML 1.0 cannot hold at all are left out.
    out.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; });
    return out;
}

// Excel's day number: days since 1899-12-30.
qint64 serialDay(const QDate& d)
{
    // Counting from this day makes the numbers agree with Excel's for dates from 1 March 1900 on;
    // 2024-01-01 becomes 45292.
    return QDate(1899, 12, 30).daysTo(d);
}

} // namespace

// The order of the members matters. The zip writes into `out` and the sheet into the zip, so they
// are built in that order and destroyed in the reverse one, each while the thing it writes to
// still exists.
struct PreviewWorkbookWriter::Book {
    QString path;
    bool withFlag = false;
    QSaveFile out;
    QuaZip zip;
    QuaZipFile sheet;
    QByteArray text;      // the sheet's text not yet handed to the zip
    QByteArray rowNumber; // the row at hand, as text
    int row = 1;          // the header's

    Book(const QString& p) : path(p), out(p), zip(&out), sheet(&zip) {}

    // Never returns, so callers need no return after it; the throw leaves the writer unfinished
    // and the file uncommitted.
    [[noreturn]] void fail(const QString& why)
    {
        throw AppError(QStringLiteral("Cannot write the preview to %1: %2").arg(path, why));
    }

    // Writes one whole entry. The zip takes one open entry at a time, so this may run only before
    // the sheet is opened or after it is closed.
    void part(const char* name, const QByteArray& bytes)
    {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(QLatin1String(name))) || file.write(bytes) != bytes.size())
            fail(QStringLiteral("zip error %1").arg(zip.getZipError()));
        file.close();
        // Closing the entry writes out what is still pending, so an error can show up only now.
        if (file.getZipError() != 0)
            fail(QStringLiteral("zip error %1").arg(file.getZipError()));
    }

    // Hands the text to the zip in pieces of about a megabyte.
    void flush(bool all = false)
    {
        // Below 1,048,576 bytes the text just keeps growing, which spares the zip a call per row.
        // finish passes true to push out the last piece, however small.
        if (text.isEmpty() || (!all && text.size() < (1 << 20)))
            return;
        if (sheet.write(text) != text.size())
            fail(QStringLiteral("zip error %1").arg(sheet.getZipError()));
        text.clear();
    }

    // Keeps the number for the cells that follow and for finish, which takes the last row of the
    // filter's range from `row`.
    void startRow(int number)
    {
        row = number;
        rowNumber = QByteArray::number(number);
        text += "<row r=\"";
        text += rowNumber;
        text += "\">";
    }

    void endRow()
    {
        text += "</row>";
        flush();
    }

    // Leaves the opening tag unfinished, so that the caller can add a type to it before closing
    // it. Style 0 is the default and needs no attribute.
    void startCell(int column, int style)
    {
        text += "<c r=\"";
        text += char('A' + column);
        text += rowNumber;
        text += '"';
        if (style) {
            text += " s=\"";
            text += QByteArray::number(style);
            text += '"';
        }
    }

    // An empty text is no cell.
    void textCell(int column, const QString& value, int style)
    {
        // Returning here also protects the look at the first and last character below.
        if (value.isEmpty())
            return;
        startCell(column, style);
        // Spaces at either end are kept only when the text says so.
        const bool edges = value.front().isSpace() || value.back().isSpace();
        // The text sits in the cell itself, so the workbook needs no separate part of shared
        // strings.
        text += edges ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
        text += escaped(value).toUtf8();
        text += "</t></is></c>";
    }

    void numberCell(int column, double value, int style)
    {
        startCell(column, style);
        text += "><v>";
        // The shortest digits that read back as the same number, with a point whatever the user's
        // locale: 0.1 is written as 0.1, not as a long binary remainder.
        text += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
        text += "</v></c>";
    }

    // A value of the field's kind: amounts as numbers, dates as dates, the rest as text.
    void valueCell(int column, const QString& value, PriceValue kind, bool isPrice, Move move, bool flagged)
    {
        // A text that does not parse falls through to the text cell at the end, so the value is
        // kept as it stands: "12.50" becomes the number 12.5, while "12,50" stays text.
        if (isPrice && kind == PriceValue::Amount && !value.isEmpty()) {
            bool ok = false;
            const double number = value.toDouble(&ok);
            if (ok)
                return numberCell(column, number, styleOf(CellKind::General, move, flagged));
        }
        if (isPrice && (kind == PriceValue::DateFrom || kind == PriceValue::DateTo) && !value.isEmpty()) {
            const QDate d = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
            if (d.isValid())
                return numberCell(column, double(serialDay(d)), styleOf(CellKind::Date, move, flagged));
        }
        textCell(column, value, styleOf(CellKind::Text, move, flagged));
    }
};

// The order is fixed: file, zip, small parts, then the sheet, which stays open from here until
// finish. An exception at any step destroys the book and with it the uncommitted file.
PreviewWorkbookWriter::PreviewWorkbookWriter(const QString& path, bool withFlag) : m_book(std::make_unique<Book>(path))
{
    Book& b = *m_book;
    b.withFlag = withFlag;
    // QSaveFile: a failed export leaves no half-written file where the user asked for one.
    if (!b.out.open(QIODevice::WriteOnly))
        b.fail(b.out.errorString());
    b.zip.setAutoClose(false); // the file is committed below, not closed by the zip
    if (!b.zip.open(QuaZip::mdCreate))
        b.fail(QStringLiteral("zip error %1").arg(b.zip.getZipError()));
    b.part("[Content_Types].xml", kContentTypes);
    b.part("_rels/.rels", kRootRels);
    b.part("xl/_rels/workbook.xml.rels", kWorkbookRels);
    b.part("xl/styles.xml", stylesPart().toUtf8());

    // The sheet is written as the rows come; its part is the last one opened.
    if (!b.sheet.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("xl/worksheets/sheet1.xml"))))
        b.fail(QStringLiteral("zip error %1").arg(b.zip.getZipError()));
    // The enum's values are zero-based, so this is 11 columns with the flag and 10 without.
    const int columns = withFlag ? Flag + 1 : Percent + 1;
    // The format wants the view, the columns and the data in this order. The pane keeps the header
    // row in sight while the rows scroll.
    b.text += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
              "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" "
              "activePane=\"bottomLeft\" state=\"frozen\"/></sheetView></sheetViews><cols>";
    for (int c = 0; c < columns; ++c)
        b.text += QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"%2\" customWidth=\"1\"/>")
                      .arg(c + 1)
                      .arg(kWidths[c])
                      .toLatin1();
    b.text += "</cols><sheetData>";
    b.startRow(1);
    for (int c = 0; c < columns; ++c)
        b.textCell(c, QLatin1String(kHeader[c]), 1);
    b.endRow();
}

// Defined here rather than in the header because the book is a complete type only in this file.
PreviewWorkbookWriter::~PreviewWorkbookWriter() = default; // an export given up: QSaveFile drops it

void PreviewWorkbookWriter::write(const PreviewRow& r)
{
    Book& b = *m_book;
    // The header takes row 1, so the sheet is full once `row` reaches 1,048,576, after 1,048,575
    // rows of data. The check comes before any text of the new row is added.
    if (b.row >= kMaxSheetRows)
        b.fail(QStringLiteral("the preview has more than 1,048,575 rows, the most a workbook's sheet holds; save "
                              "it as CSV"));
    b.startRow(b.row + 1);
    const PriceField* field = previewRowField(r.kind, r.field);
    // Without a field the kind is only a filler: valueCell is then told that this is no price and
    // writes plain text.
    const PriceValue kind = field ? field->value : PriceValue::Discount;
    const bool flagged = b.withFlag && !r.flag.isEmpty();

    Move move = Move::None;
    std::optional<double> percent;
    // Only an amount with both values present has a direction and a percent; a discount, a date or
    // a value that was empty before gets neither colour nor percent.
    if (field && kind == PriceValue::Amount && !r.oldValue.isEmpty() && !r.newValue.isEmpty()) {
        const double oldValue = r.oldValue.toDouble();
        const double newValue = r.newValue.toDouble();
        move = newValue > oldValue ? Move::Up : newValue < oldValue ? Move::Down : Move::None;
        percent = changePercent(oldValue, newValue);
    }
    const int text = styleOf(CellKind::Text);
    b.textCell(Kind, r.kind, text);
    b.textCell(Code, r.code, text);
    b.textCell(Uom, r.uom, text);
    bool rateOk = false;
    const double rate = r.rate.toDouble(&rateOk);
    // The column holds numbers only; a rate that does not parse leaves its cell out.
    if (rateOk)
        b.numberCell(Rate, rate, 0);
    b.textCell(Company, r.company, text);
    b.textCell(DtlKey, r.dtlkey, text);
    b.textCell(FieldName, r.field, text);
    // The old value stays plain, even on a flagged row: colour and background belong to the new
    // value.
    b.valueCell(Old, r.oldValue, kind, field != nullptr, Move::None, false);
    b.valueCell(New, r.newValue, kind, field != nullptr, move, flagged);
    // The cell's format multiplies by 100 for display, so 12.5 is stored as 0.125 and shown as
    // 12.50%.
    if (percent)
        b.numberCell(Percent, *percent / 100, styleOf(CellKind::Percent, move));
    if (b.withFlag)
        b.textCell(Flag, r.flag, styleOf(CellKind::Text, Move::None, flagged));
    b.endRow();
}

// Call it once, after the last row. The steps depend on each other: the sheet must be closed
// before another part can be written, and the zip closed before the file is committed.
void PreviewWorkbookWriter::finish()
{
    Book& b = *m_book;
    // With the flag column and 100 rows of data the corner is K101, as the header is counted too.
    const QString last = columnName(b.withFlag ? Flag : Percent) + QString::number(b.row);
    b.text += "</sheetData><autoFilter ref=\"A1:" + last.toLatin1() + "\"/></worksheet>";
    b.flush(true);
    b.sheet.close();
    if (b.sheet.getZipError() != 0)
        b.fail(QStringLiteral("zip error %1").arg(b.sheet.getZipError()));
    // The filter's range, known now, is also named in the workbook, where Excel looks for it.
    b.part("xl/workbook.xml",
           QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                          "<sheets><sheet name=\"Preview\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                          "<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" "
                          "hidden=\"1\">Preview!$A$1:$%1$%2</definedName></definedNames></workbook>")
               .arg(columnName(b.withFlag ? Flag : Percent))
               .arg(b.row)
               .toUtf8());
    // Closing the zip writes its directory at the end of the file; without it the file could not
    // be opened as a zip.
    b.zip.close();
    if (b.zip.getZipError() != 0)
        b.fail(QStringLiteral("zip error %1").arg(b.zip.getZipError()));
    // Only now does the finished file take the place of whatever was at the path.
    if (!b.out.commit())
        b.fail(b.out.errorString());
}

} // namespace gpc
