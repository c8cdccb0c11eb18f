// Replaces the global operator new of a benchmark program with one that counts allocations. Include it in
// exactly one source of the program.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace KALTO::Bench
{
/// Allocations made through operator new since the program started.
inline std::atomic<std::uint64_t> g_allocations{0};
} // namespace KALTO::Bench

void* operator new(std::size_t size)
{
    KALTO::Bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
