/*
 * Implements a byte text with a 32-bit length and a terminating zero. A capacity of 0 marks text
 * that the object does not own, such as the shared empty text; growTo replaces it with an owned
 * block. Appending and inserting open room through extendBy, which sets length and zero, and then
 * fill the new places. Searching, ordering and hashing work on single bytes and fold the case of
 * ASCII letters only, while the UTF-8 functions deal in characters. Lengths beyond MaxLength end
 * in std::bad_alloc.
 */
#include "Base/Text/String.h"

#include "Base/Containers/BitBuffer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <new>
#include <ostream>
#include <string_view>

namespace KALTO
{
// Lets a string without storage still point at a valid zero-terminated text. Nothing may write to
// it or free it.
char const String::s_emptyText[1] = {0};

namespace
{
// Lengths stop one short of 32 bits so that no position of a text equals npos.
constexpr std::uint32_t MaxLength = String::npos - 1;

// Filled at compile time and independent of the locale. Bytes from 128 upwards map to themselves,
// so UTF-8 sequences survive a change of case.
struct CaseTables
{
    unsigned char lower[256];
    unsigned char upper[256];
    constexpr CaseTables() : lower(), upper()
    {
        for (int i = 0; i < 256; ++i)
        {
            lower[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
            upper[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 32 : i);
        }
    }
};
constexpr CaseTables Case;

// The cast to unsigned char is needed, as a negative char would index in front of the table.
inline unsigned char lowerByte(char c) noexcept
{
    return Case.lower[static_cast<unsigned char>(c)];
}
inline unsigned char upperByte(char c) noexcept
{
    return Case.upper[static_cast<unsigned char>(c)];
}
inline bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

inline bool equalNoCase(char const* a, char const* b, std::uint32_t n) noexcept
{
    for (std::uint32_t i = 0; i < n; ++i)
        if (lowerByte(a[i]) != lowerByte(b[i]))
            return false;
    return true;
}

inline bool equalBytes(char const* a, char const* b, std::uint32_t n, bool ignoreCase) noexcept
{
    return ignoreCase ? equalNoCase(a, b, n) : std::memcmp(a, b, n) == 0;
}

/// First match of a needle in [text, text + length) by a left-to-right scan, or npos.
std::uint32_t plainFind(char const* text, std::uint32_t length, char const* needle, std::uint32_t needleLength,
                        bool ignoreCase) noexcept
{
    // Has to come before the subtraction below, which would wrap. The scan that ignores case also
    // reads needle[0], so callers pass at least one byte.
    if (needleLength > length)
        return String::npos;
    if (!ignoreCase)
    {
        std::size_t const at = std::string_view(text, length).find(std::string_view(needle, needleLength));
        return at == std::string_view::npos ? String::npos : static_cast<std::uint32_t>(at);
    }
    unsigned char const first = lowerByte(needle[0]);
    std::uint32_t const last = length - needleLength;
    // Comparing the first byte here avoids a call at most positions that cannot match.
    for (std::uint32_t p = 0; p <= last; ++p)
        if (lowerByte(text[p]) == first && equalNoCase(text + p + 1, needle + 1, needleLength - 1))
            return p;
    return String::npos;
}

/// Writes a code point as UTF-8; returns the number of bytes (0 beyond U+10FFFF).
int encodeUTF8(char32_t code, char* out) noexcept
{
    if (code < 0x80)
    {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800)
    {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    // U+20AC becomes E2 82 AC. Surrogate values are not singled out and take three bytes like
    // their neighbours.
    if (code < 0x10000)
    {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    if (code <= 0x10FFFF)
    {
        out[0] = static_cast<char>(0xF0 | (code >> 18));
        out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (code & 0x3F));
        return 4;
    }
    return 0;
}

inline bool isHighSurrogate(char16_t u) noexcept
{
    return u >= 0xD800 && u <= 0xDBFF;
}
inline bool isLowSurrogate(char16_t u) noexcept
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

/// Number of bytes of the UTF-8 sequence that starts with a lead byte (1 for bytes that
/// cannot lead a sequence).
inline int sequenceLength(unsigned char b) noexcept
{
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    if ((b & 0xFC) == 0xF8)
        return 5;
    if ((b & 0xFE) == 0xFC)
        return 6;
    return 1;
}

/// Bytes taken by the character at text[0] of a zero-terminated text: a sequence cut short by
/// a zero counts as one byte. Never reads past the zero.
inline int characterLength(char const* text) noexcept
{
    auto const* p = reinterpret_cast<unsigned char const*>(text);
    int const n = sequenceLength(p[0]);
    // Looks only for a zero; a following byte is not checked for being a continuation byte. Going
    // in order finds the zero before anything behind it is read.
    for (int k = 1; k < n; ++k)
        if (p[k] == 0)
            return 1;
    return n;
}
} // namespace

// --- Storage -----------------------------------------------------------------------------------

unsigned int String::lengthOf(char const* text)
{
    // The text must not be null. A length that does not fit is refused and not cut off.
    std::size_t const n = std::strlen(text);
    if (n > MaxLength)
        throw std::bad_alloc();
    return static_cast<unsigned int>(n);
}

// Makes room for length bytes and the zero, and leaves m_length alone. It does not shrink, and it
// does not check the limit, so callers compare with MaxLength first.
void String::growTo(unsigned int length)
{
    if (length <= m_capacity)
        return;
    // The whole unowned text is copied below, so the block must hold it even when less was asked
    // for.
    if (!m_capacity && length < m_length)
        length = m_length;
    std::uint64_t newCapacity = length;
    // Asking for one byte more than the capacity is the pattern of appending character by
    // character, so it gets half as much again: 11 asked with a capacity of 10 gives 16. Other
    // requests get exactly what they ask for.
    if (length - 1 == m_capacity)
        newCapacity = std::min<std::uint64_t>(static_cast<std::uint64_t>(m_capacity) * 3 / 2 + 1, MaxLength);
    std::size_t const bytes = static_cast<std::size_t>(newCapacity) + 1;
    // realloc takes the owned text and its zero along. When it fails the old block stays valid, so
    // the exception leaves the string as it was.
    void* block = m_capacity ? std::realloc(m_text, bytes) : std::malloc(bytes);
    if (!block)
        throw std::bad_alloc();
    if (!m_capacity)
    {
        // An unowned text is copied into the new storage.
        std::memcpy(block, m_text, m_length);
        static_cast<char*>(block)[m_length] = 0;
    }
    m_text = static_cast<char*>(block);
    m_capacity = static_cast<std::uint32_t>(newCapacity);
}

// Lengthens the text by count bytes and returns the old length, which is where the caller writes.
// The new places hold nothing defined until then. A count of zero changes nothing and does not
// allocate.
unsigned int String::extendBy(unsigned int count)
{
    std::uint32_t const old = m_length;
    if (count == 0)
        return old;
    // Written as a subtraction because old + count could wrap.
    if (count > MaxLength - old)
        throw std::bad_alloc();
    growTo(old + count);
    m_length = old + count;
    m_text[m_length] = 0;
    return old;
}

String::String(char const* text, unsigned int length) : m_text(const_cast<char*>(s_emptyText))
{
    // A zero length does not look at the pointer, so it may be null here, and nothing is
    // allocated.
    if (length == 0)
        return;
    if (length > MaxLength)
        throw std::bad_alloc();
    void* block = std::malloc(static_cast<std::size_t>(length) + 1);
    if (!block)
        throw std::bad_alloc();
    m_text = static_cast<char*>(block);
    std::memcpy(m_text, text, length);
    m_text[length] = 0;
    m_length = length;
    m_capacity = length;
}

String::String(unsigned int count, char c) : String()
{
    if (count == 0)
        return;
    // Throws for a count beyond MaxLength and gives exactly this much room, so the writes below
    // stay inside the block.
    setCapacity(count);
    std::memset(m_text, static_cast<unsigned char>(c), count);
    m_length = count;
    m_text[count] = 0;
}

String& String::operator=(String const& other)
{
    if (this == &other)
        return *this;
    clear();
    growTo(other.m_length);
    if (other.m_length)
    {
        std::memcpy(m_text, other.m_text, other.m_length);
        m_length = other.m_length;
        m_text[m_length] = 0;
    }
    return *this;
}

// Null gives the empty text. A pointer into the own block is handled apart, because clearing or
// growing first could destroy what it points at.
String& String::operator=(char const* text)
{
    if (!text)
    {
        clear();
        return *this;
    }
    // The addresses are compared as integers, since the order of pointers into unrelated blocks is
    // unspecified.
    std::uintptr_t const at = reinterpret_cast<std::uintptr_t>(text);
    std::uintptr_t const begin = reinterpret_cast<std::uintptr_t>(m_text);
    if (m_capacity && at >= begin && at <= begin + m_length)
    {
        // A piece of this text: it already fits.
        std::uint32_t const n = static_cast<std::uint32_t>(std::strlen(text));
        // Source and target overlap, hence memmove: assigning "abcdef" from its own position 2
        // leaves "cdef".
        std::memmove(m_text, text, n);
        m_length = n;
        m_text[n] = 0;
        return *this;
    }
    std::uint32_t const n = lengthOf(text);
    clear();
    growTo(n);
    if (n)
    {
        std::memcpy(m_text, text, n);
        m_length = n;
        m_text[n] = 0;
    }
    return *this;
}

// Sets the capacity exactly, down as well as up, where ensureCapacity only grows. Zero gives the
// block back and leaves the empty text; a capacity below the length cuts the text.
void String::setCapacity(unsigned int capacity)
{
    if (capacity == 0)
    {
        if (m_capacity)
            std::free(m_text);
        m_text = const_cast<char*>(s_emptyText);
        m_length = 0;
        m_capacity = 0;
        return;
    }
    if (capacity > MaxLength)
        throw std::bad_alloc();
    std::size_t const bytes = static_cast<std::size_t>(capacity) + 1;
    void* block = m_capacity ? std::realloc(m_text, bytes) : std::malloc(bytes);
    if (!block)
        throw std::bad_alloc();
    // malloc brings nothing along, so an unowned text is copied by hand, and no more of it than
    // fits.
    if (!m_capacity)
        std::memcpy(block, m_text, std::min(m_length, capacity));
    m_text = static_cast<char*>(block);
    m_capacity = capacity;
    if (m_length > capacity)
        m_length = capacity;
    m_text[m_length] = 0;
}

void String::ensureCapacity(unsigned int length)
{
    // Checked here because growTo takes its argument as already valid.
    if (length > MaxLength)
        throw std::bad_alloc();
    growTo(length);
}

// Frees without asking, so it may run only while the text is owned. The members keep their old
// values, and the caller must not use them as a text any more.
void String::release() noexcept
{
    std::free(m_text);
}

// --- Comparison --------------------------------------------------------------------------------

bool String::operator==(char const* text) const noexcept
{
    // Null compares equal to the empty text.
    if (!text)
        return m_length == 0;
    // Stopping at a zero in the other text keeps the loop from reading past its end. The check
    // after the loop then rejects a text that is longer than this one.
    for (std::uint32_t i = 0; i < m_length; ++i)
        if (text[i] != m_text[i] || text[i] == 0)
            return false;
    return text[m_length] == 0;
}

// Bytes compare as signed values, so those from 0x80 upwards sort before ASCII: 0xC3 counts as -61
// and comes before 'A' with 65. A text that is the beginning of another sorts first.
bool String::operator<(String const& other) const noexcept
{
    std::uint32_t const n = std::min(m_length, other.m_length);
    for (std::uint32_t i = 0; i < n; ++i)
    {
        auto const a = static_cast<std::int8_t>(m_text[i]);
        auto const b = static_cast<std::int8_t>(other.m_text[i]);
        if (a != b)
            return a < b;
    }
    return m_length < other.m_length;
}

// --- Appending and inserting -------------------------------------------------------------------

String& String::append(char const* text, unsigned int length)
{
    if (length == 0)
        return *this;
    std::uintptr_t const at = reinterpret_cast<std::uintptr_t>(text);
    std::uintptr_t const begin = reinterpret_cast<std::uintptr_t>(m_text);
    if (m_capacity && at >= begin && at <= begin + m_length)
    {
        // Appending a piece of this text: the block may move.
        std::uintptr_t const offset = at - begin;
        std::uint32_t const old = extendBy(length);
        // The offset is applied to the new block, as the old pointer may be stale. The piece must
        // end within the old text, or the two ranges would overlap.
        std::memcpy(m_text + old, m_text + offset, length);
        return *this;
    }
    std::uint32_t const old = extendBy(length);
    std::memcpy(m_text + old, text, length);
    return *this;
}

String& String::append(char c)
{
    // Grows by a single byte, which is the case where growTo reserves extra room.
    std::uint32_t const old = extendBy(1);
    m_text[old] = c;
    return *this;
}

// Fills the buffer from its end, lowest digit first. The do loop runs at least once, so zero gives
// "0". The 24 places are enough for the 20 digits of the largest 64-bit number and a sign.
String& String::appendDigits(unsigned long long magnitude, bool negative)
{
    char digits[24];
    char* const end = digits + sizeof(digits);
    char* p = end;
    do
    {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (negative)
        *--p = '-';
    return append(p, static_cast<unsigned int>(end - p));
}

// Picks one of four forms: a word for values that are not finite, an integer, plain decimals for
// exponents from -6 to 20, and exponent form beyond that.
String& String::append(double value)
{
    if (std::isnan(value))
        return append("NaN", 3);
    if (std::isinf(value))
        return value > 0 ? append("Infinity", 8) : append("-Infinity", 9);
    // The range is tested before the cast, which would be undefined outside it. The upper bound is
    // left out because 2^63 does not fit a long long, while -2^63 does. Negative zero passes here
    // and loses its sign.
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0 && value == std::trunc(value))
        return append(static_cast<long long>(value));

    // Shortest digits that read back exactly ("d.ddde+XX"), laid out in plain or exponent form.
    char sci[40];
    char const* const sciEnd =
        std::to_chars(sci, sci + sizeof(sci), std::fabs(value), std::chars_format::scientific).ptr;
    char digits[24];
    int n = 1;
    digits[0] = sci[0];
    char const* p = sci + 1;
    // A value with a single digit has no point, as in "5e-01".
    if (*p == '.')
        for (++p; *p != 'e'; ++p)
            digits[n++] = *p;
    // p now stands on the 'e' whether or not decimals came before it, so the sign is the next
    // character and the exponent digits follow.
    bool const negativeExponent = p[1] == '-';
    int e = 0;
    for (p += 2; p < sciEnd; ++p)
        e = e * 10 + (*p - '0');
    if (negativeExponent)
        e = -e;

    char out[64];
    int k = 0;
    if (value < 0)
        out[k++] = '-';
    // For 0.00125 the digits are "125" and e is -3, so -e - 1 = 2 zeros follow the point.
    if (e >= -6 && e <= -1)
    {
        out[k++] = '0';
        out[k++] = '.';
        std::memset(out + k, '0', static_cast<std::size_t>(-e - 1));
        k += -e - 1;
        std::memcpy(out + k, digits, static_cast<std::size_t>(n));
        k += n;
    }
    else if (e >= 0 && e <= 20)
    {
        // e + 1 digits belong before the point. For 12.5 the digits are "125" and e is 1, which
        // gives "12", the point and "5". When there are fewer digits than places, zeros fill the
        // gap, as in 1e20.
        int const whole = std::min(n, e + 1);
        std::memcpy(out + k, digits, static_cast<std::size_t>(whole));
        k += whole;
        std::memset(out + k, '0', static_cast<std::size_t>(e + 1 - whole));
        k += e + 1 - whole;
        if (n > e + 1)
        {
            out[k++] = '.';
            std::memcpy(out + k, digits + e + 1, static_cast<std::size_t>(n - e - 1));
            k += n - e - 1;
        }
    }
    else
    {
        // Every digit is kept, so the text reads back to the same value.
        out[k++] = digits[0];
        if (n > 1)
        {
            out[k++] = '.';
            std::memcpy(out + k, digits + 1, static_cast<std::size_t>(n - 1));
            k += n - 1;
        }
        // 1e21 becomes "1e+21" and 1.5e-7 stays "1.5e-7": the plus is added by hand, while
        // to_chars writes a minus itself.
        out[k++] = 'e';
        if (e > 0)
            out[k++] = '+';
        k = static_cast<int>(std::to_chars(out + k, out + sizeof(out), e).ptr - out);
    }
    return append(out, static_cast<unsigned int>(k));
}

String& String::insert(unsigned int position, char c)
{
    std::uint32_t const old = extendBy(1);
    // A position past the end appends. The old length is the limit, as extendBy has already raised
    // m_length.
    position = std::min(position, old);
    std::memmove(m_text + position + 1, m_text + position, old - position);
    m_text[position] = c;
    return *this;
}

String& String::insert(unsigned int position, String const& text)
{
    // Needs a copy, because moving the tail would shift the source before it is read. The copy is
    // another object, so the second call does not come back here.
    if (&text == this)
    {
        String const copy(text);
        return insert(position, copy);
    }
    if (text.m_length == 0)
        return *this;
    std::uint32_t const old = extendBy(text.m_length);
    position = std::min(position, old);
    std::memmove(m_text + position + text.m_length, m_text + position, old - position);
    std::memcpy(m_text + position, text.m_text, text.m_length);
    return *this;
}

// The bytes that stay slide down in a single pass. k does not overtake i, so no byte is
// overwritten before it has been read.
String& String::removeAll(char c)
{
    std::uint32_t k = 0;
    for (std::uint32_t i = 0; i < m_length; ++i)
        if (m_text[i] != c)
            m_text[k++] = m_text[i];
    if (k != m_length)
    {
        m_length = k;
        m_text[k] = 0;
    }
    return *this;
}

String& String::removeRange(unsigned int start, unsigned int end)
{
    // end is exclusive. Both ends are brought into the text, and a start behind the end removes
    // nothing.
    end = std::min(end, m_length);
    start = std::min(start, end);
    if (start == end)
        return *this;
    std::memmove(m_text + start, m_text + end, m_length - end);
    m_length -= end - start;
    m_text[m_length] = 0;
    return *this;
}

String& String::replaceRange(unsigned int start, unsigned int count, String const& with)
{
    // The source must not change while the tail moves, so the own text is copied first.
    if (&with == this)
    {
        String const copy(with);
        return replaceRange(start, count, copy);
    }
    start = std::min(start, m_length);
    count = std::min(count, m_length - start);
    // Taken now, because extendBy below changes m_length.
    std::uint32_t const tail = m_length - start - count;
    // The order differs by case: a longer text needs its room before the tail can move up, while a
    // shorter one moves the tail down before the length is cut.
    if (with.m_length > count)
    {
        extendBy(with.m_length - count);
        std::memmove(m_text + start + with.m_length, m_text + start + count, tail);
    }
    else if (with.m_length < count)
    {
        std::memmove(m_text + start + with.m_length, m_text + start + count, tail);
        m_length -= count - with.m_length;
        m_text[m_length] = 0;
    }
    if (with.m_length)
        std::memcpy(m_text + start, with.m_text, with.m_length);
    return *this;
}

// --- Pieces ------------------------------------------------------------------------------------

String String::substr(unsigned int start) const
{
    start = std::min(start, m_length);
    return String(m_text + start, m_length - start);
}

String String::substr(unsigned int start, unsigned int end) const
{
    start = std::min(start, m_length);
    // An end before the start or past the text means the end of the text, so substr(4, 2) of
    // "abcdef" gives "ef".
    if (end < start || end > m_length)
        end = m_length;
    return String(m_text + start, end - start);
}

// --- Searching ---------------------------------------------------------------------------------

unsigned int String::indexOf(char const& c) const noexcept
{
    return indexOf(c, 0u, m_length);
}

unsigned int String::indexOf(char const& c, unsigned int start) const noexcept
{
    if (start >= m_length)
        return npos;
    return indexOf(c, start, m_length - start);
}

unsigned int String::indexOf(char const& c, unsigned int start, unsigned int count) const noexcept
{
    if (start >= m_length)
        return npos;
    // Added in 64 bits, so a very large count means up to the end of the text and does not wrap.
    std::uint32_t const end =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(start) + count, m_length));
    void const* found = std::memchr(m_text + start, static_cast<unsigned char>(c), end - start);
    return found ? static_cast<unsigned int>(static_cast<char const*>(found) - m_text) : npos;
}

unsigned int String::indexOf(String const& needle, bool ignoreCase, unsigned int start) const noexcept
{
    // An empty needle is found at 0 whatever start is.
    if (needle.m_length == 0)
        return 0;
    if (std::uint64_t(start) + needle.m_length > m_length)
        return npos;
    std::uint32_t const at =
        FindSubString(m_text + start, m_length - start, needle.m_text, needle.m_length, ignoreCase);
    // The search saw the text from start on, so its result is moved back to a position in the
    // whole text.
    return at == npos ? npos : at + start;
}

// Same results as with a String needle, but by the plain scan and without building a skip table. A
// null needle counts as empty.
unsigned int String::indexOf(char const* needle, bool ignoreCase, unsigned int start) const noexcept
{
    if (!needle || !*needle)
        return 0;
    if (start > m_length)
        return npos;
    std::size_t const n = std::strlen(needle);
    if (n > m_length - start)
        return npos;
    std::uint32_t const at =
        plainFind(m_text + start, m_length - start, needle, static_cast<std::uint32_t>(n), ignoreCase);
    return at == npos ? npos : at + start;
}

unsigned int String::indexOf(char const* needle, bool ignoreCase, unsigned int start, unsigned int count) const noexcept
{
    if (!needle || !*needle)
        return 0;
    if (start > m_length)
        return npos;
    // The window is cut at the end of the text. A match must lie wholly inside it, as plainFind
    // sees nothing behind end.
    std::uint32_t const end =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(start) + count, m_length));
    std::size_t const n = std::strlen(needle);
    if (n > end - start)
        return npos;
    std::uint32_t const at = plainFind(m_text + start, end - start, needle, static_cast<std::uint32_t>(n), ignoreCase);
    return at == npos ? npos : at + start;
}

