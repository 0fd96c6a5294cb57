#pragma once

#include <QWidget>

class QLabel;

namespace gpc {

// The key to a grid's change preview: the up and down colours and the flagged
// background, each beside its caption.
class ChangeLegend : public QWidget {
    Q_OBJECT
public:
    explicit ChangeLegend(QWidget* parent = nullptr);

    // What the flagged background stands for ("Flagged" until set).
    void setFlaggedCaption(const QString& caption);

    QLabel* upLabel() const { return m_up; }
    QLabel* downLabel() const { return m_down; }
    QLabel* flaggedLabel() const { return m_flagged; }

private:
    QLabel* m_up;
    QLabel* m_down;
    QLabel* m_flagged;
};

} // namespace gpc
