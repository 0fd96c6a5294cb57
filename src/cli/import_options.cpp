/*
 * Gathers the price list options into one ImportOptions value, then carries the import out around
 * two callbacks that the calling command supplies. The command's parsing loop offers each option
 * to readImportOption, calls settleImportOptions after the loop, and calls runImport once it has
 * data to match against. The steps are tied together by the set of price fields: settling empties
 * it when the file alone drives the change, and runImport adds the fields of the mapped columns.
 */
#include "cli/import_options.h"

#include "platform/apperror.h"

#include <QFile>

namespace gpc {

bool readImportOption(OptionReader& reader, ImportOptions& o)
{
    const QString option = reader.option();
    if (option == u"--import") {
        o.file = reader.value();
    } else if (option == u"--sheet") {
        o.sheet = reader.value();
    } else if (option == u"--map") {
        o.map = reader.value();
    } else if (option == u"--key") {
        const QString name = reader.value();
        // An unknown kind leaves the optional empty, so the typed name is kept apart for the
        // message to quote.
        o.key = importKeyByName(name);
        if (!o.key)
            throw UsageError(QStringLiteral("--key: '%1' is not code, barcode or supplier-code").arg(name));
    } else if (option == u"--price-company") {
        // Trimmed, so a value of nothing but blanks counts as not given in the isEmpty tests
        // further down.
        o.company = reader.value().trimmed();
    } else if (option == u"--report") {
        o.report = reader.value();
    } else if (option == u"--allow-unmatched") {
        reader.noValue();
        o.allowUnmatched = true;
    } else {
        return false;
    }
    return true;
}

void settleImportOptions(const ImportOptions& o, bool& changeRun, PriceFieldSet& fields)
{
    // An empty file name counts as no --import, because given() tests nothing else; a --sheet
    // beside it is then refused here.
    if (!o.given() && (!o.map.isEmpty() || o.key || !o.report.isEmpty() || o.allowUnmatched || !o.sheet.isEmpty() ||
                       !o.company.isEmpty()))
        throw UsageError(
            QStringLiteral("--sheet, --map, --key, --price-company, --report and --allow-unmatched need --import"));
    if (!o.given())
        return;
    // Without --formula and --fields the set still holds default ticks such as ref-price, which
    // nobody asked for. This test must come before changeRun is set below, or those defaults would
    // stay and be changed along with the file's fields.
    if (!changeRun)
        fields = PriceFieldSet();
    changeRun = true;
}

QString importSynopsis()
{
    return QStringLiteral(
        "    [--import FILE [--sheet NAME] [--map COLUMN=FIELD,...] [--key code|barcode|supplier-code]\n"
        "     [--price-company CODE] [--report FILE] [--allow-unmatched]]\n");
}

// Holds no usage lines, since the command's own synopsis already includes them.
QString importHelp()
{
    return QStringLiteral("Price list import:\n"
                          "  --import FILE           a price list (XLSX, ODS, or CSV: comma, semicolon or tab;\n"
                          "                          UTF-8 or Windows-1252): its values become the new values of\n"
                          "                          the rows they name, as a change run writes them; only the\n"
                          "                          rows it names stay marked. A change run works on top (a field\n"
                          "                          the file brings is never computed; an imported ref-cost is\n"
                          "                          the base of --base-ref-cost). Without --formula and --fields\n"
                          "                          it writes what the file brings, nothing else.\n"
                          "  --sheet NAME            the sheet of a workbook (default: the first)\n"
                          "  --map COLUMN=FIELD,...  which column holds what (COLUMN: header text or number\n"
                          "                          from 1; FIELD: a field name, or code, barcode, supplier-code,\n"
                          "                          unit, company, row-key, or - for none); columns whose header\n"
                          "                          names a field or key are mapped by themselves\n"
                          "  --key KIND              the key column's kind: code (default), barcode, supplier-code\n"
                          "  --price-company CODE    the customer or supplier of every row's prices, where no\n"
                          "                          column names the company\n"
                          "  --report FILE           the match report as CSV: line,key,unit,company,field,old,new,\n"
                          "                          status (matched, unchanged, not found, more than one match,\n"
                          "                          not a number, negative, duplicate row in the file, a number,\n"
                          "                          not a discount); its counts go to standard error. An empty\n"
                          "                          cell changes nothing.\n"
                          "  --allow-unmatched       post although rows were not matched (else exit status 1\n"
                          "                          with --post, and nothing is posted)\n");
}

bool runImport(const ImportOptions& o, bool post, const QString& command, QTextStream& err, PriceFieldSet& fields,
               const std::function<void(const PriceListMapping& mapping)>& accept,
               const std::function<ImportReport(const PriceList& list, const PriceListMapping& mapping)>& match)
{
    // Declared outside the try block because the report is written and counted after it.
    ImportReport report;
    try {
        const PriceList list = readPriceListFile(o.file, o.sheet);
        PriceListMapping mapping = mapPriceListColumns(list.header, o.map, o.key, o.file);
        if (!o.company.isEmpty()) {
            // A column index of 0 or more means that the file names the company row by row, which
            // one fixed company would contradict.
            if (mapping.company >= 0)
                throw UsageError(QStringLiteral("--price-company: %1 has a company column already").arg(o.file));
            mapping.fixedCompany = o.company;
        }
        // Runs before a field is ticked or a row is matched, so a refusal leaves the caller's set
        // as it was.
        accept(mapping);
        for (const auto& [field, column] : mapping.fields)
            fields.set(field->id);
        report = match(list, mapping);
    } catch (const PriceListError& e) {
        // Covers the matching too: a list error raised inside match also ends as a bad argument.
        throw UsageError(e.message());
    }
    // Written before unmatched rows are judged, so a refused posting still leaves the report that
    // shows which rows failed. An existing file is overwritten.
    if (!o.report.isEmpty()) {
        QFile file(o.report);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AppError(QStringLiteral("%1: %2").arg(o.report, file.errorString()));
        // Declared after the file and so destroyed before it, which flushes the buffered text
        // while the file is still open.
        QTextStream stream(&file);
        report.writeCsv(stream);
    }
    err << "corlex-price " << command << ": " << o.file << ": " << report.countsText() << '\n';
    // Without --post, unmatched rows show up only in the report and the counts, and the run goes
    // on.
    if (post && report.hasUnmatched() && !o.allowUnmatched) {
        err << "corlex-price " << command << ": rows of " << o.file
            << " were not matched; nothing is posted (--allow-unmatched posts the others)\n";
        return false;
    }
    return true;
}

} // namespace gpc
