#pragma once

#include <QObject>

class QFocusEvent;
class QWidget;

namespace gpc {

// Whether a focus-out event means that the user left the control. Focus that goes to a
// popup (a drop-down, a context menu) comes back, and so does focus lost to another
// application while the control stays its window's focus widget: neither is leaving.
bool isFocusLeave(const QFocusEvent* event, const QWidget* control);
// Whether a focus-in event means that the user entered the control (not the focus
// coming back from a popup).
bool isFocusEntry(const QFocusEvent* event);

// Reports when the user enters or leaves a control that has no such signals of its own,
// such as a plain line edit.
class FocusLeaveWatcher : public QObject {
    Q_OBJECT
public:
    explicit FocusLeaveWatcher(QWidget* control);

signals:
    void entered();
    void exited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_control;
    bool m_inside = false;
};

} // namespace gpc
