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
// when closed. While the focus is inside it, its own controls' Alt letters win over the
// main window's menu bar (Alt+C presses this window's "Change", not the menu's "Price
// Calculator..."), and Ctrl+F4 closes it.
class MdiChildWindow : public QWidget {
    Q_OBJECT
public:
    explicit MdiChildWindow(QWidget* parent = nullptr);
    ~MdiChildWindow() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    // Adds the entry with the caption the window has now (later captions do not change it).
    void joinWindowList();

private:
    // The control of this window that answers to the key (Alt and a letter), if any.
    QWidget* mnemonicTarget(const class QKeyEvent& key) const;
};

} // namespace gpc
