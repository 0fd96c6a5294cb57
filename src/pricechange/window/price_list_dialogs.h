#pragma once

#include "pricechange/import/import_report.h"
#include "pricechange/import/price_list_mapping.h"

#include <QDialog>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QTableWidget;

namespace gpc {

// "Import Price List...", first step: the file's first rows under its header, and above
// each column what it holds (not imported, the key, the unit, the company, or a price
// field). Columns whose header names a field or key come chosen; so does the last
// mapping made for the same header row.
class TfmPriceListMapping : public QDialog {
    Q_OBJECT
public:
    // `companies` are offered as the company of every row, for a file without a company
    // column.
    TfmPriceListMapping(const QString& fileName, const PriceList& list, const QStringList& companies = {},
                        QWidget* parent = nullptr);

    std::vector<QComboBox*> cbColumns; // one per column of the file
    QTableWidget* tvRows;
    // The customer or supplier of every row's prices, where no column names one (empty:
    // the price row of the unit whatever its company, when there is one).
    QComboBox* cbCompany;
    QLabel* lbHint;
    QPushButton* btnOk;

    // The mapping as chosen ("N=target,..." for every column).
    QString mapText() const;
    // Raises PriceListError when the key or every field is missing.
    PriceListMapping mapping() const;

private:
    void check();
    QString m_fileName;
    QStringList m_header;
};

// "Import Price List...", second step: what each value of the file would do, before
// anything changes. Apply hands the matched values to the window; Cancel changes nothing.
class TfmImportReport : public QDialog {
    Q_OBJECT
public:
    TfmImportReport(const QString& fileName, const ImportReport& report, QWidget* parent = nullptr);

    QLabel* lbCounts;
    QTableView* tvReport;
    QPushButton* btnExport;
    QPushButton* btnApply;

    // Where Export Report... writes (a file dialog by default).
    using FileChooser = std::function<QString(QWidget* parent, const QString& suggested)>;
    static void setFileChooser(FileChooser chooser);

private:
    const ImportReport& m_report;
};

} // namespace gpc