// Finds the first match that does not stand directly behind the escape character. In "a\,b,c",
// with a backslash as escape, the comma at 2 is passed over and the one at 4 is returned.
unsigned int String::indexOf(char const* needle, char escape, bool ignoreCase, unsigned int start) const noexcept
{
    if (!needle || !*needle)
        return 0;
    std::size_t const n = std::strlen(needle);
    while (start <= m_length && n <= m_length - start)
    {
        std::uint32_t const at =
            plainFind(m_text + start, m_length - start, needle, static_cast<std::uint32_t>(n), ignoreCase);
        if (at == npos)
            return npos;
        std::uint32_t const p = at + start;
        // A match right at start counts without a look at the byte before it, which lies outside
        // the searched part and for position 0 does not exist.
        if (p == start || m_text[p - 1] != escape)
            return p;
        start = p + 1;
    }
    return npos;
}

unsigned int String::lastIndexOf(char const* needle, bool ignoreCase) const noexcept
{
    if (!needle || !*needle)
        return 0;
    std::size_t const n = std::strlen(needle);
    if (n > m_length)
        return npos;
    // p is tested before it is lowered, so the unsigned counter reaches position 0 and stops
    // there. With 5 bytes and a needle of 2, it begins at 4 and compares at 3 first.
    for (std::uint32_t p = m_length - static_cast<std::uint32_t>(n) + 1; p-- > 0;)
        if (equalBytes(m_text + p, needle, static_cast<std::uint32_t>(n), ignoreCase))
            return p;
    return npos;
}

