/*
 * Checks the helpers built on threads: BasicThread, which runs a given function once or
 * repeatedly, splitThread, which runs two functions side by side, and ThreadQueue, which works
 * through jobs in order. Jobs and functions report through atomics or mutex-guarded lists that are
 * declared outside the worker's scope, so they outlive it. Exceptions thrown on a worker are
 * expected as text on standard error, whereas one thrown by the caller's half of splitThread
 * reaches the caller.
 */
#include "Base/Errors/Exception.h"
#include "Base/Settings/ResourceListener.h"
#include "Base/Threads/BasicThread.h"
#include "Base/Threads/ThreadFunctions.h"
#include "Base/Threads/ThreadQueue.h"
#include "Base/tests/ThreadTestSupport.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::Actor;
using Clock = std::chrono::steady_clock;

namespace
{
// Tests the condition before the deadline, so it is evaluated at least once. After ten seconds it
// returns false, which the callers turn into a failed assertion.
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

// Records the busy value each time the listeners are told.
class BusyRecorder : public ResourceListener
{
  public:
    // Keeps references only: the resource, the mutex and the list must outlive the recorder's last
    // notification.
    explicit BusyRecorder(Resource<bool> const& busy, std::mutex& mutex, std::vector<std::string>& events)
        : m_busy(busy), m_mutex(mutex), m_events(events)
    {
    }
    void onValueChanged() override
    {
        // The jobs lock the same mutex, so busy changes and job names end up in one list in the
        // order they happened.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_events.push_back(m_busy.value ? "busy" : "idle");
    }

  private:
    Resource<bool> const& m_busy;
    std::mutex& m_mutex;
    std::vector<std::string>& m_events;
};
} // namespace

TEST(ThreadWorkersTest, BasicThreadRunsItsFunctionOncePerStart)
{
    std::atomic<int> calls{0};
    BasicThread thread(String("Once"), false, [&] { ++calls; });
    thread.start();
    thread.join();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(thread.isRunning());
    thread.start();
    thread.join();
    EXPECT_EQ(calls.load(), 2);
}

TEST(ThreadWorkersTest, RepeatingBasicThreadEndsAfterTheCallInProgress)
{
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> overlapped{false};
    BasicThread thread(String("Repeat"), true,
                       [&]
                       {
                           // exchange returns the former value; true means that another call was
                           // still inside.
                           if (inside.exchange(true))
                               overlapped = true;
                           ++calls;
                           std::this_thread::sleep_for(std::chrono::milliseconds(1));
                           inside = false;
                       });
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return calls >= 3; }));
    thread.requestStopThread();
    thread.join();
    // Read after join(), when the call in progress has ended; the pause that follows would reveal
    // a further one.
    int const after = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(calls.load(), after);
    EXPECT_FALSE(overlapped.load());
}

TEST(ThreadWorkersTest, FailingFunctionIsReportedAndEndsARepeatingThread)
{
    std::atomic<int> calls{0};
    // Capturing has to begin before the thread starts, and the join has to come before the text is
    // fetched, or the report could be missed.
    testing::internal::CaptureStderr();
    BasicThread thread(String("Failing Worker"), true,
                       [&]
                       {
                           ++calls;
                           throw Exception(TranslatedString(String("disk_full"), String("Disk Full")),
                                           TranslatedString(String("No room left")), false);
                       });
    thread.start();
    thread.join();
    std::string const output = testing::internal::GetCapturedStderr();
    // The thread repeats, so a single call shows that the exception ended it.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_NE(output.find("Failing Worker"), std::string::npos) << output;
    EXPECT_NE(output.find("Disk Full"), std::string::npos) << output;
    EXPECT_NE(output.find("No room left"), std::string::npos) << output;
}

TEST(ThreadWorkersTest, SplitThreadRunsThereOnANamedSecondThread)
{
    // Naming happens on an Actor's thread, so the test's own thread keeps its name.
    Actor caller;
    struct Seen
    {
        String thereName;
        unsigned int hereId = 0;
        unsigned int thereId = 0;
        unsigned int callerId = 0;
    };
    Seen named = caller.call(
        []
        {
            Seen seen;
            ThreadFunctions::SetCurrentThreadName(String("Exporter"));
            seen.callerId = ThreadFunctions::CurrentThreadID();
            // The first function runs on the calling thread, the second on a new one. Both have
            // returned when splitThread does, so seen can be filled by reference and then
            // returned.
            BasicThread::splitThread([&] { seen.hereId = ThreadFunctions::CurrentThreadID(); },
                                     [&]
                                     {
                                         seen.thereId = ThreadFunctions::CurrentThreadID();
                                         seen.thereName = ThreadFunctions::CurrentThreadName();
                                     });
            return seen;
        });
    // The second thread is named after its caller: "Exporter" plus " Split".
    EXPECT_EQ(named.thereName, String("Exporter Split"));
    EXPECT_EQ(named.hereId, named.callerId);
    EXPECT_NE(named.thereId, named.callerId);

    Actor unnamed;
    String const name = unnamed.call(
        []
        {
            String seen;
            BasicThread::splitThread([] {}, [&] { seen = ThreadFunctions::CurrentThreadName(); });
            return seen;
        });
    // With an unnamed caller only the suffix is left, including its leading space.
    EXPECT_EQ(name, String(" Split"));
}

