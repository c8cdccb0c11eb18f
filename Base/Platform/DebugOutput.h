#pragma once
#include <cstddef>

namespace KALTO::Platform
{
/// True while a debugger is attached to the process (TracerPid in /proc/self/status, looked up at most
/// once a second) or while the environment variable KALTO_DEBUG_OUTPUT is "1".
bool IsDebugOutputEnabled();

/// The debugger output channel: writes the bytes unchanged to stderr when IsDebugOutputEnabled(),
/// else does nothing. Safe to call from any thread.
void WriteDebugOutput(char const* text, std::size_t length);

/// The same for a zero-terminated text; a null text writes nothing.
void WriteDebugOutput(char const* text);
} // namespace KALTO::Platform
