#include "platform/widgets/mdi_child.h"

namespace gpc {

namespace {
WindowListHost* g_host = nullptr;
} // namespace

WindowListHost::~WindowListHost()
{
    if (g_host == this)
        g_host = nullptr;
}

WindowListHost* windowListHost()
{
    return g_host;
}

void setWindowListHost(WindowListHost* host)
{
    g_host = host;
}

MdiChildWindow::MdiChildWindow(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

MdiChildWindow::~MdiChildWindow()
{
    if (WindowListHost* host = windowListHost())
        host->removeWindowListEntry(this);
}

void MdiChildWindow::joinWindowList()
{
    if (WindowListHost* host = windowListHost())
        host->addWindowListEntry(windowTitle(), this);
}

} // namespace gpc