unsigned int String::lastIndexOf(String const& needle, bool ignoreCase) const noexcept
{
    if (needle.m_length == 0)
        return 0;
    if (needle.m_length > m_length)
        return npos;
    for (std::uint32_t p = m_length - needle.m_length + 1; p-- > 0;)
        if (equalBytes(m_text + p, needle.m_text, needle.m_length, ignoreCase))
            return p;
    return npos;
}

unsigned int String::lastIndexOf(char c, bool ignoreCase) const noexcept
{
    // Folded once outside the loop, since only the text bytes change.
    unsigned char const wanted = ignoreCase ? lowerByte(c) : static_cast<unsigned char>(c);
    for (std::uint32_t p = m_length; p-- > 0;)
    {
        unsigned char const b = ignoreCase ? lowerByte(m_text[p]) : static_cast<unsigned char>(m_text[p]);
        if (b == wanted)
            return p;
    }
    return npos;
}

bool String::hasSubString(char const* needle, bool ignoreCase) const noexcept
{
    return indexOf(needle, ignoreCase, 0u) != npos;
}

bool String::hasSubString(String const& needle, bool ignoreCase) const noexcept
{
    return indexOf(needle, ignoreCase, 0u) != npos;
}

bool String::beginsWith(String const& needle, bool ignoreCase) const noexcept
{
    // The length test comes first and keeps the compare inside this text. An empty needle gives
    // true.
    return needle.m_length <= m_length && equalBytes(m_text, needle.m_text, needle.m_length, ignoreCase);
}

