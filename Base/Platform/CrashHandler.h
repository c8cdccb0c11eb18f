#pragma once
#include <cstddef>

namespace KALTO::Platform
{
/// Signal handling for crash reports. On SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and SIGABRT the handler
/// asks the provider for the report folder (a path ending with "/", or null for no report), writes a text
/// report there and lets the signal end the process as it would have. The handler only makes
/// async-signal-safe calls: it takes no lock and allocates nothing.
namespace CrashHandler
{
/// Returns the report folder, or null when no report is wanted; called inside the signal handler, so it
/// must only read memory.
using FolderProvider = char const* (*)();

/// Installs the handler for the crash signals (again, if another handler replaced it), gives the calling
/// thread an alternate signal stack, loads what backtrace() needs and caches the local UTC offset. An
/// uncaught C++ exception keeps its what() text for the report, then aborts.
void Install(FolderProvider provider);

/// Writes the report of a crash into an open descriptor: "Exception: <name>" (or "Unknown Exception..."),
/// 66 "-", up to six "  Function: " frames, then the signal, its code, the fault address, the thread, the
/// uncaught-exception text if any and a copy of /proc/self/maps. Async-signal-safe.
void WriteReport(int fd, int signal, int code, void const* address, bool in_stack_guard);

/// The report file name for a local time: "YYYY_MM_DD_HH_mm_ss.dmp", or with "(n)" before ".dmp" for n > 1.
/// Writes at most `size` bytes including the zero; returns the length. Async-signal-safe.
std::size_t ReportName(char* out, std::size_t size, long long local_seconds, unsigned int n);

/// The local UTC offset in seconds cached at installation.
long long CachedUtcOffset();
} // namespace CrashHandler
} // namespace KALTO::Platform
