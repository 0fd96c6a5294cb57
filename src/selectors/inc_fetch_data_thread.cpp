#include "selectors/inc_fetch_data_thread.h"

#include "platform/widgets/user_messages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace gpc {

TIncFetchDataThread::TIncFetchDataThread(bool CreateSuspended, QObject* parent) : QThread(parent)
{
    FLastKeyValue = QVariant();
    if (!CreateSuspended)
        Resume();
}

TIncFetchDataThread::~TIncFetchDataThread()
{
    // An owner that is going away must not hear of the end any more.
    FOnExecuteDone = nullptr;
    bool started;
    {
        std::lock_guard lock(m_mutex);
        started = m_started;
    }
    if (started) {
        Terminate();
        Resume();
        WaitFor();
    }
}

void TIncFetchDataThread::setThreadPriority(QThread::Priority priority)
{
    m_priority = priority;
    if (isRunning())
        setPriority(priority);
}

void TIncFetchDataThread::Resume()
{
    std::lock_guard lock(m_mutex);
    if (!m_started) {
        m_started = true;
        start(m_priority);
        return;
    }
    if (m_suspended) {
        m_suspended = false;
        m_wake.notify_all();
    }
}

bool TIncFetchDataThread::Suspended() const
{
    std::lock_guard lock(m_mutex);
    return !m_started || m_suspended;
}

void TIncFetchDataThread::Terminate()
{
    std::lock_guard lock(m_mutex);
    m_terminated = true;
    m_wake.notify_all();
}

bool TIncFetchDataThread::Terminated() const
{
    std::lock_guard lock(m_mutex);
    return m_terminated;
}

void TIncFetchDataThread::WaitFor()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_started)
            return;
    }
    if (QThread::currentThread() == this)
        return; // the worker cannot wait for itself
    // The end event is a blocking call into this object's thread. When that is the thread
    // waiting here, nobody else can run it: serve it between short waits, and only it
    // (no other events run inside the wait).
    const bool serveEndEvent = QThread::currentThread() == thread();
    while (!wait(QDeadlineTimer(serveEndEvent ? 5 : QDeadlineTimer::Forever))) {
        if (serveEndEvent)
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    // Pairs with the worker's last step, so whatever it wrote is seen before this object
    // is freed.
    std::lock_guard lock(m_mutex);
}

void TIncFetchDataThread::suspendSelf()
{
    std::unique_lock lock(m_mutex);
    if (m_terminated)
        return;
    m_suspended = true;
    m_wake.wait(lock, [this] { return !m_suspended || m_terminated; });
    m_suspended = false;
}

void TIncFetchDataThread::run()
{
    Execute();
    std::lock_guard lock(m_mutex);
}

void TIncFetchDataThread::Execute()
{
    FLastKeyValue = QVariant();
    do {
        if (FPaused.load())
            suspendSelf();
        // Records received in this pass. The grid table is complete before the thread
        // starts, so no pass receives any and the first pass is the last.
        FCount = 0;
    } while (FCount >= FPacketRecordCount && !Terminated());
    // Done before the end event, so anything painted after it shows the finished state.
    FDone.store(true);
    QMetaObject::invokeMethod(this, "executeDone", Qt::BlockingQueuedConnection);
}

void TIncFetchDataThread::executeDone()
{
    if (FOnExecuteDone)
        runGuarded([this] { FOnExecuteDone(this); });
}

} // namespace gpc
