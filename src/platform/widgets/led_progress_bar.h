#pragma once

#include <QWidget>

namespace gpc {

// A progress bar drawn as a row of LED-style segments. Minimum, maximum and position are
// floating-point values; the lit share is (position - minimum) / (maximum - minimum).
class LedProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit LedProgressBar(QWidget* parent = nullptr);

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double position() const { return m_position; }
    void setMinimum(double v);
    void setMaximum(double v);
    void setPosition(double v);

    // Number of segments lit at the current position, out of segmentCount().
    int litSegments() const;
    int segmentCount() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_minimum = 0;
    double m_maximum = 100;
    double m_position = 0;
};

} // namespace gpc
