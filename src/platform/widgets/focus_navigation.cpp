#include "platform/widgets/focus_navigation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace gpc {

QWidget* moveFocus(QWidget* from, bool backward)
{
    if (!from)
        return nullptr;
    QWidget* w = from;
    // The focus chain is a ring: one round at most.
    do {
        w = backward ? w->previousInFocusChain() : w->nextInFocusChain();
        if (w && w != from && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            w->window() == from->window() && !w->focusProxy()) {
            w->setFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return w;
        }
    } while (w && w != from);
    return nullptr;
}

EnterKeyNavigator::EnterKeyNavigator(QWidget* window) : QObject(window), m_window(window)
{
    qApp->installEventFilter(this);
}

bool EnterKeyNavigator::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_window || widget != QApplication::focusWidget())
        return false;
    moveFocus(widget, key->modifiers() & Qt::ShiftModifier);
    return true;
}

} // namespace gpc
