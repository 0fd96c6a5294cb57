/*
 * Carries the by-item price command from its argument list to its exit status. parseArguments lays
 * the given options over a saved run, checks them against each other and returns one
 * ItemsArguments. runItemsCommand then opens the company, lists the items, narrows the marks,
 * applies a price list, computes the change, posts it and prints the rows. These steps share one
 * ItemPriceEngine, and each works on the rows and marks left by the step before, so their order
 * matters. Rows go to standard output, while messages and timings go to standard error.
 */
#include "cli/items_command.h"

#include "cli/cli.h"
#include "cli/import_options.h"
#include "cli/known_codes.h"
#include "cli/option_reader.h"
#include "cli/price_change_options.h"
#include "cli/run_output.h"
#include "cli/settings_options.h"
#include "journal/posting_journal.h"
#include "platform/apperror.h"
#include "pricechange/item/engine/item_engine.h"
#include "pricechange/item/engine/item_import.h"
#include "pricechange/item/engine/item_preview_rows.h"

#include <QFile>
#include <QMap>
#include <algorithm>
#include <functional>

namespace gpc {

namespace {

// The outcome of parseArguments. When help is set the cross checks were skipped, so the other
// members may contradict each other and should not be used.
struct ItemsArguments {
    bool help = false;
    QString company;
    ItemSelection selection;
    ItemChangeSettings settings;
    // Absent when neither the command line nor the saved run gave a field list, and the default
    // boxes apply. A list that is present but empty ticks nothing and still asks for a change run.
    std::optional<QStringList> fields;
    // True when a formula, a field list or a price list asks for new values; false makes the run a
    // plain listing.
    bool changeRun = false;
    // Absent leaves the marks as the listing set them, while an empty list unmarks every item.
    std::optional<QStringList> mark;
    ImportOptions import;
    SettingsOptions saved;
    bool post = false;
    bool json = false;
    bool timing = false;
};

// Reads the options in one pass and leaves the checks between options until the loop has ended, so
// their order on the command line does not matter: --customer-price-tag may stand before
// --customer-prices.
ItemsArguments parseArguments(const QStringList& args)
{
    ItemsArguments a;
    ItemSelection& sel = a.selection;
    ItemChangeSettings& s = a.settings;
    bool customerTags = false;
    bool supplierTags = false;
    bool formulaGiven = false;
    // A saved run first; the options given beside it override its values.
    a.saved = readSettingsOption(args, RunKind::Items);
    if (const std::optional<RunSettingsFile>& file = a.saved.settings) {
        sel = file->items.selection;
        s = file->items.change;
        formulaGiven = file->formulaGiven;
        // A tag filter ticked in the saved run counts as if its option had been typed, so the
        // check that it needs its price list covers both sources.
        customerTags = sel.customerPriceTags.ticked;
        supplierTags = sel.supplierPriceTags.ticked;
        // The saved ticks are turned back into command-line names, so that a saved list and a
        // typed one pass through the same checks further down.
        if (file->fieldsGiven) {
            a.fields = QStringList();
            for (const PriceField& f : priceFields())
                if (s.ticked(f.id))
                    a.fields->append(QLatin1String(f.cliName));
        }
    }
    OptionReader reader(args);
    while (reader.next()) {
        if (!reader.isOption())
            throw UsageError(QStringLiteral("unexpected argument '%1'").arg(reader.positional()));
        const QString o = reader.option();
        // The chain stops at the first reader that takes the option, value included. An option
        // that they all decline falls through to the branches below and, if none knows it, ends as
        // unknown.
        if (readCommandOption(reader, a) || readItemRangeOption(reader, sel) ||
            readChangeOption<ItemPriceEngine>(reader, s, formulaGiven, a.fields)) {
            // one of the options both commands take, read
        } else if (o == u"--tax") {
            // Replaces the list from a saved run or an earlier --tax instead of adding to it:
            // --tax A --tax B keeps only B. The leading true ticks the filter.
            sel.taxes = {true, splitCodes(reader.value(), o)};
        } else if (o == u"--customer-prices") {
            reader.noValue();
            sel.hasSellingPrice = true;
        } else if (o == u"--supplier-prices") {
            reader.noValue();
            sel.hasPurchasePrice = true;
        } else if (o == u"--customer-price-tag") {
            customerTags = true;
            sel.customerPriceTags = {true, splitCodes(reader.value(), o)};
        } else if (o == u"--supplier-price-tag") {
            supplierTags = true;
            sel.supplierPriceTags = {true, splitCodes(reader.value(), o)};
        } else if (o == u"--mark") {
            a.mark = splitCodes(reader.value(), o);
        } else if (readImportOption(reader, a.import) || readSettingsOptions(reader, a.saved)) {
            // the price list and how to read it; a saved run
        } else {
            throw UsageError(QStringLiteral("unknown option '%1'").arg(o));
        }
    }
    // Returning before the cross checks lets --help work beside options that contradict each
    // other. An unknown option has already been refused inside the loop.
    if (a.help)
        return a;
    if (customerTags && !sel.hasSellingPrice)
        throw UsageError(QStringLiteral("--customer-price-tag needs --customer-prices"));
    if (supplierTags && !sel.hasPurchasePrice)
        throw UsageError(QStringLiteral("--supplier-price-tag needs --supplier-prices"));
    // Worked out after the loop because --decimals may stand anywhere on the command line. The
    // result replaces whatever a saved run held.
    s.calc.fiveCentsEnabled = fiveCentsEnabledFor(s.calc.decimals);
    checkEndingFitsDecimals(s.calc);
    // The change settings carry their own copy of this switch, taken from the selection so that
    // the two agree on whether customer prices are loaded.
    s.hasSellingPrice = sel.hasSellingPrice;

    // The Step 3 boxes: as the window leaves them after the Step 1 clicks (Reference Price,
    // and the customer or supplier price with its list), or exactly the --fields list.
    s.fields = PriceFieldSet{PriceFieldId::RefPrice};
    // With --customer-prices alone, ref-price and cust-price are ticked and supp-price stays off.
    s.fields.set(PriceFieldId::CustPrice, sel.hasSellingPrice);
    s.fields.set(PriceFieldId::SuppPrice, sel.hasPurchasePrice);
    if (a.fields) {
        // A given list replaces the defaults completely: --fields ref-cost leaves ref-price
        // unticked.
        s.fields = PriceFieldSet();
        for (const QString& name : *a.fields) {
            const PriceField* f = priceFieldByCliName(name);
            if (!f)
                throw UsageError(QStringLiteral("--fields: unknown field '%1'").arg(name));
            // Price-list boxes are enabled only with their list in Step 1.
            if (f->level == PriceLevel::Customer && !sel.hasSellingPrice)
                throw UsageError(QStringLiteral("--fields: %1 needs --customer-prices").arg(name));
            if (f->level == PriceLevel::Supplier && !sel.hasPurchasePrice)
                throw UsageError(QStringLiteral("--fields: %1 needs --supplier-prices").arg(name));
            s.fields.set(f->id);
        }
    }
    // Leaves the price list out at this point, because settleImportOptions uses this value to tell
    // boxes that were asked for from mere defaults.
    a.changeRun = formulaGiven || a.fields.has_value();
    if (a.changeRun) {
        // Settings the engine rejects are a mistake in the arguments here, so they are reported as
        // such before a company is opened.
        try {
            ItemPriceEngine::checkSettings(s);
        } catch (const ChangeRunError& e) {
            throw UsageError(e.message());
        }
    }
    settleImportOptions(a.import, a.changeRun, s.fields);
    // Has to follow settleImportOptions, which turns changeRun on for --import; placed earlier, it
    // would refuse --import FILE --post.
    if (a.post && !a.changeRun)
        throw UsageError(QStringLiteral("--post needs a change: give --formula, --fields or --import"));
    return a;
}

// ------------------------------------------------------------------------------------------
// Output

} // namespace

QString itemsSynopsis()
{
    return QStringLiteral(
               "Usage: corlex-price items [--company PATH]\n"
               "    [--stock-group CODES] [--category CODES] [--tax CODES]\n"
               "    [--customer-prices [--customer-price-tag CODES]] [--supplier-prices [--supplier-price-tag CODES]]\n"
               "    [--created FROM..TO] [--no-stock-control] [--no-non-stock-control] [--no-active] [--no-inactive]\n"
               "    [--formula TEXT] [--mode increase|reduce|fixed|inclusive] [--method normal|up|down]\n"
               "    [--decimals N] [--five-cents] [--ending .99|.95|.90|x0.05|x0.10|x0.50|x1|x5|x10]\n"
               "    [--disc TEXT] [--date-from DATE] [--date-to DATE]\n"
               "    [--fields LIST] [--base-ref-cost] [--only uom=NAME|rate=NUMBER] [--history] [--min-margin PCT]\n"
               "    [--mark CODES] [--post] [--format csv|json] [--timing]\n") +
           settingsSynopsis() + importSynopsis();
}

// The import and settings options bring their own paragraphs, so a change to one of them is
// described in its own help function and shows up here unaltered.
QString itemsHelp()
{
    return itemsSynopsis() +
           QStringLiteral(
               "\n"
               "Lists stock items as \"Maintain Stock Item...\" does, changes their prices and costs\n"
               "with the price calculator, and posts them into the books: the same engine and rules\n"
               "as the window.\n"
               "\n"
               "Selection (Step 1):\n"
               "  --company PATH          the company database (in-process server); without it\n"
               "                          \"Corlex.BizApp\" is taken from the configuration\n"
               "  --stock-group CODES     only these stock groups (CODES: comma-separated)\n"
               "  --category CODES        only items of these categories\n"
               "  --tax CODES             only items whose output or input tax is one of these\n"
               "  --customer-prices       load customer price rows (ticks cust-price)\n"
               "  --customer-price-tag CODES  only the customer rows of these price tags\n"
               "  --supplier-prices       load supplier price rows (ticks supp-price)\n"
               "  --supplier-price-tag CODES  only the supplier rows of these price tags\n"
               "  --created FROM..TO      creation-date range, YYYY-MM-DD; either end may be empty\n"
               "  --no-stock-control, --no-non-stock-control, --no-active, --no-inactive\n"
               "                          leave those items out\n"
               "\n"
               "Price calculator (Step 2): --formula, --mode, --method, --decimals, --five-cents, --ending as in\n"
               "'corlex-price calc'; --disc TEXT (at most 20 characters), --date-from DATE,\n"
               "--date-to DATE for the price rows (an empty DATE, \"\", means an empty editor).\n"
               "\n"
               "Fields (Step 3):\n"
               "  --fields LIST           the ticked boxes, comma-separated: ref-price, ref-cost,\n"
               "                          min-price, max-price, min-cost, max-cost, cust-price,\n"
               "                          cust-disc, cust-date-from, cust-date-to, supp-price,\n"
               "                          supp-disc, supp-date-from, supp-date-to. Without it:\n"
               "                          ref-price, plus cust-price and supp-price with their lists.\n"
               "  --base-ref-cost         prices from the reference cost\n"
               "  --only uom=NAME|rate=NUMBER  \"Update Only with\" that unit or rate\n"
               "  --history               record change history in the notes (this run only)\n"
               "  --mark CODES            change and post only these items\n"
               "  --post                  post the result into the books; the run is journaled\n"
               "                          ('corlex-price journal'), its number and the counts of\n"
               "                          items and values written and skipped go to standard error\n"
               "\n"
               "With no --formula and no --fields it only lists; with one of them it runs the change.\n"
               "\n") +
           importHelp() + QStringLiteral("\n") + settingsHelp() +
           QStringLiteral("\n"
                          "Output (standard output): one row per changed value, or when only listing one row\n"
                          "per listed value, with the columns kind,code,uom,rate,company,dtlkey,field,old,new\n"
                          "(kind uom, cust, supp, or note with --history). --format csv (default, RFC 4180)\n"
                          "or json. --timing prints the seconds of each step on standard error.\n"
                          "\n"
                          "Margin guard: --min-margin PCT flags every changed reference, minimum, maximum and\n"
                          "customer price below its unit's reference cost (after the change) plus PCT percent;\n"
                          "units without a cost above 0 flag nothing. The output gets a last column, flag\n"
                          "(below-margin or empty); the items holding a flagged price are unmarked, named on\n"
                          "standard error, and left out of --post.\n"
                          "\n"
                          "Codes are matched as the company spells them, letter case included; a code that\n"
                          "names nothing of its kind (for --pick: no active company of the type) is refused.\n"
                          "\n"
                          "Exit status: 0 on success; 1 when the server or the change run fails (nothing is\n"
                          "posted after a failed change run), or when --post left items unsaved because they\n"
                          "were changed on the server since they were listed (they are named on standard\n"
                          "error; the others are posted); 2 for bad arguments\n"
                          "and unknown codes, and for a price list that cannot be read (the file and the reason\n"
                          "on standard error).\n");
}

// Ends with an exit status or with an exception: nothing is caught here, so usage and server
// errors pass on to the caller.
int runItemsCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    ItemsArguments a = parseArguments(args);
    if (a.help) {
        out << itemsHelp();
        return CliSuccess;
    }
    const QString command = QStringLiteral("items");
    reportUnknownKeys(a.saved, command, err);
    // Saving ends the run before a company is opened, so nothing is listed or posted and the codes
    // are not checked against a company. The selection and the change settings are handed over to
    // be saved; the --mark list and the price list are not.
    if (!a.saved.saveTo.isEmpty()) {
        writeRunSettingsFile(a.saved.saveTo, runSettingsJson(ItemRunSettings{a.selection, a.settings}));
        return CliSuccess;
    }
    const Variant app = openBizApp(a.company);
    // A code that names nothing is a typo, not "nothing to change".
    ItemSelection& sel = a.selection;
    // Runs parallel to the array of code lists below: entry i gives the kind and the option name
    // for list i, so an entry added or moved in one needs the same in the other. Price tags appear
    // twice because each option checks its own list under its own name.
    const std::pair<CodeKind, const char*> selectors[] = {{CodeKind::StockGroup, "--stock-group"},
                                                          {CodeKind::Category, "--category"},
                                                          {CodeKind::Tax, "--tax"},
                                                          {CodeKind::PriceTag, "--customer-price-tag"},
                                                          {CodeKind::PriceTag, "--supplier-price-tag"}};
    QStringList* codes[] = {&sel.stockGroups.codes, &sel.categories.codes, &sel.taxes.codes,
                            &sel.customerPriceTags.codes, &sel.supplierPriceTags.codes};
    // Done before the listing, so a refused code ends the run before item rows are loaded.
    for (std::size_t i = 0; i < std::size(selectors); ++i)
        checkCodes(a.saved, app, selectors[i].first, QLatin1String(selectors[i].second), *codes[i], command, err);
    ItemPriceEngine engine(app);
    OperationHost host;
    StepTimer timed(a.timing, err);
    timed.run("listing", [&] { engine.list(a.selection, host); });
    // Sets the mark of every listed item both ways: named items are marked, and the others lose
    // the mark the listing may have given them. The comparison is exact, letter case included. It
    // comes before the change so that the change sees the final marks.
    if (a.mark) {
        DataSet& main = engine.MainDataSet;
        // Looked up once, since a field gives the value of whichever row the loop has reached.
        Field* code = main.fieldByName(QStringLiteral("CODE"));
        Field* checked = main.fieldByName(QStringLiteral("Checked"));
        for (main.first(); !main.eof(); main.next()) {
            // This edit and post change the mark of a single listed row; the books are written by
            // engine.post further down.
            main.edit();
            checked->setAsString(a.mark->contains(code->asString()) ? QStringLiteral("T") : QStringLiteral("F"));
            main.post();
        }
    }
    // A working copy in which runImport ticks the file's fields. Everything from here on must read
    // this copy and not a.settings, or the fields brought by the file would be missing from the
    // change and the posting.
    ItemChangeSettings settings = a.settings;
    if (a.import.given()) {
        const bool go = runImport(
            a.import, a.post, QStringLiteral("items"), err, settings.fields,
            [&](const PriceListMapping& mapping) {
                // Applies the --fields rule to the file's columns: a cust-price column needs the
                // customer rows that --customer-prices loads, as its values would otherwise have
                // no rows to go to.
                for (const auto& [field, column] : mapping.fields) {
                    if (field->level == PriceLevel::Customer && !sel.hasSellingPrice)
                        throw UsageError(QStringLiteral("%1 brings %2: give --customer-prices")
                                             .arg(a.import.file, QLatin1String(field->cliName)));
                    if (field->level == PriceLevel::Supplier && !sel.hasPurchasePrice)
                        throw UsageError(QStringLiteral("%1 brings %2: give --supplier-prices")
                                             .arg(a.import.file, QLatin1String(field->cliName)));
                }
            },
            [&](const PriceList& list, const PriceListMapping& mapping) {
                // Filled by reference inside the timed step, because the callable handed to the
                // timer returns nothing.
                ImportReport report;
                timed.run("import", [&] { report = importItemPriceList(engine, list, mapping, a.import.file); });
                return report;
            });
        // Reached only with --post and unmatched rows. Leaving here skips the change, the posting
        // and the rows, so standard output stays empty.
        if (!go)
            return CliFailure;
    }
    // Also runs for a price list without a formula or field list, and then only the fields brought
    // by the file are ticked.
    if (a.changeRun)
        timed.run("change", [&] { engine.change(settings, host); });
    // Reading minMargin without a test relies on items being held only when a margin was given.
    if (!engine.heldItems().isEmpty())
        err << "corlex-price items: "
            << marginGuardMessage(engine.changeSummary().flagged, int(engine.heldItems().size()), *settings.minMargin)
            << " Held: " << engine.heldItems().join(QStringLiteral(", ")) << '\n';
    // Stays empty unless a posting leaves items behind, and decides the exit status at the end.
    QStringList unsaved;
    // The preview is counted only when posting was asked for. With 0 items no posting starts and
    // no run is journaled, but the rows are still printed below.
    if (a.post && engine.preview(settings).items == 0)
        err << "corlex-price items: " << nothingToPostMessage() << '\n';
    else if (a.post)
        unsaved = postJournaled(
            QStringLiteral("items"), QStringLiteral("item"), app, a.company, timed, err,
            [&]() -> const PostingCounts& { return engine.lastPosting(); },
            [&](PostingJournal& journal) { return engine.post(settings, host, &journal); });
    // Each row is written as it is made: a large company's rows are never all held.
    const bool flags = settings.minMargin.has_value();
    // The flag column depends on the option alone, so it is there even when no price falls below
    // the margin.
    PreviewRowWriter writer(a.json, flags, out);
    // A plain listing asks for the listed values and a change run for the changed ones. Note rows
    // are added only when a change run also records history.
    forEachItemPreviewRow(engine, !a.changeRun, a.changeRun && settings.updateNote, flags,
                          [&](const PreviewRow& row) { writer.write(row); });
    // Rows arrive one at a time, so only this call tells the writer that the last one has come.
    writer.finish();
    // Comes last, so the rows are complete on standard output even when unsaved items turn the
    // status into a failure.
    return unsavedItemsStatus(QStringLiteral("items"), unsaved, err);
}

} // namespace gpc
