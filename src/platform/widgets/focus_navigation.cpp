#include "platform/widgets/focus_navigation.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QSet>
#include <QWidget>
#include <algorithm>

namespace gpc {

namespace {

const char* const kRootProperty = "gpcEnterNavigationRoot";
const char* const kKeepsEnterProperty = "gpcKeepsEnterKey";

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

enum class Stop { None, Own, Inside };

// A control is a stop when it takes the focus itself, or hands it to a control inside it
// (a grid to its table, a tab widget to its tab bar): that whole compound moves as one.
// A control handing its focus elsewhere is none.
Stop stopKind(const QWidget* w)
{
    if (!(w->focusPolicy() & Qt::TabFocus))
        return Stop::Inside;
    if (QWidget* proxy = w->focusProxy())
        return w->isAncestorOf(proxy) ? Stop::Own : Stop::None;
    return Stop::Own;
}

// The stops inside a part, in focus-chain order.
void collectStops(QWidget* part, const QSet<QWidget*>& own, const QHash<QWidget*, int>& chain, QList<QWidget*>& into)
{
    QList<QWidget*> found;
    // Direct children first, each looked into only while it does not take the focus itself.
    QList<QWidget*> pending = part->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    while (!pending.isEmpty()) {
        QWidget* w = pending.takeFirst();
        if (w->isWindow() || own.contains(w))
            continue; // a pop-up of its own; or placed by the caller
        const Stop kind = stopKind(w);
        if (kind == Stop::Own)
            found.append(w);
        else if (kind == Stop::Inside)
            pending.append(w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    }
    std::sort(found.begin(), found.end(),
              [&](QWidget* a, QWidget* b) { return chain.value(a, -1) < chain.value(b, -1); });
    into.append(found);
}

} // namespace

void setTabChain(const QList<QWidget*>& parts)
{
    if (parts.isEmpty())
        return;
    QWidget* window = parts.first()->window();
    QHash<QWidget*, int> chain;
    int at = 0;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        chain.insert(w, at++);
    const QSet<QWidget*> own(parts.begin(), parts.end());
    QList<QWidget*> stops;
    for (QWidget* part : parts) {
        if (stopKind(part) == Stop::Own)
            stops.append(part);
        else
            collectStops(part, own, chain, stops);
    }
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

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

void keepEnterKey(QWidget* control)
{
    control->setProperty(kKeepsEnterProperty, true);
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
    if (!widget || widget != QApplication::focusWidget() || navigationRoot(widget) != m_window ||
        widget->property(kKeepsEnterProperty).toBool())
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
