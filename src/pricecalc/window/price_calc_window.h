#pragma once

#include "platform/widgets/mdi_child.h"

#include <QPointer>
#include <QSize>

class QMdiSubWindow;

namespace gpc {

class TfrPriceCalc;

// The stand-alone price calculator: an MDI child filled by the calculator frame, so that
// the user can try the price rules on single amounts. Its window keeps a fixed size;
// maximising moves it to the top-left corner of the MDI area instead.
class TfmPriceCalc : public MdiChildWindow {
    Q_OBJECT
public:
    explicit TfmPriceCalc(QWidget* parent = nullptr);

    // The outer size of the window, its frame and caption included.
    static constexpr QSize FixedSize{525, 225};

    TfrPriceCalc* frPriceCalc = nullptr;
    // Counts the repetitions of the maximise handling.
    int FCount = 0;

    // The maximise command: takes the MDI area as the window's bounds (which the fixed
    // size turns into its top-left corner), repeating itself until the counter wraps.
    void WMSysCommandMaximize();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormCreate();
    void fixWindowSize();
    // The window cannot grow, so a desktop font too large for it is scaled down
    // inside the calculator until the frame fits.
    void fitFont();

    // Held as a plain widget: while a sub-window is being destroyed it is no longer a
    // QMdiSubWindow, and events can still reach the filter then.
    QPointer<QWidget> m_subWindow;
    QMdiSubWindow* subWindow() const;
    bool m_maximizePending = false;
};

} // namespace gpc
