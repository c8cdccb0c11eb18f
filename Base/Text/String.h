#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <type_traits>

namespace KALTO
{
class String;
/// Buffer<String>, spelled out so that String's own members can name it before String is complete.
using StringBuffer = Buffer<String, std::uint32_t, ObjectAllocator<0, std::uint32_t>>;

/// The text type of the system: a length-counted run of bytes (UTF-8 by convention) that is
/// always followed by a zero, so c_str() can go to any interface wanting a C text.
///
/// Three fields: text pointer, 32-bit length, 32-bit capacity. Capacity 0 means nothing is
/// owned and the pointer refers to one shared read-only empty text (or to an `Unowned` text).
/// Owned storage is one malloc block of capacity + 1 bytes; it grows to capacity * 3 / 2 + 1 when the length passes
/// the capacity by one and to exactly the new length when it passes it by more. A block that
/// cannot be had, or a length beyond 32 bits, throws std::bad_alloc.
///
/// Positions and lengths are unsigned 32-bit; npos (0xFFFFFFFF) means "not found". Case
/// mapping and case-insensitive comparison are ASCII only and never depend on the C locale.
class String
{
  public:
    static constexpr unsigned int npos = 0xFFFFFFFFu;

    // --- Construction, assignment, destruction ---------------------------------------------
    String() noexcept : m_text(const_cast<char*>(s_emptyText)) {}
    String(char const* text, unsigned int length);
    String(char const* text) : String(text, text ? lengthOf(text) : 0u) {}
    String(String const& other) : String(other.m_text, other.m_length) {}
    String(String&& other) noexcept : m_text(other.m_text), m_length(other.m_length), m_capacity(other.m_capacity)
    {
        other.m_text = const_cast<char*>(s_emptyText);
        other.m_length = 0;
        other.m_capacity = 0;
    }
    /// count copies of one character.
    String(unsigned int count, char c);
    /// Refers to a text that lives as long as the program (a label table) without copying it: for labels
    /// kept by the thousand and only ever read. Copies own their text; a text grown or cleared through
    /// it takes its own storage first. Nothing may write into it in place.
    [[nodiscard]] static String Unowned(char const* text, unsigned int length) noexcept
    {
        String unowned;
        if (length > 0)
        {
            unowned.m_text = const_cast<char*>(text);
            unowned.m_length = length;
        }
        return unowned;
    }
    /// Another reference to the same text for an `Unowned` text; a copy of the text otherwise.
    [[nodiscard]] static String Refer(String const& text)
    {
        return text.m_capacity == 0 ? Unowned(text.m_text, text.m_length) : String(text);
    }
    // Decimal text of an integer; explicit so that a character never turns into its code's text.
    explicit String(int value) : String() { append(value); }
    explicit String(unsigned int value) : String() { append(value); }
    explicit String(long value) : String() { append(value); }
    explicit String(unsigned long value) : String() { append(value); }
    explicit String(long long value) : String() { append(value); }
    explicit String(unsigned long long value) : String() { append(value); }
    ~String()
    {
        if (m_capacity)
            release();
    }

    /// Empties this String keeping its storage, grows it to the source length and copies.
    String& operator=(String const& other);
    /// Exchanges the two texts: the source keeps this String's old text until it is destroyed.
    String& operator=(String&& other) noexcept
    {
        swap(other);
        return *this;
    }
    String& operator=(char const* text);

    void swap(String& other) noexcept
    {
        std::swap(m_text, other.m_text);
        std::swap(m_length, other.m_length);
        std::swap(m_capacity, other.m_capacity);
    }

    // --- Access -------------------------------------------------------------------------------
    char const* c_str() const noexcept { return m_text; }
    unsigned int size() const noexcept { return m_length; }
    unsigned int capacity() const noexcept { return m_capacity; }
    bool isEmpty() const noexcept { return m_length == 0; }
    /// The first byte, or 0 for an empty text.
    char first() const noexcept { return m_text[0]; }
    char& operator[](unsigned int i) noexcept { return m_text[i]; }
    char const& operator[](unsigned int i) const noexcept { return m_text[i]; }
    char* begin() noexcept { return m_text; }
    char* end() noexcept { return m_text + m_length; }
    char const* begin() const noexcept { return m_text; }
    char const* end() const noexcept { return m_text + m_length; }

