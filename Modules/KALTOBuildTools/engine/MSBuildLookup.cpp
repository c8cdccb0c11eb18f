/*
 * Finds MSBuild by running a locator program and reading the installation folder from its output.
 * The locator's path is resolved and checked, then the program runs with a log whose attached
 * reader keeps the reported folder, while a second thread cancels that log if the time runs out.
 * The folder plus a fixed relative path goes into the msbuild_location option only if that file
 * exists. Every failure on the way leaves the option as it was.
 */
#include "Modules/KALTOBuildTools/engine/MSBuildLookup.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/LocalApplicationLauncher.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Logging/Log.h"
#include "Base/Logging/LogMessage.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace KALTO
{
namespace
{
constexpr char const* LocatorPath = "%ProgramFiles(x86)%/Microsoft Visual Studio/Installer/vswhere.exe";
constexpr char const* MSBuildPart = "MSBuild/Current/Bin/amd64/MSBuild.exe";
constexpr auto LocatorWait = std::chrono::seconds(10);
} // namespace

VSWhereOutputReader::~VSWhereOutputReader()
{
    // Detaches while the object is still whole, so no pipe is left pointing at a destroyed stream.
    detachFromAllPipes();
}

void VSWhereOutputReader::addMessage(LogMessage const& message)
{
    String const& text = message.rawMessage();
    if (!text.hasSubString("installationPath:"))
        return;
    unsigned int const colon = text.indexOf(':');
    // In "installationPath: C:\VS" the first colon is at 16 and the folder starts at 18; the
    // drive's colon plays no part. A line that ends right at the colon gives an empty path.
    installation_path = colon + 2 <= text.size() ? text.substr(colon + 2) : String();
}

void LocateMSBuild()
{
    LocateMSBuild(String(LocatorPath));
}

void LocateMSBuild(String const& locator)
{
    String const resolved = ApplicationResource::ResolveEnvironmentalVariables(locator);
    // A reference left unresolved names no locator on this machine.
    unsigned int const percent = resolved.indexOf('%');
    // Two percent signs count as an unresolved reference; a single one passes, since it can be
    // part of a file name.
    if (resolved.isEmpty() || resolved.hasSubString("$(") ||
        (percent < resolved.size() && resolved.indexOf('%', percent + 1) < resolved.size()))
        return;
    File program(resolved);
    program.expandEnvironmentalVars();
    if (!program.exists() || program.isDirectory())
        return;

    Log log;
    VSWhereOutputReader reader;
    log.addStream(&reader, false);

    // The locator gets a bounded time; then it is ended through the log's cancel.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool timed_out = false;
    std::thread watchdog(
        [&]()
        {
            std::unique_lock<std::mutex> guard(mutex);
            // The predicate covers both a spurious wake-up and a locator that ended before this
            // thread began to wait.
            if (!finished.wait_for(guard, LocatorWait, [&] { return done; }))
            {
                timed_out = true;
                static_cast<InfoPipe&>(log).requestCancel();
            }
        });
    bool ran = true;
    try
    {
        LocalApplicationLauncher launcher(program.getPath());
        launcher.log = &log;
        launcher.waitForExit = true;
        launcher.hideWindow = true;
        launcher.execute();
    }
    catch (Exception const&)
    {
        // Only noted, not returned: the watchdog must be joined first, because destroying a
        // joinable std::thread terminates the program.
        ran = false;
    }
    {
        std::lock_guard<std::mutex> guard(mutex);
        done = true;
    }
    finished.notify_all();
    // After the join timed_out can be read without the mutex, and the locals that the thread
    // captured by reference are no longer in use.
    watchdog.join();
    log.removeStream(&reader);
    if (!ran || timed_out || reader.installation_path.isEmpty())
        return;

    String candidate_text = reader.installation_path;
    // "C:/VS" and "C:/VS/" both become "C:/VS/MSBuild/Current/Bin/amd64/MSBuild.exe".
    if (!candidate_text.endsWith(String("/")))
        candidate_text.append('/');
    candidate_text.append(MSBuildPart);
    File const candidate(candidate_text);
    if (!candidate.exists() || candidate.isDirectory())
        return;
    if (BuildToolsOptions::msbuild_location.value.get() != candidate.getPath())
        BuildToolsOptions::msbuild_location.value.set(candidate.getPath());
}
} // namespace KALTO
