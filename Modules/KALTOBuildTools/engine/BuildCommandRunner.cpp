/*
 * Runs a list of commands one after another on the calling thread, and offers a wait that a cancel
 * can cut short. Each command is reduced to a program and its arguments, logged, then started and
 * waited for. A failed command makes the result false but does not stop the list, while a cancel
 * request seen between two commands does. The pipe carries both the log lines and the cancel
 * request.
 */
#include "Modules/KALTOBuildTools/engine/BuildCommandRunner.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/LocalApplicationLauncher.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Text/TranslatedString.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace KALTO
{
// A program that can't be started and one that ends with a nonzero exit code both give false and a
// line at 150. Only errors of type Exception are turned into a result here.
bool RunProgram(InfoPipe& log, String const& program, Buffer<String> const& arguments)
{
    LocalApplicationLauncher launcher(program);
    launcher.argumentList = arguments;
    launcher.log = &log;
    launcher.waitForExit = true;
    launcher.hideWindow = true;
    try
    {
        launcher.execute();
    }
    catch (Exception const& error)
    {
        String text = error.title().translation();
        String const message = error.message().translation();
        if (!message.isEmpty())
            text.append(": ").append(LocalApplicationLauncher::HideUserInfo(message));
        log.addMessage(text, 150);
        return false;
    }
    // The exit code means something only because execute() was told to wait for the program to
    // end.
    int const code = launcher.exitCode();
    if (code == 0)
        return true;
    log.addMessage(String("Exit code ")
                       .append(String(std::to_string(code).c_str()))
                       .append(": ")
                       .append(LocalApplicationLauncher::HideUserInfo(program)),
                   150);
    return false;
}

// An empty list succeeds, unless the caller's pipe is otherwise at fault, because no command is
// there to fail.
bool RunCommandList(InfoPipe& log, Buffer<BuildCommand> const& list)
{
    bool result = true;
    for (BuildCommand const& command : list)
    {
        if (log.cancelRequested())
        {
            log.addMessage("Cancel Requested", 150);
            return false;
        }
        // Working copies, so unwrapping CALL leaves the caller's list unchanged.
        String program = command.program;
        Buffer<String> given = command.arguments;
        if (command.isCall())
        {
            // A bare CALL has nothing to start: it counts as a failure and the next command still
            // gets its turn.
            if (given.isEmpty())
            {
                log.addMessage("Running: ", 10);
                log.addMessage("Startup Error: no program given", 150);
                result = false;
                continue;
            }
            // CALL with the arguments "tool" and "-v" becomes the program "tool" with the single
            // argument "-v".
            program = given[0];
            given.removeAt(0);
        }
        Buffer<String> passed = given;
        if (!command.separate)
        {
            String joined;
            for (unsigned int i = 0; i < given.size(); ++i)
            {
                if (i > 0)
                    joined.append(' ');
                // Each argument is made safe before joining, because the split below sees only one
                // text and no longer knows where an argument ended.
                joined.append(ApplicationResource::MakeSafeForCommandLine(given[i]));
            }
            passed = LocalApplicationLauncher::SplitArguments(joined);
        }
        // Program and arguments pass through HideUserInfo for the log only; the program is started
        // with the real texts.
        String const shown = LocalApplicationLauncher::HideUserInfo(program);
        log.addMessage(String("Running: ").append(shown), 10);
        if (!command.arguments.isEmpty())
            log.addMessage("Args:", 10);
        for (String const& argument : passed)
            log.addMessage(String("  ").append(LocalApplicationLauncher::HideUserInfo(argument)), 10);
        if (program.isEmpty())
        {
            log.addMessage("Startup Error: no program given", 150);
            result = false;
        }
        else
            result = RunProgram(log, program, passed) && result;
        // Also written when the command failed, so it marks the end of the attempt and not its
        // success.
        log.addMessage(String("Finished Running: ").append(shown), 10);
    }
    return result;
}

// The cancel is tested before the time, so a pending cancel gives false even for a wait of zero. A
// negative time counts as zero.
bool SleepUnlessCancelled(InfoPipe const& log, std::int64_t nanoseconds)
{
    // 100 ms in nanoseconds, the longest sleep between two looks at the cancel request.
    constexpr std::int64_t Step = 100'000'000;
    auto const end =
        std::chrono::steady_clock::now() + std::chrono::nanoseconds(std::max<std::int64_t>(nanoseconds, 0));
    while (true)
    {
        if (log.cancelRequested())
            return false;
        auto const now = std::chrono::steady_clock::now();
        if (now >= end)
            return true;
        auto const left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - now).count();
        // A wait of 250 ms sleeps about 100, 100 and 50 ms; the smaller value keeps the last step
        // from running a full 100 ms.
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(left, Step)));
    }
}
} // namespace KALTO
