/*
 * Draws guard ids from an atomic counter, so concurrent callers get different ones.
 */
#include "Base/Logging/InfoPipe.h"

#include <atomic>

namespace KALTO
{
unsigned int InfoPipe::NewGuardID()
{
    static std::atomic<unsigned int> s_counter{0};
    return s_counter.fetch_add(1, std::memory_order_relaxed) + 1;
}
} // namespace KALTO
