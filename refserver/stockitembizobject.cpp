/*
 * Exposes one stock item document to automation callers as named methods and properties. The
 * constructor builds the document, the DocKey parameter and one data set wrapper for each document
 * part, then registers lambdas that check the argument count and pass the call on. A caller sets
 * DocKey through Params, then calls Open, which converts the stored value to a key and loads the
 * item. The parameter object and the business object share a single Variant, so a value put into
 * the one is what the other reads at Open. The order of calls is enforced by the document, not
 * here.
 */
#include "refserver/stockitembizobject.h"

#include "refserver/companydatabase.h"
#include "refserver/documentdataset.h"
#include "refserver/namedlist.h"
#include "refserver/stockitemdocument.h"

#include <QMap>
#include <cmath>

namespace gpc::refserver {

namespace {

const QString kObject = QStringLiteral("ST_ITEM");

// The business object's one parameter: the DocKey that Open loads.
class DocKeyParam : public AutomationObject {
public:
    explicit DocKeyParam(std::shared_ptr<Variant> value) : AutomationObject(QStringLiteral("BizParam"))
    {
        // Shared by the three writable properties, so assigning to AsString or AsInteger stores
        // the value with the type it came in and converts nothing. Whether it can be a key is
        // decided at Open, in docKeyParam.
        auto put = [value](const Variant& v, const VariantList&) {
            if (v.isObject() || v.type() == Variant::Type::Array)
                throw AutomationError(
                    QStringLiteral("%1: DocKey must be a plain value, not %2").arg(kObject, v.typeName()));
            *value = v;
        };
        addProperty(
            QStringLiteral("Value"),
            [value](const VariantList&) { return value->isEmpty() ? Variant::null() : *value; }, put);
        // A Null value reads as an empty string here, while Value gives Null both for a Null and
        // for a parameter that was never set.
        addProperty(
            QStringLiteral("AsString"),
            [value](const VariantList&) { return Variant(value->isNull() ? QString() : value->toString()); }, put);
        addProperty(
            QStringLiteral("AsInteger"), [value](const VariantList&) { return Variant(value->toInt64()); }, put);
        addProperty(QStringLiteral("Name"), [](const VariantList&) { return Variant("DocKey"); });
    }
};

const char* stateName(int state)
{
    // Indexed by the document's state number, so the order must match its State enum and a new
    // state needs a name here.
    static const char* const names[] = {"Closed", "Browse", "Edit"};
    return names[state];
}

} // namespace

// m_document is built from the member m_database, since the argument has already been moved from;
// this relies on the header declaring m_database first. The lambdas registered below capture this
// and work on the members, so they are usable only while the object lives.
StockItemBizObject::StockItemBizObject(std::shared_ptr<CompanyDatabase> database)
    : AutomationObject(kObject), m_database(std::move(database)),
      m_document(std::make_shared<StockItemDocument>(m_database)), m_docKey(std::make_shared<Variant>())
{
    DispatchPtr docKey = std::make_shared<DocKeyParam>(m_docKey);
    m_params = std::make_shared<NamedList>(
        QStringLiteral("Params"), kObject, QStringLiteral("parameter"),
        [docKey](const QString& name) {
            return name.compare(QLatin1String("DocKey"), Qt::CaseInsensitive) == 0 ? docKey : DispatchPtr();
        },
        1);

    QMap<QString, DispatchPtr> dataSets;
    for (int i = 0; i < StockItemDocument::kPartCount; ++i) {
        const auto part = StockItemDocument::Part(i);
        // Keys are stored in lower case and looked up in lower case, which makes DataSets.Find
        // ignore case: "CDSUOM" and "cdsUOM" reach the same wrapper. An unknown name yields a null
        // pointer.
        dataSets.insert(StockItemDocument::partName(part).toLower(),
                        std::make_shared<DocumentDataSet>(m_document, part));
    }
    m_dataSets = std::make_shared<NamedList>(
        QStringLiteral("DataSets"), kObject, QStringLiteral("dataset"),
        [dataSets](const QString& name) { return dataSets.value(name.toLower()); }, int(dataSets.size()));

    addMethod(QStringLiteral("FindKeyByRef"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("FindKeyByRef"), args, 2);
        const QString field = args[0].toString();
        if (field.compare(QLatin1String("Code"), Qt::CaseInsensitive) != 0)
            throw AutomationError(
                QStringLiteral("%1.FindKeyByRef: \"%2\" is not a reference field; use \"Code\"").arg(kObject, field));
        // A missing code is answered with Null, like a code that no item has, and without a query.
        if (args[1].isNull() || args[1].isEmpty())
            return Variant::null();
        const std::optional<qint64> key = m_document->findKeyByCode(args[1].toString());
        return key ? Variant(std::int64_t(*key)) : Variant::null();
    });
    addProperty(QStringLiteral("Params"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("Params"), args, 0);
        return Variant(m_params);
    });
    addProperty(QStringLiteral("DataSets"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("DataSets"), args, 0);
        return Variant(m_dataSets);
    });
    addMethod(QStringLiteral("Open"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("Open"), args, 0);
        // The key is read from the parameter at this moment only; setting DocKey afterwards does
        // not move the open document until Open is called again.
        m_document->open(docKeyParam());
        return Variant();
    });
    addMethod(QStringLiteral("Edit"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("Edit"), args, 0);
        m_document->edit();
        return Variant();
    });
    addMethod(QStringLiteral("Save"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("Save"), args, 0);
        m_document->save();
        return Variant();
    });
    addMethod(QStringLiteral("Cancel"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("Cancel"), args, 0);
        m_document->cancel();
        return Variant();
    });
    addMethod(QStringLiteral("Close"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("Close"), args, 0);
        m_document->close();
        return Variant();
    });
    addProperty(QStringLiteral("State"),
                [this](const VariantList&) { return Variant(stateName(int(m_document->state()))); });
}

StockItemBizObject::~StockItemBizObject() = default;

// Turns whatever was put into DocKey into a 64-bit key, or raises an error that names the
// parameter. Whether an item with that key exists is found out later, by the document's load.
qint64 StockItemBizObject::docKeyParam() const
{
    const Variant& v = *m_docKey;
    auto invalid = [&]() {
        return AutomationError(QStringLiteral("%1.Open: the parameter DocKey holds \"%2\", which is not a document key")
                                   .arg(kObject, v.toString()));
    };
    switch (v.type()) {
    case Variant::Type::Empty:
    case Variant::Type::Null:
        throw AutomationError(QStringLiteral("%1.Open: the parameter DocKey is not set").arg(kObject));
    case Variant::Type::Int:
        return v.toInt64();
    case Variant::Type::Float:
    case Variant::Type::Fixed: {
        const double d = v.toDouble();
        // Only whole numbers pass: 42.0 becomes 42, while 42.5 is refused rather than rounded to
        // another item's key.
        if (std::floor(d) != d)
            throw invalid();
        return v.toInt64();
    }
    case Variant::Type::Text: {
        // Text is trimmed first, so " 42 " gives 42 and blanks alone count as not set. "42x" or a
        // number too large for 64 bits makes toLongLong report failure.
        const QString text = v.toString().trimmed();
        if (text.isEmpty())
            throw AutomationError(QStringLiteral("%1.Open: the parameter DocKey is not set").arg(kObject));
        bool ok = false;
        const qint64 key = text.toLongLong(&ok);
        if (!ok)
            throw invalid();
        return key;
    }
    default:
        throw invalid();
    }
}

} // namespace gpc::refserver
