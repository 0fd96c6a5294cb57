#pragma once

#include "cli/option_reader.h"
#include "pricechange/import/import_report.h"
#include "pricechange/import/price_list_mapping.h"

#include <QTextStream>
#include <functional>
#include <optional>

namespace gpc {

// --import FILE [--sheet NAME] [--map COLUMN=FIELD,...] [--key KIND] [--price-company CODE]
// [--report FILE] [--allow-unmatched]: a price list for `items` and `companies`.
struct ImportOptions {
    QString file;
    QString sheet;
    QString map;
    QString company; // the company of every row, where no column names one
    std::optional<ImportKey> key;
    QString report;
    bool allowUnmatched = false;
    bool given() const { return !file.isEmpty(); }
};

// Reads one of the options above; false for any other option.
bool readImportOption(OptionReader& reader, ImportOptions& options);
// Raises UsageError for options that need --import without it. With --import the command
// runs a change: without --formula and --fields (changeRun false) one that writes only
// what the file brings, so no field is ticked but the file's.
void settleImportOptions(const ImportOptions& options, bool& changeRun, PriceFieldSet& fields);
// The usage lines and the help text of the options.
QString importSynopsis();
QString importHelp();

// Reads and maps the price list (a file that cannot be read or mapped: UsageError, exit
// status 2), lets `accept` refuse its fields (UsageError), ticks them in `fields` and lets
// `match` match it, writes --report and the counts to standard error. Returns false when
// --post must not go on: rows not matched, without --allow-unmatched (said on standard
// error).
bool runImport(const ImportOptions& options, bool post, const QString& command, QTextStream& err, PriceFieldSet& fields,
               const std::function<void(const PriceListMapping& mapping)>& accept,
               const std::function<ImportReport(const PriceList& list, const PriceListMapping& mapping)>& match);

} // namespace gpc
