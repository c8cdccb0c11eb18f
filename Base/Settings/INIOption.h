#pragma once
#include <cstdint>
#include <cstdio>

namespace KALTO
{
class Scanner;
class String;

/// The binder of one label of an INIFactory to one typed value of its caller: it turns the value into INI
/// text and binary bytes and back. The factory that holds a binder owns it; the bound value is the
/// caller's.
class INIOption
{
  public:
    INIOption() = default;
    INIOption(INIOption const&) = default;
    INIOption& operator=(INIOption const&) = default;
    virtual ~INIOption() = default;

    /// Takes the next value text from the scanner and sets the bound value from it.
    virtual void readFromScanner(Scanner& scanner);
    /// Sets the bound value from escaped INI text (the text is consumed). An empty text changes nothing.
    virtual void setFromINIString(String& text) = 0;
    /// The bound value as escaped INI text.
    virtual String toINIString() const = 0;
    /// Writes the value's binary record part: its length as 32-bit little-endian number, then its bytes.
    virtual void writeBinary(std::FILE* stream) const = 0;
    /// Sets the bound value from the bytes of a binary record of the given length.
    virtual void setFromBinary(unsigned char const* bytes, std::uint32_t length) = 0;
    /// A binder of the same kind bound to the same value.
    virtual INIOption* clone() const = 0;

    /// A secret value is written to files but never to logs.
    bool isSecret() const { return m_secret; }
    void setSecret(bool secret) { m_secret = secret; }

  private:
    bool m_secret = false;
};
} // namespace KALTO
