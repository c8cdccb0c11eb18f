/*
 * Ends processes that launched programs left behind. The guards of a thread form a chain:
 * t_current points to the innermost and m_outer leads outwards. Process groups gather through
 * keep, and endLeftProcesses then lists their members, asks them to end, waits, and kills what
 * remains.
 */
#include "Base/Application/ProcessGroupGuard.h"

#include "Base/Logging/InfoPipe.h"
#include "Base/Platform/Process.h"
#include "Base/Text/TranslatedString.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace KALTO
{
namespace
{
thread_local ProcessGroupGuard* t_current = nullptr;

constexpr unsigned char WarningLevel = 50;

void Tell(InfoPipe* log, char const* id, char const* english, Platform::GroupMember const& member,
          String const& program)
{
    // Only the log entry depends on the log; callers send their signals either way.
    if (log == nullptr)
        return;
    TranslatedString message{String(id), String(english)};
    message.replace(String("[command]"), String(member.command.c_str()));
    message.replace(String("[pid]"), String(member.pid));
    message.replace(String("[program]"), program);
    log->addMessage(message, WarningLevel);
}
} // namespace

bool ProcessGroupGuard::AllEnded(std::vector<Kept> const& groups, std::chrono::nanoseconds limit)
{
    // The steady clock keeps the wait right when the system time is changed.
    auto const until = std::chrono::steady_clock::now() + limit;
    while (true)
    {
        bool any = false;
        // Once one live group is found, the short circuit spares the remaining lookups of this
        // round.
        for (Kept const& kept : groups)
            any = any || !Platform::ProcessGroupMembers(kept.group).empty();
        if (!any)
            return true;
        // Tested after the lookup, so even a limit of zero checks the groups once.
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ProcessGroupGuard::ProcessGroupGuard(InfoPipe* log, std::int64_t graceNanoseconds)
    : m_log(log), m_grace(graceNanoseconds), m_outer(t_current)
{
    // m_outer has already taken the old value in the initialiser list. Since the destructor puts
    // it back, guards must end in the reverse order of their making.
    t_current = this;
}

ProcessGroupGuard::~ProcessGroupGuard()
{
    try
    {
        endLeftProcesses();
    }
    catch (...)
    {
        // A log that fails must not keep the guard from leaving: the processes were signalled before.
    }
    t_current = m_outer;
}

ProcessGroupGuard* ProcessGroupGuard::Current()
{
    return t_current;
}

void ProcessGroupGuard::keep(int group, String const& program)
{
    // To POSIX signal calls, group 0 means the caller's own group, so keeping it could end this
    // program itself.
    if (group <= 0)
        return;
    // A group kept twice would be logged and signalled twice; the first program name stays.
    for (Kept const& kept : m_groups)
        if (kept.group == group)
            return;
    m_groups.push_back(Kept{group, program});
}

void ProcessGroupGuard::endLeftProcesses()
{
    // The list is emptied before any work, so the destructor finds nothing to repeat after an
    // explicit call. The clear is needed because a moved-from vector has no guaranteed content.
    std::vector<Kept> const groups = std::move(m_groups);
    m_groups.clear();
    std::vector<Kept> signalled;
    for (Kept const& kept : groups)
    {
        // Listed before the signal, while the processes still exist to be named.
        std::vector<Platform::GroupMember> const left = Platform::ProcessGroupMembers(kept.group);
        if (left.empty())
            continue;
        for (Platform::GroupMember const& member : left)
            Tell(m_log, "left_process_ended", "Ending [command] (process [pid]), left running by [program]", member,
                 kept.program);
        // All groups are signalled before the wait, so they share one grace time: three groups
        // take at most about 2 seconds by default, not 6.
        Platform::SignalProcessGroup(kept.group, SIGTERM);
        signalled.push_back(kept);
    }
    if (signalled.empty())
        return;
    if (AllEnded(signalled, std::chrono::nanoseconds(m_grace)))
        return;
    for (Kept const& kept : signalled)
    {
        // Listed afresh, so that only survivors are named and groups that ended meanwhile get no
        // SIGKILL.
        std::vector<Platform::GroupMember> const left = Platform::ProcessGroupMembers(kept.group);
        for (Platform::GroupMember const& member : left)
            Tell(m_log, "left_process_killed", "Killing [command] (process [pid]): it did not end when asked", member,
                 kept.program);
        if (!left.empty())
            Platform::SignalProcessGroup(kept.group, SIGKILL);
    }
    // A killed process is gone a moment after the signal; the step ends once it is.
    (void)AllEnded(signalled, std::chrono::seconds(1));
}
} // namespace KALTO
