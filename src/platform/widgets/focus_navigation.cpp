#include "platform/widgets/focus_navigation.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace gpc {

namespace {

const char* const kRootProperty = "gpcEnterNavigationRoot";

// The innermost window that navigates with Enter and holds the widget (itself included);
// none past the widget's own top-level window (a dialog keeps its own keys).
QWidget* navigationRoot(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(kRootProperty).toBool())
            return w;
        if (w->isWindow())
            return nullptr;
    }
    return nullptr;
}

} // namespace

QWidget* moveFocus(QWidget* from, bool backward)
{
    if (!from)
        return nullptr;
    // A child window inside the main window keeps the focus to itself: the main window's
    // own controls and the other child windows are not part of its round.
    QWidget* root = navigationRoot(from);
    QWidget* w = from;
    // The focus chain is a ring: one round at most.
    do {
        w = backward ? w->previousInFocusChain() : w->nextInFocusChain();
        if (w && w != from && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            w->window() == from->window() && !w->focusProxy() && navigationRoot(w) == root) {
            w->setFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return w;
        }
    } while (w && w != from);
    return nullptr;
}

EnterKeyNavigator::EnterKeyNavigator(QWidget* window) : QObject(window), m_window(window)
{
    window->setProperty(kRootProperty, true);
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
    // Of the windows that hold the widget, the innermost one moves the focus.
    if (!widget || widget != QApplication::focusWidget() || navigationRoot(widget) != m_window)
        return false;
    // In a grid Enter is the grid's own: it takes a cell's edit or acts on the row.
    for (QWidget* w = widget; w && w != m_window; w = w->parentWidget()) {
        if (qobject_cast<QAbstractItemView*>(w))
            return false;
    }
    moveFocus(widget, key->modifiers() & Qt::ShiftModifier);
    return true;
}

} // namespace gpc
