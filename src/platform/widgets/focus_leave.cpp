/*
 * Tells real entries and leaves from passing focus changes by the event's reason, and lets a
 * watcher report them as alternating signals.
 */
#include "platform/widgets/focus_leave.h"

#include <QFocusEvent>
#include <QWidget>

namespace gpc {

bool isFocusLeave(const QFocusEvent* event, const QWidget* control)
{
    if (event->reason() == Qt::PopupFocusReason)
        return false;
    if (event->reason() == Qt::ActiveWindowFocusReason && control->window()->focusWidget() == control)
        return false;
    return true;
}

bool isFocusEntry(const QFocusEvent* event)
{
    return event->reason() != Qt::PopupFocusReason;
}

FocusLeaveWatcher::FocusLeaveWatcher(QWidget* control) : QObject(control), m_control(control)
{
    control->installEventFilter(this);
}

bool FocusLeaveWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_control)
        return false;
    // Focus returning from another application passes isFocusEntry, but m_inside is still set
    // then, so entered is not repeated.
    if (event->type() == QEvent::FocusIn && !m_inside && isFocusEntry(static_cast<QFocusEvent*>(event))) {
        m_inside = true;
        emit entered();
    } else if (event->type() == QEvent::FocusOut && m_inside &&
               isFocusLeave(static_cast<QFocusEvent*>(event), m_control)) {
        m_inside = false;
        emit exited();
    }
    // The event is not consumed: the control handles it after the signal.
    return false;
}

} // namespace gpc