    /// Sets the length to 0, keeping the storage.
    void clear() noexcept
    {
        m_length = 0;
        if (m_capacity)
            m_text[0] = 0;
        else
            m_text = const_cast<char*>(s_emptyText);
    }

    /// Reallocates to exactly capacity bytes plus the terminating zero (0 returns to the shared
    /// empty text). A shorter capacity cuts the text.
    void setCapacity(unsigned int capacity);
    /// Runs the growth step for a text of the given length, so it can be reached without
    /// further allocation. The length itself does not change.
    void ensureCapacity(unsigned int length);

    // --- Comparison ---------------------------------------------------------------------------
    bool operator==(String const& other) const noexcept
    {
        return m_length == other.m_length && std::memcmp(m_text, other.m_text, m_length) == 0;
    }
    /// Equal when the zero-terminated text holds exactly these bytes.
    bool operator==(char const* text) const noexcept;
    /// Byte order with signed bytes; on an equal common part the shorter text is smaller.
    bool operator<(String const& other) const noexcept;
    bool operator>(String const& other) const noexcept { return other < *this; }

    // --- Appending ----------------------------------------------------------------------------
    String& append(String const& text) { return append(text.m_text, text.m_length); }
    String& append(char const* text) { return text ? append(text, lengthOf(text)) : *this; }
    String& append(char const* text, unsigned int length);
    String& append(char c);
    // Decimal text of integers: a '-' for negative values, then the digits.
    String& append(signed char value) { return appendSigned(value); }
    String& append(unsigned char value) { return appendUnsigned(value); }
    String& append(short value) { return appendSigned(value); }
    String& append(unsigned short value) { return appendUnsigned(value); }
    String& append(int value) { return appendSigned(value); }
    String& append(unsigned int value) { return appendUnsigned(value); }
    String& append(long value) { return appendSigned(value); }
    String& append(unsigned long value) { return appendUnsigned(value); }
    String& append(long long value) { return appendSigned(value); }
    String& append(unsigned long long value) { return appendUnsigned(value); }
    /// The shortest decimal text that reads back to the same value ("NaN", "Infinity",
    /// "-Infinity"; whole numbers in the 64-bit range as integers).
    String& append(double value);

    String& operator+=(String const& text) { return append(text); }
    String& operator+=(char const* text) { return append(text); }
    String& operator+=(char c) { return append(c); }

    /// Inserts one character at the front.
    String& prepend(char c) { return insert(0u, c); }
    /// Inserts one character at a position; the tail moves right by one.
    String& insert(unsigned int position, char c);
    String& insert(char, unsigned int) = delete; // the position comes first
    /// Inserts a text at a position.
    String& insert(unsigned int position, String const& text);
    /// Places a text before the current text.
    String& insert(String const& text) { return insert(0u, text); }

    /// Removes every occurrence of a character, keeping the order of the rest.
    String& removeAll(char c);
    /// Removes the bytes in [start, end), moving the tail down.
    String& removeRange(unsigned int start, unsigned int end);
    /// Replaces count bytes from start by another text.
    String& replaceRange(unsigned int start, unsigned int count, String const& with);

    // --- Pieces -------------------------------------------------------------------------------
    /// The bytes from start to the end; start must not exceed the length.
    String substr(unsigned int start) const;
    /// The bytes from start up to the smaller of end and the length. An end before start gives
    /// the rest of the text.
    String substr(unsigned int start, unsigned int end) const;