bool String::endsWith(String const& needle, bool ignoreCase) const noexcept
{
    return needle.m_length <= m_length &&
           equalBytes(m_text + m_length - needle.m_length, needle.m_text, needle.m_length, ignoreCase);
}

bool String::isSameNoCase(String const& other) const noexcept
{
    return m_length == other.m_length && equalNoCase(m_text, other.m_text, m_length);
}

// '*' stands for any run of bytes, also an empty one, and '?' for exactly one byte; the pattern
// must cover the whole text. Bit j of a row tells whether the pattern read so far matches the
// first j bytes.
bool String::matchesWildcard(String const& pattern) const
{
    // One row of the match table per pattern byte, one bit per text position; only the
    // previous row is needed to fill the next.
    std::uint32_t const columns = m_length + 1;
    BitBuffer rowA(columns);
    BitBuffer rowB(columns);
    BitBuffer* previous = &rowA;
    BitBuffer* current = &rowB;
    // A pattern of which nothing has been read matches the empty beginning.
    previous->set(0, true);
    for (std::uint32_t i = 0; i < pattern.m_length; ++i)
    {
        char const pc = pattern.m_text[i];
        bool any = false;
        if (pc == '*')
        {
            // After a '*', bit j is set when any bit up to j was set in the row before, as the
            // star may take the bytes between. For "abc" and "a*", the row of 'a' has only bit 1,
            // and the star extends it to bits 1 to 3.
            bool left = previous->get(0);
            current->set(0, left);
            any = left;
            for (std::uint32_t j = 1; j < columns; ++j)
            {
                left = left || previous->get(j);
                current->set(j, left);
                any = any || left;
            }
        }
        else
        {
            // Every other pattern byte uses up one text byte, so it cannot match the empty
            // beginning, and bit j builds on bit j - 1.
            current->set(0, false);
            for (std::uint32_t j = 1; j < columns; ++j)
            {
                bool const v = (pc == '?' || pc == m_text[j - 1]) && previous->get(j - 1);
                current->set(j, v);
                any = any || v;
            }
        }
        if (!any)
            return false; // every later row stays empty
        // The old row is reused without clearing, because the next pass writes all of its bits.
        std::swap(previous, current);
    }
    // After the last swap, previous is the row filled last, and this bit stands for the whole
    // text.
    return previous->get(m_length);
}

