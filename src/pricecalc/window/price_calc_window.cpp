#include "pricecalc/window/price_calc_window.h"

#include "platform/widgets/focus_navigation.h"
#include "pricecalc/window/price_calc_frame.h"

#include <QEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QVBoxLayout>

namespace gpc {

TfmPriceCalc::TfmPriceCalc(QWidget* parent) : MdiChildWindow(parent)
{
    setObjectName(QStringLiteral("fmPriceCalc"));
    setWindowTitle(QStringLiteral("Price Calculator"));
    frPriceCalc = new TfrPriceCalc(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frPriceCalc);
    // Enter moves the focus also when the window stands on its own.
    new EnterKeyNavigator(this);
    FormCreate();
}

void TfmPriceCalc::FormCreate()
{
    joinWindowList();
    fixWindowSize();
    frPriceCalc->setInputValue(12345.1234);
    frPriceCalc->setDecimals(4);
}

// The fixed size belongs to the outer window: the MDI sub-window once the window sits in
// one, the window itself while it stands alone.
void TfmPriceCalc::fixWindowSize()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (static_cast<QWidget*>(sub) == m_subWindow.data() && (sub || !isWindow()))
        return;
    if (m_subWindow)
        m_subWindow->removeEventFilter(this);
    m_subWindow = static_cast<QWidget*>(sub);
    if (sub) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        sub->setFixedSize(FixedSize);
        sub->installEventFilter(this);
    } else if (isWindow()) {
        setFixedSize(FixedSize);
    }
}

QMdiSubWindow* TfmPriceCalc::subWindow() const
{
    return qobject_cast<QMdiSubWindow*>(m_subWindow.data());
}

bool TfmPriceCalc::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        fixWindowSize();
    return MdiChildWindow::event(event);
}

bool TfmPriceCalc::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_subWindow.data() && event->type() == QEvent::WindowStateChange &&
        (m_subWindow->windowState() & Qt::WindowMaximized) && !m_maximizePending) {
        // The sub-window has already been maximised (in several steps); undo that once
        // the state change is over, and handle the command as a move instead.
        m_maximizePending = true;
        QTimer::singleShot(0, this, [this] {
            m_maximizePending = false;
            if (!m_subWindow)
                return;
            m_subWindow->setWindowState(m_subWindow->windowState() & ~Qt::WindowMaximized);
            WMSysCommandMaximize();
        });
    }
    return MdiChildWindow::eventFilter(watched, event);
}

void TfmPriceCalc::resizeEvent(QResizeEvent* event)
{
    MdiChildWindow::resizeEvent(event);
    fitFont();
}

void TfmPriceCalc::changeEvent(QEvent* event)
{
    MdiChildWindow::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitFont();
}

void TfmPriceCalc::fitFont()
{
    if (width() <= 0 || height() <= 0)
        return;
    const QFont base = font();
    QFont scaled = base;
    for (;;) {
        frPriceCalc->setFont(scaled);
        frPriceCalc->layout()->activate();
        const QSize needed = frPriceCalc->minimumSizeHint();
        if ((needed.width() <= width() && needed.height() <= height()) || scaled.pointSizeF() <= 6)
            break;
        scaled.setPointSizeF(scaled.pointSizeF() - 0.5);
    }
}

void TfmPriceCalc::WMSysCommandMaximize()
{
    QMdiSubWindow* sub = subWindow();
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (!area)
        return;
    const QRect target = area->viewport()->rect();
    if (sub->geometry() == target)
        return;
    sub->setGeometry(target); // the fixed size keeps 525 x 225 at the corner
    FCount = (FCount + 1) % 5;
    if (FCount != 0)
        QTimer::singleShot(0, this, &TfmPriceCalc::WMSysCommandMaximize);
}

} // namespace gpc
