/*
 * Fills three stacked tables from a posting journal: the runs, the values of the chosen run, and
 * the values a revert left alone. Data comes in through btnRefreshClick, which reloads the runs; a
 * change of the current row leads to runChanged, which loads the values and, through
 * showConflicts, the conflicts. The models keep what was last loaded, so the tables show the
 * journal as of that moment. btnRevertClick hands the window to RunReverter as its host, and
 * m_running marks that span: it blocks a second revert, keeps buttons disabled and makes messages
 * wait.
 */
#include "pricechange/history/posting_history_window.h"

#include "journal/journal_csv.h"
#include "platform/widgets/file_dialogs.h"
#include "platform/widgets/input_hold.h"
#include "platform/widgets/progress_window.h"
#include "platform/widgets/user_messages.h"
#include "pricechange/common/journal_link.h"
#include "pricechange/common/journal_settler.h"
#include "pricechange/common/run_reverter.h"
#include "server/ole.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace gpc {

// ------------------------------------------------------------------------------------------
// Models

namespace {

// A missing text becomes an empty one, so a table cell looks the same for both. The CSV exports
// start from the journal records and do not pass through here.
QString display(const JournalText& text)
{
    return text.value_or(QString());
}

} // namespace

// The row number is the index into m_runs. Rows can shift when the list is reloaded, so the window
// remembers a run by its id and looks the row up again.
class JournalRunsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRuns(std::vector<JournalRun> runs)
    {
        beginResetModel();
        m_runs = std::move(runs);
        endResetModel();
    }
    // The pointer leads into m_runs and dies with the next setRuns. An invalid QModelIndex has row
    // -1, so having no current row gives null here without a test by the caller.
    const JournalRun* run(int row) const
    {
        return row >= 0 && row < int(m_runs.size()) ? &m_runs[std::size_t(row)] : nullptr;
    }
    // Gives -1 when no run has the id, which tells the window that a formerly chosen run is no
    // longer listed.
    int rowOf(qint64 id) const
    {
        for (std::size_t i = 0; i < m_runs.size(); ++i) {
            if (m_runs[i].id == id)
                return int(i);
        }
        return -1;
    }
    // Qt asks with a valid parent for the children of a cell; a flat table has to answer 0.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_runs.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 8; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The names stand in the order of the cases in data(), and their number is repeated in
        // columnCount and in the bound below. A new column has to change all of them together.
        static const char* const names[] = {"Run", "Time", "Company", "Window", "Fields", "Items", "Values", "State"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 8)
            return QString::fromLatin1(names[section]);
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const JournalRun* r = run(index.row());
        if (!r || role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return QString::number(r->id);
        case 1:
            return r->started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        case 2:
            return r->companyName.isEmpty() ? r->companyId : r->companyName;
        case 3:
            // A revert names the run it undid, as in "revert of 12", in place of its bare window
            // name.
            return r->window == QLatin1String("revert") ? QStringLiteral("revert of %1").arg(r->reverts) : r->window;
        case 4:
            return r->fields.join(QStringLiteral(", "));
        case 5:
            return QString::number(r->itemsWritten);
        case 6:
            return QString::number(r->valuesWritten);
        case 7:
            return r->stateText();
        }
        return {};
    }

private:
    std::vector<JournalRun> m_runs;
};

// Keeps the run's values in m_values and the positions of those that pass the search in m_shown.
// Table rows count through m_shown: with m_shown = {2, 5}, row 1 shows m_values[5].
class JournalValuesModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setValues(std::vector<JournalValue> values)
    {
        m_values = std::move(values);
        // The positions in m_shown belong to the former values, so they are rebuilt at once. The
        // search text stays in force when another run is chosen.
        setSearch(m_search);
    }
    // All values of the run, whatever the search hides, so btnExportClick writes the complete run.
    const std::vector<JournalValue>& values() const { return m_values; }
    // Shows the values whose code, row, field or values hold the text (any case).
    void setSearch(const QString& text)
    {
        beginResetModel();
        // When setValues calls, text is m_search itself, and the assignment leaves it unchanged.
        m_search = text;
        m_shown.clear();
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            const JournalValue& v = m_values[i];
            // A missing old or new value is searched as an empty text, which never contains a
            // search text of one or more characters.
            auto has = [&](const QString& s) { return s.contains(text, Qt::CaseInsensitive); };
            if (text.isEmpty() || has(v.code) || has(v.row) || has(v.field) || has(display(v.oldText())) ||
                has(display(v.newText())))
                m_shown.push_back(i);
        }
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_shown.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 6; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char* const names[] = {"Code", "Row", "Field", "Old", "New", "Item"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
            return QString::fromLatin1(names[section]);
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= int(m_shown.size()))
            return {};
        const JournalValue& v = m_values[m_shown[std::size_t(index.row())]];
        switch (index.column()) {
        case 0:
            return v.code;
        case 1:
            return v.row;
        case 2:
            return v.field;
        case 3:
            return display(v.oldText());
        case 4:
            return display(v.newText());
        case 5:
            return v.itemState;
        }
        return {};
    }

