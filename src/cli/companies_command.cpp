/*
 * Lists, changes and posts customer or supplier price rows by company without a window.
 * parseArguments merges a saved run with the options into one selection and one set of change
 * settings; runCompaniesCommand then takes a single engine through listing, import, change and
 * posting, in that order, since each step works on the rows the earlier ones left in it. The rows
 * are printed last, from the engine's state. Bad arguments are thrown as UsageError before the
 * company is opened.
 */
#include "cli/companies_command.h"

#include "cli/cli.h"
#include "cli/import_options.h"
#include "cli/known_codes.h"
#include "cli/option_reader.h"
#include "cli/price_change_options.h"
#include "cli/run_output.h"
#include "cli/settings_options.h"
#include "journal/posting_journal.h"
#include "platform/apperror.h"
#include "pricechange/company/engine/company_engine.h"
#include "pricechange/company/engine/company_import.h"
#include "pricechange/company/engine/company_preview_rows.h"

namespace gpc {

namespace {

// The merged result of a saved run and the command line. changeRun tells a change from a mere
// listing, and settings.fields is final only once parseArguments has returned.
struct CompaniesArguments {
    bool help = false;
    QString company;
    CompanySelection selection;
    CompanyChangeSettings settings;
    bool changeRun = false;
    ImportOptions import;
    SettingsOptions saved;
    bool post = false;
    bool json = false;
    bool timing = false;
};

CompaniesArguments parseArguments(const QStringList& args)
{
    CompaniesArguments a;
    CompanySelection& sel = a.selection;
    CompanyChangeSettings& s = a.settings;
    // Kept apart from the formula text, so that giving a formula at all, whatever it holds, is
    // what makes the run a change.
    bool formulaGiven = false;
    // No value means that no field list was given, which differs from a list that is empty: only
    // the former falls back to the price box and leaves the run a listing.
    std::optional<QStringList> fields;
    // A saved run first; the options given beside it override its values.
    a.saved = readSettingsOption(args, RunKind::Companies);
    if (const std::optional<RunSettingsFile>& file = a.saved.settings) {
        // sel and s refer into the result, so these assignments fill it directly and the option
        // loop then overwrites single values.
        sel = file->companies.selection;
        s = file->companies.change;
        formulaGiven = file->formulaGiven;
        if (file->fieldsGiven) {
            // The saved ticks are turned back into row names instead of being kept as field ids.
            // The names are neutral as to type, so a saved customer run started with --suppliers
            // ticks the supplier's price box, and the list passes the same checks as one typed
            // after --fields.
            fields = QStringList();
            for (const PriceField& f : priceFields())
                if (s.ticked(f.id) && f.level != PriceLevel::Unit)
                    fields->append(QLatin1String(f.rowName));
        }
    }
    OptionReader reader(args);
    while (reader.next()) {
        if (!reader.isOption())
            throw UsageError(QStringLiteral("unexpected argument '%1'").arg(reader.positional()));
        const QString o = reader.option();
        // The readers are tried from left to right, and the first one that knows the option takes
        // it along with its value; the rest are then not called.
        if (readCommandOption(reader, a) || readItemRangeOption(reader, sel) ||
            readChangeOption<CompanyPriceEngine>(reader, s, formulaGiven, fields)) {
            // one of the options both commands take, read
        } else if (o == u"--suppliers") {
            reader.noValue();
            sel.type = CompanyType::Supplier;
        } else if (o == u"--pick") {
            sel.pickedCompanies = splitCodes(reader.value(), o);
        } else if (readImportOption(reader, a.import) || readSettingsOptions(reader, a.saved)) {
            // the price list and how to read it; a saved run
        } else {
            throw UsageError(QStringLiteral("unknown option '%1'").arg(o));
        }
    }
    // Returns before the checks on combinations, so help can be asked for beside options that do
    // not go together.
    if (a.help)
        return a;
    // Both lines need the final decimals, which may come from the saved run or from an option at
    // any position, so they wait for the end of the loop.
    s.calc.fiveCentsEnabled = fiveCentsEnabledFor(s.calc.decimals);
    checkEndingFitsDecimals(s.calc);
    // "Base On Ref Cost" is enabled in customer type only.
    if (s.baseRefCost && sel.type == CompanyType::Supplier)
        throw UsageError(QStringLiteral("--base-ref-cost is for customer prices; it cannot go with --suppliers"));
    // The guard keeps selling prices above cost: suppliers' prices are none.
    if (s.minMargin && sel.type == CompanyType::Supplier)
        throw UsageError(QStringLiteral("--min-margin is for customer prices; it cannot go with --suppliers"));
    // The Step 3 boxes of the chosen type: its price box alone, as the type switch leaves
    // them, or exactly the --fields list.
    const PriceLevel level = priceLevelOf(sel.type);
    // Clears the ticks copied from a saved run; the loop below sets them afresh for the chosen
    // type. Without this, boxes of the other type could stay ticked.
    s.fields = PriceFieldSet{};
    // Must be worked out before the default list is filled in below. Afterwards fields always has
    // a value, and a plain listing would count as a change.
    a.changeRun = formulaGiven || fields.has_value();
    if (!fields)
        fields = QStringList{QStringLiteral("price")};
    for (const QString& f : *fields) {
        // The name must equal one of the comma-separated names exactly, letter case included.
        const bool known = priceRowNames().split(QLatin1Char(',')).contains(f);
        if (!known)
            throw UsageError(
                QStringLiteral("--fields: unknown field '%1' (the fields are %2)").arg(f, priceRowNames()));
        // The type and the row name together select the field: "price" is the customer price at
        // customer level and the supplier price at supplier level. Naming a field twice just sets
        // it twice.
        s.fields.set(priceRowField(level, f).id);
    }
    // A listing does not use the change settings, so they are checked for a change only. The
    // engine's error is rethrown as a usage error because the cause lies in the arguments: the
    // user gets status 2 and the synopsis instead of status 1.
    if (a.changeRun) {
        try {
            CompanyPriceEngine::checkSettings(s);
        } catch (const ChangeRunError& e) {
            throw UsageError(e.message());
        }
    }
    // Placed after the fields are settled, as it is handed both them and the change flag, and
    // ahead of the --post check, which accepts an import as a change.
    settleImportOptions(a.import, a.changeRun, s.fields);
    if (a.post && !a.changeRun)
        throw UsageError(QStringLiteral("--post needs a change: give --formula, --fields or --import"));
    return a;
}

} // namespace

// The command's own options come first, then the parts for saved settings and import, which are
// built by their own functions and so are not repeated here.
QString companiesSynopsis()
{
    return QStringLiteral("Usage: corlex-price companies [--company PATH] [--suppliers] [--pick CODES]\n"
                          "    [--stock-group CODES] [--category CODES] [--created FROM..TO]\n"
                          "    [--no-stock-control] [--no-non-stock-control] [--no-active] [--no-inactive]\n"
                          "    [--formula TEXT] [--mode increase|reduce|fixed|inclusive] [--method normal|up|down]\n"
                          "    [--decimals N] [--five-cents] [--ending .99|.95|.90|x0.05|x0.10|x0.50|x1|x5|x10]\n"
                          "    [--disc TEXT] [--date-from DATE] [--date-to DATE]\n"
                          "    [--fields LIST] [--base-ref-cost] [--only uom=NAME|rate=NUMBER] [--history]\n"
                          "    [--min-margin PCT] [--post] [--format csv|json] [--timing]\n") +
           settingsSynopsis() + importSynopsis();
}

QString companiesHelp()
{
    return companiesSynopsis() +
           QStringLiteral("\n"
                          "Lists the customer (or supplier) price rows of chosen companies as \"Maintain Stock\n"
                          "Itemn - By Company...\" does, changes them with the price calculator, and posts them\n"
                          "into the books: the same engine and rules as the window.\n"
                          "\n"
                          "Selection (Step 1):\n"
                          "  --company PATH          the company database (in-process server); without it\n"
                          "                          \"Corlex.BizApp\" is taken from the configuration\n"
                          "  --suppliers             supplier price rows (\"Supplier Price\"); default: customers\n"
                          "  --pick CODES            only these companies (CODES: comma-separated); default:\n"
                          "                          every active customer (or supplier)\n"
                          "  --stock-group CODES     only items of these stock groups\n"
                          "  --category CODES        only items of these categories\n"
                          "  --created FROM..TO      creation-date range, YYYY-MM-DD; either end may be empty\n"
                          "  --no-stock-control, --no-non-stock-control, --no-active, --no-inactive\n"
                          "                          leave those items out\n"
                          "\n"
                          "Price calculator (Step 2): --formula, --mode, --method, --decimals, --five-cents, --ending\n"
                          "as in 'corlex-price calc'; --disc TEXT (at most 20 characters), --date-from DATE,\n"
                          "--date-to DATE (an empty DATE, \"\", means an empty editor).\n"
                          "\n"
                          "Fields (Step 3):\n"
                          "  --fields LIST           the ticked boxes, comma-separated: price, disc, date-from,\n"
                          "                          date-to (default: price)\n"
                          "  --base-ref-cost         customer prices from the reference cost of the row's unit\n"
                          "  --only uom=NAME|rate=NUMBER  \"Update Only with\" that unit, or the unit of that\n"
                          "                          rate in each row's item\n"
                          "  --history               record change history in the notes when posting\n"
                          "  --post                  post the result into the books\n"
                          "\n"
                          "With no --formula and no --fields it only lists; with one of them it runs the change.\n"
                          "\n") +
           importHelp() + QStringLiteral("\n") + settingsHelp() +
           QStringLiteral("\n"
                          "A price list by company finds each row by the item code (--key code), the company\n"
                          "(its column, company) and, where the company has rows of several units of the item,\n"
                          "the unit (unit); its columns bring price, disc, date-from and date-to of the listed\n"
                          "type (cust-price ... or supp-price ...).\n"
                          "\n"
                          "Margin guard: --min-margin PCT (customer prices only) flags every changed customer\n"
                          "price below the reference cost of its item's unit of the row's UOM plus PCT percent;\n"
                          "rows without such a unit or with a cost of 0 flag nothing. The output gets a last\n"
                          "column, flag (below-margin or empty); the flagged rows are unmarked, counted on\n"
                          "standard error, and left out of --post.\n"
                          "\n"
                          "Output (standard output): one row per changed value, or when only listing one row\n"
                          "per listed value, with the columns kind,code,uom,rate,company,dtlkey,field,old,new\n"
                          "(kind cust or supp; with --history --post also one note row per posted item).\n"
                          "--format csv (default, RFC 4180) or json. --timing prints the seconds of each step\n"
                          "on standard error.\n"
                          "\n"
                          "Codes are matched as the company spells them, letter case included; a code that\n"
                          "names nothing of its kind (for --pick: no active company of the type) is refused.\n"
                          "\n"
                          "Exit status: 0 on success; 1 when the server or the change run fails, or when --post\n"
                          "left items unsaved because they were changed on the server since they were listed\n"
                          "(they are named on standard error; the others are posted); 2 for bad arguments\n"
                          "and unknown codes.\n");
}

int runCompaniesCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    CompaniesArguments a = parseArguments(args);
    if (a.help) {
        out << companiesHelp();
        return CliSuccess;
    }
    const QString command = QStringLiteral("companies");
    // Reported before the save branch, so the message also appears when the run is only being
    // saved again.
    reportUnknownKeys(a.saved, command, err);
    // Saving ends the command before a company is opened: no codes are checked, and nothing is
    // listed, changed or posted, even with --post among the options.
    if (!a.saved.saveTo.isEmpty()) {
        writeRunSettingsFile(a.saved.saveTo, runSettingsJson(CompanyRunSettings{a.selection, a.settings}));
        return CliSuccess;
    }
    const Variant app = openBizApp(a.company);
    // A code that names nothing is a typo, not "nothing to change".
    CompanySelection& sel = a.selection;
    checkCodes(a.saved, app, CodeKind::StockGroup, QStringLiteral("--stock-group"), sel.stockGroups.codes, command,
               err);
    checkCodes(a.saved, app, CodeKind::Category, QStringLiteral("--category"), sel.categories.codes, command, err);
    // The picked codes are looked up among customers or suppliers by the chosen type, so a
    // supplier's code given without --suppliers is checked as a customer's.
    checkCodes(a.saved, app, sel.type == CompanyType::Customer ? CodeKind::Customer : CodeKind::Supplier,
               QStringLiteral("--pick"), sel.pickedCompanies, command, err);
    // This one engine holds the rows through the steps below, so the listing must come first and
    // the output must be written while it still exists.
    CompanyPriceEngine engine(app);
    OperationHost host;
    StepTimer timed(a.timing, err);
    timed.run("listing", [&] { engine.list(a.selection, host); });
    // The import is handed the fields of this copy; the change, the preview and the posting then
    // all take the same copy. Going back to a.settings in one of them could make that step work
    // with other fields.
    CompanyChangeSettings settings = a.settings;
    if (a.import.given()) {
        const bool go = runImport(
            a.import, a.post, QStringLiteral("companies"), err, settings.fields,
            [](const PriceListMapping&) {
                // the by-company matcher refuses fields of the other type itself
            },
            [&](const PriceList& list, const PriceListMapping& mapping) {
                // Declared outside the timed step so that its result can be returned once the
                // timing is done.
                ImportReport report;
                timed.run("import", [&] { report = importCompanyPriceList(engine, list, mapping, a.import.file); });
                return report;
            });
        // A refused import stops here, before the change and the posting, so nothing is written to
        // the books and no rows are printed.
        if (!go)
            return CliFailure;
    }
    if (a.changeRun)
        timed.run("change", [&] { engine.change(settings, host); });
    // The margin is dereferenced in this branch, which relies on rows being held only when
    // --min-margin was given.
    if (!engine.heldRows().isEmpty())
        err << "corlex-price companies: "
            << marginGuardMessage(engine.changeSummary().flagged, int(engine.heldRows().size()), *settings.minMargin,
                                  MarkedUnit::PriceRows)
            << '\n';
    // Stays empty unless the posting fills it, so a listing or a change without --post reaches the
    // final status with no unsaved items.
    QStringList unsaved;
    std::vector<OutputRow> notes;
    // The count is taken after the change and the margin guard. With nothing left to post, the
    // posting and its journal are skipped, but the rows are still printed below.
    if (a.post && engine.preview(settings).items == 0) {
        err << "corlex-price companies: " << nothingToPostMessage() << '\n';
    } else if (a.post) {
        auto noteWritten = [&](const QString& code, const QString& oldNote, const QString& newNote) {
            // The values follow the output columns: kind, code, uom, rate, company, dtlkey, field,
            // old, new and flag. A note belongs to an item, not to a price row, so unit, rate,
            // company and key stay empty.
            notes.push_back(
                {QStringLiteral("note"), code, {}, {}, {}, {}, QStringLiteral("note"), oldNote, newNote, {}});
        };
        // The posting is passed as a function because postJournaled supplies the journal that
        // engine.post writes to. The counts are passed as a function too, so they can be read once
        // the posting has produced them; its explicit return type keeps the result a reference.
        unsaved = postJournaled(
            QStringLiteral("companies"), QStringLiteral("company"), app, a.company, timed, err,
            [&]() -> const PostingCounts& { return engine.lastPosting(); },
            [&](PostingJournal& journal) { return engine.post(settings, host, noteWritten, &journal); });
    }
    // Each row is written as it is made; the notes, which the posting made, come last.
    const bool flags = settings.minMargin.has_value();
    PreviewRowWriter writer(a.json, flags, out);
    // The second argument selects what is written: each listed value for a plain listing, or only
    // the changed ones after a change.
    forEachCompanyPreviewRow(engine, !a.changeRun, flags, [&](const PreviewRow& row) { writer.write(row); });
    for (const OutputRow& note : notes)
        writer.write(note);
    writer.finish();
    // Items left unsaved affect the exit status only here, after the output is complete, so the
    // rows are printed even when part of the posting was refused.
    return unsavedItemsStatus(QStringLiteral("companies"), unsaved, err);
}

} // namespace gpc
