/*
 * Lets a run start from a settings file. The arguments are scanned once ahead of the normal
 * reading, to load the file and note which options were typed; the normal reading then passes over
 * --settings and picks up --save-settings. The noted names later decide how strictly a selector's
 * codes are checked.
 */
#include "cli/settings_options.h"

#include "cli/option_reader.h"

namespace gpc {

QString settingsSynopsis()
{
    return QStringLiteral("    [--settings FILE] [--save-settings FILE]\n");
}

QString settingsHelp()
{
    return QStringLiteral("Saved runs:\n"
                          "  --settings FILE         the choices of a run settings file (\"Save Run Settings...\" of\n"
                          "                          the window, or --save-settings); options given beside it\n"
                          "                          override its values. Keys it does not know and codes the\n"
                          "                          company lacks are named on standard error; such codes are\n"
                          "                          left out (a selector left with none selects nothing)\n"
                          "  --save-settings FILE    write the options given as a run settings file and stop\n");
}

SettingsOptions readSettingsOption(const QStringList& args, RunKind kind)
{
    SettingsOptions o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--")
            break;
        if (a.startsWith(u"--")) {
            // Names are kept without their value, so "--category=A" is noted as "--category", the
            // form checkCodes looks up.
            const QString name = a.section(u'=', 0, 0);
            o.givenOptions.insert(name);
            // When --settings is the last argument, args.value gives an empty string instead of
            // failing. The file is then not read here, and the reader raises the error for the
            // missing value in readSettingsOptions.
            if (name == u"--settings")
                o.file = a.contains(u'=') ? a.section(u'=', 1) : args.value(i + 1);
        }
    }
    if (o.file.isEmpty())
        return o;
    try {
        o.settings = readRunSettingsFile(o.file);
    } catch (const AppError& e) {
        throw UsageError(e.message());
    }
    // A file saved for the other kind of run is refused before any of its choices is used.
    if (o.settings->kind != kind)
        throw UsageError(QStringLiteral("%1 holds a run of corlex-price %2, not %3")
                             .arg(o.file, runKindName(o.settings->kind), runKindName(kind)));
    return o;
}

bool readSettingsOptions(OptionReader& reader, SettingsOptions& options)
{
    const QString o = reader.option();
    // The value must still be fetched, or the file name would be met next as a positional
    // argument.
    if (o == u"--settings")
        reader.value(); // read before the others
    else if (o == u"--save-settings")
        options.saveTo = reader.value();
    else
        return false;
    return true;
}

void reportUnknownKeys(const SettingsOptions& options, const QString& command, QTextStream& err)
{
    if (options.settings && !options.settings->unknownKeys.isEmpty())
        err << "corlex-price " << command << ": " << options.file
            << ": unknown keys, not read: " << options.settings->unknownKeys.join(QStringLiteral(", ")) << '\n';
}

void checkCodes(const SettingsOptions& options, const Variant& bizApp, CodeKind kind, const QString& option,
                QStringList& codes, const QString& command, QTextStream& err)
{
    // Codes typed on the command line, or any codes when no file was loaded, must all exist, and
    // an unknown one stops the run. Codes that came from the file are only reported and dropped.
    if (!options.settings || options.givenOptions.contains(option)) {
        refuseUnknownCodes(bizApp, kind, option, codes);
        return;
    }
    const QStringList unknown = unknownCodes(bizApp, kind, codes);
    if (unknown.isEmpty())
        return;
    err << "corlex-price " << command << ": " << options.file << ": " << option.mid(2) << ": "
        << unknownCodesText(kind, unknown) << "; left out\n";
    // Both sizes count distinct codes. For A, A, B with A unknown, 1 is less than 2, so both A's
    // go and B stays. When every code is unknown the list is left as it is, because emptying it
    // would lose the fact that codes had been chosen.
    if (unknown.size() < QSet<QString>(codes.begin(), codes.end()).size())
        codes.removeIf([&](const QString& code) { return unknown.contains(code); });
}

} // namespace gpc
