#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace KALTO
{
class String;

/// Writes a time or duration format: each step replaces one letter token by its value. Tokens are
/// recognised only in characters that came from the format, never in text put in by an earlier step,
/// so a weekday name such as "Monday" is not taken for a month token.
class TimeFormatWriter
{
  public:
    TimeFormatWriter(char const* format, std::size_t length);

    /// True when the token occurs in what is left of the format.
    bool contains(std::string_view token, bool ignoreCase = false) const;
    /// Replaces every occurrence, left to right; returns whether there was one.
    bool replace(std::string_view token, std::string_view value, bool ignoreCase = false);

    String result() const;

    /// Decimal text of a number, with a minus sign when negative; `twoDigits` puts one 0 before a
    /// text of a single character.
    static std::string Number(std::int64_t value, bool twoDigits = false);

  private:
    bool matchesAt(std::size_t position, std::string_view token, bool ignoreCase) const;

    std::string m_text;
    // One byte per byte of m_text: 1 where it still holds a character of the format.
    std::string m_fromFormat;
};
} // namespace KALTO
