#pragma once

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace gpc {

// A captioned group of radio buttons of which exactly one is chosen (or none, index -1).
// The items are laid out in columns, filled top to bottom. The group is one tab stop;
// the arrow keys move between its items.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, int columns = 1, QWidget* parent = nullptr);

    int count() const { return int(m_buttons.size()); }
    QRadioButton* button(int index) const { return m_buttons.value(index); }
    // The chosen item, or -1.
    int itemIndex() const;
    // Chooses an item; -1 chooses none.
    void setItemIndex(int index);

signals:
    // The chosen item changed, by the user or by setItemIndex.
    void itemIndexChanged(int index);

private:
    QList<QRadioButton*> m_buttons;
    QButtonGroup* m_group;
    int m_index = -1;
};

} // namespace gpc
