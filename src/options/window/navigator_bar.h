#pragma once

#include <QWidget>

#include <array>

class QToolButton;

namespace gpc {

// The row of record buttons under a grid: move through the rows, append, delete, edit,
// post and cancel. The bar only reports clicks; its owner acts and sets what is enabled.
class NavigatorBar : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Append, Delete, Edit, Post, Cancel, ButtonCount };

    explicit NavigatorBar(QWidget* parent = nullptr);

    QToolButton* button(Button which) const { return m_buttons[std::size_t(which)]; }
    static QString buttonName(Button which);

signals:
    void clicked(NavigatorBar::Button which);

private:
    std::array<QToolButton*, ButtonCount> m_buttons{};
};

} // namespace gpc
