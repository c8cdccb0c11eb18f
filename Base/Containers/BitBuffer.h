#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace KALTO
{
/// A growable array of booleans, one bit an element, stored in whole bytes.
/// n bits take ((n - 1) / 8 + 1) bytes; the capacity is reported in bits (bytes * 8), and at
/// one past the capacity the block grows to capacity * 3 / 16 + 1 bytes.
class BitBuffer
{
  public:
    BitBuffer() noexcept = default;
    explicit BitBuffer(std::uint32_t bits) { setSize(bits); }
    BitBuffer(BitBuffer const&) = delete;
    BitBuffer& operator=(BitBuffer const&) = delete;
    ~BitBuffer() { std::free(m_bytes); }

    std::uint32_t size() const noexcept { return m_size; }
    std::uint32_t capacity() const noexcept { return m_capacityBytes * 8u; }

    bool get(std::uint32_t i) const noexcept { return (m_bytes[i >> 3] >> (i & 7u)) & 1u; }
    void set(std::uint32_t i, bool value) noexcept
    {
        std::uint8_t const mask = static_cast<std::uint8_t>(1u << (i & 7u));
        if (value)
            m_bytes[i >> 3] |= mask;
        else
            m_bytes[i >> 3] &= static_cast<std::uint8_t>(~mask);
    }

    /// Sets every bit to the value.
    void fill(bool value) noexcept
    {
        if (m_capacityBytes)
            std::memset(m_bytes, value ? 0xFF : 0, m_capacityBytes);
    }

    /// Raises or lowers the size; new bits are cleared.
    void setSize(std::uint32_t bits)
    {
        std::uint64_t const capacityBits = capacity();
        if (bits > capacityBits)
        {
            std::uint64_t bytes = (static_cast<std::uint64_t>(bits) - 1) / 8 + 1;
            if (bits == capacityBits + 1 && capacityBits > 0)
                bytes = capacityBits * 3 / 16 + 1;
            void* grown = std::realloc(m_bytes, static_cast<std::size_t>(bytes));
            if (!grown)
                throw std::bad_alloc();
            m_bytes = static_cast<std::uint8_t*>(grown);
            std::memset(m_bytes + m_capacityBytes, 0, static_cast<std::size_t>(bytes - m_capacityBytes));
            m_capacityBytes = static_cast<std::uint32_t>(bytes);
        }
        m_size = bits;
    }

  private:
    std::uint8_t* m_bytes = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_capacityBytes = 0;
};
}  // namespace KALTO
