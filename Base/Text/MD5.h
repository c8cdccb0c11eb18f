#pragma once
#include <cstdint>

namespace KALTO
{
class UUID;

/// One running MD5 computation (RFC 1321). Lives in the caller's frame; allocates nothing.
class MD5
{
  public:
    MD5() noexcept;

    /// Adds count bytes to the message; zero adds nothing.
    void update(void const* data, std::uint32_t count) noexcept;
    /// Finishes the message, writes the 16-byte digest (RFC byte order) into result and
    /// wipes the whole state to zero bytes.
    void finalize(UUID& result) noexcept;

  private:
    void _transform(unsigned char const* block) noexcept;

    // Message length in bytes: the low word modulo 2^29 (so that it times 8 fits 32 bits), the high word the rest.
    std::uint32_t _count[2];
    std::uint32_t _state[4];
    unsigned char _buffer[64];
    std::uint32_t _block[16];
};
} // namespace KALTO
