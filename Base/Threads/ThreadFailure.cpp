/*
 * Turns what escapes a worker's function into one report line and a false return, so the calling
 * thread can carry on. RunReportingFailure() catches from the most detailed type down to the
 * catch-all and hands a title and a message to Report(). Report() names the calling thread, so it
 * has to run on the thread that failed.
 */
#include "Base/Threads/ThreadFailure.h"

#include "Base/Errors/Exception.h"
#include "Base/Platform/DebugOutput.h"
#include "Base/Text/String.h"
#include "Base/Threads/Thread.h"

#include <cstdio>
#include <exception>

namespace KALTO
{
namespace
{
void Report(String const& title, String const& message)
{
    String text("Thread \"");
    text += Thread::CurrentThreadName();
    text += "\" failed: ";
    text += title;
    if (!message.isEmpty())
    {
        text += ": ";
        text += message;
    }
    text += "\n";
    // The debugger output goes to stderr as well while it is on: write the line there once.
    if (!Platform::IsDebugOutputEnabled())
    {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
    Platform::WriteDebugOutput(text.c_str(), text.size());
}
} // namespace

bool RunReportingFailure(std::function<void()> const& function)
{
    try
    {
        function();
        return true;
    }
    catch (Exception const& e)
    {
        // Always the en_US texts, so the line does not depend on the user's language.
        Report(e.title().translation(String("en_US")), e.message().translation(String("en_US")));
    }
    catch (std::exception const& e)
    {
        Report(String("Native Exception"), String(e.what()));
    }
    catch (...)
    {
        Report(String("Unknown Error"), String());
    }
    return false;
}
} // namespace KALTO
