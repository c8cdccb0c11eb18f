#pragma once
#include "Base/Threads/Thread.h"

#include <functional>

namespace KALTO
{
/// Runs one function on its own named thread, once per start() or repeatedly until a stop is
/// requested. What the function throws is reported and ends the run (a repeating one stops).
class BasicThread : public Thread
{
  public:
    BasicThread(String const& name, bool const& repeat, std::function<void()> const& function);
    /// Stops and waits for the worker before the function is destroyed.
    ~BasicThread() override;

    BasicThread& operator=(BasicThread const& other);
    BasicThread& operator=(BasicThread&& other);

    /// Runs there on a new thread named after the calling thread with " Split" appended, and here on the
    /// calling thread; returns when both have returned. What here throws reaches the caller after the join.
    static void splitThread(std::function<void()> const& here, std::function<void()> const& there);
    static void splitThread(String const& name, std::function<void()> const& here, std::function<void()> const& there);

  protected:
    void run() override;

  private:
    std::function<void()> m_function;
};
} // namespace KALTO
