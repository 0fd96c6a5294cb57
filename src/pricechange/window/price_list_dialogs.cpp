/*
 * Builds the two dialogs of a price list import: one maps the columns of a file, the other shows a
 * finished report and exports it. The column boxes are read into one text, which is parsed into
 * the mapping and saved in the settings under a digest of the header, so that the next file with
 * the same header opens with the same choices. A change to a column box runs check(), which tries
 * the mapping and enables the Match button only if it parses. The report is held by reference, so
 * the caller must keep it alive as long as its dialog.
 */
#include "pricechange/window/price_list_dialogs.h"

#include "platform/widgets/file_dialogs.h"
#include "platform/widgets/user_messages.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>

namespace gpc {

namespace {

// Caps the preview only, so that a long list does not fill the table; the mapping is made from the
// header and needs no rows.
constexpr int kShownRows = 20;

// What a column can hold: its text in the list, and its target in a mapping.
struct Choice {
    QString text;
    QString target;
};

// "(not imported)" must stay first, because the mapping dialog falls back to index 0 for a target
// it cannot find. The price fields come from priceFields(), so a field added there is offered here
// too.
std::vector<Choice> choices()
{
    std::vector<Choice> out{{QStringLiteral("(not imported)"), QStringLiteral("-")},
                            {QStringLiteral("Key: item code"), QStringLiteral("code")},
                            {QStringLiteral("Key: barcode"), QStringLiteral("barcode")},
                            {QStringLiteral("Key: supplier's item code"), QStringLiteral("supplier-code")},
                            {QStringLiteral("Unit (UOM)"), QStringLiteral("unit")},
                            {QStringLiteral("Company"), QStringLiteral("company")},
                            {QStringLiteral("Price row key"), QStringLiteral("row-key")}};
    for (const PriceField& f : priceFields())
        out.push_back({QLatin1String(f.caption), QLatin1String(f.cliName)});
    return out;
}

// The last mapping made for a header row, kept by the header's digest.
QString rememberedKey(const QStringList& header)
{
    // The separator keeps the caption borders in the digest: "ab","c" and "a","bc" give different
    // keys, which plain joining would not. Hex digits hold no slash, which QSettings would read as
    // a group. A renamed or moved column gives a new key.
    return QStringLiteral("PriceListImport/") +
           QString::fromLatin1(
               QCryptographicHash::hash(header.join(QChar(0x1f)).toUtf8(), QCryptographicHash::Sha1).toHex());
}

// One chooser shared by all report dialogs. It is looked up at each click, so a replacement also
// reaches a dialog that is already open.
TfmImportReport::FileChooser& reportChooser()
{
    static TfmImportReport::FileChooser chooser;
    return chooser;
}

// Reads straight from the report without a copy and sends no change signals, so the rows must
// neither go away nor change while a view shows them.
class ReportModel : public QAbstractTableModel {
public:
    explicit ReportModel(const ImportReport& report, QObject* parent) : QAbstractTableModel(parent), m_report(report) {}
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A table has no child rows, so a valid parent index must answer 0.
        return parent.isValid() ? 0 : int(m_report.rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 8; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const ImportReportRow& r = m_report.rows[std::size_t(index.row())];
        switch (index.column()) {
        case 0:
            return r.line;
        case 1:
            return r.key;
        case 2:
            return r.unit;
        case 3:
            return r.company;
        case 4:
            return r.field;
        case 5:
            return r.oldValue;
        case 6:
            return r.newValue;
        default:
            return importStatusText(r.status);
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The order must match the cases in data(), and the number of names must match the 8 in
        // columnCount() and in the test below.
        static const char* const names[] = {"Line", "Key", "Unit", "Company", "Field", "Old", "New", "Status"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 8)
            return QString::fromLatin1(names[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    const ImportReport& m_report;
};

} // namespace

// Only the file name and the header are kept, and the preview copies its cell texts, so `list` is
// needed just until the constructor returns.
TfmPriceListMapping::TfmPriceListMapping(const QString& fileName, const PriceList& list, const QStringList& companies,
                                         QWidget* parent)
    : QDialog(parent), m_fileName(fileName), m_header(list.header)
{
    setObjectName(QStringLiteral("fmPriceListMapping"));
    setWindowTitle(QStringLiteral("Import Price List - %1").arg(QFileInfo(fileName).fileName()));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Choose what each column holds: the key that finds the item, its unit "
                                            "(none: the item's base unit), and the values it brings."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    const int columns = int(list.header.size());
    // One row more than the preview, for the boxes in row 0: a list of 3 rows gives 4 table rows,
    // one of 500 gives 21.
    tvRows = new QTableWidget(std::min<int>(kShownRows, int(list.rows.size())) + 1, columns, this);
    tvRows->setObjectName(QStringLiteral("tvRows"));
    tvRows->setHorizontalHeaderLabels(list.header);
    tvRows->setVerticalHeaderItem(0, new QTableWidgetItem(QStringLiteral("Holds")));
    tvRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const std::vector<Choice> all = choices();
    QString remembered = QSettings().value(rememberedKey(list.header)).toString();
    const PriceListMapping guess = guessPriceListColumns(list.header, remembered, {}, fileName);
    for (int c = 0; c < columns; ++c) {
        auto* box = new QComboBox(tvRows);
        box->setObjectName(QStringLiteral("cbColumn%1").arg(c + 1));
        for (const Choice& choice : all)
            box->addItem(choice.text, choice.target);
        // A column that the guess does not mention stays "-". The fields are looked at last, so a
        // field would win over a key, unit, company or row key on the same column.
        QString target = QStringLiteral("-");
        if (c == guess.key)
            target = importKeyName(guess.keyKind);
        else if (c == guess.unit)
            target = QStringLiteral("unit");
        else if (c == guess.company)
            target = QStringLiteral("company");
        else if (c == guess.rowKey)
            target = QStringLiteral("row-key");
        for (const auto& [field, column] : guess.fields)
            if (column == c)
                target = QLatin1String(field->cliName);
        // findData gives -1 for a target not on offer, and max turns that into entry 0, "(not
        // imported)".
        box->setCurrentIndex(std::max(0, box->findData(target)));
        // Connected only after the box is filled and set, since both steps change its index and
        // check() uses widgets that do not exist yet.
        connect(box, &QComboBox::currentIndexChanged, this, &TfmPriceListMapping::check);
        tvRows->setCellWidget(0, c, box);
        // The position in cbColumns is the column number; mapText() relies on this order.
        cbColumns.push_back(box);
        // List row r goes to table row r + 1, below the boxes, and is labelled with its own line
        // value rather than its position.
        for (int r = 0; r < kShownRows && r < int(list.rows.size()); ++r) {
            tvRows->setVerticalHeaderItem(r + 1, new QTableWidgetItem(QString::number(list.rows[std::size_t(r)].line)));
            tvRows->setItem(r + 1, c, new QTableWidgetItem(list.rows[std::size_t(r)].cell(c)));
        }
    }
    tvRows->resizeColumnsToContents();
    layout->addWidget(tvRows, 1);
    auto* companyRow = new QHBoxLayout;
    auto* companyLabel = new QLabel(QStringLiteral("C&ompany of every row:"), this);
    cbCompany = new QComboBox(this);
    cbCompany->setObjectName(QStringLiteral("cbCompany"));
    cbCompany->setEditable(true);
    // The blank entry comes first, so the box starts without a company.
    cbCompany->addItem(QString());
    cbCompany->addItems(companies);
    cbCompany->setMinimumContentsLength(16);
    cbCompany->setToolTip(QStringLiteral("The customer or supplier whose prices the file brings, when no column "
                                         "names the company"));
    companyLabel->setBuddy(cbCompany);
    companyRow->addWidget(companyLabel);
    companyRow->addWidget(cbCompany);
    companyRow->addStretch(1);
    layout->addLayout(companyRow);
    lbHint = new QLabel(this);
    lbHint->setObjectName(QStringLiteral("lbHint"));
    layout->addWidget(lbHint);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    btnOk->setText(QStringLiteral("&Match"));
    // Saved only on Match, so Cancel leaves the earlier mapping in place. The company in cbCompany
    // is not part of the text and is not remembered.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        QSettings().setValue(rememberedKey(m_header), mapText());
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The width follows the columns up to a limit: 500 pixels of columns give 580, 1200 give 1000.
    resize(std::min(1000, tvRows->horizontalHeader()->length() + 80), 480);
    // The preset choices raised no signal that was connected, so the hint and the button get their
    // first state here.
    check();
}

// Columns count from 1 in the text but from 0 in cbColumns: boxes set to code, not imported and
// company give "1=code,2=-,3=company".
QString TfmPriceListMapping::mapText() const
{
    QStringList parts;
    for (std::size_t c = 0; c < cbColumns.size(); ++c)
        parts.append(QStringLiteral("%1=%2").arg(c + 1).arg(cbColumns[c]->currentData().toString()));
    return parts.join(u',');
}

PriceListMapping TfmPriceListMapping::mapping() const
{
    PriceListMapping m = mapPriceListColumns(m_header, mapText(), {}, m_fileName);
    // The company box counts only without a company column, so text left in it while it is
    // disabled has no effect.
    if (m.company < 0)
        m.fixedCompany = cbCompany->currentText().trimmed();
    return m;
}

// The company box is set from the guess because mapping() throws while the choice is incomplete,
// and the box must follow the columns even then.
void TfmPriceListMapping::check()
{
    // A company column names the company row by row.
    cbCompany->setEnabled(guessPriceListColumns(m_header, mapText(), {}, m_fileName).company < 0);
    try {
        // Called only to see whether it throws; the result is dropped.
        mapping();
        lbHint->clear();
        btnOk->setEnabled(true);
    } catch (const PriceListError&) {
        lbHint->setText(QStringLiteral("Choose a key column and at least one value column."));
        btnOk->setEnabled(false);
    }
}

// Passing an empty function brings back the normal file dialog.
void TfmImportReport::setFileChooser(FileChooser chooser)
{
    reportChooser() = std::move(chooser);
}

TfmImportReport::TfmImportReport(const QString& fileName, const ImportReport& report, QWidget* parent)
    : QDialog(parent), m_report(report)
{
    setObjectName(QStringLiteral("fmImportReport"));
    setWindowTitle(QStringLiteral("Match Report - %1").arg(QFileInfo(fileName).fileName()));
    auto* layout = new QVBoxLayout(this);
    lbCounts = new QLabel(report.countsText() + u'.', this);
    lbCounts->setObjectName(QStringLiteral("lbCounts"));
    lbCounts->setWordWrap(true);
    layout->addWidget(lbCounts);
    tvReport = new QTableView(this);
    tvReport->setObjectName(QStringLiteral("tvReport"));
    // A view does not own the model it is given, so the model gets the view as its parent and is
    // deleted with it.
    tvReport->setModel(new ReportModel(report, tvReport));
    tvReport->verticalHeader()->hide();
    tvReport->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvReport->resizeColumnsToContents();
    tvReport->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(tvReport, 1);
    auto* buttons = new QDialogButtonBox(this);
    btnExport = buttons->addButton(QStringLiteral("&Export Report..."), QDialogButtonBox::ActionRole);
    btnApply = buttons->addButton(QStringLiteral("&Apply"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    btnApply->setEnabled(report.count(ImportStatus::Matched) > 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The export button has the action role, which neither accepts nor rejects, so the dialog
    // stays open. The file name is captured by copy because the handler outlives the constructor's
    // argument.
    connect(btnExport, &QPushButton::clicked, this, [this, fileName] {
        // Only the last suffix is dropped: "prices.may.csv" suggests "prices.may-report.csv".
        const QString suggested = QFileInfo(fileName).completeBaseName() + QStringLiteral("-report.csv");
        const QString path = reportChooser() ? reportChooser()(this, suggested)
                                             : chooseFileToSave(this, QStringLiteral("Export Report"), suggested,
                                                                QStringLiteral("CSV files (*.csv)"));
        if (path.isEmpty())
            return;
        // Qt does not support exceptions that leave a slot, so the error for a file that cannot be
        // opened is raised inside runGuarded.
        runGuarded([&] {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw AppError(QStringLiteral("%1: %2").arg(path, file.errorString()));
            // Declared after the file, so it is destroyed first and flushes its buffer while the
            // file is still open.
            QTextStream out(&file);
            m_report.writeCsv(out);
        });
    });
    layout->addWidget(buttons);
    resize(760, 480);
}

} // namespace gpc
