#include "Base/Platform/ThreadStack.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace KALTO::Platform
{
namespace
{
thread_local std::uintptr_t t_guard_low = 0;
thread_local std::uintptr_t t_guard_high = 0;

void RecordGuardRange() noexcept
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return;
    void* stack = nullptr;
    std::size_t size = 0;
    std::size_t guard = 0;
    if (pthread_attr_getstack(&attr, &stack, &size) == 0)
    {
        pthread_attr_getguardsize(&attr, &guard);
        // The first thread reports no guard; the kernel keeps at least one page below its stack.
        if (guard == 0)
            guard = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        // Stacks grow down: the guard lies just below the lowest usable address.
        std::uintptr_t const low = reinterpret_cast<std::uintptr_t>(stack);
        t_guard_low = low - guard;
        t_guard_high = low;
    }
    pthread_attr_destroy(&attr);
}

void* InstallStack()
{
    void* memory = std::malloc(AlternateSignalStack::Size);
    if (!memory)
        return nullptr;
    stack_t ss{};
    ss.ss_sp = memory;
    ss.ss_size = AlternateSignalStack::Size;
    ss.ss_flags = 0;
    if (sigaltstack(&ss, nullptr) != 0)
    {
        std::free(memory);
        return nullptr;
    }
    return memory;
}
}  // namespace

AlternateSignalStack::AlternateSignalStack()
{
    RecordGuardRange();
    m_stack = InstallStack();
}

AlternateSignalStack::~AlternateSignalStack()
{
    if (!m_stack)
        return;
    stack_t current{};
    // Only take the stack away when it is still ours (a library may have installed its own since).
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == m_stack)
    {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    std::free(m_stack);
    t_guard_low = t_guard_high = 0;
}

void InstallAlternateSignalStack()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= AlternateSignalStack::Size)
    {
        if (t_guard_high == 0)
            RecordGuardRange();
        return;
    }
    // Made on the first call, released when the thread ends.
    thread_local AlternateSignalStack held;
}

bool CurrentThreadGuardRange(std::uintptr_t& low, std::uintptr_t& high) noexcept
{
    low = t_guard_low;
    high = t_guard_high;
    return high != 0;
}
}  // namespace KALTO::Platform
