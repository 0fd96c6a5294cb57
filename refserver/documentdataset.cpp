/*
 * Exposes one part of a stock item document to automation callers as a dataset object, and its
 * columns as field objects. Both kinds of object share the document and ask it for the underlying
 * DataSet again on each call, so they follow whichever document is open. A change takes a fixed
 * order of calls: Edit on the dataset, writes through field objects, then Post or Cancel, with the
 * dataset's own state carrying the progress between them. Errors met while posting, locating,
 * reading or writing are raised again as AutomationError with the path of the member in front.
 */
#include "refserver/documentdataset.h"

#include "platform/dataset/errors.h"

#include <QHash>
#include <cmath>

namespace gpc::refserver {

namespace {

// The head of the paths that the two context() methods build for error texts.
const QString kObject = QStringLiteral("ST_ITEM");

// Both bounds are inclusive: Locate passes 2 and 4, so its last two arguments may be left out.
void expectArgRange(const QString& member, const VariantList& args, int low, int high)
{
    if (args.size() < low || args.size() > high)
        throw AutomationError(
            QStringLiteral("%1 expects %2 to %3 arguments, got %4").arg(member).arg(low).arg(high).arg(args.size()));
}

// A plain value from a variant: the null date -700000 is no date.
Value plainValue(const Variant& v)
{
    if (v.type() == Variant::Type::Date && v.toDateSerial() == NullDateSerial)
        return Value();
    // A cell holds one scalar, so objects and arrays are refused before the conversion. The
    // message does not know the member; the callers catch it and add the path.
    if (v.isObject() || v.type() == Variant::Type::Array)
        throw AutomationError(QStringLiteral("a field value must be a plain value, not %1").arg(v.typeName()));
    return v.toValue();
}

} // namespace

// ----------------------------------------------------------------------------------------
// DocumentDataSet

DocumentDataSet::DocumentDataSet(std::shared_ptr<StockItemDocument> document, StockItemDocument::Part part)
    : AutomationObject(QStringLiteral("DataSet")), m_document(std::move(document)), m_part(part),
      m_name(StockItemDocument::partName(part))
{
    // Edit asks for requireEditing, where Post and Cancel ask only for requireOpen. A second Edit
    // on a row already in edit mode returns quietly, so callers need not test the state first.
    addMethod(QStringLiteral("Edit"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("Edit"), args, 0);
        m_document->requireEditing(m_name, QStringLiteral("Edit"));
        DataSet& ds = dataSet();
        if (ds.state() == DataSetState::Edit)
            return Variant();
        // A negative record number means that no row is current, so there is nothing to put in
        // edit mode.
        if (ds.recNo() < 0)
            throw AutomationError(context(QStringLiteral("Edit")) +
                                  QStringLiteral(": there is no current row to edit"));
        ds.edit();
        return Variant();
    });
    addMethod(QStringLiteral("Post"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("Post"), args, 0);
        m_document->requireOpen(m_name, QStringLiteral("Post"));
        DataSet& ds = dataSet();
        // Post without a preceding Edit is an error, not a silent success, so a script that forgot
        // Edit finds out here.
        if (ds.state() != DataSetState::Edit)
            throw AutomationError(context(QStringLiteral("Post")) +
                                  QStringLiteral(": the dataset is not in edit mode; call Edit first"));
        // The dataset may refuse the row; its message is kept and gets the path of the member in
        // front.
        try {
            ds.post();
        } catch (const DataSetError& e) {
            throw AutomationError(context(QStringLiteral("Post")) + QStringLiteral(": ") + e.message());
        }
        return Variant();
    });
    // Unlike Post, Cancel does not test for edit mode itself and passes the call straight to the
    // dataset.
    addMethod(QStringLiteral("Cancel"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("Cancel"), args, 0);
        m_document->requireOpen(m_name, QStringLiteral("Cancel"));
        dataSet().cancel();
        return Variant();
    });
    addMethod(QStringLiteral("Locate"), [this](const VariantList& args) { return locate(args); });
    addMethod(QStringLiteral("FindField"),
              [this](const VariantList& args) { return findField(QStringLiteral("FindField"), args); });
    addMethod(QStringLiteral("FieldByName"),
              [this](const VariantList& args) { return findField(QStringLiteral("FieldByName"), args); });

    // Builds the four move methods from one body, with a member pointer choosing the DataSet move.
    // The inner lambda copies the name and the pointer because it outlives this constructor.
    auto navigation = [this](const QString& name, void (DataSet::*move)()) {
        addMethod(name, [this, name, move](const VariantList& args) {
            expectArgs(name, args, 0);
            m_document->requireOpen(m_name, name);
            DataSet& ds = dataSet();
            // A move would leave the row being edited, so the caller has to settle the edit with
            // Post or Cancel first.
            if (ds.state() == DataSetState::Edit)
                throw AutomationError(context(name) + QStringLiteral(": post or cancel the row being edited first"));
            (ds.*move)();
            return Variant();
        });
    };
    navigation(QStringLiteral("First"), &DataSet::first);
    navigation(QStringLiteral("Next"), &DataSet::next);
    navigation(QStringLiteral("Prior"), &DataSet::prior);
    navigation(QStringLiteral("Last"), &DataSet::last);

    addProperty(QStringLiteral("Eof"), [this](const VariantList&) {
        m_document->requireOpen(m_name, QStringLiteral("Eof"));
        return Variant(dataSet().eof());
    });
    addProperty(QStringLiteral("Bof"), [this](const VariantList&) {
        m_document->requireOpen(m_name, QStringLiteral("Bof"));
        return Variant(dataSet().bof());
    });
    addProperty(QStringLiteral("RecordCount"), [this](const VariantList&) {
        m_document->requireOpen(m_name, QStringLiteral("RecordCount"));
        return Variant(dataSet().recordCount());
    });
    addProperty(QStringLiteral("RecNo"), [this](const VariantList&) {
        m_document->requireOpen(m_name, QStringLiteral("RecNo"));
        return Variant(dataSet().recNo());
    });
    // Active reads the document's state instead of calling requireOpen, so a caller can ask it
    // while the document is closed without getting an error.
    addProperty(QStringLiteral("Active"), [this](const VariantList&) {
        return Variant(m_document->state() != StockItemDocument::State::Closed);
    });
    addProperty(QStringLiteral("Name"), [this](const VariantList&) { return Variant(m_name); });
}

