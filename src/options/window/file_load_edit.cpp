/*
 * Turns a read-only line editor into a file picker: its button or its pop-up key asks for a path
 * and hands it to the owner's handler, without opening the file. Requests pass through
 * chooseFileToOpen, which prefers the process-wide replacement chooser and otherwise shows the
 * desktop dialog.
 */
#include "options/window/file_load_edit.h"

#include "platform/widgets/file_dialogs.h"
#include "platform/widgets/popup_placement.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>

namespace gpc {

namespace {

// Built on first use and shared by every editor; it starts empty, which chooseFileToOpen takes to
// mean the dialog.
OpenFileChooser& chooser()
{
    static OpenFileChooser current;
    return current;
}

QIcon ellipsisIcon(const QColor& color)
{
    QPixmap pixmap(14, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The dots start at x = 1.5, 5.5 and 9.5, so the last ends at 12, inside the 14-pixel width.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QRectF(1.5 + i * 4.0, 7, 2.5, 2.5));
    return QIcon(pixmap);
}

} // namespace

OpenFileChooser setOpenFileChooser(OpenFileChooser next)
{
    OpenFileChooser previous = std::move(chooser());
    // A moved-from function has no defined content, so the slot is assigned again at once.
    chooser() = std::move(next);
    return previous;
}

QString chooseFileToOpen(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    if (chooser())
        return chooser()(parent, caption, folder, filter);
    // The dialog starts in the folder without moving the process there: the options
    // file's relative name keeps pointing where it did.
    return chooseFileToRead(parent, caption, folder, filter);
}

FileLoadEdit::FileLoadEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    m_load = addAction(ellipsisIcon(palette().color(QPalette::ButtonText)), QLineEdit::TrailingPosition);
    m_load->setToolTip(QStringLiteral("Load from a file... (Alt+Down)"));
    connect(m_load, &QAction::triggered, this, &FileLoadEdit::chooseFile);
}

void FileLoadEdit::chooseFile()
{
    const auto onChosen = m_onChosen; // this editor may be gone when the dialog returns
    const QString path =
        chooseFileToOpen(this, QStringLiteral("Save As..."), QStringLiteral("."), QStringLiteral("All File (*)"));
    if (!path.isEmpty() && onChosen)
        onChosen(path);
}

void FileLoadEdit::keyPressEvent(QKeyEvent* event)
{
    // Taken before the base class sees it, so the key that opens the dialog does nothing else in
    // the line.
    if (opensPopup(event)) {
        chooseFile();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace gpc