// Searches in the Boyer-Moore manner: the needle is compared from its last byte backwards, and a
// mismatch moves it on until its last occurrence of the text byte lies under that byte. With "abc"
// in "xxxabc", the 'x' at 2 is absent from the needle, so the first shift is 2 - (-1) = 3 and
// lands on the match.
unsigned int String::FindSubString(char const* text, unsigned int textLength, char const* needle,
                                   unsigned int needleLength, bool ignoreCase) noexcept
{
    if (needleLength == 0)
        return 0;
    if (needleLength > textLength)
        return npos;
    std::int32_t table[256];
    // -1 marks a byte that the needle lacks, which makes the shift carry the needle fully past it.
    std::fill(std::begin(table), std::end(table), -1);
    auto const* t = reinterpret_cast<unsigned char const*>(text);
    auto const* n = reinterpret_cast<unsigned char const*>(needle);
    // Kept in 64 bits so that s plus an index or a shift cannot wrap near the largest text length.
    std::uint64_t const last = textLength - needleLength;
    std::uint64_t s = 0;
    if (!ignoreCase)
    {
        // Later places overwrite earlier ones, so the table holds the last occurrence. An earlier
        // one would make shifts too long and skip matches.
        for (std::uint32_t i = 0; i < needleLength; ++i)
            table[n[i]] = static_cast<std::int32_t>(i);
        std::uint32_t const lastIndex = needleLength - 1;
        unsigned char const lastByte = n[lastIndex];
        while (s <= last)
        {
            // Most alignments fail on the last byte: shift on it without entering the compare.
            unsigned char const c = t[s + lastIndex];
            if (c != lastByte)
            {
                std::int64_t const shift = std::int64_t(lastIndex) - table[c];
                s += shift >= 2 ? static_cast<std::uint64_t>(shift) : 1u;
                continue;
            }
            std::int64_t j = std::int64_t(lastIndex) - 1;
            while (j >= 0 && n[j] == t[s + j])
                --j;
            if (j < 0)
                return static_cast<unsigned int>(s);
            // Can be negative when the byte occurs further right in the needle. For "aab" against
            // "bab", j is 0 and the table says 2 for 'b', so the shift is -2. The search then
            // moves by 1, as it would otherwise step back or stand still.
            std::int64_t const shift = j - table[t[s + j]];
            s += shift >= 2 ? static_cast<std::uint64_t>(shift) : 1u;
        }
        return npos;
    }
    // Same search as above with both sides lowered. The table is filled under lowered bytes, so
    // each look-up has to use a lowered byte too.
    for (std::uint32_t i = 0; i < needleLength; ++i)
        table[Case.lower[n[i]]] = static_cast<std::int32_t>(i);
    std::uint32_t const lastIndex = needleLength - 1;
    unsigned char const lastByte = Case.lower[n[lastIndex]];
    while (s <= last)
    {
        // The text byte is lowered before its look-up, or an upper-case byte would miss its entry.
        unsigned char const c = Case.lower[t[s + lastIndex]];
        if (c != lastByte)
        {
            std::int64_t const shift = std::int64_t(lastIndex) - table[c];
            s += shift >= 2 ? static_cast<std::uint64_t>(shift) : 1u;
            continue;
        }
        std::int64_t j = std::int64_t(lastIndex) - 1;
        while (j >= 0 && Case.lower[n[j]] == Case.lower[t[s + j]])
            --j;
        if (j < 0)
            return static_cast<unsigned int>(s);
        std::int64_t const shift = j - table[Case.lower[t[s + j]]];
        s += shift >= 2 ? static_cast<std::uint64_t>(shift) : 1u;
    }
    return npos;
}

// --- Changing the text -------------------------------------------------------------------------

String& String::replace(String const& from, String const& to, bool ignoreCase)
{
    if (from.m_length == 0 || from == to || m_length < from.m_length)
        return *this;
    std::uint32_t at = FindSubString(m_text, m_length, from.m_text, from.m_length, ignoreCase);
    if (at == npos)
        return *this;
    // Built into a new text so that many replacements cost one pass.
    String out;
    // Start of the part that has not been copied to out.
    std::uint32_t pos = 0;
    while (at != npos)
    {
        // Matches are taken from left to right without overlap, and inserted text is not searched
        // again, so replacing "a" by "aa" ends.
        out.append(m_text + pos, at - pos);
        out.append(to);
        pos = at + from.m_length;
        if (m_length - pos < from.m_length)
            break;
        std::uint32_t const next = FindSubString(m_text + pos, m_length - pos, from.m_text, from.m_length, ignoreCase);
        at = next == npos ? npos : next + pos;
    }
    out.append(m_text + pos, m_length - pos);
    swap(out);
    return *this;
}

// Replaces several needles in one pass. The leftmost match wins, and at the same position the
// needle with the lower index. Inserted text is not searched again, so replacing "a" by "b" and
// "b" by "a" turns "ab" into "ba", which two separate calls would not do.
String& String::replace(Buffer<String> const& from, Buffer<String> const& to, bool ignoreCase)
{
    // Needles without a partner in the other list are ignored.
    std::uint32_t const count = std::min(from.size(), to.size());
    if (count == 0 || m_length == 0)
        return *this;
    // Next occurrence of each needle at or after the current position; it stays valid until the
    // position passes it.
    constexpr std::uint64_t Unknown = ~std::uint64_t(0);
    // Both marks lie above every 32-bit position, so a found position is always less than them.
    constexpr std::uint64_t Never = Unknown - 1;
    Buffer<std::uint64_t> next;
    next.setSize(count);
    // An empty needle is ruled out from the start, because it would match at every position
    // without moving on.
    for (std::uint32_t i = 0; i < count; ++i)
        next[i] = from[i].m_length ? Unknown : Never;
    String out;
    bool replaced = false;
    std::uint32_t pos = 0;
    for (;;)
    {
        std::uint64_t best = Never;
        std::uint32_t bestIndex = 0;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if (next[i] == Never)
                continue;
            if (next[i] == Unknown || next[i] < pos)
            {
                String const& needle = from[i];
                std::uint32_t const at =
                    m_length - pos < needle.m_length
                        ? npos
                        : FindSubString(m_text + pos, m_length - pos, needle.m_text, needle.m_length, ignoreCase);
                next[i] = at == npos ? Never : std::uint64_t(at) + pos;
            }
            // Strictly less, which is what lets the lower index win a tie.
            if (next[i] < best)
            {
                best = next[i];
                bestIndex = i;
            }
        }
        if (best == Never)
            break;
        std::uint32_t const at = static_cast<std::uint32_t>(best);
        out.append(m_text + pos, at - pos);
        out.append(to[bestIndex]);
        pos = at + from[bestIndex].m_length;
        replaced = true;
    }
    // Without a match the text keeps its own block and out is dropped.
    if (replaced)
    {
        out.append(m_text + pos, m_length - pos);
        swap(out);
    }
    return *this;
}

