#pragma once
#include "Base/Text/String.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace KALTO
{
class InfoPipe;

/// Ends what the programs run during its life leave running. While a guard lives on a thread, each
/// LocalApplicationLauncher that runs a program on that thread hands the guard the program's process group
/// once it no longer waits for the program. When the guard ends (or endLeftProcesses is called), every
/// process still in those groups is named in the log at level 50 and sent SIGTERM; those that have not
/// ended after the grace time get SIGKILL, each named again. Processes that left the group (a new session
/// or group of their own) are not touched.
///
/// Guards nest: a program is handed to the innermost guard of its thread. A guard belongs to the thread
/// that made it and is neither copied nor moved.
class ProcessGroupGuard
{
  public:
    /// The grace between SIGTERM and SIGKILL unless another is given.
    static constexpr std::int64_t DefaultGraceNanoseconds = 2'000'000'000;

    /// With a null log nothing is written, the processes are ended all the same.
    explicit ProcessGroupGuard(InfoPipe* log, std::int64_t graceNanoseconds = DefaultGraceNanoseconds);
    /// Ends what is left (endLeftProcesses).
    ~ProcessGroupGuard();
    ProcessGroupGuard(ProcessGroupGuard const&) = delete;
    ProcessGroupGuard& operator=(ProcessGroupGuard const&) = delete;

    /// The innermost guard of the calling thread; null when there is none.
    [[nodiscard]] static ProcessGroupGuard* Current();

    /// Keeps the process group of a program to end later; program is the command that started it, as the
    /// log names it.
    void keep(int group, String const& program);
    /// Ends what is still running in the kept groups and forgets them. Returns at once when nothing is
    /// left; otherwise once every process has ended (after SIGTERM, or SIGKILL after the grace time).
    void endLeftProcesses();

  private:
    struct Kept
    {
        int group;
        String program;
    };

    /// Waits until no kept group has a process left, at most the limit; whether none has.
    static bool AllEnded(std::vector<Kept> const& groups, std::chrono::nanoseconds limit);

    InfoPipe* m_log;
    std::int64_t m_grace;
    ProcessGroupGuard* m_outer;
    std::vector<Kept> m_groups;
};
} // namespace KALTO
