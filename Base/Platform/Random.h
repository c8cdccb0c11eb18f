#pragma once
#include <cstddef>

namespace KALTO::Platform
{
/// Fills the buffer with bytes from the kernel's random source (getrandom).
/// Throws std::system_error when the kernel cannot supply them.
void FillRandomBytes(void* buffer, std::size_t length);
}  // namespace KALTO::Platform