String& String::trimWhiteSpace()
{
    std::uint32_t begin = 0;
    std::uint32_t end = m_length;
    while (begin < end && IsWhiteSpace(m_text[begin]))
        ++begin;
    // Stops at begin, so a text of nothing but white space becomes empty.
    while (end > begin && IsWhiteSpace(m_text[end - 1]))
        --end;
    if (begin == 0 && end == m_length)
        return *this;
    std::memmove(m_text, m_text + begin, end - begin);
    m_length = end - begin;
    m_text[m_length] = 0;
    return *this;
}

// The widths are total lengths to reach, not numbers of places to add. The left side is filled
// first, and its result counts towards the right width: "ab" with a right width of 6, a left width
// of 4 and '.' as fill gives "..ab..".
String& String::addWhiteSpace(unsigned int rightWidth, unsigned int leftWidth, char fill)
{
    if (m_length < leftWidth)
    {
        std::uint32_t const add = leftWidth - m_length;
        std::uint32_t const old = extendBy(add);
        std::memmove(m_text + add, m_text, old);
        std::memset(m_text, static_cast<unsigned char>(fill), add);
    }
    if (m_length < rightWidth)
    {
        std::uint32_t const add = rightWidth - m_length;
        std::uint32_t const old = extendBy(add);
        std::memset(m_text + old, static_cast<unsigned char>(fill), add);
    }
    return *this;
}

// Keeps digits alone, so signs and points go too: "-1.5" becomes "15".
String& String::removeNonNumeric()
{
    std::uint32_t k = 0;
    for (std::uint32_t i = 0; i < m_length; ++i)
        if (isDigit(m_text[i]))
            m_text[k++] = m_text[i];
    if (k != m_length)
    {
        m_length = k;
        m_text[k] = 0;
    }
    return *this;
}

// Removes only the classes that are switched on. Letters, punctuation and all other bytes stay
// whatever the switches say.
String& String::removeNonAlphaNumeric(bool tabs, bool spaces, bool lineFeeds, bool carriageReturns, bool digits)
{
    std::uint32_t k = 0;
    for (std::uint32_t i = 0; i < m_length; ++i)
    {
        char const c = m_text[i];
        bool const remove = (tabs && c == '\t') || (spaces && c == ' ') || (lineFeeds && c == '\n') ||
                            (carriageReturns && c == '\r') || (digits && isDigit(c));
        if (!remove)
            m_text[k++] = c;
    }
    if (k != m_length)
    {
        m_length = k;
        m_text[k] = 0;
    }
    return *this;
}

String String::toUpper() const
{
    String out(*this);
    for (std::uint32_t i = 0; i < out.m_length; ++i)
        out.m_text[i] = static_cast<char>(upperByte(out.m_text[i]));
    return out;
}

String String::toLower() const
{
    String out(*this);
    for (std::uint32_t i = 0; i < out.m_length; ++i)
        out.m_text[i] = static_cast<char>(lowerByte(out.m_text[i]));
    return out;
}

// Turns underscores into spaces, lowers each word and raises its first letter, apart from the
// listed words: "FILE_from_us" becomes "File from US". Runs of separators shrink to one space, as
// empty pieces are dropped.
String& String::formatAsTitleString()
{
    String spaced(*this);
    for (char& c : spaced)
        if (c == '_')
            c = ' ';
    Buffer<String> words;
    spaced.splitString(' ', words, false);
    String out;
    out.ensureCapacity(m_length);
    for (std::uint32_t w = 0; w < words.size(); ++w)
    {
        String word = words[w].toLower();
        if (w)
            out.append(' ');
        if (word == "or" || word == "to" || word == "and" || word == "from")
            out.append(word);
        else if (word == "us" || word == "ui" || word == "u.s.")
            out.append(word.toUpper());
        else
        {
            // word[0] exists because the split above leaves out empty pieces.
            word[0] = static_cast<char>(upperByte(word[0]));
            out.append(word);
        }
    }
    swap(out);
    return *this;
}

// Replaces the middle by "..." and counts in bytes. "abcdefghij" with a limit of 8 has half = 4,
// so one byte of the head, the dots and four bytes of the tail give "a...ghij".
String String::shortenString(unsigned int maxLength) const
{
    if (m_length <= maxLength)
        return *this;
    // There is no room for text beside the dots. The result has three bytes even when the limit is
    // smaller.
    if (maxLength <= 3)
        return String("...", 3);
    std::uint32_t const half = maxLength / 2;
    // Below six bytes there is no room for a head: "..." and as much of the end as fits.
    std::uint32_t const head = half >= 3 ? half - 3 : 0;
    // The head has given up three places for the dots, so the tail can take its full half.
    std::uint32_t const tail = half >= 3 ? half : maxLength - 3;
    String out;
    out.ensureCapacity(head + 3 + tail);
    out.append(m_text, head);
    out.append("...", 3);
    out.append(m_text + m_length - tail, tail);
    return out;
}

// Counts characters, not bytes. At each lineLength characters the last space of that stretch
// becomes a line feed, and one is inserted only when the stretch has no space: "aa bb cc" with 4
// becomes three lines.
String String::insertNewLines(unsigned int lineLength) const
{
    if (m_length <= lineLength || lineLength == 0)
        return *this;
    String out;
    // There is at most one inserted line feed for every lineLength characters, so this room is
    // enough.
    out.ensureCapacity(m_length + m_length / lineLength + 1);
    std::uint32_t count = 0;
    std::uint32_t lastSpace = npos;
    std::uint32_t pos = 0;
    // A zero byte ends the text here, as characterLength relies on zero termination.
    while (pos < m_length && m_text[pos] != 0)
    {
        // Each character is copied as it stands, so no byte of the text is lost.
        int const n = characterLength(m_text + pos);
        // The position is one in out, since inserted line feeds make it differ from pos.
        if (m_text[pos] == ' ')
            lastSpace = out.m_length;
        out.append(m_text + pos, static_cast<unsigned int>(n));
        pos += static_cast<std::uint32_t>(n);
        if (++count == lineLength)
        {
            if (lastSpace != npos)
                out.m_text[lastSpace] = '\n';
            else
                out.append('\n');
            count = 0;
            lastSpace = npos;
        }
    }
    return out;
}

