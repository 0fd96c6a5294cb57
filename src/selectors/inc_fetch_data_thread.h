#pragma once

#include <QString>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace gpc {

class DataSet;

// The loading phase of the record selector dialog, on a worker thread. It works in
// passes of up to one packet of records and goes on only after a full packet; as the
// dialog's grid table is complete before it starts, it finishes after its first pass.
// Its duties: honour a pause request at the start of a pass, set Done, and raise the end
// event exactly once, on the user-interface thread, while the worker waits for it.
//
// Lifecycle: created suspended (not started); Resume() starts it, or lets a paused one go
// on, and does nothing to a running or finished thread. Before it is freed the owner makes
// sure it runs (Resume), asks it to stop (Terminate) and waits (WaitFor); the destructor
// does the same for an owner that did not.
class TIncFetchDataThread : public QThread {
    Q_OBJECT
public:
    using NotifyEvent = std::function<void(QObject* sender)>;

    explicit TIncFetchDataThread(bool CreateSuspended = true, QObject* parent = nullptr);
    ~TIncFetchDataThread() override;

    gpc::DataSet* DataSet() const { return FDataSet; }
    void setDataSet(gpc::DataSet* dataSet) { FDataSet = dataSet; }
    QString KeyField() const { return FKeyField; }
    void setKeyField(const QString& keyField) { FKeyField = keyField; }
    bool Done() const { return FDone.load(); }
    bool Paused() const { return FPaused.load(); }
    void setPaused(bool paused) { FPaused.store(paused); }

    // Handlers run on the user-interface thread. The two update events are attached by
    // the dialog but never raised: no pass of this system receives records.
    void setOnExecuteDone(NotifyEvent handler) { FOnExecuteDone = std::move(handler); }
    void setOnBeforeUpdateDataSet(NotifyEvent handler) { FOnBeforeUpdateDataSet = std::move(handler); }
    void setOnAfterUpdateDataSet(NotifyEvent handler) { FOnAfterUpdateDataSet = std::move(handler); }

    // The worker's priority from its start on (one step below normal unless changed).
    void setThreadPriority(QThread::Priority priority);
    QThread::Priority threadPriority() const { return m_priority; }

    // Starts a created thread or wakes one that paused itself; no effect otherwise.
    void Resume();
    // Not started yet, or paused at the start of a pass.
    bool Suspended() const;
    // Asks the worker to stop after its current pass; also releases a pause.
    void Terminate();
    bool Terminated() const;
    // Waits for the worker to end. On the user-interface thread the wait keeps serving
    // the worker's end event, so it returns even when the end event is still to run.
    void WaitFor();

    static constexpr int FPacketRecordCount = 5000;

protected:
    void run() override;
    void Execute();

private:
    Q_INVOKABLE void executeDone();
    void suspendSelf();

    gpc::DataSet* FDataSet = nullptr;
    std::atomic<bool> FDone{false};
    QString FKeyField;
    QVariant FLastKeyValue;
    NotifyEvent FOnAfterUpdateDataSet;
    NotifyEvent FOnBeforeUpdateDataSet;
    NotifyEvent FOnExecuteDone;
    std::atomic<bool> FPaused{false};
    int FCount = 0;

    // Suspension and termination: guarded by m_mutex, waited on through m_wake. The
    // standard primitives (not Qt's futex-based ones) keep ThreadSanitizer informed.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_started = false;
    bool m_suspended = false;
    bool m_terminated = false;
    QThread::Priority m_priority = QThread::LowPriority;
};

} // namespace gpc