TEST(ThreadWorkersTest, SplitThreadWaitsForBothAndPassesOnWhatHereThrows)
{
    auto const start = Clock::now();
    std::atomic<bool> thereDone{false};
    BasicThread::splitThread(
        String("Split"), [] {},
        [&]
        {
            // Long enough that a splitThread which did not wait would return with the flag still
            // false.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            thereDone = true;
        });
    EXPECT_TRUE(thereDone.load());
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));

    thereDone = false;
    // The exception may only come out after the other function has ended, because that one still
    // uses the caller's locals by reference.
    EXPECT_THROW(BasicThread::splitThread(
                     String("Split"), [] { throw std::runtime_error("here failed"); },
                     [&]
                     {
                         std::this_thread::sleep_for(std::chrono::milliseconds(50));
                         thereDone = true;
                     }),
                 std::runtime_error);
    EXPECT_TRUE(thereDone.load());
}

TEST(ThreadWorkersTest, QueueRunsJobsAddedDuringAPassInOrderOnItsWorker)
{
    std::mutex mutex;
    std::vector<std::string> events;
    std::atomic<bool> release{false};
    std::atomic<bool> firstStarted{false};
    std::vector<unsigned int> workers;
    {
        ThreadQueue queue(String("Job Queue"));
        // Added before the first job, so that the first change to busy is recorded as well.
        queue.busy.addListener(new BusyRecorder(queue.busy, mutex, events), true);
        auto job = [&](char const* name)
        {
            // The name is captured by value: it is a parameter of the outer lambda and is gone
            // when the job runs.
            return [&, name]
            {
                std::lock_guard<std::mutex> guard(mutex);
                events.push_back(name);
                workers.push_back(ThreadFunctions::CurrentThreadID());
            };
        };
        // Holds the worker until release is set, so the next three jobs are certain to arrive
        // while a pass is under way.
        queue.add(
            [&]
            {
                firstStarted = true;
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                job("first")();
            });
        ASSERT_TRUE(WaitFor([&] { return firstStarted.load(); }));
        queue.add(job("second"));
        queue.add(job("third"));
        queue.add(job("fourth"));
        release = true;
        // Waiting for "idle" keeps the passes apart: a fifth job added earlier could join the
        // first pass, and the second "busy" would be missing.
        ASSERT_TRUE(WaitFor(
            [&]
            {
                std::lock_guard<std::mutex> guard(mutex);
                return !events.empty() && events.back() == "idle";
            }));
        queue.join();

        // A later pass runs only the new job: finished jobs have left the list.
        queue.add(job("fifth"));
        queue.join();
    }
    // Four jobs share one busy period because the worker found them waiting; the fifth opens a
    // period of its own.
    std::vector<std::string> const expected{"busy", "first", "second", "third", "fourth",
                                            "idle", "busy",  "fifth",  "idle"};
    EXPECT_EQ(events, expected);
    // Has to stop the test on failure, since the entries are indexed next.
    ASSERT_EQ(workers.size(), 5u);
    // Only the four jobs of the first pass are compared; the fifth belongs to a later pass and
    // need not share their thread.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(workers[i], workers[0]);
    EXPECT_NE(workers[0], ThreadFunctions::CurrentThreadID());
}

TEST(ThreadWorkersTest, EveryJobRunsExactlyOnceWhateverTheTiming)
{
    std::atomic<int> runs{0};
    {
        ThreadQueue queue(String("Busy Queue"));
        // Declared after the queue and so destroyed before it: no job can be added to a queue that
        // is gone.
        Actor producer;
        producer.call(
            [&]
            {
                for (int i = 0; i < 300; ++i)
                {
                    queue.add([&] { ++runs; });
                    // Pauses 43 times, at 0, 7 and so on up to 294, so that jobs meet the queue
                    // working as well as running dry.
                    if (i % 7 == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
        ASSERT_TRUE(WaitFor([&] { return runs.load() == 300; }));
    }
    // Checked again once the queue is destroyed, which would reveal a job that ran twice.
    EXPECT_EQ(runs.load(), 300);
}

TEST(ThreadWorkersTest, FailingJobDoesNotStopTheQueue)
{
    std::atomic<int> runs{0};
    testing::internal::CaptureStderr();
    {
        ThreadQueue queue(String("Tolerant Queue"));
        queue.add([] { throw std::runtime_error("job failed"); });
        // Not derived from std::exception, so a handler for that type alone would let it through.
        queue.add([] { throw 42; });
        // Calling an empty function throws std::bad_function_call, so this job must not end the
        // worker either.
        queue.add(std::function<void()>());
        queue.add([&] { ++runs; });
        // The counting job is last in line, so reaching it means the worker got past the three
        // before it.
        ASSERT_TRUE(WaitFor([&] { return runs.load() == 1; }));
    }
    std::string const output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("job failed"), std::string::npos) << output;
    EXPECT_NE(output.find("Tolerant Queue"), std::string::npos) << output;
}