// Raises the last run of digits by one, wherever it stands, and keeps what surrounds it:
// "img09.png" becomes "img10.png". A text without digits gets a '1' at the end.
String String::predictNextStringIncrement() const
{
    std::uint32_t end = m_length;
    while (end > 0 && !isDigit(m_text[end - 1]))
        --end;
    if (end == 0)
    {
        String out;
        out.ensureCapacity(m_length + 1);
        out.append(*this);
        out.append('1');
        return out;
    }
    std::uint32_t start = end - 1;
    while (start > 0 && isDigit(m_text[start - 1]))
        --start;
    // Decimal increment on the digits themselves: keeps the width and never overflows.
    String number(m_text + start, end - start);
    bool carry = true;
    for (std::uint32_t i = number.m_length; carry && i-- > 0;)
    {
        if (number.m_text[i] == '9')
            number.m_text[i] = '0';
        else
        {
            ++number.m_text[i];
            carry = false;
        }
    }
    // A carry left over means that all digits were nines and are zeros now, so "99" becomes "100".
    if (carry)
        number.prepend('1');
    String out;
    out.ensureCapacity(m_length + 1);
    out.append(m_text, start);
    out.append(number);
    out.append(m_text + end, m_length - end);
    return out;
}

// --- Splitting ---------------------------------------------------------------------------------

namespace
{
// Adds the pieces to out without clearing it. With keepEmpty, "a,,b" gives "a", an empty piece and
// "b", and an empty text gives one empty piece; without it, empty pieces are left out.
template <class IsDelimiter>
void splitInto(char const* text, std::uint32_t length, IsDelimiter&& isDelimiter, Buffer<String>& out, bool keepEmpty)
{
    std::uint32_t pieceStart = 0;
    // Runs one place past the text, so that its end closes the last piece just as a delimiter
    // would.
    for (std::uint32_t i = 0; i <= length; ++i)
    {
        if (i < length && !isDelimiter(text[i]))
            continue;
        if (keepEmpty || i > pieceStart)
            out.add(String(text + pieceStart, i - pieceStart));
        pieceStart = i + 1;
    }
}
} // namespace

void String::splitString(char delimiter, Buffer<String>& out, bool keepEmpty) const
{
    splitInto(
        m_text, m_length, [delimiter](char c) { return c == delimiter; }, out, keepEmpty);
}

void String::splitString(Buffer<char> const& delimiters, Buffer<String>& out, bool keepEmpty) const
{
    // One look-up for each text byte, however many delimiters there are.
    bool isDelimiter[256] = {};
    for (char d : delimiters)
        isDelimiter[static_cast<unsigned char>(d)] = true;
    splitInto(
        m_text, m_length, [&isDelimiter](char c) { return isDelimiter[static_cast<unsigned char>(c)]; }, out,
        keepEmpty);
}

Buffer<String> String::splitString(char delimiter, bool keepEmpty) const
{
    Buffer<String> out;
    splitString(delimiter, out, keepEmpty);
    return out;
}

Buffer<String> String::splitString(Buffer<char> const& delimiters, bool keepEmpty) const
{
    Buffer<String> out;
    splitString(delimiters, out, keepEmpty);
    return out;
}

// --- Ordering and hashing ----------------------------------------------------------------------

namespace
{
/// Reads a run of digits as a 64-bit number; longer than 20 digits or too large gives the
/// largest value. Advances past the whole run.
std::uint64_t readNumber(char const* text, std::uint32_t length, std::uint32_t& pos) noexcept
{
    std::uint64_t value = 0;
    bool overflow = false;
    std::uint32_t digits = 0;
    while (pos < length && isDigit(text[pos]))
    {
        unsigned const d = static_cast<unsigned>(text[pos] - '0');
        // Tested before the multiplication, as value * 10 + d fits only when value is at most
        // (maximum - d) / 10. Leading zeros count towards the 20 digits.
        if (++digits > 20 || value > (~std::uint64_t(0) - d) / 10)
            overflow = true;
        else
            value = value * 10 + d;
        ++pos;
    }
    return overflow ? ~std::uint64_t(0) : value;
}
} // namespace

// Orders texts with numbers by value, so "file9" comes before "file10", and ignores the case of
// ASCII letters. Runs of digits compare as numbers only where both texts have a digit at the same
// time.
bool String::AlphaNumericCompare(String const& a, String const& b) noexcept
{
    std::uint32_t i = 0;
    std::uint32_t j = 0;
    for (;;)
    {
        // Reached with everything so far equal, so the full lengths decide. "a1" comes before
        // "a01", because both numbers are 1 and the first text is shorter.
        if (i >= a.m_length || j >= b.m_length)
            return a.m_length < b.m_length;
        if (isDigit(a.m_text[i]) && isDigit(b.m_text[j]))
        {
            std::uint64_t const x = readNumber(a.m_text, a.m_length, i);
            std::uint64_t const y = readNumber(b.m_text, b.m_length, j);
            if (x != y)
                return x < y;
            // Equal numbers may have used different counts of digits. readNumber has already moved
            // i and j, each in its own text.
            continue;
        }
        // Signed bytes, the same order as in operator<.
        auto const x = static_cast<std::int8_t>(lowerByte(a.m_text[i]));
        auto const y = static_cast<std::int8_t>(lowerByte(b.m_text[j]));
        if (x != y)
            return x < y;
        ++i;
        ++j;
    }
}

// Multiplies by 33 and adds the next byte, wrapping at 64 bits. Texts that differ only in ASCII
// case hash alike, which suits look-ups that ignore case. Bytes are sign-extended, so 0xE9 adds
// -23; an unsigned byte would change the hash of such texts.
std::uint64_t String::hashUpper() const noexcept
{
    std::uint64_t h = 5381;
    for (std::uint32_t i = 0; i < m_length; ++i)
        h = h * 33 +
            static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(upperByte(m_text[i]))));
    return h;
}

// As hashUpper, but over lowered bytes. The two give different values for texts with letters, so
// one table must keep to one of them.
std::uint64_t String::hashLower() const noexcept
{
    std::uint64_t h = 5381;
    for (std::uint32_t i = 0; i < m_length; ++i)
        h = h * 33 +
            static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(lowerByte(m_text[i]))));
    return h;
}

// --- Hexadecimal, letters and character classes ------------------------------------------------

String String::ToHex(unsigned char value)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    char const text[2] = {Digits[value >> 4], Digits[value & 15]};
    // The length is given because the array has no terminating zero. There are always two digits,
    // so 10 gives "0A".
    return String(text, 2);
}

// Reads up to the first character that is not a hexadecimal digit: "1Fg" gives 31, and "0x1F"
// gives 0 because it stops at the 'x'. Of more than eight digits, the low 32 bits remain.
std::uint32_t String::fromHex() const noexcept
{
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < m_length; ++i)
    {
        char const c = m_text[i];
        std::uint32_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            d = static_cast<std::uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            d = static_cast<std::uint32_t>(c - 'a' + 10);
        else
            break;
        value = value * 16 + d;
    }
    return value;
}