private:
    std::vector<JournalValue> m_values;
    std::vector<std::size_t> m_shown;
    QString m_search;
};

// Rows are direct indexes into m_conflicts. The list is replaced as a whole inside a model reset,
// so the view drops its old indexes with it.
class JournalConflictsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setConflicts(std::vector<JournalConflict> conflicts)
    {
        beginResetModel();
        m_conflicts = std::move(conflicts);
        endResetModel();
    }
    const std::vector<JournalConflict>& conflicts() const { return m_conflicts; }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_conflicts.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 6; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char* const names[] = {"Code", "Row", "Field", "Written by the run", "On the server", "Reason"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
            return QString::fromLatin1(names[section]);
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= int(m_conflicts.size()))
            return {};
        const JournalConflict& c = m_conflicts[std::size_t(index.row())];
        switch (index.column()) {
        case 0:
            return c.code;
        case 1:
            return c.row;
        case 2:
            return c.field;
        case 3:
            return display(c.written);
        case 4:
            return display(c.server);
        case 5:
            return c.reason;
        }
        return {};
    }

private:
    std::vector<JournalConflict> m_conflicts;
};

// ------------------------------------------------------------------------------------------
// Window

namespace {

// One chooser shared by all windows, made at the first call and returned by reference so that
// setFileChooser can replace it.
TfmPostingHistory::FileChooser& fileChooser()
{
    static TfmPostingHistory::FileChooser chooser = [](QWidget* parent, const QString& caption,
                                                       const QString& suggested) {
        return chooseFileToSave(parent, caption, suggested, QStringLiteral("CSV files (*.csv)"));
    };
    return chooser;
}

// Columns at the width of their contents, but none wider than 40 average characters: a
// note of several hundred characters would push every column after it out of view.
void fitColumns(QTableView* view)
{
    view->resizeColumnsToContents();
    const int widest = view->fontMetrics().averageCharWidth() * 40;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (view->columnWidth(c) > widest)
            view->setColumnWidth(c, widest);
}

// Builds a read-only table in which one whole row at a time is chosen, so currentIndex().row() is
// enough to identify the choice. The view does not own the model.
QTableView* makeTable(QAbstractItemModel* model, QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

} // namespace

// Takes effect for open windows too, since exportCsv asks for the chooser at each export. An empty
// function would make the next export throw std::bad_function_call.
void TfmPostingHistory::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

TfmPostingHistory::TfmPostingHistory(const QString& journalPath, QWidget* parent)
    : MdiChildWindow(parent), m_store(std::make_unique<JournalStore>(journalPath))
{
    setWindowTitle(OwnCaption);
    // The window is the parent of the models, so Qt deletes them with it.
    m_runs = new JournalRunsModel(this);
    m_values = new JournalValuesModel(this);
    m_conflicts = new JournalConflictsModel(this);

    auto* layout = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Vertical, this);
    layout->addWidget(split, 1);

    auto* runsPane = new QWidget(split);
    auto* runsLayout = new QVBoxLayout(runsPane);
    runsLayout->setContentsMargins(0, 0, 0, 0);
    tvRuns = makeTable(m_runs, runsPane);
    tvRuns->setObjectName(QStringLiteral("tvRuns"));
    runsLayout->addWidget(tvRuns);
    auto* runButtons = new QHBoxLayout;
    btnRefresh = new QPushButton(QStringLiteral("&Refresh"), runsPane);
    btnExport = new QPushButton(QStringLiteral("&Export to CSV..."), runsPane);
    btnRevert = new QPushButton(QStringLiteral("Revert Run"), runsPane);
    for (QPushButton* b : {btnRefresh, btnExport, btnRevert})
        runButtons->addWidget(b);
    runButtons->addStretch(1);
    runsLayout->addLayout(runButtons);

