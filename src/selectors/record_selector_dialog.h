#pragma once

#include "platform/dataset/dataset.h"

#include <QDialog>
#include <QStyleOptionViewItem>
#include <exception>
#include <functional>

class QAction;
class QCheckBox;
class QMenu;
class QPushButton;
class QToolButton;

namespace gpc {

class GridView;
class TIncFetchDataThread;
class TLookupView;

// The dialog of a record selector's "..." button: every row of the lookup list in a grid
// with a check-box column, the frame's codes marked, marking by click, by highlighted
// rows, all or none; OK rebuilds the frame's selection table from the marked rows.
//
// Calling order: construct, SetGridView, SetClietDataSet, setSelectedDataSet, set the
// title, show modally, read the result, free. Loading runs on a TIncFetchDataThread that
// starts once the dialog is on screen; when it ends the frame's codes are marked.
class TfmRecordSelector : public QDialog {
    Q_OBJECT
public:
    explicit TfmRecordSelector(QWidget* owner = nullptr);
    ~TfmRecordSelector() override;

    // --- layout --------------------------------------------------------------------------
    GridView* gvRecord;
    QCheckBox* edAutoMark;
    QToolButton* SpBtnCheckAllCmds;
    QToolButton* SpBtnUncheckAllCmds;
    QToolButton* SpeedButton1; // Pause
    QToolButton* btnFastSelect;
    QPushButton* Button1; // OK
    QPushButton* Button2; // Cancel
    QMenu* PopupMenu1;
    QAction* actMarkHighlighted;
    QAction* actSelectAll;
    QAction* actClearAll;
    QAction* actPause;
    QAction* actFastSelect;

    // The grid table: a boolean Checked, then the lookup list's fields.
    gpc::DataSet cdsData;
    DataSource dsData{&cdsData};
    TIncFetchDataThread* FIncFetchThread;

    // --- properties ----------------------------------------------------------------------
    bool FastSelect() const;
    QString KeyField() const { return FKeyField; }
    void SetKeyField(const QString& keyField);
    gpc::DataSet* SelectedDataSet() const { return FSelectedDataSet; }
    void setSelectedDataSet(gpc::DataSet* dataSet) { FSelectedDataSet = dataSet; }
    int RecordCount();
    // True once the end of loading has run (the frame's codes are marked).
    bool Loaded() const { return m_loaded; }

    // Copies the view's columns (read-only) after the check-box column, and its key field.
    void SetGridView(const TLookupView& view);
    // Builds the grid table from the lookup list's fields and copies every row.
    void SetClietDataSet(gpc::DataSet* lcdsData);
    // Marks the rows whose key equals a code of the selected table (case and length count).
    void MarkSelected();

    // An error raised while OK rebuilt the selection; the dialog then closed as cancelled
    // and the caller raises it.
    std::exception_ptr closeError() const { return m_closeError; }

    // --- handlers ------------------------------------------------------------------------
    void FetchDone(QObject* Sender);
    void actMarkHighlightedExecute();
    void actSelectAllExecute();
    void actClearAllExecute();
    void actPauseExecute();
    void actFastSelectExecute();
    bool gvRecordCellClick(int row, int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void gvRecordCustomDrawCell(QStyleOptionViewItem& option, int row, int column);
    void gvRecordDataControllerFilterChanged();
    QString gvRecordFooterCountText();
    void SaveIncSearchText(QObject* Sender);
    void RestoreIncSearchText(QObject* Sender);

    void done(int result) override;

signals:
    void loadingFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    void FormClose();
    void setChecked(bool on);
    void markFrozen(const std::function<void()>& mark);

    QString FKeyField;
    QString FLastIncSearchText;
    gpc::DataSet* FSelectedDataSet = nullptr;
    bool m_loaded = false;
    bool m_centred = false;
    std::exception_ptr m_closeError;
};

} // namespace gpc