// Looked up on each call and not kept, so no reference to the dataset of an earlier document
// survives here.
DataSet& DocumentDataSet::dataSet() const
{
    return m_document->dataSet(m_part);
}

// For the part cdsUOM and the member Edit this gives "ST_ITEM.cdsUOM.Edit".
QString DocumentDataSet::context(const QString& member) const
{
    return QStringLiteral("%1.%2.%3").arg(kObject, m_name, member);
}

// Brings the key argument into list form, checks that there is one value per field, converts each
// value and leaves the search to the dataset. For "UOM;Rate" the second argument must be an array
// of two values; for "UOM" a single value or an array of one will do.
Variant DocumentDataSet::locate(const VariantList& args)
{
    const QString member = QStringLiteral("Locate");
    expectArgRange(member, args, 2, 4);
    m_document->requireOpen(m_name, QStringLiteral("Locate"));
    const QString fields = args[0].toString();
    // Empty parts do not count, so "UOM;" is one field.
    const int fieldCount = int(fields.split(QLatin1Char(';'), Qt::SkipEmptyParts).size());
    VariantList keys;
    if (args[1].type() == Variant::Type::Array)
        keys = args[1].toList();
    else
        keys.append(args[1]);
    if (keys.size() != fieldCount)
        throw AutomationError(context(member) + QStringLiteral(": %1 key value(s) given for the %2 field(s) \"%3\"")
                                                    .arg(keys.size())
                                                    .arg(fieldCount)
                                                    .arg(fields));
    std::vector<Value> values;
    for (const Variant& key : keys) {
        // plainValue raises an error without a path, so it is caught and raised again with one.
        try {
            values.push_back(plainValue(key));
        } catch (const AutomationError& e) {
            throw AutomationError(context(member) + QStringLiteral(": ") + e.message());
        }
    }
    // The two flags are independent and are combined: with False and True as the last arguments,
    // the search takes partial keys but does not ask for case to be ignored.
    LocateOption options = LocateOption::None;
    if (args.size() > 2 && args[2].toBool())
        options = options | LocateOption::CaseInsensitive;
    if (args.size() > 3 && args[3].toBool())
        options = options | LocateOption::PartialKey;
    try {
        return Variant(dataSet().locate(fields, values, options));
    } catch (const DataSetError& e) {
        throw AutomationError(context(member) + QStringLiteral(": ") + e.message());
    }
}

