#pragma once

#include "platform/dataset/dataset.h"
#include "server/dispatch.h"

#include <QMap>
#include <map>
#include <memory>

namespace gpc::refserver {

class CompanyDatabase;

// One parameter of a report: a boolean, a date (serial day number; the null date
// -700000 is "no date") or a blob (text). Reached as Params.Find(name); read and
// written through AsBoolean, AsDate or AsBlob as its kind says, or through Value and
// AsString. Using the property of another kind raises AutomationError.
class ReportParam : public AutomationObject {
public:
    enum class Kind { Boolean, Date, Blob };
    ReportParam(const QString& name, Kind kind, const Variant& initial);

    Kind kind() const { return m_kind; }
    bool asBoolean() const { return m_bool; }
    double asDate() const { return m_date; }
    const QString& asBlob() const { return m_blob; }

private:
    void requireKind(Kind kind, const char* property) const;
    void assign(const Variant& value);
    Variant current() const;

    QString m_name;
    Kind m_kind;
    bool m_bool = false;
    double m_date = 0;
    QString m_blob;
};

// The datasets of the last calculation of a report, shared by the report and the
// dataset objects it has handed out.
struct ReportResults {
    bool calculated = false;
    std::map<QString, DataSet::Table> tables; // by lower-case dataset name
};

// The stock item report "Stock.Item.RO": Params.Find(name), CalculateReport and
// DataSets.Find(name).XMLData for "cdsMain", "cdsUOM", "cdsSellingPrice",
// "cdsPurchasePrice" and "cdsCategory". The parameters and the datasets' columns are
// described in refserver/README.md.
class StockItemReport : public AutomationObject {
public:
    explicit StockItemReport(std::shared_ptr<CompanyDatabase> database);
    ~StockItemReport() override;

    // The serial day number that means "no date".

    void calculate();

private:
    const ReportParam& param(const char* name) const;

    std::shared_ptr<CompanyDatabase> m_database;
    QMap<QString, std::shared_ptr<ReportParam>> m_params; // by lower-case name
    std::shared_ptr<ReportResults> m_results;
    DispatchPtr m_paramList;
    DispatchPtr m_dataSetList;
};

// A dataset of a calculated report: XMLData (the XML data packet as text), Data (the
// binary packet), RecordCount. Reading it before the report is calculated raises.
class ReportDataSet : public AutomationObject {
public:
    ReportDataSet(std::shared_ptr<ReportResults> results, const QString& name);

private:
    const DataSet::Table& table() const;

    std::shared_ptr<ReportResults> m_results;
    QString m_name;
};

} // namespace gpc::refserver
