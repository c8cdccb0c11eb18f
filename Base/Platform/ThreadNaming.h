#pragma once
#include <cstddef>

namespace KALTO::Platform
{
/// The kernel's id of the calling thread (gettid). Cached per thread; the main thread's id equals the process id.
unsigned int CurrentThreadId() noexcept;

/// How many bytes of a UTF-8 name fit the kernel's 15-byte thread name without splitting a character.
std::size_t ThreadNameLength(char const* name, std::size_t length) noexcept;

/// Names the calling thread for ps, top and debuggers. The kernel keeps at most 15 bytes, so longer
/// names are cut at a character boundary; the caller keeps the whole name itself.
void SetCurrentThreadName(char const* name, std::size_t length) noexcept;
} // namespace KALTO::Platform
