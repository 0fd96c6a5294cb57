#pragma once

#include "cli/known_codes.h"
#include "cli/option_reader.h"
#include "pricechange/runfile/run_settings_file.h"

#include <QSet>
#include <QStringList>
#include <QTextStream>
#include <optional>

namespace gpc {

// --settings FILE and --save-settings FILE of `corlex-price items` and `companies`.
struct SettingsOptions {
    QString file; // --settings
    std::optional<RunSettingsFile> settings;
    QString saveTo;             // --save-settings
    QSet<QString> givenOptions; // the options of the command line itself
};

// The lines of the usage and of --help on the two options.
QString settingsSynopsis();
QString settingsHelp();

// The run settings file --settings names (as --settings FILE or --settings=FILE), read
// before the other options so that they override it. Raises UsageError for a file that
// cannot be read as a run settings file of `kind`.
SettingsOptions readSettingsOption(const QStringList& args, RunKind kind);

// Reads --settings (already applied) and --save-settings; true when the option was one of them.
bool readSettingsOptions(OptionReader& reader, SettingsOptions& options);

// The file's keys this program does not know, named on standard error.
void reportUnknownKeys(const SettingsOptions& options, const QString& command, QTextStream& err);

// The codes of a selector: those the command line gives are refused when the company
// lacks one (a typo); those only the file names are named on standard error and left out
// of `codes` (the file may have been written for another company), unless every one is
// missing: then they stay, so that the selector selects nothing rather than everything.
void checkCodes(const SettingsOptions& options, const Variant& bizApp, CodeKind kind, const QString& option,
                QStringList& codes, const QString& command, QTextStream& err);

} // namespace gpc
