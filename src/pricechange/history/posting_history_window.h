#pragma once

#include "journal/journal_store.h"
#include "platform/widgets/mdi_child.h"
#include "pricechange/common/operation_host.h"

#include <QStringList>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace gpc {

class JournalRunsModel;
class JournalValuesModel;
class JournalConflictsModel;

// "Posting History": the runs of the posting journal, newest first, with the values a
// chosen run wrote (old and new, narrowed by a search box), its export to CSV, and
// "Revert Run", which writes the old values back with its own progress and journal
// entry and lists the values it left alone because they were changed since the run.
class TfmPostingHistory : public MdiChildWindow, private OperationHost {
    Q_OBJECT
public:
    // As wide as the runs' columns need (the MDI area bounds it).
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

public:
    // journalPath: the journal to show (default: the user's). Raises JournalError when it
    // cannot be opened; no window is left behind.
    explicit TfmPostingHistory(const QString& journalPath = JournalStore::defaultPath(), QWidget* parent = nullptr);
    ~TfmPostingHistory() override;

    static inline const QString OwnCaption = QStringLiteral("Posting History");

    QTableView* tvRuns = nullptr;
    QLineEdit* edSearch = nullptr;
    QTableView* tvValues = nullptr;
    QTableView* tvConflicts = nullptr;
    QLabel* lbConflicts = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnRevert = nullptr;
    QPushButton* btnExportConflicts = nullptr;
    QLabel* lbTimer = nullptr;

    void btnRefreshClick();
    void btnExportClick();
    void btnRevertClick();
    void btnExportConflictsClick();
    void edSearchChange();

    // The run chosen in the list (0: none) and choosing one.
    qint64 currentRun() const;
    void selectRun(qint64 run);

    // Where exports go: asks the user for a file (tests answer instead). An empty answer
    // cancels the export.
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& suggested)>;
    static void setFileChooser(FileChooser chooser);

private:
    void runChanged();
    void showConflicts(qint64 revertRun);
    void exportCsv(const QString& caption, const QString& suggested, const QStringList& columns,
                   const std::vector<std::vector<JournalText>>& rows);

    // OperationHost: the revert's progress and messages.
    void information(const QString& text) override;
    ProgressSink& progress() override;
    void elapsed(const QString& text) override;

    std::unique_ptr<JournalStore> m_store;
    JournalRunsModel* m_runs = nullptr;
    JournalValuesModel* m_values = nullptr;
    JournalConflictsModel* m_conflicts = nullptr;
    qint64 m_conflictsOf = 0;
    bool m_running = false;
    QStringList m_pendingMessages;
    bool m_fitted = false; // sized to its columns once shown
};

} // namespace gpc