// Serves both FindField and FieldByName, which differ only in the name their errors carry; an
// unknown field raises an error in both and never gives null.
Variant DocumentDataSet::findField(const QString& member, const VariantList& args)
{
    expectArgs(member, args, 1);
    m_document->requireOpen(m_name, member);
    const QString name = args[0].toString();
    const int index = dataSet().fieldIndex(name);
    if (index < 0)
        throw AutomationError(context(member) + QStringLiteral(": the dataset has no field \"%1\"").arg(name));
    // The dataset's own spelling is used from here on, so the cache and the field object do not
    // depend on how the caller wrote the name.
    const QString& canonical = dataSet().fieldDefs()[std::size_t(index)].name;
    // The cache grows on demand: asking first for column 4 makes five entries, and the other four
    // stay null until their fields are asked for.
    if (m_fields.size() <= std::size_t(index))
        m_fields.resize(std::size_t(index) + 1);
    auto& [fieldName, field] = m_fields[std::size_t(index)];
    // The object is reused while the column keeps its name, so repeated lookups share one field
    // object. A column that now has another name gets a new one.
    if (!field || fieldName != canonical) {
        fieldName = canonical;
        field = std::make_shared<DocumentField>(m_document, m_part, canonical);
    }
    return Variant(field);
}

// ----------------------------------------------------------------------------------------
// DocumentField

DocumentField::DocumentField(std::shared_ptr<StockItemDocument> document, StockItemDocument::Part part,
                             const QString& name)
    : AutomationObject(QStringLiteral("Field")), m_document(std::move(document)), m_part(part), m_name(name),
      m_path(StockItemDocument::partName(part) + QLatin1Char('.') + name),
      m_writable(StockItemDocument::isWritable(part, name))
{
    // Makes a property getter from a conversion. The conversion is a plain function pointer, so
    // the lambdas passed in must capture nothing. It runs inside the try, so that a DataSetError
    // from reading or from converting is reported with the field's path.
    auto getter = [this](Variant (*convert)(const Value&)) {
        return [this, convert](const VariantList& args) {
            expectArgs(m_name, args, 0);
            try {
                return convert(current());
            } catch (const DataSetError& e) {
                throw AutomationError(context(QString()) + QStringLiteral(": ") + e.message());
            }
        };
    };
    // Makes a property setter from a conversion. Only the conversion is inside the try: write()
    // already puts the path into its own errors, and catching them here could add it twice.
    auto putter = [this](const QString& member, Value (*convert)(const Variant&)) {
        return [this, member, convert](const Variant& value, const VariantList&) {
            Value v;
            try {
                v = convert(value);
            } catch (const AppError& e) {
                throw AutomationError(context(member) + QStringLiteral(": ") + e.message());
            }
            write(member, v);
        };
    };

    addProperty(QStringLiteral("Value"), getter([](const Value& v) { return Variant::fromValue(v); }),
                putter(QStringLiteral("Value"), [](const Variant& v) { return plainValue(v); }));
    // A null assigned to AsString is written as null and not as its text form.
    addProperty(QStringLiteral("AsString"), getter([](const Value& v) { return Variant(v.toString()); }),
                putter(QStringLiteral("AsString"),
                       [](const Variant& v) { return v.isNull() ? Value() : Value(v.toString()); }));
    addProperty(QStringLiteral("AsFloat"), getter([](const Value& v) { return Variant(v.toDouble()); }),
                putter(QStringLiteral("AsFloat"), [](const Variant& v) { return Value(v.toDouble()); }));
    addProperty(QStringLiteral("AsInteger"), getter([](const Value& v) { return Variant(v.toInt64()); }),
                putter(QStringLiteral("AsInteger"), [](const Variant& v) { return Value(v.toInt64()); }));
    addProperty(QStringLiteral("AsBoolean"), getter([](const Value& v) { return Variant(v.toBool()); }),
                putter(QStringLiteral("AsBoolean"), [](const Variant& v) { return Value(v.toBool()); }));
    // A null cell is answered before toDateTime() is called on it. Writing goes through
    // plainValue, so the null date clears the field.
    addProperty(QStringLiteral("AsDateTime"), getter([](const Value& v) {
                    return v.isNull() ? Variant::null() : Variant::fromDateTime(v.toDateTime());
                }),
                putter(QStringLiteral("AsDateTime"), [](const Variant& v) { return plainValue(v); }));
    addProperty(QStringLiteral("IsNull"), getter([](const Value& v) { return Variant(v.isNull()); }));
    addProperty(QStringLiteral("FieldName"), [this](const VariantList&) { return Variant(m_name); });
    // DataType and Size come from the field definitions, so they need an open document but no
    // current row.
    addProperty(QStringLiteral("DataType"), [this](const VariantList&) {
        m_document->requireOpen(m_name);
        return Variant(fieldTypeName(m_document->dataSet(m_part).fieldDefs()[std::size_t(column())].type));
    });
    addProperty(QStringLiteral("Size"), [this](const VariantList&) {
        m_document->requireOpen(m_name);
        return Variant(m_document->dataSet(m_part).fieldDefs()[std::size_t(column())].size);
    });
    // Clear is a write of null and passes the same checks as an assignment.
    addMethod(QStringLiteral("Clear"), [this](const VariantList& args) {
        expectArgs(QStringLiteral("Clear"), args, 0);
        write(QStringLiteral("Clear"), Value());
        return Variant();
    });
}

