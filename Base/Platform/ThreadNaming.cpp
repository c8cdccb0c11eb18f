#include "Base/Platform/ThreadNaming.h"

#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace KALTO::Platform
{
namespace
{
thread_local unsigned int t_thread_id = 0;

// Only the forking thread lives on in a child, under a new id.
void ForgetThreadIdInChild() noexcept
{
    t_thread_id = 0;
}

int const s_fork_handler = pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild);
} // namespace

unsigned int CurrentThreadId() noexcept
{
    (void)s_fork_handler;
    unsigned int id = t_thread_id;
    if (id == 0)
    {
        id = static_cast<unsigned int>(gettid());
        t_thread_id = id;
    }
    return id;
}

std::size_t ThreadNameLength(char const* name, std::size_t length) noexcept
{
    constexpr std::size_t limit = 15;
    if (length <= limit)
        return length;
    std::size_t cut = limit;
    // Step back over continuation bytes (10xxxxxx) so the cut falls before a lead byte.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

void SetCurrentThreadName(char const* name, std::size_t length) noexcept
{
    char buffer[16];
    std::size_t const used = ThreadNameLength(name, length);
    std::memcpy(buffer, name, used);
    buffer[used] = '\0';
    pthread_setname_np(pthread_self(), buffer);
}
} // namespace KALTO::Platform
