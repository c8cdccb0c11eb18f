#pragma once
#include "Base/Text/BitReference.h"
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;

/// A set of eight flags in one byte: bit i stands for the value 2 to the power i.
class BitFlag
{
  public:
    constexpr BitFlag() = default;
    constexpr BitFlag(std::uint8_t flags) : m_flags(flags) {}

    constexpr std::uint8_t flags() const { return m_flags; }
    constexpr operator std::uint8_t() const { return m_flags; }
    constexpr bool hasBit(unsigned int bit) const { return bit < 8 && (m_flags >> bit) & 1u; }
    constexpr void setBit(unsigned int bit, bool on)
    {
        if (bit >= 8)
            return;
        m_flags = static_cast<std::uint8_t>(on ? m_flags | (1u << bit) : m_flags & ~(1u << bit));
    }
    /// The bit as a reference that reads and writes it in this set.
    BitReference operator[](unsigned int bit) { return BitReference(&m_flags, bit); }
    bool operator[](unsigned int bit) const { return hasBit(bit); }

    constexpr bool operator==(BitFlag const&) const = default;

  private:
    std::uint8_t m_flags = 0;
};

/// The byte as an unsigned 8-bit number ("16" for bit 4 alone), read by the unsigned 8-bit reader.
template <> class StringStream<BitFlag>
{
  public:
    static void toString(BitFlag const& value, String& text);
    static void fromString(String const& text, BitFlag& value);
    static char const* getValidRegex();
};
} // namespace KALTO
