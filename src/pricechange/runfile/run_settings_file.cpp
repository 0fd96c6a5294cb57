/*
 * Turns the run settings of either kind into indented JSON text and reads such text back. The put
 * helpers fill an object that finish serialises; the read helpers take the same keys through a
 * Reader, which checks types and remembers what was asked for. A missing key mostly leaves a field
 * as its struct initialised it, while code lists come back empty. Parsing settles the kind and
 * version first, then the kind's own settings, and gathers unread keys last. A value of the wrong
 * type or range stops the parse with a RunSettingsError, so a key added on one side needs its twin
 * on the other.
 */
#include "pricechange/runfile/run_settings_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

namespace gpc {

namespace {

// Each name array pairs with the value array below it by position. Writing also indexes the names
// by the enumerator's integer value, so the order here must follow the numbering of the enum
// itself, or a saved mode would read back as another one.
const char* const kModes[] = {"increase", "reduce", "fixed", "inclusive"};
const OutputMode kModeValues[] = {OutputMode::Increase, OutputMode::Reduce, OutputMode::Fixed, OutputMode::Inclusive};
const char* const kMethods[] = {"normal", "up", "down"};
const RoundingMethod kMethodValues[] = {RoundingMethod::Normal, RoundingMethod::Up, RoundingMethod::Down};

// An invalid date becomes an empty text, which Reader::date turns back into a null QDate, so "no
// date" survives saving and reading.
QString dateText(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

void putCodes(QJsonObject& o, const char* key, const CodeSelection& s)
{
    // Codes that are listed but unticked are not saved. Reader::codes derives the tick from the
    // list being non-empty, so writing them would tick the selection on the way back.
    if (s.ticked && !s.codes.isEmpty())
        o.insert(QLatin1String(key), QJsonArray::fromStringList(s.codes));
}

void putRange(QJsonObject& o, const ItemRange& r)
{
    putCodes(o, "stock-group", r.stockGroups);
    putCodes(o, "category", r.categories);
    // The presence of "created" stands for selectDate itself, so it is written even when both
    // dates are empty, and readRange sets the flag as soon as it finds the object.
    if (r.selectDate)
        o.insert(QStringLiteral("created"), QJsonObject{{QStringLiteral("from"), dateText(r.dateFrom)},
                                                        {QStringLiteral("to"), dateText(r.dateTo)}});
    o.insert(QStringLiteral("stock-control"), r.printStockControl);
    o.insert(QStringLiteral("non-stock-control"), r.printNonStockControl);
    o.insert(QStringLiteral("active"), r.printActive);
    o.insert(QStringLiteral("inactive"), r.printInActive);
}

void putChange(QJsonObject& o, const ChangeSettings& s)
{
    o.insert(QStringLiteral("formula"), s.calc.formula);
    // The cast is used as an array index without a check: an enumerator added to OutputMode or
    // RoundingMethod needs its name in the arrays above first.
    o.insert(QStringLiteral("mode"), QLatin1String(kModes[int(s.calc.output)]));
    o.insert(QStringLiteral("method"), QLatin1String(kMethods[int(s.calc.method)]));
    o.insert(QStringLiteral("decimals"), s.calc.decimals);
    o.insert(QStringLiteral("five-cents"), s.calc.fiveCentsTicked);
    o.insert(QStringLiteral("ending"), priceEndingName(s.calc.ending));
    o.insert(QStringLiteral("disc"), s.disc);
    o.insert(QStringLiteral("date-from"), dateText(s.dateFrom));
    o.insert(QStringLiteral("date-to"), dateText(s.dateTo));
    // The list is written even when no field is ticked, so reading it back clears the fields
    // instead of leaving the defaults in place.
    QJsonArray fields;
    for (const PriceField& f : priceFields())
        if (s.ticked(f.id))
            fields.append(QLatin1String(f.cliName));
    o.insert(QStringLiteral("fields"), fields);
    o.insert(QStringLiteral("base-ref-cost"), s.baseRefCost);
    // Joins type and value into one text, for example upType "UOM" and upValue "BOX" give
    // "uom=BOX", which readChange splits at the first equals sign.
    if (s.updateBy && !s.upType.isEmpty())
        o.insert(QStringLiteral("only"), s.upType.toLower() + u'=' + s.upValue);
    o.insert(QStringLiteral("history"), s.updateNote);
    // The margin is saved as a text, not a JSON number, since readChange hands a text to
    // MarginRule::parse. Without a rule the key is left out.
    if (s.minMargin)
        o.insert(QStringLiteral("min-margin"), s.minMargin->percent().toString());
}

QByteArray finish(QJsonObject o)
{
    // QJsonObject keeps its keys sorted, so the order of the inserts above has no effect on the
    // text.
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Reads the keys of one document, each at most once, and names the ones nobody read.
class Reader {
public:
    // The object is held by reference and must outlive the Reader; parseRunSettings declares it
    // first for that reason.
    Reader(const QJsonObject& o, const QString& fileName) : m_o(o), m_file(fileName) {}

    [[noreturn]] void fail(const QString& key, const QString& what) const
    {
        // The three texts go into one arg call, which fills all places in a single pass, so a "%2"
        // inside a file name or key is not taken for a placeholder. As the method never returns,
        // callers can go on as if the value were good.
        throw RunSettingsError(QStringLiteral("%1: \"%2\" %3").arg(m_file, key, what));
    }

    std::optional<QJsonValue> take(const char* key)
    {
        const QString k = QLatin1String(key);
        // The key is recorded before the lookup, so asking for it is enough to make it known to
        // unread, whatever its value. A JSON null counts as not given.
        m_read.insert(k);
        const auto it = m_o.constFind(k);
        if (it == m_o.constEnd() || it->isNull())
            return std::nullopt;
        return *it;
    }

    void boolean(const char* key, bool& out)
    {
        if (const auto v = take(key)) {
            if (!v->isBool())
                fail(QLatin1String(key), QStringLiteral("must be true or false"));
            out = v->toBool();
        }
    }

    // Returns whether the key was given, and an empty text counts as given. When it is absent, out
    // keeps its value.
    bool text(const char* key, QString& out)
    {
        if (const auto v = take(key)) {
            if (!v->isString())
                fail(QLatin1String(key), QStringLiteral("must be a text"));
            out = v->toString();
            return true;
        }
        return false;
    }

    QStringList list(const char* key, bool* given = nullptr)
    {
        QStringList out;
        const auto v = take(key);
        // Lets the caller tell an absent key from an empty list, since both return an empty
        // result.
        if (given)
            *given = v.has_value();
        if (!v)
            return out;
        if (!v->isArray())
            fail(QLatin1String(key), QStringLiteral("must be a list of texts"));
        for (const QJsonValue& e : v->toArray()) {
            if (!e.isString())
                fail(QLatin1String(key), QStringLiteral("must be a list of texts"));
            // Entries are trimmed and blank ones dropped, while duplicates and order are kept: ["
            // A1 ", "", "B2"] gives A1 and B2.
            if (!e.toString().trimmed().isEmpty())
                out.append(e.toString().trimmed());
        }
        return out;
    }

    void codes(const char* key, CodeSelection& out)
    {
        // Unlike the other readers this one overwrites out even when the key is absent, leaving no
        // codes and no tick. That matches putCodes, which omits the key in that case.
        out.codes = list(key);
        out.ticked = !out.codes.isEmpty();
    }

    // Takes the key separately from the text so that a nested value can be reported by its path,
    // such as "created.from". An empty text is a valid "no date".
    QDate date(const QString& key, const QString& text) const
    {
        if (text.isEmpty())
            return {};
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            fail(key, QStringLiteral("must be a date YYYY-MM-DD, not '%1'").arg(text));
        return d;
    }

    void date(const char* key, QDate& out)
    {
        QString t;
        // A missing key keeps the date already in out, but an empty text replaces it with a null
        // date.
        if (text(key, t))
            out = date(QLatin1String(key), t);
    }

    // Both arrays share the size N, so a name without a value does not compile. The match is exact
    // and case-sensitive: "Up" is refused for "method", and the message lists normal, up, down.
    template <class Value, std::size_t N>
    void choice(const char* key, const char* const (&names)[N], const Value (&values)[N], Value& out)
    {
        QString t;
        if (!text(key, t))
            return;
        for (std::size_t i = 0; i < N; ++i)
            if (t == QLatin1String(names[i])) {
                out = values[i];
                return;
            }
        QStringList all;
        for (const char* n : names)
            all.append(QLatin1String(n));
        fail(QLatin1String(key), QStringLiteral("must be one of %1, not '%2'").arg(all.join(QStringLiteral(", ")), t));
    }

    QStringList unread() const
    {
        QStringList out;
        // Has to run after every take, or keys still to be read would be listed as unknown.
        for (auto it = m_o.constBegin(); it != m_o.constEnd(); ++it)
            if (!m_read.contains(it.key()))
                out.append(it.key());
        return out;
    }

    const QString& file() const { return m_file; }

private:
    const QJsonObject& m_o;
    QString m_file;
    QSet<QString> m_read;
};

void readRange(Reader& r, ItemRange& range)
{
    r.codes("stock-group", range.stockGroups);
    r.codes("category", range.categories);
    if (const auto created = r.take("created")) {
        if (!created->isObject())
            r.fail(QStringLiteral("created"), QStringLiteral("must be an object with \"from\" and \"to\""));
        const QJsonObject c = created->toObject();
        // Set by the object being there, even if it gives neither end: a missing "from" or "to"
        // yields an empty text and so a null date.
        range.selectDate = true;
        range.dateFrom = r.date(QStringLiteral("created.from"), c.value(QStringLiteral("from")).toString());
        range.dateTo = r.date(QStringLiteral("created.to"), c.value(QStringLiteral("to")).toString());
    }
    r.boolean("stock-control", range.printStockControl);
    r.boolean("non-stock-control", range.printNonStockControl);
    r.boolean("active", range.printActive);
    r.boolean("inactive", range.printInActive);
}

void readChange(Reader& r, ChangeSettings& s, RunSettingsFile& file)
{
    // Saved files contain "formula" even when it is empty, so the key alone does not prove that a
    // formula was given.
    file.formulaGiven = r.text("formula", s.calc.formula) && !s.calc.formula.isEmpty();
    r.choice("mode", kModes, kModeValues, s.calc.output);
    r.choice("method", kMethods, kMethodValues, s.calc.method);
    if (const auto d = r.take("decimals")) {
        // A value that is no number becomes -1 here and is refused by the isDouble test. A
        // fraction is refused too: 2.5 differs from int(2.5), which is 2.
        const double v = d->toDouble(-1);
        if (!d->isDouble() || v != int(v) || v < MinPriceDecimals || v > MaxPriceDecimals)
            r.fail(QStringLiteral("decimals"),
                   QStringLiteral("must be a whole number from %1 to %2").arg(MinPriceDecimals).arg(MaxPriceDecimals));
        s.calc.decimals = int(v);
    }
    // Derived from the decimals instead of read, so it must follow them; it also runs when the key
    // is absent, on the default decimals.
    s.calc.fiveCentsEnabled = fiveCentsEnabledFor(s.calc.decimals);
    r.boolean("five-cents", s.calc.fiveCentsTicked);
    QString ending;
    if (r.text("ending", ending)) {
        const std::optional<PriceEnding> e = priceEndingFromName(ending);
        if (!e)
            r.fail(QStringLiteral("ending"), QStringLiteral("names no price ending: '%1'").arg(ending));
        s.calc.ending = *e;
    }
    r.text("disc", s.disc);
    if (s.disc.size() > kDiscountWidth)
        r.fail(QStringLiteral("disc"), QStringLiteral("is longer than %1 characters").arg(kDiscountWidth));
    r.date("date-from", s.dateFrom);
    r.date("date-to", s.dateTo);
    bool given = false;
    const QStringList fields = r.list("fields", &given);
    if (given) {
        file.fieldsGiven = true;
        // A given list replaces the default fields as a whole. An empty list therefore ticks
        // nothing, while an absent key leaves the defaults.
        s.fields = PriceFieldSet();
        for (const QString& name : fields) {
            const PriceField* f = priceFieldByCliName(name);
            if (!f)
                r.fail(QStringLiteral("fields"), QStringLiteral("names no field '%1'").arg(name));
            s.fields.set(f->id);
        }
    }
    r.boolean("base-ref-cost", s.baseRefCost);
    QString only;
    if (r.text("only", only)) {
        const qsizetype eq = only.indexOf(u'=');
        // Without an equals sign eq is -1 and left returns the whole text, so the eq test below is
        // what refuses a bare "uom". Further equals signs stay in the value: "uom=A=B" gives
        // upType "UOM" and upValue "A=B".
        const QString by = only.left(eq).trimmed().toLower();
        if (eq < 0 || (by != u"uom" && by != u"rate"))
            r.fail(QStringLiteral("only"), QStringLiteral("must be uom=NAME or rate=NUMBER, not '%1'").arg(only));
        s.updateBy = true;
        s.upType = by.toUpper();
        s.upValue = only.mid(eq + 1);
    }
    r.boolean("history", s.updateNote);
    QString margin;
    if (r.text("min-margin", margin)) {
        s.minMargin = MarginRule::parse(margin);
        if (!s.minMargin)
            r.fail(QStringLiteral("min-margin"),
                   QStringLiteral("must be a percent from 0 to %1, not '%2'").arg(MarginRule::MaxPercent).arg(margin));
    }
}

} // namespace

QString runKindName(RunKind kind)
{
    // Used for writing and for recognising the kind, so both sides agree on the spelling.
    return kind == RunKind::Items ? QStringLiteral("items") : QStringLiteral("companies");
}

QByteArray runSettingsJson(const ItemRunSettings& settings)
{
    const ItemSelection& sel = settings.selection;
    QJsonObject o{{QStringLiteral("kind"), runKindName(RunKind::Items)},
                  {QStringLiteral("version"), kRunSettingsVersion}};
    putRange(o, sel);
    o.insert(QStringLiteral("customer-prices"), sel.hasSellingPrice);
    o.insert(QStringLiteral("supplier-prices"), sel.hasPurchasePrice);
    putCodes(o, "tax", sel.taxes);
    putCodes(o, "customer-price-tag", sel.customerPriceTags);
    putCodes(o, "supplier-price-tag", sel.supplierPriceTags);
    putChange(o, settings.change);
    return finish(o);
}

QByteArray runSettingsJson(const CompanyRunSettings& settings)
{
    const CompanySelection& sel = settings.selection;
    QJsonObject o{{QStringLiteral("kind"), runKindName(RunKind::Companies)},
                  {QStringLiteral("version"), kRunSettingsVersion}};
    putRange(o, sel);
    o.insert(QStringLiteral("type"),
             sel.type == CompanyType::Customer ? QStringLiteral("customer") : QStringLiteral("supplier"));
    // An empty pick is left out and reads back as an empty list.
    if (!sel.pickedCompanies.isEmpty())
        o.insert(QStringLiteral("pick"), QJsonArray::fromStringList(sel.pickedCompanies));
    putChange(o, settings.change);
    return finish(o);
}

RunSettingsFile parseRunSettings(const QByteArray& json, const QString& fileName)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Broken JSON gives a null document and is reported with its position; well-formed JSON whose
    // top level is an array passes here and fails the object test next.
    if (doc.isNull())
        throw RunSettingsError(QStringLiteral("%1: not a run settings file (%2 at character %3)")
                                   .arg(fileName, error.errorString())
                                   .arg(error.offset));
    if (!doc.isObject())
        throw RunSettingsError(QStringLiteral("%1: not a run settings file (no JSON object)").arg(fileName));
    const QJsonObject o = doc.object();
    Reader r(o, fileName);
    RunSettingsFile file;
    QString kind;
    // A missing kind leaves the text empty, which matches neither name and ends in the error
    // below.
    r.text("kind", kind);
    if (kind == runKindName(RunKind::Items))
        file.kind = RunKind::Items;
    else if (kind == runKindName(RunKind::Companies))
        file.kind = RunKind::Companies;
    else
        throw RunSettingsError(
            QStringLiteral("%1: not a run settings file (\"kind\" must be items or companies)").arg(fileName));
    const auto version = r.take("version");
    if (!version || !version->isDouble() || version->toDouble() < 1)
        throw RunSettingsError(QStringLiteral("%1: not a run settings file (no \"version\")").arg(fileName));
    // With the current version 1, a file marked 2 is refused whole, before its settings are looked
    // at.
    if (version->toDouble() > kRunSettingsVersion)
        throw RunSettingsError(QStringLiteral("%1: written in format version %2, newer than this program reads (%3)")
                                   .arg(fileName)
                                   .arg(version->toDouble())
                                   .arg(kRunSettingsVersion));

    // One branch runs, so the settings of the other kind keep their defaults. Keys of the other
    // kind are never taken: "tax" in a companies file ends up in unknownKeys.
    if (file.kind == RunKind::Items) {
        ItemSelection& sel = file.items.selection;
        readRange(r, sel);
        r.boolean("customer-prices", sel.hasSellingPrice);
        r.boolean("supplier-prices", sel.hasPurchasePrice);
        r.codes("tax", sel.taxes);
        r.codes("customer-price-tag", sel.customerPriceTags);
        r.codes("supplier-price-tag", sel.supplierPriceTags);
        readChange(r, file.items.change, file);
        // The change settings hold their own copy of this flag, taken after "customer-prices" has
        // been read so that both agree.
        file.items.change.hasSellingPrice = sel.hasSellingPrice;
    } else {
        CompanySelection& sel = file.companies.selection;
        readRange(r, sel);
        const char* const types[] = {"customer", "supplier"};
        const CompanyType typeValues[] = {CompanyType::Customer, CompanyType::Supplier};
        r.choice("type", types, typeValues, sel.type);
        sel.pickedCompanies = r.list("pick");
        readChange(r, file.companies.change, file);
    }
    file.unknownKeys = r.unread();
    return file;
}

RunSettingsFile readRunSettingsFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw RunSettingsError(QStringLiteral("%1: %2").arg(path, f.errorString()));
    // Settings are a few kilobytes; anything far larger is some other file.
    if (f.size() > (qint64(1) << 20))
        throw RunSettingsError(QStringLiteral("%1: not a run settings file (larger than 1 MB)").arg(path));
    return parseRunSettings(f.readAll(), path);
}

void writeRunSettingsFile(const QString& path, const QByteArray& json)
{
    QSaveFile f(path);
    // QSaveFile writes to a temporary file that replaces the target on commit. A failed open, a
    // short write or a failed commit stops the chain, and the file already at the path stays as it
    // was.
    if (!f.open(QIODevice::WriteOnly) || f.write(json) != json.size() || !f.commit())
        throw AppError(QStringLiteral("Cannot write the run settings to %1: %2").arg(path, f.errorString()));
}

} // namespace gpc
