/*
 * Lays out radio buttons in a grid and keeps the chosen index in step with them. A click and a
 * valid setItemIndex both pass through the button group's idToggled signal, whose handler stores
 * and reports the index; clearing the choice does both itself.
 */
#include "platform/widgets/radio_group.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace gpc {

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this))
{
    columns = std::max(1, columns);
    // Rounded up: 5 items in 2 columns need 3 rows, with items 3 and 4 in the second column.
    const int rows = int((items.size() + columns - 1) / columns);
    auto* layout = new QGridLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        m_buttons.append(button);
        m_group->addButton(button, i);
        layout->addWidget(button, i % rows, i / rows);
    }
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked || id == m_index)
            return;
        m_index = id;
        emit itemIndexChanged(id);
    });
}

int RadioGroup::itemIndex() const
{
    return m_index;
}

void RadioGroup::setItemIndex(int index)
{
    if (index == m_index)
        return;
    // An index without a button gives null here and clears the choice, just as -1 does.
    if (QRadioButton* b = button(index)) {
        b->setChecked(true); // reports through idToggled
        return;
    }
    // None chosen: an exclusive group keeps one button checked unless told otherwise.
    m_group->setExclusive(false);
    for (QRadioButton* b : m_buttons)
        b->setChecked(false);
    m_group->setExclusive(true);
    m_index = -1;
    emit itemIndexChanged(-1);
}

} // namespace gpc