    auto* valuesPane = new QWidget(split);
    auto* valuesLayout = new QVBoxLayout(valuesPane);
    valuesLayout->setContentsMargins(0, 0, 0, 0);
    edSearch = new QLineEdit(valuesPane);
    edSearch->setPlaceholderText(QStringLiteral("Search code, row, field or value"));
    edSearch->setClearButtonEnabled(true);
    valuesLayout->addWidget(edSearch);
    tvValues = makeTable(m_values, valuesPane);
    valuesLayout->addWidget(tvValues);

    auto* conflictsPane = new QWidget(split);
    auto* conflictsLayout = new QVBoxLayout(conflictsPane);
    conflictsLayout->setContentsMargins(0, 0, 0, 0);
    auto* conflictsBar = new QHBoxLayout;
    lbConflicts = new QLabel(conflictsPane);
    btnExportConflicts = new QPushButton(QStringLiteral("Export &Conflicts..."), conflictsPane);
    conflictsBar->addWidget(lbConflicts, 1);
    conflictsBar->addWidget(btnExportConflicts);
    conflictsLayout->addLayout(conflictsBar);
    tvConflicts = makeTable(m_conflicts, conflictsPane);
    conflictsLayout->addWidget(tvConflicts);
    // The factors favour the values pane when the window grows, and the conflicts pane least.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setStretchFactor(2, 1);

    lbTimer = new QLabel(this);
    lbTimer->hide();
    layout->addWidget(lbTimer);

    connect(btnRefresh, &QPushButton::clicked, this, [this] { runGuarded([this] { btnRefreshClick(); }); });
    connect(btnExport, &QPushButton::clicked, this, [this] { runGuarded([this] { btnExportClick(); }); });
    connect(btnRevert, &QPushButton::clicked, this, [this] { runGuarded([this] { btnRevertClick(); }); });
    connect(btnExportConflicts, &QPushButton::clicked, this,
            [this] { runGuarded([this] { btnExportConflictsClick(); }); });
    // Filters values already in memory and reads nothing from the journal.
    connect(edSearch, &QLineEdit::textChanged, this, [this] { edSearchChange(); });
    // The selection model comes with setModel, which makeTable has called. Another setModel later
    // would bring a new one and leave this connection on the old.
    connect(tvRuns->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { runGuarded([this] { runChanged(); }); });

    // Has to follow the building of the widgets, since runChanged sets buttons, label and tables.
    // It is called without runGuarded, so a failing first load leaves the constructor as an
    // exception. The resize comes after it because sizeHint adds up the column widths fitColumns
    // has just set.
    btnRefreshClick();
    resize(sizeHint());
    joinWindowList();
}

TfmPostingHistory::~TfmPostingHistory() = default;

// Reads the columns' present widths, so fitColumns has to run first. Sums of 900, 700 and 500 with
// margins of 9 on either side give a width of 918, unless the base class asks for more; the height
// is at least 600.
QSize TfmPostingHistory::sizeHint() const
{
    // The widest table's columns, sized to their contents, side by side, with its frame,
    // its vertical scroll bar and the window's margins.
    auto needed = [](const QTableView* t) {
        int width = t->verticalHeader()->isVisible() ? t->verticalHeader()->width() : 0;
        for (int c = 0; c < t->model()->columnCount(); ++c)
            width += t->columnWidth(c);
        return width + 2 * t->frameWidth() + t->verticalScrollBar()->sizeHint().width();
    };
    const QMargins m = layout()->contentsMargins();
    const int width = std::max({needed(tvRuns), needed(tvValues), needed(tvConflicts)}) + m.left() + m.right();
    return {std::max(width, MdiChildWindow::sizeHint().width()), std::max(600, MdiChildWindow::sizeHint().height())};
}