    // --- Searching ----------------------------------------------------------------------------
    unsigned int indexOf(char const& c) const noexcept;
    unsigned int indexOf(char const& c, unsigned int start) const noexcept;
    /// First position of the character within [start, start + count).
    unsigned int indexOf(char const& c, unsigned int start, unsigned int count) const noexcept;
    /// First occurrence at or after start (Boyer-Moore, FindSubString); an empty needle gives 0.
    unsigned int indexOf(String const& needle, bool ignoreCase = false, unsigned int start = 0) const noexcept;
    /// First occurrence at or after start by a plain scan; an empty needle gives 0.
    unsigned int indexOf(char const* needle, bool ignoreCase = false, unsigned int start = 0) const noexcept;
    /// The plain scan within [start, start + count); a match may not run past start + count.
    unsigned int indexOf(char const* needle, bool ignoreCase, unsigned int start, unsigned int count) const noexcept;
    /// The plain scan, skipping matches that follow the escape character directly (the byte
    /// before start is not looked at).
    unsigned int indexOf(char const* needle, char escape, bool ignoreCase, unsigned int start) const noexcept;
    /// Last occurrence; an empty needle gives 0.
    unsigned int lastIndexOf(char const* needle, bool ignoreCase = false) const noexcept;
    unsigned int lastIndexOf(String const& needle, bool ignoreCase = false) const noexcept;
    unsigned int lastIndexOf(char c, bool ignoreCase = false) const noexcept;
    bool hasSubString(char const* needle, bool ignoreCase = false) const noexcept;
    bool hasSubString(String const& needle, bool ignoreCase = false) const noexcept;
    bool beginsWith(String const& needle, bool ignoreCase = false) const noexcept;
    bool endsWith(String const& needle, bool ignoreCase = false) const noexcept;
    bool isSameNoCase(String const& other) const noexcept;
    /// Whole-text match where '*' matches any run of bytes and '?' exactly one byte.
    bool matchesWildcard(String const& pattern) const;

    /// Boyer-Moore search with the bad-character rule: the first position of the needle in the
    /// text, or npos.
    static unsigned int FindSubString(char const* text, unsigned int textLength, char const* needle,
                                      unsigned int needleLength, bool ignoreCase) noexcept;

    // --- Changing the text --------------------------------------------------------------------
    /// Replaces every occurrence, left to right; replaced text is not searched again.
    String& replace(String const& from, String const& to, bool ignoreCase = false);
    /// Replaces the occurrences of several needles at once: from[i] becomes to[i]; at one
    /// position the earliest entry wins.
    String& replace(StringBuffer const& from, StringBuffer const& to, bool ignoreCase = false);
    /// Removes space, tab, line feed and carriage return at both ends.
    String& trimWhiteSpace();
    /// Pads at the front to leftWidth, then at the end to rightWidth, with fill.
    String& addWhiteSpace(unsigned int rightWidth, unsigned int leftWidth = 0, char fill = ' ');
    /// Keeps only '0' to '9'.
    String& removeNonNumeric();
    /// Removes every tab, space, line feed, carriage return and digit whose flag is set.
    String& removeNonAlphaNumeric(bool tabs = true, bool spaces = true, bool lineFeeds = true,
                                  bool carriageReturns = true, bool digits = false);
    String toUpper() const;
    String toLower() const;
    /// Rewrites the text in place as a title: '_' becomes a space, words are rejoined with
    /// single spaces and capitalised; "or", "to", "and", "from" stay lower case and "us",
    /// "ui", "u.s." become upper case.
    String& formatAsTitleString();

    /// Rewrites number text (as append(double) writes it) into display form, in place.
    String& formatNumberString(bool groupThousands, unsigned int minDecimals, unsigned int maxDecimals,
                               unsigned int minDigits, char decimalSeparator, char groupSeparator);
    String& formatNumberString(unsigned int decimals)
    {
        return formatNumberString(false, decimals, decimals, 0, '.', ',');
    }
    String& formatNumberString(bool groupThousands, unsigned int decimals)
    {
        return formatNumberString(groupThousands, decimals, decimals, 0, '.', ',');
    }
    static String NumberString(double value, bool groupThousands, unsigned int minDecimals, unsigned int maxDecimals,
                               unsigned int minDigits = 0, char decimalSeparator = '.', char groupSeparator = ',');
    /// Appends the text NumberString(value, false, minDecimals, maxDecimals) gives; a value of plain digits
    /// (0, or between 1e-6 and 2^53 in size) is written without a text of its own.
    String& appendNumber(double value, unsigned int minDecimals, unsigned int maxDecimals);

