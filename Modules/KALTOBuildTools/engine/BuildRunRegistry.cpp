/*
 * Keeps three process-wide lists behind one mutex: the threads made by startThread, the pipes of
 * registered runs, and the pairs of action and pipe now executing. A thread's body raises its done
 * flag as it ends; a later startThread or waitAll takes flagged entries out under the mutex and
 * joins them after releasing it. cancel looks in the executing list and cancelAll in the run list,
 * so a pipe can be reached between its add or enter call and the matching remove or leave. The
 * lists borrow the pipes, so both must be undone before a pipe is destroyed.
 */
#include "Modules/KALTOBuildTools/engine/BuildRunRegistry.h"

#include "Base/Threads/BasicThread.h"
#include "Modules/KALTOBuildTools/engine/BuildRunPipe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace KALTO
{
namespace
{
struct ThreadEntry
{
    std::unique_ptr<BasicThread> thread;
    // Shared by this entry and the thread's body, so the flag stays valid whichever of the two
    // goes first.
    std::shared_ptr<std::atomic<bool>> done;
};

struct Registry
{
    // Guards the three lists below. It is not recursive and is held while requestCancel runs, so a
    // requestCancel that called back into the registry on the same thread would deadlock.
    std::mutex mutex;
    std::vector<ThreadEntry> threads;
    std::vector<std::pair<UUID, BuildRunPipe*>> runs;
    std::vector<std::pair<UUID, BuildRunPipe*>> executing;
};

Registry& Instance()
{
    static Registry* registry = new Registry(); // lives until the process ends: threads may outlast statics
    return *registry;
}

/// The done flag of the run thread the caller is on; null on other threads.
thread_local std::atomic<bool> const* t_own_done = nullptr;

/// Takes the finished threads out of the list; the caller destroys (joins) them without the mutex.
std::vector<ThreadEntry> TakeFinished(Registry& registry)
{
    std::vector<ThreadEntry> finished;
    auto& threads = registry.threads;
    for (auto it = threads.begin(); it != threads.end();)
    {
        // A thread must not be handed its own entry: destroying it would make the thread join
        // itself.
        if (it->done->load() && it->done.get() != t_own_done)
        {
            finished.push_back(std::move(*it));
            it = threads.erase(it);
        }
        else
            ++it;
    }
    return finished;
}
} // namespace

void BuildRunRegistry::startThread(String const& name, std::function<void()> work)
{
    Registry& registry = Instance();
    std::vector<ThreadEntry> finished;
    {
        std::lock_guard<std::mutex> guard(registry.mutex);
        finished = TakeFinished(registry);
    }
    // The joins happen here with the mutex free, so other threads can use the registry while they
    // last.
    finished.clear();

    auto done = std::make_shared<std::atomic<bool>>(false);
    auto body = [done, work = std::move(work)]()
    {
        // Set before the work runs, so that startThread or waitAll called from inside the work
        // recognises the caller's own entry.
        t_own_done = done.get();
        struct Finish
        {
            std::atomic<bool>& flag;
            // A destructor raises the flag, so it is also raised when an exception unwinds out of
            // work().
            ~Finish() { flag = true; }
        } const finish{*done};
        work();
    };
    ThreadEntry entry{std::make_unique<BasicThread>(name, false, body), done};
    // Moving the entry into the list moves only the owning pointer; the thread object stays where
    // it is and this pointer stays good.
    BasicThread* thread = entry.thread.get();
    {
        // Listing and starting under one lock means that a waitAll on another thread finds no
        // running thread that is not yet listed.
        std::lock_guard<std::mutex> guard(registry.mutex);
        registry.threads.push_back(std::move(entry));
        thread->start();
    }
}

void BuildRunRegistry::addRun(UUID const& action, BuildRunPipe* pipe)
{
    Registry& registry = Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    registry.runs.emplace_back(action, pipe);
}

void BuildRunRegistry::removeRun(BuildRunPipe* pipe)
{
    Registry& registry = Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto& runs = registry.runs;
    runs.erase(std::remove_if(runs.begin(), runs.end(), [pipe](auto const& run) { return run.second == pipe; }),
               runs.end());
}

bool BuildRunRegistry::enterAction(UUID const& action, BuildRunPipe* pipe)
{
    Registry& registry = Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    // The search and the insertion share one lock, so of two runs racing for the same action only
    // one gets true.
    for (auto const& entry : registry.executing)
    {
        if (entry.first == action)
            return false;
    }
    registry.executing.emplace_back(action, pipe);
    return true;
}

void BuildRunRegistry::leaveAction(UUID const& action, BuildRunPipe* pipe)
{
    Registry& registry = Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto& executing = registry.executing;
    for (auto it = executing.begin(); it != executing.end(); ++it)
    {
        // Both parts must match, so a run that was refused by enterAction cannot remove the mark
        // of the run that holds the action.
        if (it->first == action && it->second == pipe)
        {
            executing.erase(it);
            return;
        }
    }
}

bool BuildRunRegistry::isExecuting(UUID const& action)
{
    Registry& registry = Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    return std::any_of(registry.executing.begin(), registry.executing.end(),
                       [&action](auto const& entry) { return entry.first == action; });
}

bool BuildRunRegistry::cancel(UUID const& action)
{
    Registry& registry = Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    bool found = false;
    for (auto const& entry : registry.executing)
    {
        if (entry.first == action)
        {
            // The mutex is still held, so leaveAction cannot take the entry out during the call.
            entry.second->requestCancel();
            found = true;
        }
    }
    return found;
}

void BuildRunRegistry::cancelAll(BuildRunPipe const* except)
{
    Registry& registry = Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    for (auto const& run : registry.runs)
    {
        if (run.second != except)
            run.second->requestCancel();
    }
}

bool BuildRunRegistry::waitAll(TimeSpan const& limit)
{
    Registry& registry = Instance();
    // A negative limit counts as zero. One pass is still made, so finished threads are joined and
    // the result can be true even then.
    auto const deadline =
        std::chrono::steady_clock::now() + std::chrono::nanoseconds(std::max<std::int64_t>(limit.duration, 0));
    while (true)
    {
        std::vector<ThreadEntry> finished;
        bool waiting = false;
        {
            std::lock_guard<std::mutex> guard(registry.mutex);
            finished = TakeFinished(registry);
            // The caller's own thread does not count; otherwise a wait from inside a run could end
            // only by reaching the limit.
            for (auto const& entry : registry.threads)
                waiting = waiting || entry.done.get() != t_own_done;
        }
        finished.clear();
        if (!waiting)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // No one signals the end of a thread, so the list is polled every 5 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

unsigned int BuildRunRegistry::runCount()
{
    Registry& registry = Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    return static_cast<unsigned int>(registry.runs.size());
}
} // namespace KALTO
