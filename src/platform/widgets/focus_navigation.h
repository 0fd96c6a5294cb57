#pragma once

#include <QObject>

class QWidget;

namespace gpc {

// Moves the focus to the next control that takes focus from the keyboard, or to the
// previous one, within the innermost window that navigates with Enter; returns the widget
// that got it (or nullptr).
QWidget* moveFocus(QWidget* from, bool backward);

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
