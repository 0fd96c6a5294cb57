#include "pricechange/import/price_list_mapping.h"

#include <QRegularExpression>

namespace gpc {

namespace {

// Header texts compared without case, blanks and punctuation: "Ref. Cost" is "refcost".
QString folded(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            out.append(c.toLower());
    return out;
}

enum class Role { None, Key, Unit, Company, RowKey, Field };

struct ColumnRole {
    Role role = Role::None;
    ImportKey key = ImportKey::Code;
    const PriceField* field = nullptr;
};

ColumnRole roleOfName(const QString& name)
{
    const QString f = folded(name);
    if (f.isEmpty())
        return {};
    if (f == u"code" || f == u"itemcode" || f == u"stockcode")
        return {Role::Key, ImportKey::Code};
    if (f == u"barcode" || f == u"ean")
        return {Role::Key, ImportKey::Barcode};
    if (f == u"suppliercode" || f == u"supplieritemcode")
        return {Role::Key, ImportKey::SupplierCode};
    if (f == u"unit" || f == u"uom")
        return {Role::Unit};
    if (f == u"company" || f == u"companycode")
        return {Role::Company};
    if (f == u"dtlkey" || f == u"rowkey")
        return {Role::RowKey};
    for (const PriceField& field : priceFields()) {
        if (f == folded(QLatin1String(field.cliName)) || f == folded(QLatin1String(field.caption)) ||
            f == folded(QLatin1String(field.gridCaption)))
            return {Role::Field, ImportKey::Code, &field};
    }
    return {};
}

} // namespace

QString importKeyName(ImportKey key)
{
    switch (key) {
    case ImportKey::Code:
        return QStringLiteral("code");
    case ImportKey::Barcode:
        return QStringLiteral("barcode");
    case ImportKey::SupplierCode:
        return QStringLiteral("supplier-code");
    }
    return {};
}

std::optional<ImportKey> importKeyByName(const QString& name)
{
    for (ImportKey k : {ImportKey::Code, ImportKey::Barcode, ImportKey::SupplierCode})
        if (name == importKeyName(k))
            return k;
    return std::nullopt;
}

PriceListMapping guessPriceListColumns(const QStringList& header, const QString& mapText, std::optional<ImportKey> key,
                                       const QString& fileName)
{
    std::vector<ColumnRole> roles(header.size());
    std::vector<bool> given(header.size(), false);
    for (const QString& pair : mapText.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.lastIndexOf(u'=');
        if (eq <= 0)
            throw PriceListError(QStringLiteral("--map: '%1' is not COLUMN=FIELD").arg(pair));
        const QString column = pair.left(eq).trimmed();
        const QString target = pair.mid(eq + 1).trimmed();
        int index = -1;
        bool isNumber = false;
        const int number = column.toInt(&isNumber);
        if (isNumber && number >= 1 && number <= header.size())
            index = number - 1;
        for (int i = 0; index < 0 && i < header.size(); ++i)
            if (header[i].compare(column, Qt::CaseInsensitive) == 0)
                index = i;
        if (index < 0)
            throw PriceListError(QStringLiteral("%1: --map: no column '%2'").arg(fileName, column));
        ColumnRole role;
        if (target == u"-")
            role = {};
        else if (const auto k = importKeyByName(target))
            role = {Role::Key, *k};
        else if (target == u"unit" || target == u"uom")
            role = {Role::Unit};
        else if (target == u"company")
            role = {Role::Company};
        else if (target == u"row-key" || target == u"dtlkey")
            role = {Role::RowKey};
        else if (const PriceField* f = priceFieldByCliName(target))
            role = {Role::Field, ImportKey::Code, f};
        else
            throw PriceListError(QStringLiteral("--map: unknown field '%1'").arg(target));
        roles[index] = role;
        given[index] = true;
    }
    for (int i = 0; i < header.size(); ++i)
        if (!given[i])
            roles[i] = roleOfName(header[i]);

    PriceListMapping m;
    // The key: the kind asked for, else the first key column (the one the map text names first).
    for (int pass = 0; pass < 2 && m.key < 0; ++pass) {
        for (int i = 0; i < header.size(); ++i) {
            if (roles[i].role != Role::Key || (key && roles[i].key != *key) || (pass == 0 && !given[i]))
                continue;
            m.key = i;
            m.keyKind = roles[i].key;
            break;
        }
    }
    for (int i = 0; i < header.size(); ++i) {
        switch (roles[i].role) {
        case Role::Unit:
            if (m.unit < 0)
                m.unit = i;
            break;
        case Role::Company:
            if (m.company < 0)
                m.company = i;
            break;
        case Role::RowKey:
            if (m.rowKey < 0)
                m.rowKey = i;
            break;
        case Role::Field:
            m.fields.emplace_back(roles[i].field, i);
            break;
        default:
            break;
        }
    }
    return m;
}

PriceListMapping mapPriceListColumns(const QStringList& header, const QString& mapText, std::optional<ImportKey> key,
                                     const QString& fileName)
{
    const PriceListMapping m = guessPriceListColumns(header, mapText, key, fileName);
    if (m.key < 0)
        throw PriceListError(QStringLiteral("%1: no column holds the key (%2); name it with --map COLUMN=%2")
                                 .arg(fileName, importKeyName(key.value_or(ImportKey::Code))));
    if (m.fields.empty())
        throw PriceListError(
            QStringLiteral("%1: no column holds a price field; name one with --map COLUMN=FIELD").arg(fileName));
    return m;
}

} // namespace gpc
