#pragma once

#include <QWidget>

namespace gpc {

// The main window's list of open child windows. Children add their own entry when they
// are created and remove it when they are destroyed; the main window never adds one.
class WindowListHost {
public:
    virtual ~WindowListHost();
    virtual void addWindowListEntry(const QString& caption, QWidget* window) = 0;
    virtual void removeWindowListEntry(QWidget* window) = 0;
};

// The host children register with (the main window), or nullptr.
WindowListHost* windowListHost();
void setWindowListHost(WindowListHost* host);

// A window shown inside the main window's MDI area. It joins the window list under its
// caption when its creation asks it to, leaves it when it is destroyed, and frees itself
// when closed.
class MdiChildWindow : public QWidget {
    Q_OBJECT
public:
    explicit MdiChildWindow(QWidget* parent = nullptr);
    ~MdiChildWindow() override;

protected:
    // Adds the entry with the caption the window has now (later captions do not change it).
    void joinWindowList();
};

} // namespace gpc
