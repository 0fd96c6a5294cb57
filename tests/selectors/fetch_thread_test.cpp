#include "selectors/event_wait.h"
#include "selectors/inc_fetch_data_thread.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::processEventsUntil;
using gpc::test::spinUntil;

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer and its own locks are futex-based, so accesses Qt
// makes on its side of a queued call or of a thread's finish look unsynchronised. Report
// races only for accesses made by our (instrumented) code; TSAN_OPTIONS still overrides.
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}
#endif

namespace {

// Counts end events and where they ran; everything here is touched on the test's (the
// user-interface) thread only, as the end event runs there.
struct EndEvents {
    int count = 0;
    bool onUiThread = true;
    bool doneWhenRaised = false;
    QThread::Priority priority = QThread::InheritPriority;

    void attach(TIncFetchDataThread& thread)
    {
        thread.setOnExecuteDone([this, &thread](QObject* sender) {
            ++count;
            onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            doneWhenRaised = static_cast<TIncFetchDataThread*>(sender)->Done();
            priority = thread.priority();
        });
    }
};

} // namespace

TEST(IncFetchDataThread, RunsOncePassRaisingItsEndEventOnceOnTheUiThread)
{
    TIncFetchDataThread thread;
    EndEvents events;
    events.attach(thread);
    EXPECT_TRUE(thread.Suspended()); // created suspended: not started
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.Done());

    thread.Resume();
    processEventsUntil([&] { return events.count > 0; });
    thread.WaitFor();
    QCoreApplication::processEvents();
    EXPECT_EQ(events.count, 1);
    EXPECT_TRUE(events.onUiThread);
    EXPECT_TRUE(events.doneWhenRaised); // Done is set before the end event
    EXPECT_EQ(events.priority, QThread::LowPriority);
    EXPECT_TRUE(thread.isFinished());
}

TEST(IncFetchDataThread, APausedStartSuspendsBeforeItsFirstPassUntilResumed)
{
    TIncFetchDataThread thread;
    EndEvents events;
    events.attach(thread);
    thread.setPaused(true);
    thread.Resume();
    spinUntil([&] { return thread.Suspended(); });
    EXPECT_TRUE(thread.isRunning());
    EXPECT_FALSE(thread.Done());
    EXPECT_EQ(events.count, 0);

    thread.setPaused(false);
    thread.Resume();
    thread.WaitFor();
    EXPECT_TRUE(thread.Done());
    EXPECT_EQ(events.count, 1);
    EXPECT_TRUE(events.onUiThread);
}

// The destruction sequence of the dialog: resume, terminate, wait. The end event has to
// run on this very thread while it waits, with no event loop turning.
TEST(IncFetchDataThread, WaitingOnTheUiThreadServesTheEndEventAndReturns)
{
    struct Case {
        const char* name;
        bool startFirst;
        bool paused;
    };
    for (const Case& c :
         {Case{"never started", false, false}, Case{"paused", true, true}, Case{"started", true, false}}) {
        SCOPED_TRACE(c.name);
        TIncFetchDataThread thread;
        EndEvents events;
        events.attach(thread);
        thread.setPaused(c.paused);
        if (c.startFirst) {
            thread.Resume();
            if (c.paused)
                spinUntil([&] { return thread.Suspended(); });
        }
        thread.Resume();
        thread.Terminate();
        thread.WaitFor();
        EXPECT_TRUE(thread.isFinished());
        EXPECT_TRUE(thread.Done());
        EXPECT_EQ(events.count, 1);
        EXPECT_TRUE(events.onUiThread);
    }
}

TEST(IncFetchDataThread, TerminateReleasesAPausedThread)
{
    TIncFetchDataThread thread;
    EndEvents events;
    events.attach(thread);
    thread.setPaused(true);
    thread.Resume();
    spinUntil([&] { return thread.Suspended(); });
    thread.Terminate();
    thread.WaitFor();
    EXPECT_TRUE(thread.Done());
    EXPECT_EQ(events.count, 1);
}

TEST(IncFetchDataThread, ResumingARunningOrFinishedThreadHasNoEffect)
{
    TIncFetchDataThread thread;
    int ends = 0;
    bool suspendedWhileRunning = true;
    // While the end event runs the worker is running (it waits for the event to finish).
    thread.setOnExecuteDone([&](QObject*) {
        ++ends;
        thread.Resume();
        suspendedWhileRunning = thread.Suspended();
    });
    thread.Resume();
    thread.WaitFor();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(suspendedWhileRunning);

    thread.Resume(); // finished
    QCoreApplication::processEvents();
    thread.WaitFor();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_TRUE(thread.isFinished());
    EXPECT_EQ(ends, 1);
}

TEST(IncFetchDataThread, DestroyingAStartedThreadStopsItFirst)
{
    int ends = 0;
    {
        TIncFetchDataThread thread;
        thread.setOnExecuteDone([&](QObject*) { ++ends; });
        thread.setPaused(true);
        thread.Resume();
        spinUntil([&] { return thread.Suspended(); });
    } // the destructor stops the paused worker; its owner no longer hears of the end
    EXPECT_EQ(ends, 0);
    TIncFetchDataThread neverStarted; // and one never started just goes
}