    /// A copy no longer than maxLength bytes with "..." in the middle.
    String shortenString(unsigned int maxLength) const;
    /// A copy wrapped after every lineLength characters (lineLength at least 1).
    String insertNewLines(unsigned int lineLength) const;
    /// A copy with its last number increased by one, keeping its width ("file009" -> "file010").
    String predictNextStringIncrement() const;

    // --- Splitting ----------------------------------------------------------------------------
    /// Appends the pieces between delimiters to out (which is not cleared).
    void splitString(char delimiter, StringBuffer& out, bool keepEmpty = false) const;
    void splitString(Buffer<char> const& delimiters, StringBuffer& out, bool keepEmpty = false) const;
    StringBuffer splitString(char delimiter, bool keepEmpty = false) const;
    StringBuffer splitString(Buffer<char> const& delimiters, bool keepEmpty = false) const;

    // --- Ordering and hashing -----------------------------------------------------------------
    /// Natural order: runs of digits compare by value ("file2" < "file10"), letters ignore case.
    static bool AlphaNumericCompare(String const& a, String const& b) noexcept;
    /// 64-bit hash: 5381, then hash * 33 + each byte as a signed value. Eight bytes are folded at a
    /// time into the same value: their sum weighted by powers of 33, taken two, four and eight bytes wide
    /// in one register, with the bytes made unsigned by an offset that is taken off again. Few
    /// instructions a byte, so that lookups hashing their keys keep more memory reads in flight.
    std::uint64_t hash() const noexcept
    {
        // Powers of 33 modulo 2^64.
        constexpr std::uint64_t p1 = 33, p2 = p1 * 33, p3 = p2 * 33, p4 = p3 * 33, p5 = p4 * 33, p6 = p5 * 33,
                                p7 = p6 * 33, p8 = p7 * 33;
        constexpr std::uint64_t high_bits = 0x8080808080808080ull;
        // The weighted sum of eight 128s, which the offset bytes carry in excess.
        constexpr std::uint64_t excess = 128 * (1 + p1 + p2 + p3 + p4 + p5 + p6 + p7);
        // Eight offset bytes (first byte lowest) as their sum weighted by 33^7 for the first .. 1 for the last.
        auto const fold = [](std::uint64_t bytes)
        {
            constexpr std::uint64_t byte_lanes = 0x00FF00FF00FF00FFull, pair_lanes = 0x0000FFFF0000FFFFull;
            std::uint64_t const pairs = (bytes & byte_lanes) * p1 + ((bytes >> 8) & byte_lanes);
            std::uint64_t const quads = (pairs & pair_lanes) * p2 + ((pairs >> 16) & pair_lanes);
            return (quads & 0xFFFFFFFFull) * p4 + (quads >> 32) - excess;
        };
        std::uint64_t h = 5381;
        std::uint32_t const length = m_length;
        if (length < 8)
        {
            for (std::uint32_t i = 0; i < length; ++i)
                h = h * 33 + static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(m_text[i])));
            return h;
        }
        std::uint32_t i = 0;
        for (; i + 8 <= length; i += 8)
        {
            std::uint64_t bytes;
            std::memcpy(&bytes, m_text + i, 8);
            h = h * p8 + fold(bytes ^ high_bits);
        }
        std::uint32_t const rest = length - i;
        if (rest < 4)
        {
            // A short tail costs fewer instructions byte by byte than a fold.
            for (; i < length; ++i)
                h = h * 33 + static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(m_text[i])));
        }
        else
        {
            // The last eight bytes, of which those already folded count as zero (offset 128 each).
            constexpr std::uint64_t powers[8] = {1, p1, p2, p3, p4, p5, p6, p7};
            std::uint64_t bytes;
            std::memcpy(&bytes, m_text + length - 8, 8);
            std::uint64_t const kept = ~0ull << (8 * (8 - rest));
            h = h * powers[rest] + fold(((bytes ^ high_bits) & kept) | (high_bits & ~kept));
        }
        return h;
    }
    std::uint64_t hashUpper() const noexcept;
    std::uint64_t hashLower() const noexcept;

    // --- Hexadecimal, letters and character classes -------------------------------------------
    static String ToHex(unsigned char value);
    static String ToHex(char value) { return ToHex(static_cast<unsigned char>(value)); }
    /// Reads hexadecimal digits from the start up to the first other character.
    std::uint32_t fromHex() const noexcept;
    /// Spreadsheet-column letters: 0 "A", 25 "Z", 26 "AA"; 0xFFFFFFFF gives an empty text.
    static String ConvertToCharString(unsigned int value);
    /// A digit, '+', '-' or '.'.
    static bool IsNumeric(char c) noexcept { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }
    /// A non-empty text of digits, '-' and '.' only.
    bool isNumeric() const noexcept;
    /// Space, tab, line feed or carriage return.
    static bool IsWhiteSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static char ToUpperASCII(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
    static char ToLowerASCII(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

    // --- UTF-8 and UTF-16 ---------------------------------------------------------------------
    /// Decodes the character at text[position] and advances the position by the bytes it used.
    /// The result is one 16-bit unit (the low 16 bits of the code point). A sequence cut short by
    /// the terminating zero counts as one character of the lead byte's value.
    static char16_t UTF8toUTF16(char const* text, unsigned int& position) noexcept;
    /// Appends the UTF-16 character at text[position] as UTF-8 and advances past its units; at a
    /// zero unit appends nothing and returns false.
    bool addUTF16CharAsUTF8(char16_t const* text, unsigned int& position);
    /// Appends a zero-terminated UTF-16 text as UTF-8.
    String& addUTF16AsUTF8(char16_t const* text);
    /// The one character at text[position] as UTF-8; advances the position.
    static String UTF16toUTF8(char16_t const* text, unsigned int& position);
    /// The text as UTF-16, one unit per decoded character.
    std::u16string toWideString() const;
    /// Appends a code point as UTF-8 (one to four bytes; nothing beyond U+10FFFF).
    String& appendAsUTF8(char32_t code);

  private:
    static unsigned int lengthOf(char const* text);
    template <class T> String& appendSigned(T value)
    {
        // The magnitude is formed unsigned, so the smallest value of each width is exact.
        using U = std::make_unsigned_t<T>;
        U magnitude = static_cast<U>(value);
        if (value < 0)
            magnitude = static_cast<U>(U(0) - magnitude);
        return appendDigits(static_cast<unsigned long long>(magnitude), value < 0);
    }
    template <class T> String& appendUnsigned(T value)
    {
        return appendDigits(static_cast<unsigned long long>(value), false);
    }
    String& appendDigits(unsigned long long magnitude, bool negative);
    /// Raises the length by count (checked), runs the growth step and writes the zero; returns
    /// the position of the first new byte.
    unsigned int extendBy(unsigned int count);
    void growTo(unsigned int length);
    void release() noexcept;

    static char const s_emptyText[1];

    char* m_text;
    std::uint32_t m_length = 0;
    std::uint32_t m_capacity = 0;
};

KALTO_RELOCATABLE(String);
static_assert(std::is_same_v<StringBuffer, Buffer<String>>);

String operator+(String const& a, String const& b);
String operator+(char const* a, String const& b);
String operator+(String const& a, char const* b);
String operator+(String const& a, char b);

/// Appends characters up to a line feed (consumed, not stored), a zero or the end of the stream.
std::istream& operator>>(std::istream& in, String& text);
std::ostream& operator<<(std::ostream& out, String const& text);
} // namespace KALTO

template <> struct std::hash<KALTO::String>
{
    std::size_t operator()(KALTO::String const& s) const noexcept { return static_cast<std::size_t>(s.hash()); }
};
