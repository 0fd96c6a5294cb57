#pragma once

#include "platform/apperror.h"
#include "pricechange/company/engine/company_engine.h"
#include "pricechange/item/engine/item_settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace gpc {

// A saved run: every choice of Steps 1 to 3 of one window, as a JSON object with a `kind`
// ("items" or "companies") and a format `version`. Its keys are the command line's option
// names ("stock-group", "formula", "min-margin", ...), so a file reads as the options it
// stands for. It names no company file: one file serves every company.
enum class RunKind { Items, Companies };

inline constexpr int kRunSettingsVersion = 1;

struct ItemRunSettings {
    ItemSelection selection;
    ItemChangeSettings change;
};

struct CompanyRunSettings {
    CompanySelection selection; // companyList is never saved
    CompanyChangeSettings change;
};

// A run settings file as read: its kind, the settings of that kind, and the keys the
// format does not know (reported, the rest read).
struct RunSettingsFile {
    RunKind kind = RunKind::Items;
    ItemRunSettings items;
    CompanyRunSettings companies;
    QStringList unknownKeys;
    // Whether the file gives a formula, and the fields it ticks (none: not given).
    bool formulaGiven = false;
    bool fieldsGiven = false;
};

// A file that is no run settings document, one of a newer version, or one with a value
// that cannot be read; the message names the file.
class RunSettingsError : public AppError {
public:
    using AppError::AppError;
};

QByteArray runSettingsJson(const ItemRunSettings& settings);
QByteArray runSettingsJson(const CompanyRunSettings& settings);

// Reads the JSON text of a file; `fileName` names it in messages.
RunSettingsFile parseRunSettings(const QByteArray& json, const QString& fileName);
RunSettingsFile readRunSettingsFile(const QString& path);
// Writes the text as a whole, or nothing (raising AppError).
void writeRunSettingsFile(const QString& path, const QByteArray& json);

QString runKindName(RunKind kind);

} // namespace gpc
