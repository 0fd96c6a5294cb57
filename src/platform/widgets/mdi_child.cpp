/*
 * Gives child windows their place in the main window's list and first claim on certain keys. Each
 * window filters the events of the whole application and reacts to a key only when the receiving
 * widget is itself or lies inside it. Qt offers a key first as ShortcutOverride and then as
 * KeyPress: accepting the first keeps menu shortcuts from taking it, and the action follows on the
 * second.
 */
#include "platform/widgets/mdi_child.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>

namespace gpc {

namespace {
WindowListHost* g_host = nullptr;
} // namespace

WindowListHost::~WindowListHost()
{
    // Children destroyed after the host then find nullptr instead of a dangling pointer. The test
    // spares a different host set in the meantime.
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
    // Key events reach the focused control first: watched for the whole program, acted
    // on only when the focus is inside this window.
    qApp->installEventFilter(this);
}

QWidget* MdiChildWindow::mnemonicTarget(const QKeyEvent& key) const
{
    // The keypad flag is ignored, but another modifier beside Alt rules the key out: Alt+C may
    // match, Alt+Shift+C does not.
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier || key.key() < Qt::Key_0 || key.key() > Qt::Key_Z)
        return nullptr;
    const QKeySequence wanted(Qt::AltModifier | Qt::Key(key.key()));
    auto answers = [&](const QWidget* w, const QString& text) {
        // Visibility is judged relative to this window, so a control on a hidden page does not
        // answer.
        return w->isVisibleTo(this) && w->isEnabled() && QKeySequence::mnemonic(text) == wanted;
    };
    // The order settles duplicates: buttons win over labels, labels over group boxes.
    for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
        if (answers(b, b->text()))
            return b;
    }
    for (QLabel* l : findChildren<QLabel*>()) {
        // The letter comes from the label, but its buddy must be visible and enabled, as it
        // receives the focus.
        if (l->buddy() && answers(l->buddy(), l->text()))
            return l->buddy();
    }
    for (QGroupBox* g : findChildren<QGroupBox*>()) {
        if (answers(g, g->title()))
            return g;
    }
    return nullptr;
}

bool MdiChildWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* focus = qobject_cast<QWidget*>(watched);
    if (!focus || (focus != this && !isAncestorOf(focus)))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F4 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        // Ctrl+F4 closes the window (the MDI convention), asking as its close box does.
        event->accept();
        if (type == QEvent::KeyPress) {
            QWidget* frame = parentWidget() ? parentWidget() : this; // the MDI sub-window
            // Queued because closing deletes this window, which must not happen while its own
            // filter is still running.
            QMetaObject::invokeMethod(frame, &QWidget::close, Qt::QueuedConnection);
        }
        return true;
    }
    QWidget* target = mnemonicTarget(*key);
    if (!target)
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        event->accept(); // no shortcut of the menu bar takes it: the key comes here
        return true;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        // Focus moves before the click, so the control being edited gets its focus-out event
        // first.
        button->setFocus(Qt::ShortcutFocusReason);
        button->animateClick();
    } else {
        target->setFocus(Qt::ShortcutFocusReason);
    }
    return true;
}

MdiChildWindow::~MdiChildWindow()
{
    // Called for windows that never joined as well, so a host must accept a window it has no entry
    // for.
    if (WindowListHost* host = windowListHost())
        host->removeWindowListEntry(this);
}

void MdiChildWindow::joinWindowList()
{
    if (WindowListHost* host = windowListHost())
        host->addWindowListEntry(windowTitle(), this);
}

} // namespace gpc
