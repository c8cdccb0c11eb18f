/*
 * Checks the life of a Thread object: starting, repeating, stopping, restarting, failing to start
 * and being destroyed while its worker runs. It also covers thread names, the primary thread role,
 * sleeping and the handler for no-sleep requests. CountingThread makes the worker visible through
 * an atomic run counter, WaitFor polls that counter, and Actor supplies threads that no Thread
 * object started. Several tests change process-wide state, such as the default thread attributes
 * or the primary thread ID, and put it back before they end.
 */
#include "Base/Threads/Thread.h"

#include "Base/Errors/Exception.h"
#include "Base/Platform/ThreadNaming.h"
#include "Base/Threads/ThreadFunctions.h"
#include "Base/Time/TimeSpan.h"
#include "Base/tests/ThreadTestSupport.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <pthread.h>
#include <string>

using namespace KALTO;
using KALTO::Testing::Actor;
using Clock = std::chrono::steady_clock;

namespace
{
// Asks the platform directly, so a test can tell the name the kernel holds from the one
// ThreadFunctions remembers.
std::string KernelThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Gives up after ten seconds and returns false, so a stuck worker fails an assertion instead of
// blocking the test run.
template <class Condition> bool WaitFor(Condition condition)
{
    auto const deadline = Clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Counts its runs; a repeating one polls its running flag through CurrentThread().
class CountingThread : public Thread
{
  public:
    // The base class repeats run() while m_run_once is false, hence the negation.
    explicit CountingThread(String const& name, bool repeat = false) : Thread(name) { m_run_once = !repeat; }
    // Stopping has to happen here: once this destructor has finished, the members that run() uses
    // are gone.
    ~CountingThread() override { stopThread(); }

    std::atomic<int> runs{0};
    std::atomic<bool> hold{false};
    // Neither this nor idInside is atomic; the tests read them only after join().
    String nameInside;
    unsigned int idInside = 0;

  protected:
    void run() override
    {
        nameInside = Thread::CurrentThreadName();
        idInside = ThreadFunctions::CurrentThreadID();
        ++runs;
        // Clearing hold ends the wait, and so does a stop request, without which the destructor
        // would wait forever for a held worker.
        while (hold && Thread::CurrentThread().isRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};
} // namespace

TEST(ThreadTest, StartRunsOnceAndAgainOnlyAfterTheEnd)
{
    CountingThread thread("Counting Worker");
    // Set before the start, or the worker could finish before the second start() meets it running.
    thread.hold = true;
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return thread.runs == 1; }));
    EXPECT_TRUE(thread.isRunning());
    thread.start(); // running: nothing happens
    thread.hold = false;
    thread.join();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.runs.load(), 1);
    EXPECT_EQ(thread.nameInside, String("Counting Worker"));
    EXPECT_NE(thread.idInside, ThreadFunctions::CurrentThreadID());

    thread.start(); // ended: a new run
    thread.join();
    EXPECT_EQ(thread.runs.load(), 2);
    thread.start(); // without a join between: the old thread is collected first
    thread.start();
    thread.join();
    // The second of the two starts may find the worker still running and do nothing, or find it
    // ended and run it again, so the total is 3 or 4.
    EXPECT_GE(thread.runs.load(), 3);
}

TEST(ThreadTest, StopRequestedBeforeTheBodyBeganStillAllowsARestart)
{
    CountingThread thread("Quick");
    // The worker may not have taken its lock yet when the restart comes; neither may wait for the other.
    for (int i = 0; i < 50; ++i)
    {
        thread.start();
        thread.requestStopThread();
        thread.start();
    }
    thread.join();
    EXPECT_FALSE(thread.isRunning());
    int const runs = thread.runs;
    // Timing decides how many of the 100 starts lead to a run; only one is certain. After the join
    // the count is settled, so the next start must add exactly one.
    EXPECT_GE(runs, 1);
    thread.start();
    thread.join();
    EXPECT_EQ(thread.runs.load(), runs + 1);
}

TEST(ThreadTest, RepeatingThreadRunsUntilAStopRequest)
{
    CountingThread thread("Repeating", true);
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return thread.runs >= 3; }));
    thread.requestStopThread();
    thread.join();
    int const runs = thread.runs;
    EXPECT_FALSE(thread.isRunning());
    // Leaves time for a stray further run to show up in the counter.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(thread.runs.load(), runs);
}

