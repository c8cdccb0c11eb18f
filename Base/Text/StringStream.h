#pragma once

namespace KALTO
{
/// The text conversions of one value type: a class with static members only and no state. Each type that has
/// a text form specialises it; the specialisation is the one place that decides how such a value is written
/// and read back.
template <class T> class StringStream;

template <> class StringStream<double>
{
  public:
    /// Reads one decimal number at the start of a zero-terminated text and returns its value, correctly
    /// rounded to the nearest double. Accepted: an optional '+' or '-'; then either a '.' or an optional
    /// second '+' followed by at least one digit; the integer digits; a '.' and the fraction digits; an 'e' or
    /// 'E' with an optional sign and up to five exponent digits (the fifth only while the exponent fits a
    /// signed 16-bit value). A lone '.' reads as 0, and a '-' in front makes the result negative (also -0).
    /// An exponent marker without digits keeps the value of the digits before it; an exponent too large for
    /// 16 bits gives the infinity or the zero that the number as written rounds to.
    /// Text without a number (and a null text) gives `fallback`. When `end` is given it receives the first
    /// character not read (null for a null text).
    static double Parse(char const* text, char const** end, double fallback);
};
} // namespace KALTO