// The remembered index is used only if it is still in range and that column still has this name;
// otherwise the name is searched again. This saves a search on each access and still notices a
// changed layout.
int DocumentField::column() const
{
    const DataSet& ds = m_document->dataSet(m_part);
    const std::vector<FieldDef>& defs = ds.fieldDefs();
    if (m_column >= 0 && std::size_t(m_column) < defs.size() && defs[std::size_t(m_column)].name == m_name)
        return m_column;
    m_column = ds.fieldIndex(m_name);
    if (m_column < 0)
        throw AutomationError(context(QString()) + QStringLiteral(": the dataset has no such field"));
    return m_column;
}

// Gives "ST_ITEM.cdsUOM.Rate.AsFloat" with a member and "ST_ITEM.cdsUOM.Rate" without one, as the
// getters use it.
QString DocumentField::context(const QString& member) const
{
    QString text = QStringLiteral("%1.%2.%3").arg(kObject, StockItemDocument::partName(m_part), m_name);
    if (!member.isEmpty())
        text += QLatin1Char('.') + member;
    return text;
}

// The open check comes first, so a closed document is reported as such before a column or row is
// looked up.
Value DocumentField::current() const
{
    m_document->requireOpen(m_path);
    return m_document->dataSet(m_part).value(column());
}

// The one path by which a field object changes a cell. The checks run from the document to the
// dataset, the field and the value, so the error names the outermost obstacle, and nothing is
// stored until all have passed.
void DocumentField::write(const QString& member, const Value& value)
{
    m_document->requireEditing(m_path);
    DataSet& ds = m_document->dataSet(m_part);
    const int col = column();
    if (ds.state() != DataSetState::Edit)
        throw AutomationError(context(member) + QStringLiteral(": the dataset is not in edit mode; call Edit first"));
    if (!m_writable)
        throw AutomationError(context(member) + QStringLiteral(": the field %1 cannot be changed").arg(m_name));
    const FieldDef& def = ds.fieldDefs()[std::size_t(col)];
    // The width is counted in UTF-16 units, as QString::size() does, so a character outside the
    // basic plane counts as two. Null passes, and memo fields are not limited here.
    if ((def.type == FieldType::String || def.type == FieldType::WideString) && !value.isNull() &&
        value.toString().size() > def.size)
        throw AutomationError(context(member) +
                              QStringLiteral(": the text is longer than the field's %1 characters").arg(def.size));
    // Refuses infinities and NaN. The isNumeric() test keeps other kinds of value from being
    // converted here; setValue deals with those.
    if (def.type == FieldType::Float && value.isNumeric() && !std::isfinite(value.toDouble()))
        throw AutomationError(context(member) + QStringLiteral(": the value is not a finite number"));
    try {
        ds.setValue(col, value);
    } catch (const DataSetError& e) {
        throw AutomationError(context(member) + QStringLiteral(": ") + e.message());
    }
}

} // namespace gpc::refserver
