/*
 * Holds the binary record writer and the INIObject specialisations for types whose text or binary
 * form differs from the generic one in the header. Each text reader undoes the INI escapes in the
 * caller's string, leaves the bound value alone when nothing remains, and otherwise parses and
 * stores it. String, TranslatedString, File and KeyEvent put their escaped text into the binary
 * record, so their binary readers go back through setFromINIString. char, Time and Angle<double>
 * keep the generic copy of their bytes.
 */
#include "Base/Settings/INIObject.h"

#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Math/Angle.h"
#include "Base/Settings/KeyEvent.h"
#include "Base/Time/Time.h"

#include <limits>

namespace KALTO
{
// Shifts the length out byte by byte, so the order in the file does not depend on the machine: a
// size of 300 gives the bytes 2C 01 00 00. A size of 0 writes the length alone and does not touch
// data.
void INIBinary::WriteRecord(std::FILE* stream, void const* data, std::uint32_t size)
{
    unsigned char length[4];
    for (int i = 0; i < 4; ++i)
        length[i] = static_cast<unsigned char>(size >> (8 * i));
    std::fwrite(length, 1, 4, stream);
    if (size > 0)
        std::fwrite(data, 1, size, stream);
}

namespace
{
// Text values in binary form are their escaped text; reading stops at a zero byte.
String TextOfRecord(unsigned char const* bytes, std::uint32_t length)
{
    // The length bounds the search, so a record without a zero byte is taken whole.
    std::uint32_t end = 0;
    while (end < length && bytes[end] != 0)
        ++end;
    return String(reinterpret_cast<char const*>(bytes), end);
}

void WriteText(std::FILE* stream, String const& text)
{
    // The terminating zero is not part of the record. An empty text becomes a record of length 0,
    // which changes nothing when it is read back.
    INIBinary::WriteRecord(stream, text.c_str(), text.size());
}
} // namespace

// bool: "T" or "F"; true when the text begins with 1, T or t. One byte in binary form.
template <> void INIFactory::INIObject<bool>::setFromINIString(String& text)
{
    INIFactory::ConvertFromINIString(text);
    if (text.isEmpty())
        return;
    // Only the first character decides. Any other one, a blank included, sets the value to false.
    char const c = text[0];
    set(c == '1' || c == 'T' || c == 't');
}

template <> String INIFactory::INIObject<bool>::toINIString() const
{
    return String(current() ? "T" : "F");
}

template <> void INIFactory::INIObject<bool>::writeBinary(std::FILE* stream) const
{
    // Written as an explicit 0 or 1 in one byte, because the size of bool is left to the
    // implementation.
    unsigned char const byte = current() ? 1 : 0;
    INIBinary::WriteRecord(stream, &byte, 1);
}

template <> void INIFactory::INIObject<bool>::setFromBinary(unsigned char const* bytes, std::uint32_t length)
{
    if (length != 1)
        return;
    set(bytes[0] != 0);
}

// char: the character itself.
template <> void INIFactory::INIObject<char>::setFromINIString(String& text)
{
    INIFactory::ConvertFromINIString(text);
    if (text.isEmpty())
        return;
    set(text[0]);
}

template <> String INIFactory::INIObject<char>::toINIString() const
{
    // One character can become two in the file: a tab is written as a backslash and a t, and the
    // reader turns that back before it takes the first character.
    String text(1u, current());
    INIFactory::ConvertToINIString(text);
    return text;
}

// String: the escaped text, also in binary form.
template <> void INIFactory::INIObject<String>::setFromINIString(String& text)
{
    INIFactory::ConvertFromINIString(text);
    if (text.isEmpty())
        return;
    // Does not go through set(), whose const reference would force a copy; the text is consumed
    // anyway, so it can be moved from.
    if (m_resource)
        m_resource->set(std::move(text));
    else
        *m_value = std::move(text);
}

template <> String INIFactory::INIObject<String>::toINIString() const
{
    String text = current();
    INIFactory::ConvertToINIString(text);
    return text;
}

template <> void INIFactory::INIObject<String>::writeBinary(std::FILE* stream) const
{
    WriteText(stream, toINIString());
}

template <> void INIFactory::INIObject<String>::setFromBinary(unsigned char const* bytes, std::uint32_t length)
{
    String text = TextOfRecord(bytes, length);
    setFromINIString(text);
}

template <> void INIFactory::INIObject<TranslatedString>::writeBinary(std::FILE* stream) const
{
    WriteText(stream, toINIString());
}

template <>
void INIFactory::INIObject<TranslatedString>::setFromBinary(unsigned char const* bytes, std::uint32_t length)
{
    String text = TextOfRecord(bytes, length);
    // There is no text specialisation for this type, so this runs the generic reader with
    // StringStream<TranslatedString>.
    setFromINIString(text);
}

// File: the path.
template <> void INIFactory::INIObject<File>::setFromINIString(String& text)
{
    INIFactory::ConvertFromINIString(text);
    if (text.isEmpty())
        return;
    set(File(text));
}

template <> String INIFactory::INIObject<File>::toINIString() const
{
    String text = current().getPath();
    INIFactory::ConvertToINIString(text);
    return text;
}

template <> void INIFactory::INIObject<File>::writeBinary(std::FILE* stream) const
{
    WriteText(stream, toINIString());
}

template <> void INIFactory::INIObject<File>::setFromBinary(unsigned char const* bytes, std::uint32_t length)
{
    String text = TextOfRecord(bytes, length);
    setFromINIString(text);
}

// KeyEvent: its storage form; a text that is not one gives the all-zero event.
template <> void INIFactory::INIObject<KeyEvent>::setFromINIString(String& text)
{
    INIFactory::ConvertFromINIString(text);
    if (text.isEmpty())
        return;
    KeyEvent event;
    // The event is set whatever the parse gave, so an unreadable text replaces the old event.
    StringStream<KeyEvent>::fromString(text, event);
    set(event);
}

template <> String INIFactory::INIObject<KeyEvent>::toINIString() const
{
    String text;
    StringStream<KeyEvent>::toString(current(), text);
    INIFactory::ConvertToINIString(text);
    return text;
}

template <> void INIFactory::INIObject<KeyEvent>::writeBinary(std::FILE* stream) const
{
    WriteText(stream, toINIString());
}

template <> void INIFactory::INIObject<KeyEvent>::setFromBinary(unsigned char const* bytes, std::uint32_t length)
{
    String text = TextOfRecord(bytes, length);
    setFromINIString(text);
}

// Time: "YYYY/MM/DD HH:mm:ss" in UTC; the invalid time when the text does not read as one.
template <> void INIFactory::INIObject<Time>::setFromINIString(String& text)
{
    INIFactory::ConvertFromINIString(text);
    if (text.isEmpty())
        return;
    Time time;
    try
    {
        time.setTimeFromString(text, false, String("YYYY/MM/DD HH:mm:ss"));
    }
    catch (Exception const&)
    {
        // An unreadable time still replaces the bound value, and the exception does not end the
        // reading of the options that follow.
        time = Time();
    }
    set(time);
}

template <> String INIFactory::INIObject<Time>::toINIString() const
{
    // The pattern must stay the same as in setFromINIString. It has no field below the second, so
    // fractions are lost in the text form.
    String text = current().toString(false, String("YYYY/MM/DD HH:mm:ss"));
    INIFactory::ConvertToINIString(text);
    return text;
}

// Angle<double>: degrees in text; the stored units in binary form.
template <> void INIFactory::INIObject<Angle<double>>::setFromINIString(String& text)
{
    INIFactory::ConvertFromINIString(text);
    if (text.isEmpty())
        return;
    // 180 degrees are 32768 stored units, so "90" is stored as 16384.
    double const degrees = StringStream<double>::Parse(text.c_str(), nullptr, std::numeric_limits<double>::quiet_NaN());
    set(Angle<double>(degrees * 32768.0 / 180.0));
}

template <> String INIFactory::INIObject<Angle<double>>::toINIString() const
{
    String text;
    // The inverse of the reader's conversion: 8192 units are written as 45 degrees.
    text.append(current().value() * 180.0 / 32768.0);
    INIFactory::ConvertToINIString(text);
    return text;
}
} // namespace KALTO
