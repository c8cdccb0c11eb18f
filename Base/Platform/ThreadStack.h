#pragma once
#include <cstdint>

namespace KALTO::Platform
{
/// Gives the calling thread an alternate signal stack of 64 KiB, so that a crash handler can
/// still run after the thread overflowed its own stack, and records the thread's stack guard
/// range for the crash report. The destructor takes the alternate stack away again.
class AlternateSignalStack
{
  public:
    AlternateSignalStack();
    ~AlternateSignalStack();
    AlternateSignalStack(AlternateSignalStack const&) = delete;
    AlternateSignalStack& operator=(AlternateSignalStack const&) = delete;

    static constexpr unsigned int Size = 64 * 1024;

  private:
    void* m_stack = nullptr;
};

/// For threads the system did not start through Thread (the program's first thread): installs
/// an alternate signal stack that stays for the thread's life. Does nothing when it has one.
void InstallAlternateSignalStack();

/// The calling thread's stack guard range [low, high) as recorded when the alternate stack was
/// installed; false when nothing was recorded. Safe to call from a signal handler.
bool CurrentThreadGuardRange(std::uintptr_t& low, std::uintptr_t& high) noexcept;
}  // namespace KALTO::Platform
