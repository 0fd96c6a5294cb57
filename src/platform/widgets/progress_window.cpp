#include "platform/widgets/progress_window.h"

#include "platform/widgets/led_progress_bar.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace gpc {

namespace {
QPointer<QWidget> g_mainWindow;

// Ends a local event loop once the window it watches can be painted.
class ExposeWatch : public QObject {
public:
    ExposeWatch(QWindow* window, QEventLoop& loop) : m_window(window), m_loop(loop)
    {
        window->installEventFilter(this);
    }
    ~ExposeWatch() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed())
            m_loop.quit();
        return false;
    }

private:
    QPointer<QWindow> m_window;
    QEventLoop& m_loop;
};
} // namespace

TfmProgressBar::TfmProgressBar(QWidget* parent)
    // A tool window of the main window: above it and its child windows, not above the
    // message boxes a run ends with nor above other programs.
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_bar(new LedProgressBar(this))
{
    setObjectName(QStringLiteral("fmProgressBar"));
    setWindowTitle(QStringLiteral("Compressing Files..."));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    setFont(f);
    setFixedSize(kDesignedSize);
    m_bar->setObjectName(QStringLiteral("gOverall"));
    m_bar->setGeometry(QRect(kBarAt, QSize(280, 18)));
    m_bar->setMinimum(0);
}

void TfmProgressBar::begin()
{
    m_shown.invalidate();
    // Each run starts from the designed size; its captions widen it as they need.
    setFixedSize(kDesignedSize);
    m_bar->move(kBarAt);
    QWidget* anchor = g_mainWindow ? g_mainWindow.data() : parentWidget();
    if (anchor && !parentWidget() && anchor->windowHandle()) {
        create();
        windowHandle()->setTransientParent(anchor->windowHandle());
    }
    if (anchor) {
        const QPoint centre = anchor->mapToGlobal(anchor->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    // A window system maps a new window a moment after it is shown, and only then can it
    // be painted. A loop whose first item waits long (a listing's server report) would
    // show an empty frame all that time.
    QWindow* window = windowHandle();
    if (window && !window->isExposed()) {
        QEventLoop loop;
        ExposeWatch watch(window, loop);
        QTimer::singleShot(kExposeWaitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

void TfmProgressBar::step(const QString& caption, double maximum, double position)
{
    // Repainting and handling events costs many times the work of one item (a change run
    // of 100,000 items took a minute instead of seconds). The first and the last item and
    // one step every few hundredths of a second look the same and keep the program lively.
    // A step at position 0 starts a stage of a listing, which may then wait long on the
    // server: it shows at once.
    if (m_shown.isValid() && m_shown.elapsed() < kStepIntervalMs && position > 0 && position < maximum)
        return;
    m_shown.start();
    setWindowTitle(caption);
    fitCaption(caption);
    m_bar->setMaximum(maximum);
    m_bar->setPosition(position);
    QApplication::processEvents();
}

void TfmProgressBar::fitCaption(const QString& caption)
{
    // The window manager draws the caption in its own title bar, in a font of its own
    // (commonly the desktop's, bold): the window grows, never shrinks during a run, so
    // that the longest caption of a stage ("Appending customer price rows 212554 of
    // 212554") shows whole. The bar keeps its designed size, centred.
    QFont title = QApplication::font();
    title.setBold(true);
    const int wanted = QFontMetrics(title).horizontalAdvance(caption) * 6 / 5 + kTitleButtonsRoom;
    if (wanted <= width())
        return;
    const QPoint centre = geometry().center();
    setFixedSize(wanted, height());
    m_bar->move((wanted - m_bar->width()) / 2, m_bar->y());
    move(centre - QPoint(wanted / 2, height() / 2));
}

void TfmProgressBar::end()
{
    hide();
}

TfmProgressBar& fmProgressBar()
{
    // A top-level window of its own that lives until the program ends.
    static TfmProgressBar* window = new TfmProgressBar(nullptr);
    return *window;
}

void setProgressWindowParent(QWidget* mainWindow)
{
    g_mainWindow = mainWindow;
}

} // namespace gpc
