#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;
class TranslatedString;

/// One bit of a flag byte held elsewhere: reading and assigning go to that byte. The byte must outlive the
/// reference; bit indices of 8 and above read as false and are never written.
class BitReference
{
  public:
    constexpr BitReference(std::uint8_t* byte, std::uint32_t bit) : m_byte(byte), m_bit(bit) {}

    constexpr bool value() const { return m_bit < 8 && (*m_byte >> m_bit) & 1u; }
    constexpr operator bool() const { return value(); }
    /// Sets or clears the referenced bit (not the reference).
    constexpr BitReference& operator=(bool on)
    {
        if (m_bit < 8)
            *m_byte = static_cast<std::uint8_t>(on ? *m_byte | (1u << m_bit) : *m_byte & ~(1u << m_bit));
        return *this;
    }
    constexpr BitReference& operator=(BitReference const& other) { return *this = other.value(); }
    constexpr BitReference(BitReference const&) = default;

    std::uint8_t* byte() const { return m_byte; }
    std::uint32_t bit() const { return m_bit; }

  private:
    std::uint8_t* m_byte;
    std::uint32_t m_bit;
};

/// "True" or "False"; reading sets the bit when the text starts with '1', 'T' or 't' and clears it otherwise.
template <> class StringStream<BitReference>
{
  public:
    static void toString(BitReference const& value, String& text);
    static void fromString(String const& text, BitReference& value);
    /// The translated word "True" or "False", as for a bool.
    static void toDisplayString(BitReference const& value, TranslatedString& display);
    static char const* getValidRegex();
};
} // namespace KALTO
