#include "Base/Threads/ThreadQueue.h"

#include "Base/Threads/ThreadFailure.h"
#include "Base/Threads/WLock.h"

namespace KALTO
{
ThreadQueue::ThreadQueue(String const& name) : Thread(name) {}

ThreadQueue::~ThreadQueue()
{
    // The worker must be gone before the jobs and the busy value are destroyed.
    try
    {
        stopThread();
    }
    catch (...)
    {
    }
}

void ThreadQueue::add(std::function<void()> const& job)
{
    {
        WLock lock(&m_jobs);
        m_jobs.add(QueuedJob{job});
    }
    start();
}

void ThreadQueue::run()
{
    if (!busy.value)
    {
        busy.value = true;
        busy.refreshListeners();
    }
    for (;;)
    {
        QueuedJob job;
        {
            WLock lock(&m_jobs);
            if (m_jobs.isEmpty())
            {
                // Decided under the list's lock: an add() after this point finds the worker stopped and
                // starts a new pass, so no job is left behind.
                forceStop();
                break;
            }
            // A job leaves the list when it is taken, so each one runs exactly once.
            job = std::move(m_jobs.first());
            m_jobs.removeAt(0);
        }
        RunReportingFailure(job.function);
    }
    if (busy.value)
    {
        busy.value = false;
        busy.refreshListeners();
    }
}
} // namespace KALTO
