#pragma once
#include "Base/Text/String.h"

#include <atomic>
#include <thread>

namespace KALTO
{
/// A named worker: owns at most one operating-system thread at a time and runs run() on it, once or
/// repeatedly while running stays set. Stopping is cooperative: a stop request clears the running
/// flag, which run() is expected to test between steps. Every thread that runs a Thread, and every
/// thread that asks for its own Thread object or sets its own name, is entered in a process-wide map
/// from thread id to Thread object.
class Thread
{
  public:
    Thread();
    explicit Thread(String const& name);
    /// Waits for the worker when one runs: a run() that never tests the running flag blocks this.
    /// Must not be called on the thread the object runs.
    virtual ~Thread();

    Thread(Thread const&) = delete;
    /// Copies the name, the id and both flags; never the platform thread, which has a single owner.
    Thread& operator=(Thread const& other);

    /// Starts the thread; nothing when it is running already. Throws "Thread Start Error".
    void start();
    /// Waits for the started thread's end and frees it. Returns at once without a thread, or on the
    /// worker itself. Throws "Thread Join Error".
    void join();
    /// Like join(): no thread is ever left running unattended. Throws "Thread Detatch Error".
    void detach();

    /// Clears running and waits for the thread's end.
    virtual void stopThread();
    /// Clears running and returns at once.
    virtual void requestStopThread();
    virtual bool shouldExitThread() const;
    void forceStop();

    /// Running is set, or this object stands for the primary thread.
    bool isRunning() const;

    void setThreadName(String const& name);
    String threadName() const;

    void setIsPrimaryThread(bool primary);
    bool isPrimaryThread() const;

    /// The Thread object of the calling thread; one is made (and kept for the life of the process) for
    /// threads that no Thread started.
    static Thread& CurrentThread();
    /// The name stored for the calling thread, or an empty text; creates nothing.
    static String CurrentThreadName();
    /// Stores the name for the calling thread and tells the platform (ps, top, debuggers).
    static void SetCurrentThreadName(String const& name);
    /// Stops every running thread of the map, one after another.
    static void StopAllThreads();
    static void ServiceVirtualThreads();

  protected:
    virtual void run();
    std::thread* self() const;

    // Read by the worker's loop: when false, run() is called again while running stays set.
    std::atomic<bool> m_run_once{true};

  private:
    void startInThread();
    bool isOwnThread() const;
    static void _setThreadName(String const& name);
    static unsigned int GetThreadCount();

    String m_name;
    std::thread* m_handle = nullptr;
    std::atomic<unsigned int> m_id{0xFFFFFFFFu};
    std::atomic<bool> m_running{false};
    // Set while a started thread has not finished its body; guarded by this object's own lock.
    bool m_active = false;
};
} // namespace KALTO
