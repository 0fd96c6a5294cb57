/*
 * Keeps the main window's list in step with a child window's lifetime, doing nothing when there is
 * no main window.
 */
#include "app/mdi_child.h"

#include "app/main_window.h"

namespace gpc {

MdiChildWindow::MdiChildWindow(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

MdiChildWindow::~MdiChildWindow()
{
    // Also runs for windows that never joined, so removal has to tolerate an unlisted window.
    if (TfmMain* main = fmMain())
        main->removeWindowListEntry(this);
}

void MdiChildWindow::joinWindowList()
{
    if (TfmMain* main = fmMain())
        main->addWindowListEntry(windowTitle(), this);
}

} // namespace gpc