TEST(ThreadTest, FailedStartThrowsAndLeavesTheObjectStartable)
{
    // A default stack larger than any address space makes every thread creation fail.
    pthread_attr_t saved;
    // The default attributes apply to the whole process, so they are saved for restoring.
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    // This is 64 TiB. The cast matters: shifting a plain int by 46 is undefined.
    pthread_attr_setstacksize(&huge, std::size_t(1) << 46);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);

    CountingThread thread("Unstartable");
    String title;
    // The exception is caught by hand because its title is checked later, after the default
    // attributes are back.
    try
    {
        thread.start();
    }
    catch (Exception const& e)
    {
        title = e.title().englishTranslation();
    }
    // Must come before the second start() below, which would otherwise fail as well.
    ASSERT_EQ(pthread_setattr_default_np(&saved), 0);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&saved);

    EXPECT_EQ(title, String("Thread Start Error"));
    EXPECT_FALSE(thread.isRunning());
    thread.start();
    thread.join();
    EXPECT_EQ(thread.runs.load(), 1);
}

TEST(ThreadTest, StopFromTheWorkerItselfReturnsAtOnce)
{
    // Calls stopThread() from inside run(). Waiting for the worker to end there would mean waiting
    // for itself. As the thread is a repeating one, a final count of 1 shows that the request was
    // still honoured.
    class SelfStopping : public Thread
    {
      public:
        SelfStopping() : Thread(String("Self Stopping")) { m_run_once = false; }
        ~SelfStopping() override { stopThread(); }
        std::atomic<int> runs{0};

      protected:
        void run() override
        {
            ++runs;
            stopThread();
        }
    } thread;
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return !thread.isRunning(); }));
    thread.join();
    EXPECT_EQ(thread.runs.load(), 1);
}

TEST(ThreadTest, DestroyingAThreadEndsAPollingWorker)
{
    auto thread = std::make_unique<CountingThread>(String("Destroyed"));
    // Nobody clears hold again, so only the stop request from the destructor can end the worker.
    thread->hold = true;
    thread->start();
    ASSERT_TRUE(WaitFor([&] { return thread->runs == 1; }));
    thread.reset(); // returns only once the worker has seen the stop and ended
}

TEST(ThreadTest, NamesOfThreadsThatNoThreadStarted)
{
    // An Actor runs on a plain std::thread, so it begins without a name and without a started
    // Thread object.
    Actor fresh;
    EXPECT_TRUE(fresh.call([] { return Thread::CurrentThreadName().isEmpty(); }));
    fresh.call([] { ThreadFunctions::SetCurrentThreadName(String("Plain Worker")); });
    EXPECT_EQ(fresh.call([] { return Thread::CurrentThreadName(); }), String("Plain Worker"));
    EXPECT_EQ(fresh.call([] { return KernelThreadName(); }), "Plain Worker");
    EXPECT_EQ(fresh.call([] { return Thread::CurrentThread().threadName(); }), String("Plain Worker"));

    // The same name again does not tell the platform a second time.
    fresh.call([] { pthread_setname_np(pthread_self(), "changed"); });
    fresh.call([] { Thread::SetCurrentThreadName(String("Plain Worker")); });
    // The kernel name was altered behind the library's back; that it survives shows the repeated
    // call was skipped.
    EXPECT_EQ(fresh.call([] { return KernelThreadName(); }), "changed");
}

