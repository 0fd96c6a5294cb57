#pragma once

#include <QWidget>

namespace gpc {

// A window shown inside the main window's MDI area. It joins the main window's window
// list under its caption when its creation asks it to, leaves it when it is destroyed,
// and frees itself when closed.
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
