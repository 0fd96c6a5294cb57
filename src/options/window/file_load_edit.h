#pragma once

#include <QLineEdit>
#include <functional>

namespace gpc {

// Asks the user for a file to open; returns its path, or an empty text on Cancel.
using OpenFileChooser =
    std::function<QString(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)>;
// The chooser the file-loading editor uses: the desktop's file-open dialog unless set.
// Tests give a path instead. Returns the previous one; an empty function restores the
// dialog.
OpenFileChooser setOpenFileChooser(OpenFileChooser chooser);
QString chooseFileToOpen(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);

// The editor of binary content: the cell says how much it holds, its button asks for a
// file whose bytes are to replace the content. What is done with the file is the
// owner's handler.
class FileLoadEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit FileLoadEdit(QWidget* parent = nullptr);

    // Called with the path of the file the user picked. It outlives the editor: a grid
    // may close its editor while the file dialog has the focus.
    void setFileChosenHandler(std::function<void(const QString& path)> handler) { m_onChosen = std::move(handler); }
    // Asks for a file as the button does.
    void chooseFile();
    QAction* loadAction() const { return m_load; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAction* m_load = nullptr;
    std::function<void(const QString&)> m_onChosen;
};

} // namespace gpc
