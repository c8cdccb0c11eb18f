#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Settings/Resource.h"
#include "Base/Threads/Thread.h"

#include <functional>

namespace KALTO
{
/// One queued job. libstdc++'s std::function keeps only trivially copyable callables in place, so it
/// may be moved bitwise like the other elements of a Buffer.
struct QueuedJob
{
    std::function<void()> function;
};
KALTO_RELOCATABLE(QueuedJob);

/// Works through a list of jobs on its own thread, each exactly once and in order of addition. The
/// worker starts with the first add() and ends when the list is empty; the next add() starts it again.
/// What a job throws is reported; the queue goes on with the next job.
class ThreadQueue : public Thread
{
  public:
    explicit ThreadQueue(String const& name);
    /// Waits for the worker (which finishes the jobs still listed) before the jobs are destroyed.
    ~ThreadQueue() override;

    /// Appends a copy of the job and starts the worker unless it runs.
    void add(std::function<void()> const& job);

    /// True from the start of a pass through the jobs to its end; listeners are told on the worker.
    Resource<bool> busy{false};

  protected:
    void run() override;

  private:
    Buffer<QueuedJob> m_jobs{10};
};
} // namespace KALTO
