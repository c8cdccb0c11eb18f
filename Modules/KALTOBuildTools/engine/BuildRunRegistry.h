#pragma once
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "Base/Time/TimeSpan.h"

#include <functional>

namespace KALTO
{
class BuildRunPipe;

/// The runs of build actions in progress: the threads that threaded starts made, the pipe of each
/// top-level run and the actions each run is executing. An action executes in at most one run at a time.
///
/// Threads that have finished are joined by the next start or wait, never from their own thread. Every
/// operation may be called from any thread.
class BuildRunRegistry
{
  public:
    BuildRunRegistry() = delete;

    /// Starts the work on a new thread of that name; joins threads that have finished first.
    static void startThread(String const& name, std::function<void()> work);

    /// Registers and forgets the pipe of a top-level run whose action is `action`.
    static void addRun(UUID const& action, BuildRunPipe* pipe);
    static void removeRun(BuildRunPipe* pipe);

    /// Marks the action as executing in the run; false when it already executes in any run.
    [[nodiscard]] static bool enterAction(UUID const& action, BuildRunPipe* pipe);
    static void leaveAction(UUID const& action, BuildRunPipe* pipe);
    [[nodiscard]] static bool isExecuting(UUID const& action);

    /// Requests cancel of every run executing the action (the run's own action or one inside it); false
    /// when no run executes it.
    static bool cancel(UUID const& action);
    /// Requests cancel of every run; the one given (may be null) is left alone.
    static void cancelAll(BuildRunPipe const* except = nullptr);
    /// Waits until every thread started here, except the calling one, has finished (joining them), at
    /// most `limit`; true when they all finished.
    static bool waitAll(TimeSpan const& limit);
    /// Top-level runs in progress.
    [[nodiscard]] static unsigned int runCount();
};
} // namespace KALTO