void TfmPostingHistory::showEvent(QShowEvent* event)
{
    MdiChildWindow::showEvent(event);
    // std::exchange returns the former value, so only the first show goes on. Later shows keep the
    // size the user has given the window.
    if (std::exchange(m_fitted, true))
        return;
    // Once shown, with the style's fonts and frames: the size the columns need, in the
    // room the MDI area has.
    QTimer::singleShot(0, this, [this] {
        for (QTableView* t : {tvRuns, tvValues, tvConflicts})
            fitColumns(t);
        // Inside an MDI area the parent is the QMdiSubWindow, and that is what has to be resized;
        // without a parent the window is its own frame.
        QWidget* frame = parentWidget() ? parentWidget() : this;
        // The difference is the border and title bar around this widget: a frame of 820 x 640
        // around 800 x 600 adds 20 x 40. It is zero when the window is its own frame.
        QSize want = sizeHint() + (frame->size() - size());
        if (auto* sub = qobject_cast<QMdiSubWindow*>(frame); sub && sub->mdiArea())
            want = want.boundedTo(sub->mdiArea()->viewport()->size());
        frame->resize(want);
    });
}

// 0 stands for no current row, and the export and the revert return early on it.
qint64 TfmPostingHistory::currentRun() const
{
    const JournalRun* r = m_runs->run(tvRuns->currentIndex().row());
    return r ? r->id : 0;
}

// An id that is not listed leaves the choice as it is. A new current row signals
// currentRowChanged, which loads that run's values.
void TfmPostingHistory::selectRun(qint64 run)
{
    const int row = m_runs->rowOf(run);
    if (row >= 0)
        tvRuns->setCurrentIndex(m_runs->index(row, 0));
}

void TfmPostingHistory::btnRefreshClick()
{
    // Has to be read before setRuns, because the model reset clears the table's current index.
    const qint64 chosen = currentRun();
    // Runs whose program ended before it recorded every outcome read as they ended.
    settleJournal(*m_store);
    m_runs->setRuns(m_store->runs());
    fitColumns(tvRuns);
    // The former run is found by id, wherever it now stands; if it is gone, the first row is
    // chosen.
    if (m_runs->rowOf(chosen) >= 0)
        selectRun(chosen);
    else if (m_runs->rowCount() > 0)
        tvRuns->setCurrentIndex(m_runs->index(0, 0));
    // With an empty list no row becomes current and no signal comes, so this call is what clears
    // the other two tables and disables the buttons.
    runChanged();
}

void TfmPostingHistory::runChanged()
{
    const JournalRun* r = m_runs->run(tvRuns->currentIndex().row());
    m_values->setValues(r ? m_store->values(r->id) : std::vector<JournalValue>());
    fitColumns(tvValues);
    // A revert shows its own conflicts, any other run those of the revert that undid it. If run 9
    // reverted run 7, choosing either one shows the conflicts of run 9.
    showConflicts(!r ? 0 : r->window == QLatin1String("revert") ? r->id : r->revertedBy);
    btnExport->setEnabled(r != nullptr && !m_running);
    // A revert cannot itself be reverted, nor can a run still in progress. The latter is told by
    // its state text, so rewording "running" in stateText would switch this test off. m_running
    // counts here because the current row may change while a revert is under way.
    btnRevert->setEnabled(r != nullptr && !m_running && r->window != QLatin1String("revert") &&
                          r->stateText() != QLatin1String("running"));
}

// 0 means there is no revert to show: the table is emptied without asking the store. The id is
// kept in m_conflictsOf for the export, as it can differ from the chosen run.
void TfmPostingHistory::showConflicts(qint64 revertRun)
{
    m_conflictsOf = revertRun;
    m_conflicts->setConflicts(revertRun ? m_store->conflicts(revertRun) : std::vector<JournalConflict>());
    fitColumns(tvConflicts);
    const int count = int(m_conflicts->conflicts().size());
    lbConflicts->setText(revertRun == 0
                             ? QStringLiteral("Not reverted")
                             : QStringLiteral("Values revert run %1 left alone: %2").arg(revertRun).arg(count));
    btnExportConflicts->setEnabled(count > 0);
}

void TfmPostingHistory::edSearchChange()
{
    m_values->setSearch(edSearch->text());
}

