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

/// The integer reader of every integer width: an optional sign ('+' only for unsigned types), then decimal
/// digits up to the first other character, which is where reading stops. More digits than the type's largest
/// value has, a value that does not fit, or no digit at all give the type's invalid value: the smallest value
/// for signed types, the largest for unsigned ones (so the smallest signed value itself cannot be read). When
/// `end` is given it receives the first character not read (null for a null text).
#define KALTO_INTEGER_STRINGSTREAM(Type)                                                                               \
    template <> class StringStream<Type>                                                                               \
    {                                                                                                                  \
      public:                                                                                                          \
        static Type Parse(char const* text, char const** end = nullptr);                                               \
    };
KALTO_INTEGER_STRINGSTREAM(signed char)
KALTO_INTEGER_STRINGSTREAM(short)
KALTO_INTEGER_STRINGSTREAM(int)
KALTO_INTEGER_STRINGSTREAM(long)
KALTO_INTEGER_STRINGSTREAM(long long)
KALTO_INTEGER_STRINGSTREAM(unsigned char)
KALTO_INTEGER_STRINGSTREAM(unsigned short)
KALTO_INTEGER_STRINGSTREAM(unsigned int)
KALTO_INTEGER_STRINGSTREAM(unsigned long)
KALTO_INTEGER_STRINGSTREAM(unsigned long long)
#undef KALTO_INTEGER_STRINGSTREAM

template <> class StringStream<float>
{
  public:
    /// Reads one decimal number at the start of a zero-terminated text and returns its value, correctly
    /// rounded to the nearest float. Accepted: an optional '+' or '-'; then either a '.' or an optional second
    /// '+' followed by an integer part of at most 10 digits that fits an unsigned 32-bit value; a '.' and the
    /// fraction digits; an 'e' or 'E' with an optional sign and the exponent digits, read as far as the
    /// double reader reads them. An exponent marker without digits keeps the value of the digits before it;
    /// a value beyond the float range gives the infinity or zero that it rounds to. Text without a number,
    /// an integer part that is too long, and a null text give `fallback`. When `end` is given it receives
    /// the first character not read (null for a null text).
    static float Parse(char const* text, char const** end, float fallback);
};
} // namespace KALTO
