#pragma once

#include "options/window/navigator_bar.h"
#include "platform/dataset/dataset.h"

#include <QDialog>

class QPushButton;

namespace gpc {

class GridView;
class OptionsDelegate;

// The options editor: every row of an options file in an editable grid. A posted row
// saves the whole file at once, and so does closing the dialog; a deleted row goes to
// the file with the next save. Saves replace the file atomically.
class TfmOptions : public QDialog, private DataSetObserver {
    Q_OBJECT
public:
    // A file chosen for a Blob or Icon row may be at most this large.
    static constexpr qint64 MaxContentFileSize = 16 * 1024 * 1024;

    explicit TfmOptions(QWidget* parent = nullptr);
    ~TfmOptions() override;

    // The options file the dialog edits; set by the opener before loading.
    QString lDBXMLFile;
    DataSet cdsOptions;
    GridView* tvOptions = nullptr;
    NavigatorBar* navigator = nullptr;
    QPushButton* btnOk = nullptr;

    // Loads lDBXMLFile. A missing file is created empty (a failure to create it is shown;
    // the grid is then empty). A file that exists but is no readable options table raises
    // OptionsError naming the file and the fault, and is left untouched.
    void LoadOptions();
    // Saves the whole table to lDBXMLFile; an error is shown and false returned.
    bool SaveOptions();

    // The commands of the navigator bar and the keys. Each finishes a cell being edited
    // first; errors are shown.
    void First();
    void Prior();
    void Next();
    void Last();
    void Append(); // the new row takes the smallest free SEQ and TYPE "String"
    void Delete();
    void Edit();
    void Post();
    void Cancel();
    void Refresh(); // F5: posts or saves what is pending, then reads the file again

    // Puts the bytes of a file into the current row's CONTENT and leaves the row in edit
    // mode (the Blob and Icon editor's button). A file over MaxContentFileSize, or one
    // that cannot be read, is refused with a message and changes nothing.
    void LoadContentFromFile(const QString& path);

    // The editor of the grid's current cell, opened as a double click or F2 opens it.
    QWidget* openCellEditor();
    OptionsDelegate* delegate() const { return m_delegate; }

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dataSetEvent(DataSet& dataSet, DataEvent event) override;
    void runCommand(NavigatorBar::Button which);
    void leaveRow();
    void moveToNextCell();
    void updateNavigator();
    QByteArray contentOfRow(int row);
    void loadFile(DataSet& target);

    OptionsDelegate* m_delegate = nullptr;
    DataSetState m_lastState = DataSetState::Inactive;
    bool m_unsaved = false; // rows deleted since the last save
};

// Opens the options editor on a file, modally, over the parent. A file that cannot be
// read is reported (naming it and the fault) and nothing opens; the file stays as it is.
void ShowOptionsEditor(const QString& fileName, QWidget* parent);

} // namespace gpc
