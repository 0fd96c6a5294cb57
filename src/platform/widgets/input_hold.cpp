#include "platform/widgets/input_hold.h"

#include <QApplication>
#include <QEvent>
#include <QShortcut>

namespace gpc {

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// The widget an input event is for: the widget itself, or the widget a shortcut belongs to.
QWidget* targetWidget(QObject* object)
{
    if (object->isWidgetType())
        return static_cast<QWidget*>(object);
    if (auto* shortcut = qobject_cast<QShortcut*>(object))
        return qobject_cast<QWidget*>(shortcut->parent());
    return nullptr; // an action of a menu or window, or a window of the platform
}

class HoldFilter : public QObject {
public:
    int depth = 0;
    // The modal dialog that was open when the outermost hold began: it is part of what is
    // held, unlike a dialog the run opens.
    QPointer<QWidget> modalAtStart;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (depth == 0 || !isInput(event->type()))
            return false;
        // A platform window hands its input on to its widgets, where it is judged.
        if (watched->isWindowType())
            return false;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != modalAtStart) {
            QWidget* target = targetWidget(watched);
            if (target && (target == modal || modal->isAncestorOf(target)))
                return false;
        }
        event->accept();
        return true;
    }
};

HoldFilter* filter()
{
    static HoldFilter* f = [] {
        auto* created = new HoldFilter;
        qApp->installEventFilter(created);
        return created;
    }();
    return f;
}

} // namespace

InputHold::InputHold()
{
    HoldFilter* f = filter();
    if (f->depth++ == 0)
        f->modalAtStart = QApplication::activeModalWidget();
}

InputHold::~InputHold()
{
    HoldFilter* f = filter();
    if (--f->depth == 0)
        f->modalAtStart = nullptr;
}

bool InputHold::active()
{
    return filter()->depth > 0;
}

} // namespace gpc
