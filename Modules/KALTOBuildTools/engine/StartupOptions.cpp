/*
 * Turns the command line into a sequence of build actions and an exit status. The arguments are
 * parsed into actions, values and bare flags, checked against the parameters of the action kinds,
 * and the actions are then run in order against one design lookup. RunStartupActions ties this
 * together: with no action and no error it returns so that the program can go on starting,
 * otherwise it asks the application to close with the status. During the run a stop signal travels
 * from the handler through a pipe to a watcher thread, which cancels the log, and the guard held
 * by RunBuildActions makes that cancel count for the remaining actions.
 */
#include "Modules/KALTOBuildTools/engine/StartupOptions.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/Log.h"
#include "Base/Logging/STDOutputStream.h"
#include "Base/Settings/GenericOptionGroup.h"
#include "Base/Text/Translator.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsHost.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace KALTO
{
namespace
{
std::atomic<bool> g_headless_run{false};

// Ctrl-C, a time-out's SIGTERM or a closed terminal's SIGHUP during a command-line run: the handler only
// records the signal and wakes the watcher thread through a pipe (all it may safely do); the watcher cancels
// the run's log, which ends the running program's process group.
std::atomic<int> g_stop_signal{0};
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Global because a signal handler is given no context of its own. There is one pair, so only one
// StopSignalWatch may live at a time.
int g_wake[2] = {-1, -1};

extern "C" void OnStopSignal(int signal)
{
    int expected = 0;
    // Succeeds only while the value is 0, so the first signal is kept: SIGINT followed by SIGTERM
    // still reports SIGINT.
    g_stop_signal.compare_exchange_strong(expected, signal);
    // write may change errno, and the interrupted code may be about to read its own value, so it
    // is put back.
    int const saved = errno;
    // Byte 1 asks the watcher to cancel; the destructor sends byte 0 to make it stop.
    char const byte = 1;
    [[maybe_unused]] ssize_t const written = ::write(g_wake[1], &byte, 1);
    errno = saved;
}

/// Cancels the log when SIGINT, SIGTERM or SIGHUP arrives, while it lives.
class StopSignalWatch
{
  public:
    explicit StopSignalWatch(InfoPipe& log)
    {
        // Without a pipe neither the thread nor the handlers are set up: signals keep their
        // previous effect, and the destructor sees no joinable thread and does nothing.
        if (::pipe2(g_wake, O_CLOEXEC) != 0)
            return;
        m_watcher = std::thread(
            [&log]
            {
                char byte = 0;
                while (true)
                {
                    ssize_t const got = ::read(g_wake[0], &byte, 1);
                    if (got < 0 && errno == EINTR)
                        continue;
                    // Ends on the stop byte, on a closed pipe and on a real read error. Any other
                    // byte requests a cancel and reads on, so a second signal requests it again.
                    if (got <= 0 || byte == 0)
                        return;
                    log.requestCancel();
                }
            });
        // The handlers come last, so that the first signal finds the pipe open and the watcher
        // started.
        struct sigaction action = {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        // Makes restartable system calls of the run continue after the handler instead of failing
        // with EINTR.
        action.sa_flags = SA_RESTART;
        for (int const signal : StopSignals)
            ::sigaction(signal, &action, nullptr);
    }
    ~StopSignalWatch()
    {
        if (!m_watcher.joinable())
            return;
        // Signals are set to be ignored before the pipe is closed, so that a later one does not
        // make the handler write to a closed descriptor.
        struct sigaction action = {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        // The run is over: a late signal must not end the process before it reports its status.
        for (int const signal : StopSignals)
            ::sigaction(signal, &action, nullptr);
        char const stop = 0;
        [[maybe_unused]] ssize_t const written = ::write(g_wake[1], &stop, 1);
        // The watcher reads from the pipe until it sees the stop byte, so the descriptors may be
        // closed only after this join.
        m_watcher.join();
        ::close(g_wake[0]);
        ::close(g_wake[1]);
        g_wake[0] = g_wake[1] = -1;
    }
    StopSignalWatch(StopSignalWatch const&) = delete;
    StopSignalWatch& operator=(StopSignalWatch const&) = delete;

  private:
    std::thread m_watcher;
};

bool IsKey(String const& argument)
{
    // Any leading '-' makes a key, so a value such as "-5" is read as a key and not as a value.
    return !argument.isEmpty() && argument[0] == '-';
}

// Removes all leading dashes: "-profile" and "--profile" give the same key, and "-" alone gives an
// empty one.
String StripDashes(String const& key)
{
    unsigned int start = 0;
    while (start < key.size() && key[start] == '-')
        ++start;
    return key.substr(start);
}

/// The program's own options without a value, which the window manager reads.
bool IsProgramFlag(String const& key)
{
    String const lower = key.toLower();
    for (char const* name : {"new", "n", "touch", "t", "relaunch"})
        if (lower == name)
            return true;
    return false;
}

/// One action of the kind with the command line's values; true when it succeeded.
bool RunOne(BuildAction kind, StartupOptions const& options, DesignObjectLookup& lookup, InfoPipe* log)
{
    // Exceptions become a log line and a false result, so a failing action does not keep the
    // caller from running the next one.
    try
    {
        // Each action gets a scene and definition of its own, so parameters set for one do not
        // carry over to the next.
        Scene const scene(TranslatedString(Translator::DefaultLabel("Action"), String("Action")));
        BuildActionDefinition action(scene);
        action.setAction(kind);
        GenericOptionGroup parameters = action.parameters();
        for (auto const& [key, value] : options.values)
        {
            // The values are shared by all actions on the command line; those this kind does not
            // have are passed over.
            if (parameters.hasOption(key))
                parameters.setValue<String>(key, value);
            // Also set on the shared option, whether or not the kind has a parameter of that name.
            if (key == "profile")
                BuildToolsOptions::build_profile.value.set(value);
        }
        // The values were set on a local group, so it has to be handed back to the action.
        action.setParameters(parameters);
        lookup.addModel(scene);
        return action.execute(lookup.lockPtr(), log);
    }
    catch (Exception const& error)
    {
        if (log)
            log->addMessage(BuildToolsHost::ErrorText(error), 150);
    }
    catch (std::exception const& error)
    {
        if (log)
            log->addMessage(String(error.what()), 150);
    }
    return false;
}
} // namespace

// A key takes the arguments up to the next key, but only the first of them is kept: "-profile
// Debug Extra" stores profile as "Debug" and drops "Extra". A key with no argument is an action if
// it names a kind, otherwise a flag with the value "T".
StartupOptions ParseStartupOptions(Buffer<String> const& arguments)
{
    StartupOptions options;
    unsigned int j = 0;
    while (j < arguments.size())
    {
        // Reached only for arguments ahead of the first key; later values are consumed together
        // with their key.
        if (!IsKey(arguments[j]))
        {
            ++j;
            continue;
        }
        String const key = StripDashes(arguments[j]);
        unsigned int const first_value = j + 1;
        unsigned int next = first_value;
        while (next < arguments.size() && !IsKey(arguments[next]))
            ++next;
        if (next > first_value)
        {
            // emplace keeps an existing entry, so "-profile A -profile B" leaves "A". A key
            // followed by a value is not tried as an action, even if it names one.
            options.values.emplace(key, arguments[first_value]);
        }
        else
        {
            BuildAction kind = BuildAction::invalid;
            StringStream<BuildAction>::fromString(key, kind);
            // A bare key becomes a flag only when it is new: one that already has a value keeps
            // it, and a repeated flag is listed once.
            if (kind != BuildAction::invalid)
                options.actions.add(kind);
            else if (options.values.emplace(key, String("T")).second)
                options.flags.add(key);
        }
        // next is at least j + 1, so the loop always moves forward.
        j = next;
    }
    return options;
}

StartupOptionsCheck CheckStartupOptions(StartupOptions const& options)
{
    StartupOptionsCheck check;
    // The parameter groups of the named kinds, once each.
    Buffer<BuildAction> kinds;
    // A deque, because group_of and named_option hand out references to its elements while later
    // calls may append more; push_back on a deque leaves those references valid.
    std::deque<GenericOptionGroup> groups;
    auto group_of = [&](BuildAction kind) -> GenericOptionGroup const&
    {
        for (unsigned int i = 0; i < kinds.size(); ++i)
            if (kinds[i] == kind)
                return groups[i];
        Scene const scene(TranslatedString(Translator::DefaultLabel("Action"), String("Action")));
        // kinds and groups grow together, so one index names the same kind in both.
        kinds.add(kind);
        groups.push_back(BuildActionDefinition(scene).DefaultParameters(kind));
        return groups.back();
    };
    String named;
    for (BuildAction const kind : options.actions)
    {
        group_of(kind);
        String id;
        StringStream<BuildAction>::toString(kind, id);
        if (!named.hasSubString(id))
            named.append(named.isEmpty() ? "" : ", ").append(id);
    }
    // Taken before any_kind_has can append the groups of other kinds, so named_option searches
    // only the kinds on the command line. A kind given twice counts once.
    unsigned int const named_count = kinds.size();
    auto named_option = [&](String const& key) -> GenericOption const*
    {
        for (unsigned int i = 0; i < named_count; ++i)
            if (groups[i].hasOption(key))
                return &groups[i].getOption(key);
        return nullptr;
    };
    auto any_kind_has = [&](String const& key)
    {
        // Walks the enumeration by number, which needs the kinds to run from 0 without gaps and
        // invalid to come after them.
        for (unsigned int k = 0; k < static_cast<unsigned int>(BuildAction::invalid); ++k)
            if (group_of(static_cast<BuildAction>(k)).hasOption(key))
                return true;
        return false;
    };

    for (String const& key : options.flags)
    {
        if (GenericOption const* option = named_option(key))
        {
            // A bare key was stored as "T", which suits only a yes-or-no parameter; any other type
            // needs a value, and its absence is an error.
            if (!option->type.isBool)
            {
                check.error = String("Parameter -").append(key).append(" has no value");
                return check;
            }
            continue;
        }
        if (IsProgramFlag(key))
            continue;
        // A bare key that no kind has as a parameter is taken for a mistyped action and stops the
        // check. One that belongs to a kind not named here is only warned about.
        if (!any_kind_has(key))
        {
            check.error = String("Unknown action kind: ").append(key);
            return check;
        }
        if (named_count > 0)
            check.warnings.add(
                String("Parameter -").append(key).append(" is not one of ").append(named).append("; ignored"));
    }
    if (named_count == 0)
        return check;
    for (auto const& [key, value] : options.values)
    {
        // Flags were dealt with in the loop above, and "profile" is accepted for every kind
        // because RunOne passes it to the shared option.
        if (key == "profile" || options.flags.contains(key) || named_option(key) != nullptr)
            continue;
        check.warnings.add(
            String("Parameter -").append(key).append(" is not one of ").append(named).append("; ignored"));
    }
    return check;
}

int RunBuildActions(StartupOptions const& options, DesignObjectLookup& lookup, InfoPipe* log)
{
    // Each action's run guards only itself; this guard keeps a cancel made at any time, in an action or
    // between two, for every later one; it is there before the first starts.
    struct RunGuard
    {
        InfoPipe* log;
        // Declared after log because its initialiser reads log; swapping the two members would
        // read it before it is set.
        unsigned int id =
            log ? log->addCancelGuard(TranslatedString(Translator::DefaultLabel("Build Run"), String("Build Run"))) : 0;
        ~RunGuard()
        {
            if (log)
                log->removeCancelGuard(id);
        }
    } const guard{log};
    StartupOptionsCheck const check = CheckStartupOptions(options);
    if (log)
        for (String const& warning : check.warnings)
            log->addMessage(warning, 50);
    // An error ends the run with status 1 before any action starts, whereas warnings are logged
    // and the run goes on.
    if (!check.error.isEmpty())
    {
        if (log)
            log->addMessage(check.error, 150);
        return 1;
    }
    int status = 0;
    for (BuildAction const kind : options.actions)
    {
        // The loop continues instead of breaking off, so that each action left out gets its own
        // line in the log.
        if (log && log->cancelRequested(guard.id))
        {
            String id;
            StringStream<BuildAction>::toString(kind, id);
            log->addMessage(id.append(" not run: Cancel Requested"), 150);
            status = 1;
            continue;
        }
        // A failure does not stop the sequence: if the second of three actions fails, the third
        // still runs and the status is 1.
        if (!RunOne(kind, options, lookup, log))
            status = 1;
    }
    return status;
}

void RunStartupActions(DesignObjectLookup* lookup)
{
    StartupOptions const options = ParseStartupOptions(ApplicationResource::startup_options.get());
    if (options.actions.isEmpty())
    {
        // A mistyped kind must not open the window (or, without a display, blame the display).
        StartupOptionsCheck const check = CheckStartupOptions(options);
        if (check.error.isEmpty())
            return;
        std::fprintf(stderr, "%s\n", check.error.c_str());
        std::fflush(stderr);
        ApplicationResource::CloseApp(false, Buffer<String>(), 1);
        return;
    }
    // Set before the first action, so that code called during the run already sees
    // HeadlessRunActive as true.
    g_headless_run = true;
    Log log;
    STDOutputStream console;
    log.addStream(&console, false);
    std::unique_ptr<DesignObjectLookup> own_lookup;
    if (lookup == nullptr)
    {
        own_lookup = std::make_unique<DesignObjectLookup>();
        lookup = own_lookup.get();
    }
    int status = 0;
    {
        // The inner scope ends the watch before the signal is read below. By then signals are
        // ignored and the watcher is joined, so it can no longer touch the log.
        StopSignalWatch const watch(log);
        status = RunBuildActions(options, *lookup, &log);
    }
    if (int const signal = g_stop_signal.load(); signal != 0)
    {
        log.addMessage(String("Stopped by signal ").append(signal), 150);
        // Follows the shell convention for a process ended by a signal: SIGTERM, 15, gives 143. It
        // replaces the run's own status even when the actions succeeded.
        status = 128 + signal;
    }
    // Detached before the program closes, so the log holds no pointer to this local stream.
    log.removeStream(&console);
    ApplicationResource::CloseApp(false, Buffer<String>(), status);
}

bool HeadlessRunActive()
{
    return g_headless_run;
}
} // namespace KALTO
