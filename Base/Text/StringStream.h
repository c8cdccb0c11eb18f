#pragma once
#include <string>

namespace KALTO
{
class String;
class TranslatedString;
class PasswordString;
class UUID;
template <typename T> class Angle;

/// The text conversions of one value type: a class with static members only and no state. Each type that has
/// a text form specialises it; the specialisation is the one place that decides how such a value is written
/// and read back.
///
/// The members, where a type has them: `fromString(text, value)` reads the text into the value, and text that
/// cannot be read gives the type's invalid value (never an exception); `toString(value, text)` appends the
/// value's text (it never clears the text first); `toDisplayString(value, display)` assigns a translatable
/// display text; `getValidRegex()` gives the expression (ECMAScript, matched against the whole text) that
/// editors use to refuse typed text before it is read.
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

    /// The shortest text that reads back to the same value ("NaN", "Infinity", "-Infinity").
    static void toString(double const& value, String& text);
    /// Parse with NaN as the fallback; the infinities' texts ("Infinity", "inf", with a sign) read as them.
    static void fromString(String const& text, double& value);
    static char const* getValidRegex();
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
        static void toString(Type const& value, String& text);                                                         \
        static void fromString(String const& text, Type& value);                                                       \
        static char const* getValidRegex();                                                                            \
    };
KALTO_INTEGER_STRINGSTREAM(signed char)
KALTO_INTEGER_STRINGSTREAM(short)
KALTO_INTEGER_STRINGSTREAM(int)
KALTO_INTEGER_STRINGSTREAM(long)
KALTO_INTEGER_STRINGSTREAM(long long)
KALTO_INTEGER_STRINGSTREAM(unsigned char)
KALTO_INTEGER_STRINGSTREAM(unsigned short)
KALTO_INTEGER_STRINGSTREAM(unsigned long)
KALTO_INTEGER_STRINGSTREAM(unsigned long long)
#undef KALTO_INTEGER_STRINGSTREAM

/// As the other integer widths; the invalid value is written "NaN", which reads back as that value.
template <> class StringStream<unsigned int>
{
  public:
    static unsigned int Parse(char const* text, char const** end = nullptr);
    static void toString(unsigned int const& value, String& text);
    static void fromString(String const& text, unsigned int& value);
    /// The decimal text, without a translation id.
    static void toDisplayString(unsigned int const& value, TranslatedString& display);
    static char const* getValidRegex();
};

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

    /// Six decimals in the C locale's form whatever the process locale is ("0.500000"; NaN as "nan" or "-nan",
    /// the infinities as "inf" and "-inf").
    static void toString(float const& value, String& text);
    /// Parse with NaN as the fallback; the infinities' texts ("inf", "Infinity", with a sign) read as them.
    static void fromString(String const& text, float& value);
    static char const* getValidRegex();
};

/// 'T' or 'F'; reads true when the text starts with '1', 'T' or 't'.
template <> class StringStream<bool>
{
  public:
    static void toString(bool const& value, String& text);
    static void fromString(String const& text, bool& value);
    /// The translated word "True" or "False".
    static void toDisplayString(bool const& value, TranslatedString& display);
    static char const* getValidRegex();
};

/// The byte itself; reads the first byte, 0 for the empty text.
template <> class StringStream<char>
{
  public:
    static void toString(char const& value, String& text);
    static void fromString(String const& text, char& value);
    static char const* getValidRegex();
};

/// One UTF-16 unit as the one to three UTF-8 bytes of its value; reads the first UTF-8 character (a sequence
/// cut short by the end of the text counts as its first byte). The empty text leaves the value unchanged.
template <> class StringStream<char16_t>
{
  public:
    static void toString(char16_t const& value, String& text);
    static void fromString(String const& text, char16_t& value);
    static char const* getValidRegex();
};

/// The angle's value as double text.
template <> class StringStream<Angle<double>>
{
  public:
    static void toString(Angle<double> const& value, String& text);
    static void fromString(String const& text, Angle<double>& value);
    static char const* getValidRegex();
};

/// The stored count of units in decimal. Reading takes a single-precision number and truncates it; text that
/// is not a number, or a number outside the integer range, gives the invalid angle.
template <> class StringStream<Angle<int>>
{
  public:
    static void toString(Angle<int> const& value, String& text);
    static void fromString(String const& text, Angle<int>& value);
    static char const* getValidRegex();
};

template <> class StringStream<String>
{
  public:
    static void toString(String const& value, String& text);
    /// Replaces the value by the text.
    static void fromString(String const& text, String& value);
    /// The text read as a translatable text form.
    static void toDisplayString(String const& value, TranslatedString& display);
    static char const* getValidRegex();
};

/// The internal text form, from which an equal value is rebuilt (not the translated text).
template <> class StringStream<TranslatedString>
{
  public:
    static void toString(TranslatedString const& value, String& text);
    static void fromString(String const& text, TranslatedString& value);
    static char const* getValidRegex();
};

/// The masked bytes as they are, in both directions: the plain secret never appears in the text.
template <> class StringStream<PasswordString>
{
  public:
    static void toString(PasswordString const& value, String& text);
    static void fromString(String const& text, PasswordString& value);
    static char const* getValidRegex();
};

template <> class StringStream<std::string>
{
  public:
    static void toString(std::string const& value, String& text);
    static void fromString(String const& text, std::string& value);
    static char const* getValidRegex();
};

/// UTF-8 in the text, UTF-16 in the value. Reading appends to the value (it is not cleared first); characters
/// beyond U+FFFF become surrogate pairs.
template <> class StringStream<std::u16string>
{
  public:
    static void toString(std::u16string const& value, String& text);
    static void fromString(String const& text, std::u16string& value);
    static char const* getValidRegex();
};

/// Reading gives a new array of length + 1 bytes holding the text and its zero; the caller frees it with
/// delete[]. A null pointer writes nothing.
template <> class StringStream<char*>
{
  public:
    static void toString(char* const& value, String& text);
    static void fromString(String const& text, char*& value);
    static char const* getValidRegex();
};

template <> class StringStream<char const*>
{
  public:
    static void toString(char const* const& value, String& text);
    static void fromString(String const& text, char const*& value);
    static char const* getValidRegex();
};

/// UTF-8 in the text, a zero-terminated UTF-16 array in the value. Reading gives a new array of the converted
/// units and a zero; the caller frees it with delete[]. A null pointer writes nothing.
template <> class StringStream<char16_t*>
{
  public:
    static void toString(char16_t* const& value, String& text);
    static void fromString(String const& text, char16_t*& value);
    static char const* getValidRegex();
};

template <> class StringStream<char16_t const*>
{
  public:
    static void toString(char16_t const* const& value, String& text);
    static void fromString(String const& text, char16_t const*& value);
    static char const* getValidRegex();
};

/// 36 characters: the sixteen bytes in storage order as lower-case hexadecimal pairs, grouped 8-4-4-4-12.
/// Reading skips every '-' and takes digits of either case; anything but exactly 32 digits (and dashes) gives
/// the unset identifier.
template <> class StringStream<UUID>
{
  public:
    static void toString(UUID const& value, String& text);
    static void fromString(String const& text, UUID& value);
    static char const* getValidRegex();
};
} // namespace KALTO