String String::ConvertToCharString(unsigned int value)
{
    // Bijective base 26: value + 1 wraps to 0 for 0xFFFFFFFF, which gives the empty text.
    char letters[8];
    int k = 8;
    // Lowering m before the division makes the letters count from 1 to 26, so there is no zero
    // digit: 0 gives "A", 25 gives "Z" and 26 gives "AA". Seven letters cover all 32-bit values.
    for (std::uint32_t m = value + 1u; m > 0; m /= 26)
    {
        --m;
        letters[--k] = static_cast<char>('A' + m % 26);
    }
    return String(letters + k, static_cast<unsigned int>(8 - k));
}

// Tests the characters and not their arrangement, so "1-2" passes as well. The empty text does not
// count as numeric.
bool String::isNumeric() const noexcept
{
    if (m_length == 0)
        return false;
    for (std::uint32_t i = 0; i < m_length; ++i)
    {
        char const c = m_text[i];
        if (!isDigit(c) && c != '-' && c != '.')
            return false;
    }
    return true;
}

// --- UTF-8 and UTF-16 --------------------------------------------------------------------------

char16_t String::UTF8toUTF16(char const* text, unsigned int& position) noexcept
{
    auto const* p = reinterpret_cast<unsigned char const*>(text) + position;
    int const n = characterLength(text + position);
    // Moves on by all bytes of the sequence, so the caller can go straight on with the next
    // character.
    position += static_cast<unsigned int>(n);
    switch (n)
    {
    case 1:
        // Also taken for a byte that cannot lead a sequence and for a sequence cut short by the
        // final zero; the byte value itself is the result.
        return p[0];
    case 2:
        // C3 A9 gives 3 << 6 | 0x29, which is 0xE9.
        return static_cast<char16_t>(((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu));
    case 3:
        return static_cast<char16_t>(((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
    default:
        // Longer sequences keep the low 16 bits: those of their last three bytes.
        return static_cast<char16_t>(((p[n - 3] & 0x3Fu) << 12) | ((p[n - 2] & 0x3Fu) << 6) | (p[n - 1] & 0x3Fu));
    }
}

bool String::addUTF16CharAsUTF8(char16_t const* text, unsigned int& position)
{
    char16_t const unit = text[position];
    // The terminating zero leaves position where it is, and the false result ends the loop in
    // addUTF16AsUTF8.
    if (unit == 0)
        return false;
    char bytes[4];
    int n;
    // The unit is not zero, so the next one exists, at the latest as the terminating zero.
    if (isHighSurrogate(unit) && isLowSurrogate(text[position + 1]))
    {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        char32_t const code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[position + 1]) - 0xDC00);
        n = encodeUTF8(code, bytes);
        position += 2;
    }
    else
    {
        // A surrogate without its partner comes here too and is written as three bytes.
        n = encodeUTF8(unit, bytes);
        position += 1;
    }
    append(bytes, static_cast<unsigned int>(n));
    return true;
}

// Goes over the text twice, first to count the bytes and then to write them, so that the block is
// sized once. The counting must follow the same cases as addUTF16CharAsUTF8. Null adds nothing.
String& String::addUTF16AsUTF8(char16_t const* text)
{
    if (!text)
        return *this;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; text[i]; ++i)
    {
        char16_t const unit = text[i];
        if (unit < 0x80)
            bytes += 1;
        else if (unit < 0x800)
            bytes += 2;
        else if (isHighSurrogate(unit) && isLowSurrogate(text[i + 1]))
        {
            bytes += 4;
            // The pair is one character, so its second unit must not be counted again.
            ++i;
        }
        else
            bytes += 3;
    }
    if (bytes + m_length > MaxLength)
        throw std::bad_alloc();
    ensureCapacity(static_cast<unsigned int>(bytes + m_length));
    unsigned int position = 0;
    while (addUTF16CharAsUTF8(text, position))
    {
    }
    return *this;
}

// Converts the one character at position and moves past it. At the terminating zero the result is
// empty and position stays.
String String::UTF16toUTF8(char16_t const* text, unsigned int& position)
{
    String out;
    out.addUTF16CharAsUTF8(text, position);
    return out;
}

std::u16string String::toWideString() const
{
    std::u16string out;
    // Enough in any case, as each unit comes from at least one byte.
    out.reserve(m_length);
    unsigned int position = 0;
    while (position < m_length)
        out.push_back(UTF8toUTF16(m_text, position));
    return out;
}

String& String::appendAsUTF8(char32_t code)
{
    char bytes[4];
    int const n = encodeUTF8(code, bytes);
    // A code beyond U+10FFFF has n = 0 and appends nothing.
    return append(bytes, static_cast<unsigned int>(n));
}

// --- Free operators ----------------------------------------------------------------------------

namespace
{
// Sizes the result once for both parts, so the appends do not reallocate. A null part is fine with
// length 0, because append returns before it uses the pointer.
String joined(char const* a, std::uint32_t aLength, char const* b, std::uint32_t bLength)
{
    if (bLength > MaxLength - aLength)
        throw std::bad_alloc();
    String out;
    if (aLength + bLength)
        out.setCapacity(aLength + bLength);
    out.append(a, aLength);
    out.append(b, bLength);
    return out;
}

// Null counts as the empty text, unlike in lengthOf, which needs a valid pointer.
std::uint32_t checkedLength(char const* text)
{
    if (!text)
        return 0;
    std::size_t const n = std::strlen(text);
    if (n > MaxLength)
        throw std::bad_alloc();
    return static_cast<std::uint32_t>(n);
}
} // namespace

String operator+(String const& a, String const& b)
{
    return joined(a.c_str(), a.size(), b.c_str(), b.size());
}
String operator+(char const* a, String const& b)
{
    return joined(a, checkedLength(a), b.c_str(), b.size());
}
String operator+(String const& a, char const* b)
{
    return joined(a.c_str(), a.size(), b, checkedLength(b));
}
String operator+(String const& a, char b)
{
    return joined(a.c_str(), a.size(), &b, 1);
}

// Appends to what text already holds and does not clear it. A line feed or a zero byte ends the
// reading and is taken from the stream but not stored. Input that ends before either leaves the
// stream failed, even when characters were appended.
std::istream& operator>>(std::istream& in, String& text)
{
    char c;
    while (in.get(c))
    {
        if (c == '\n' || c == 0)
            break;
        text.append(c);
    }
    return in;
}

std::ostream& operator<<(std::ostream& out, String const& text)
{
    // Goes out as a zero-terminated text, so writing ends at the first zero byte.
    return out << text.c_str();
}

String String::NumberString(double value, bool groupThousands, unsigned int minDecimals, unsigned int maxDecimals,
                            unsigned int minDigits, char decimalSeparator, char groupSeparator)
{
    String text;
    // The value is first written in the form that append(double) picks; formatNumberString then
    // works on that text and not on the number.
    text.append(value);
    text.formatNumberString(groupThousands, minDecimals, maxDecimals, minDigits, decimalSeparator, groupSeparator);
    return text;
}

} // namespace KALTO
