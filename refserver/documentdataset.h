#pragma once

#include "refserver/stockitemdocument.h"
#include "server/dispatch.h"

#include <memory>
#include <utility>
#include <vector>

namespace gpc::refserver {

// A dataset of a business object's document ("MainDataSet", "cdsUOM", ...), as the
// business object's DataSets.Find hands it out. The object stays valid for the life of
// the business object and always shows the document currently open:
//   Edit, Post, Cancel                      the current row
//   Locate(fields, values[, caseInsensitive, partialKey])  fields joined by ";", values
//                                           an array or, for one field, a single value;
//                                           each value is compared as the field's type
//                                           (a floating-point rate as an exact decimal)
//   FindField(name) / FieldByName(name)     a field object (DocumentField)
//   First, Next, Prior, Last, Eof, Bof, RecordCount, RecNo, Active
class DocumentDataSet : public AutomationObject {
public:
    DocumentDataSet(std::shared_ptr<StockItemDocument> document, StockItemDocument::Part part);

private:
    DataSet& dataSet() const;
    QString context(const QString& member) const;
    Variant locate(const VariantList& args);
    Variant findField(const QString& member, const VariantList& args);

    std::shared_ptr<StockItemDocument> m_document;
    StockItemDocument::Part m_part;
    QString m_name;
    // By column: fields keep their names and places across documents, so one object per
    // field will do.
    std::vector<std::pair<QString, DispatchPtr>> m_fields;
};

// A field of a document dataset, read and written on the dataset's current row:
// Value, AsString, AsFloat, AsInteger, AsDateTime, AsBoolean (get and put), IsNull,
// FieldName, DataType, Size, Clear. Writing needs the dataset in edit mode and a field
// the document lets callers change; a text longer than the field's width, or a value
// the field's type cannot hold, is refused.
class DocumentField : public AutomationObject {
public:
    DocumentField(std::shared_ptr<StockItemDocument> document, StockItemDocument::Part part, const QString& name);

private:
    int column() const;
    QString context(const QString& member) const;
    Value current() const;
    void write(const QString& member, const Value& value);

    std::shared_ptr<StockItemDocument> m_document;
    StockItemDocument::Part m_part;
    QString m_name;
    QString m_path;            // "part.field", as errors name it
    mutable int m_column = -1; // where the field was last found: documents keep their layout
    bool m_writable;           // whether a posting may change it (the part's writable fields)
};

} // namespace gpc::refserver
