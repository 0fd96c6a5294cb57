#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace gpc::test {

// Runs the event loop until the condition holds. Events the condition waits for are
// posted (the loading thread's end event), so the loop sleeps until one arrives. No time
// limit: a hang is the fault being tested for, and the test runner reports it.
template <class Condition> void processEventsUntil(Condition done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// For states a worker thread reaches without posting anything (pausing itself).
template <class Condition> void spinUntil(Condition done)
{
    while (!done()) {
        QCoreApplication::processEvents();
        QThread::yieldCurrentThread();
    }
}

} // namespace gpc::test
