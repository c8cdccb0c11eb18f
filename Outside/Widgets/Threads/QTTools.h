#pragma once

#include <cstddef>
#include <functional>

class QObject;
class QThread;

namespace KALTO
{
class InfoPipe;

/// Runs work on the user-interface thread (or another Qt thread) from any thread (static members only).
///
/// A posted job always runs later, never inside the post, and jobs of one posting thread run in the order
/// they were posted. A job bound to an object is dropped when the object is deleted before the job ran.
/// Without a Qt application object jobs for the user-interface thread wait for the next ServiceQT(), which
/// runs them on its caller's thread. An exception leaving a job is shown with QTErrorDialog.
class QTTools
{
  public:
    QTTools() = delete;

    /// Runs the job later on the user-interface thread.
    static void postToThread(std::function<void()> job, std::nullptr_t = nullptr);
    /// Runs the job later on the thread of the object, unless the object is deleted first; a null object
    /// means the user-interface thread.
    static void postToThread(std::function<void()> job, QObject* target);
    /// Runs the job later on the thread, once its event loop runs; a null thread means the user-interface
    /// thread.
    static void postToThread(std::function<void()> job, QThread* thread);
    /// Runs what is pending and returns: the jobs waiting for a Qt application (on the caller's thread,
    /// when there is no application object) and, on the application's thread, Qt's pending events.
    static void ServiceQT();
    /// Where the library logs; null when nothing listens.
    [[nodiscard]] static InfoPipe* log();

    /// Runs a job, showing an exception that leaves it with QTErrorDialog.
    static void RunGuarded(std::function<void()> const& job);
};
} // namespace KALTO