TEST(ThreadTest, LongNamesAreCutForThePlatformOnly)
{
    struct Case
    {
        char const* name;
        // Bytes that remain out of at most 15. Fourteen digits and "ü" make 16 bytes, so the whole
        // "ü" goes and 14 stay; of six "€" with 18 bytes, five fit exactly.
        std::size_t kept;
    };
    // "ü" is two bytes, "€" three: a cut never splits them.
    for (Case const& c :
         {Case{"", 0}, Case{"exactly15bytes!", 15}, Case{"sixteen bytes!!!", 15}, Case{"12345678901234\xC3\xBC", 14},
          Case{"1234567890123\xE2\x82\xAC", 13}, Case{"12345678901234\xE2\x82\xAC", 14},
          Case{"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 15}})
        EXPECT_EQ(Platform::ThreadNameLength(c.name, std::strlen(c.name)), c.kept) << c.name;

    Actor fresh;
    String const longName("Log File Thread \xC3\xBC and more");
    fresh.call([&] { ThreadFunctions::SetCurrentThreadName(longName); });
    // "Log File Thread" is exactly 15 bytes long, while the library still returns the full name.
    EXPECT_EQ(fresh.call([] { return KernelThreadName(); }), "Log File Thread");
    EXPECT_EQ(fresh.call([] { return ThreadFunctions::CurrentThreadName(); }), longName);
}

TEST(ThreadTest, PrimaryThreadObjectCountsAsRunning)
{
    // The primary ID is shared by the whole process and is restored at the end of the test.
    unsigned int const previous = ThreadFunctions::PrimaryThreadID();
    Actor ui;
    // The explicit return type keeps the reference; a deduced one would try to copy the Thread.
    Thread& uiThread = ui.call([]() -> Thread& { return Thread::CurrentThread(); });
    EXPECT_EQ(&ui.call([]() -> Thread& { return Thread::CurrentThread(); }), &uiThread);
    // The object was never started, so it counts as running only while it holds the primary role.
    EXPECT_FALSE(uiThread.isRunning());
    EXPECT_FALSE(uiThread.isPrimaryThread());

    uiThread.setIsPrimaryThread(true);
    EXPECT_TRUE(uiThread.isRunning());
    EXPECT_TRUE(uiThread.isPrimaryThread());
    EXPECT_TRUE(ui.call([] { return ThreadFunctions::IsPrimaryThread(); }));
    EXPECT_FALSE(ThreadFunctions::IsPrimaryThread());

    // Only the primary thread's own object can give the role up.
    Thread& mine = Thread::CurrentThread();
    mine.setIsPrimaryThread(false);
    EXPECT_EQ(ThreadFunctions::PrimaryThreadID(), ui.call([] { return ThreadFunctions::CurrentThreadID(); }));
    uiThread.setIsPrimaryThread(false);
    EXPECT_EQ(ThreadFunctions::PrimaryThreadID(), ThreadFunctions::NoThread);

    // A Thread that was never started is not running, although no thread is primary.
    Thread idle;
    EXPECT_FALSE(idle.isRunning());
    EXPECT_FALSE(idle.isPrimaryThread());
    ThreadFunctions::SetPrimaryThreadID(previous);
}

TEST(ThreadTest, StopAllThreadsStopsRunningWorkers)
{
    CountingThread first("First", true);
    CountingThread second("Second", true);
    first.start();
    second.start();
    ASSERT_TRUE(WaitFor([&] { return first.runs > 0 && second.runs > 0; }));
    Thread::StopAllThreads();
    // No join comes before this, so the workers must already be marked as stopped when
    // StopAllThreads returns.
    EXPECT_FALSE(first.isRunning());
    EXPECT_FALSE(second.isRunning());
}

TEST(ThreadTest, SleepRequestsBelowOneMillisecondReturnAtOnce)
{
    auto const start = Clock::now();
    ThreadFunctions::RequestSleep(TimeSpan(0.0));
    ThreadFunctions::RequestSleep(TimeSpan(-5.0));
    // TimeSpan counts seconds, so this is half a millisecond.
    ThreadFunctions::RequestSleep(TimeSpan(0.0005));
    // Comparisons with NaN are false, so a simple "less than one millisecond" test would not catch
    // it.
    ThreadFunctions::RequestSleep(TimeSpan(std::numeric_limits<double>::quiet_NaN()));
    ThreadFunctions::RequestSleep(std::uint64_t(0));
    // Taken literally, this many milliseconds would never end; such a request has to return at
    // once too.
    ThreadFunctions::RequestSleep(std::uint64_t(1) << 63);
    // A generous bound, so that a busy machine does not fail the test.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));

    auto const sleepStart = Clock::now();
    ThreadFunctions::RequestSleep(TimeSpan(0.0301)); // whole milliseconds: 30
    EXPECT_GE(Clock::now() - sleepStart, std::chrono::milliseconds(30));
    auto const msStart = Clock::now();
    ThreadFunctions::RequestSleep(std::uint64_t(20));
    EXPECT_GE(Clock::now() - msStart, std::chrono::milliseconds(20));
}

TEST(ThreadTest, NoSleepRequestsGoToTheInstalledHandler)
{
    ThreadFunctions::RequestNoSleep(true); // no handler: nothing happens
    std::string calls;
    ThreadFunctions::SetNoSleepHandler([&calls](bool keepAwake) { calls += keepAwake ? "on " : "off "; });
    ThreadFunctions::RequestNoSleep(true);
    ThreadFunctions::RequestNoSleep(false);
    // The handler refers to the local string, so it must be removed before the test returns. The
    // request after it must leave no trace.
    ThreadFunctions::SetNoSleepHandler({});
    ThreadFunctions::RequestNoSleep(true);
    EXPECT_EQ(calls, "on off ");
}
