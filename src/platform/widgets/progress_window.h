#pragma once

#include "platform/services/progress.h"

#include <QElapsedTimer>
#include <QWidget>

namespace gpc {

class LedProgressBar;

// The small window, on top of the main window, that follows a long loop: the item in its caption, how
// far the loop got in an LED-style bar. One for the whole program, hidden until a loop
// shows it; it has no buttons, a loop cannot be cancelled from it.
class TfmProgressBar : public QWidget, public ProgressSink {
    Q_OBJECT
public:
    explicit TfmProgressBar(QWidget* parent = nullptr);

    LedProgressBar* gOverall() const { return m_bar; }

    // The loop protocol: show before the first item, caption/maximum/position and a
    // repaint for every item, hide in the clean-up.
    void begin() override;
    void step(const QString& caption, double maximum, double position) override;
    void end() override;

private:
    static constexpr qint64 kStepIntervalMs = 40;
    static constexpr int kExposeWaitMs = 500;    // the longest wait for the window system
    static constexpr int kTitleButtonsRoom = 60; // a title bar's icon and edges
    static constexpr QSize kDesignedSize{294, 48};
    static constexpr QPoint kBarAt{6, 14};
    // Wider when the caption needs it.
    void fitCaption(const QString& caption);
    LedProgressBar* m_bar;
    QElapsedTimer m_shown; // when a step was last shown
};

// The program's progress window (created by the start-up, or on first use).
TfmProgressBar& fmProgressBar();
void setProgressWindowParent(QWidget* mainWindow);

} // namespace gpc
