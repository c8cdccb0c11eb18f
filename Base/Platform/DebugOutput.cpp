/*
 * Sends debug text to stderr while a tracer is attached or the environment asks for it.
 * WriteDebugOutput() asks IsDebugOutputEnabled() on each non-empty message; that checks the
 * environment first and then tracerAttached(), which answers from two atomics and reads /proc
 * again when its answer is a second old.
 */
#include "Base/Platform/DebugOutput.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace KALTO::Platform
{
namespace
{
// Reading /proc on every message would dominate the cost of the debug stream, so the answer is kept
// for a second: a debugger attached later is noticed within that time.
constexpr std::int64_t TracerCheckInterval = 1'000'000'000;
// Needs its own test before the age is computed, since subtracting INT64_MIN from the current time
// would overflow.
constexpr std::int64_t NeverChecked = INT64_MIN;

std::atomic<std::int64_t> s_lastTracerCheck{NeverChecked};
std::atomic<bool> s_tracerAttached{false};

std::int64_t steadyNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Reports no tracer when the file cannot be read or the line is missing.
bool readTracerAttached()
{
    int const fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    std::size_t used = 0;
    while (used < sizeof(buffer) - 1)
    {
        ssize_t const got = read(fd, buffer + used, sizeof(buffer) - 1 - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    close(fd);
    buffer[used] = 0;
    // The leading newline ties the match to the start of a line. "TracerPid:" followed by 1234
    // counts as attached, by 0 as not.
    char const* line = std::strstr(buffer, "\nTracerPid:");
    if (!line)
        return false;
    line += std::strlen("\nTracerPid:");
    while (*line == ' ' || *line == '\t')
        ++line;
    return *line >= '1' && *line <= '9';
}

bool tracerAttached()
{
    std::int64_t const now = steadyNanoseconds();
    std::int64_t last = s_lastTracerCheck.load(std::memory_order_acquire);
    if (last != NeverChecked && now - last < TracerCheckInterval)
        return s_tracerAttached.load(std::memory_order_relaxed);
    // One thread refreshes the answer; the others use the previous one meanwhile.
    if (s_lastTracerCheck.compare_exchange_strong(last, now, std::memory_order_acq_rel))
        s_tracerAttached.store(readTracerAttached(), std::memory_order_relaxed);
    return s_tracerAttached.load(std::memory_order_relaxed);
}

bool forcedByEnvironment()
{
    char const* value = std::getenv("KALTO_DEBUG_OUTPUT");
    // Exactly "1" counts; "10", "true" or an empty value do not.
    return value && value[0] == '1' && value[1] == 0;
}
} // namespace

bool IsDebugOutputEnabled()
{
    return forcedByEnvironment() || tracerAttached();
}

void WriteDebugOutput(char const* text, std::size_t length)
{
    if (!text || length == 0 || !IsDebugOutputEnabled())
        return;
    while (length > 0)
    {
        ssize_t const written = write(STDERR_FILENO, text, length);
        // Errors other than an interruption drop the rest of the message.
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void WriteDebugOutput(char const* text)
{
    if (text)
        WriteDebugOutput(text, std::strlen(text));
}
} // namespace KALTO::Platform
