#pragma once

#include <QList>
#include <QObject>

class QWidget;

namespace gpc {

// Moves the focus to the next control that takes focus from the keyboard, or to the
// previous one, within the innermost window that navigates with Enter; returns the widget
// that got it (or nullptr).
QWidget* moveFocus(QWidget* from, bool backward);

// Orders Tab (and Enter) through the parts in turn. A part that takes the focus itself is
// one stop; any other part stands for the controls inside it, in the order they take the
// focus now, less those listed as parts of their own (a window puts its run button after
// the options around it). A control taking the focus is not looked into (a spin box, a
// combo box), a control handing its focus on is (a tab widget to its tab bar and pages).
void setTabChain(const QList<QWidget*>& parts);

// Enter stays with the control (a search box taking it for its next match) instead of
// moving the focus.
void keepEnterKey(QWidget* control);

// Swallows Enter inside one window and moves the focus instead: forward, or backward
// with Shift held, as the tab key would. Windows may nest (child windows in the main
// window): Enter belongs to the innermost one and its focus stays in it.
class EnterKeyNavigator : public QObject {
    Q_OBJECT
public:
    explicit EnterKeyNavigator(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
};

} // namespace gpc