void TfmPostingHistory::exportCsv(const QString& caption, const QString& suggested, const QStringList& columns,
                                  const std::vector<std::vector<JournalText>>& rows)
{
    const QString path = fileChooser()(this, caption, suggested);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw JournalError(QStringLiteral("\"%1\" could not be written: %2").arg(path, file.errorString()));
    QTextStream out(&file);
    writeJournalCsv(out, columns, rows);
    // Text is buffered in the stream and again in the file, so a write error such as a full disk
    // may appear only at these flushes. Both are checked before the export counts as done.
    out.flush();
    if (out.status() != QTextStream::Ok || !file.flush())
        throw JournalError(QStringLiteral("\"%1\" could not be written: %2").arg(path, file.errorString()));
}

void TfmPostingHistory::btnExportClick()
{
    const qint64 run = currentRun();
    if (run == 0)
        return;
    std::vector<JournalRow> rows;
    for (const JournalValue& v : m_values->values())
        rows.push_back(journalValueRow(v));
    exportCsv(QStringLiteral("Export Run %1").arg(run), QStringLiteral("posting-run-%1.csv").arg(run),
              journalValueColumns(), rows);
}

// Named after the revert and not after the chosen run: with run 7 chosen and reverted by run 9,
// the suggestion is "revert-run-9-conflicts.csv".
void TfmPostingHistory::btnExportConflictsClick()
{
    if (m_conflictsOf == 0)
        return;
    std::vector<JournalRow> rows;
    for (const JournalConflict& c : m_conflicts->conflicts())
        rows.push_back(journalConflictRow(c));
    exportCsv(QStringLiteral("Export Conflicts of Run %1").arg(m_conflictsOf),
              QStringLiteral("revert-run-%1-conflicts.csv").arg(m_conflictsOf), journalConflictColumns(), rows);
}

// Asks first, then runs the revert with this window as its host, reloads the list and shows the
// messages that have gathered. A failure is held back until all of that is done.
void TfmPostingHistory::btnRevertClick()
{
    const qint64 run = currentRun();
    if (run == 0 || m_running)
        return;
    const JournalRun r = m_store->run(run);
    if (!userMessages().confirm(
            QStringLiteral("Revert run %1 of %2: write back the old values of %3 value(s) in %4 item(s)?\n\nA value "
                           "changed on the server since the run is left as it is and listed.")
                .arg(run)
                .arg(r.companyName.isEmpty() ? r.companyId : r.companyName)
                .arg(r.valuesWritten)
                .arg(r.itemsWritten)))
        return;
    // The flag goes up with the buttons disabled, because events are handled during the revert and
    // runChanged would otherwise enable btnExport and btnRevert again.
    m_running = true;
    btnRevert->setEnabled(false);
    btnExport->setEnabled(false);
    btnRefresh->setEnabled(false);
    // Keeps the exception past the cleanup below; leaving at once would keep m_running set and the
    // buttons disabled.
    std::exception_ptr error;
    {
        // What the user clicks or types during the revert is dropped, not replayed after it.
        const InputHold hold;
        try {
            // Inside the try block, so that a server object that cannot be created takes the same
            // way out as a failing revert.
            const Variant app = CreateOleObject(QStringLiteral("Corlex.BizApp"));
            RunReverter(app, companyIdentity(configuredBizAppBackend()), *m_store).revert(run, *this);
        } catch (...) {
            error = std::current_exception();
        }
        // Belongs inside the block: input still queued is handled while the hold exists. After the
        // block it would reach the window.
        QCoreApplication::processEvents();
    }
    // Cleared before the refresh, since runChanged reads it when it enables the export and revert
    // buttons. btnRefresh is not set there and is enabled by hand.
    m_running = false;
    btnRefresh->setEnabled(true);
    btnRefreshClick();
    // Makes the reverted run the current one, so that the conflicts of its revert come into view.
    selectRun(run);
    // The messages of the revert wait for its end, when the progress window is gone.
    for (const QString& text : std::exchange(m_pendingMessages, {}))
        userMessages().information(text);
    // Raised last, so messages gathered before a failure are still shown; the button's runGuarded
    // call receives it.
    if (error)
        std::rethrow_exception(error);
}

void TfmPostingHistory::information(const QString& text)
{
    if (m_running)
        m_pendingMessages.append(text);
    else
        userMessages().information(text);
}

ProgressSink& TfmPostingHistory::progress()
{
    return fmProgressBar();
}

// The label appears with the first text and keeps the last one after the revert has ended.
void TfmPostingHistory::elapsed(const QString& text)
{
    lbTimer->setText(text);
    lbTimer->show();
}

} // namespace gpc
