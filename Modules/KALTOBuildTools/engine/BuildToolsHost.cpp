/*
 * Implements the headless behaviour of the host's services and holds the one installed host.
 * Current picks the installed host, or a static headless one when there is none, under the same
 * mutex that Install uses to swap it. Current returns a plain reference and the lock ends with the
 * call, so a caller must not keep that reference across an Install, which drops the previous host.
 */
#include "Modules/KALTOBuildTools/engine/BuildToolsHost.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Logging/InfoPipe.h"
#include "Modules/KALTOBuildTools/engine/BuildRunRegistry.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace KALTO
{
namespace
{
std::mutex g_host_mutex;
std::shared_ptr<BuildToolsHost> g_host;

/// Percent-escapes of a file address ("%20" and the like) back to bytes.
String Unescape(String const& text)
{
    String out;
    for (unsigned int i = 0; i < text.size(); ++i)
    {
        // Both characters after '%' must exist and be hex digits; otherwise the '%' is copied as
        // it stands. The casts matter because isxdigit is undefined for negative char values.
        bool const escape = text[i] == '%' && i + 2 < text.size() &&
                            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                            std::isxdigit(static_cast<unsigned char>(text[i + 2]));
        if (!escape)
        {
            out.append(text[i]);
            continue;
        }
        char const digits[3] = {text[i + 1], text[i + 2], '\0'};
        out.append(static_cast<char>(std::strtol(digits, nullptr, 16)));
        // Skips the two digits; the loop adds one more. In "a%20b" the escape at 1 yields byte 32,
        // i becomes 3, and the loop goes on at 'b', index 4.
        i += 2;
    }
    return out;
}
} // namespace

String BuildToolsHost::ErrorText(Exception const& error)
{
    String text = error.title().translation();
    String const message = error.message().translation();
    if (!message.isEmpty())
        text.append(": ").append(message);
    return text;
}

void BuildToolsHost::reportError(Exception const& error, InfoPipe* log)
{
    String const text = ErrorText(error);
    if (log)
        log->addMessage(text, 150);
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool BuildToolsHost::playSound(String const&)
{
    return false;
}

bool BuildToolsHost::textToSpeech(String const&)
{
    return false;
}

bool BuildToolsHost::download(String const& address, InfoPipe* log, unsigned int progress_id,
                              Buffer<unsigned char>& bytes)
{
    if (!address.beginsWith(String("file://")))
    {
        if (log)
            log->addMessage("No web downloader available", 150);
        return false;
    }
    File const file(Unescape(address.substr(7)));
    if (!file.exists() || file.isDirectory())
    {
        if (log)
            log->addMessage(String("Input does not exist: ").append(file.getPath()), 150);
        return false;
    }
    // Assigned only after the checks, so a refused address leaves the caller's bytes untouched.
    bytes = File(file).getData();
    if (log)
        log->setProgress(progress_id, 1.0f);
    return true;
}

void BuildToolsHost::exitSoftware(int status)
{
    // The cancel comes first so that the wait has something to end. The wait's result is ignored:
    // the program closes even if a thread is still running after the limit.
    BuildRunRegistry::cancelAll(nullptr);
    BuildRunRegistry::waitAll(TimeSpan(5.0));
    ApplicationResource::CloseApp(false, Buffer<String>(), status);
}

BuildToolsHost& BuildToolsHost::Current()
{
    static BuildToolsHost headless;
    std::lock_guard<std::mutex> guard(g_host_mutex);
    return g_host ? *g_host : headless;
}

void BuildToolsHost::Install(std::unique_ptr<BuildToolsHost> host)
{
    std::lock_guard<std::mutex> guard(g_host_mutex);
    g_host = std::move(host);
}
} // namespace KALTO
