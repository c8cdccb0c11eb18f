/*
 * Turns one stored log text into the forms needed for display, for a line of a log file and for
 * styled blocks. The raw text stays as it is and each form is worked out on request. Splitting and
 * removing share one scanner, so they agree on what a formatting sequence is; an escape byte that
 * starts no valid one counts as ordinary text.
 */
#include "Base/Logging/LogMessage.h"

#include "Base/Fonts/Font.h"
#include "Base/Logging/TextBlock.h"
#include "Base/Text/TranslatedString.h"

#include <cstdint>
#include <cstring>

namespace KALTO
{
namespace
{
constexpr char Escape = 27;

bool IsDigitOrSemicolon(char c)
{
    return (c >= '0' && c <= '9') || c == ';';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Length of the sequence "\033[" [0-9;]* [A-Za-z] starting at `start`, or 0 when none starts there.
unsigned int SequenceLength(char const* text, unsigned int size, unsigned int start)
{
    // The bound comes first so that text[start + 1] exists. ESC[1;31m gives 7 and the shortest
    // match, ESC[m, gives 3; a sequence cut off by the end of the text gives 0.
    if (start + 1 >= size || text[start] != Escape || text[start + 1] != '[')
        return 0;
    unsigned int i = start + 2;
    while (i < size && IsDigitOrSemicolon(text[i]))
        ++i;
    if (i < size && IsAsciiLetter(text[i]))
        return i + 1 - start;
    return 0;
}

// The next valid sequence at or after `from`: its start, or `size` when there is none.
unsigned int NextSequence(char const* text, unsigned int size, unsigned int from, unsigned int& length)
{
    for (unsigned int i = from; i < size; ++i)
    {
        if (text[i] != Escape)
            continue;
        length = SequenceLength(text, size, i);
        if (length)
            return i;
    }
    length = 0;
    return size;
}

// Stops at any escape byte, valid sequence or not; the test of from keeps memchr off an empty
// range.
unsigned int NextEscapeByte(char const* text, unsigned int size, unsigned int from)
{
    void const* found = from < size ? std::memchr(text + from, Escape, size - from) : nullptr;
    return found ? static_cast<unsigned int>(static_cast<char const*>(found) - text) : size;
}
} // namespace

LogMessage::LogMessage(Time const& time, char const* text, unsigned char level)
    : m_text(text), m_time(time), m_level(level)
{
}

LogMessage::LogMessage(char const* text, unsigned char level) : m_text(text), m_time(Time::SystemTime()), m_level(level)
{
}

LogMessage::LogMessage(String const& text, unsigned char level)
    : m_text(text), m_time(Time::SystemTime()), m_level(level)
{
}

// Keeps the internal form, so the language is chosen when the text is read out, not here.
LogMessage::LogMessage(TranslatedString const& text, unsigned char level)
    : m_text(text.internalValue()), m_time(Time::SystemTime()), m_level(level), m_text_form(true)
{
}

bool LogMessage::hasFormatting() const
{
    return m_text.size() && std::memchr(m_text.c_str(), Escape, m_text.size()) != nullptr;
}

bool LogMessage::hasSubString(String const& part, bool ignore_case) const
{
    if (part.isEmpty())
        return true;
    return m_text.hasSubString(part, ignore_case);
}

// The text after a sequence ends at the next escape byte of any kind, and a malformed one opens a
// pair under 0. So aESC[31mbESCxc gives 0 with a, 31 with b and 0 with ESCxc.
Buffer<std::pair<String, String>> LogMessage::ansiiEscapeBlocks() const
{
    Buffer<std::pair<String, String>> blocks;
    char const* text = m_text.c_str();
    unsigned int const size = m_text.size();
    unsigned int pos = 0;
    unsigned int length = 0;
    unsigned int start = NextSequence(text, size, 0, length);
    while (start < size)
    {
        if (pos < start)
            blocks.add({String("0"), String(text + pos, start - pos)});
        unsigned int const end = start + length;
        unsigned int const next_escape = NextEscapeByte(text, size, end);
        // length - 3 leaves out ESC, the bracket and the final letter. Two sequences in a row give
        // a pair with empty text, kept because messageBlocks still has to apply its codes.
        blocks.add({String(text + start + 2, length - 3), String(text + end, next_escape - end)});
        pos = next_escape;
        // Matches never overlap: the search goes on after the sequence just taken.
        start = NextSequence(text, size, end, length);
    }
    if (pos < size)
        blocks.add({String("0"), String(text + pos, size - pos)});
    return blocks;
}

TextBlockBuffer LogMessage::messageBlocks(Font const& base) const
{
    TextBlockBuffer blocks;
    Font current = base;
    for (auto const& [parameters, text] : ansiiEscapeBlocks())
    {
        // The sequence pattern lets parameter parts hold digits only; a part too large for 32 bits does nothing.
        StringBuffer const parts = parameters.splitString(';', false);
        for (String const& part : parts)
        {
            std::uint64_t code = 0;
            for (char const c : part)
            {
                code = code * 10 + static_cast<unsigned>(c - '0');
                // Tested after each digit, so the 64-bit value cannot overflow: 4294967295 is
                // applied, 4294967296 is not. An empty part leaves the code at 0.
                if (code > 0xFFFFFFFFu)
                    break;
            }
            if (code <= 0xFFFFFFFFu)
                current.applyAnsiCode(static_cast<std::uint32_t>(code), base);
        }
        if (!text.isEmpty())
            blocks.add(TextBlock{text, current});
    }
    return blocks;
}

String LogMessage::RemoveEscapeSequences(String const& text)
{
    char const* bytes = text.c_str();
    unsigned int const size = text.size();
    if (!size || !std::memchr(bytes, Escape, size))
        return text;
    String result;
    result.ensureCapacity(size);
    unsigned int pos = 0;
    unsigned int length = 0;
    // Copies the stretches between sequences, so aESC[31mbESC[0mc becomes abc.
    unsigned int start = NextSequence(bytes, size, 0, length);
    while (start < size)
    {
        result.append(bytes + pos, start - pos);
        pos = start + length;
        start = NextSequence(bytes, size, pos, length);
    }
    result.append(bytes + pos, size - pos);
    return result;
}

String LogMessage::EscapeLineBreaks(String const& text, bool keep_line_breaks, bool keep_tabs)
{
    char const* bytes = text.c_str();
    unsigned int const size = text.size();
    // Looks for the first byte that needs replacing; without one the text is returned as it is.
    // From there on each such byte becomes two, so CR LF grows to four characters.
    unsigned int i = 0;
    for (; i < size; ++i)
    {
        char const c = bytes[i];
        if ((!keep_line_breaks && (c == '\n' || c == '\r')) || (!keep_tabs && c == '\t'))
            break;
    }
    if (i == size)
        return text;
    String result;
    result.ensureCapacity(size + 8);
    result.append(bytes, i);
    for (; i < size; ++i)
    {
        char const c = bytes[i];
        if (!keep_line_breaks && c == '\n')
            result.append("\\n", 2);
        else if (!keep_line_breaks && c == '\r')
            result.append("\\r", 2);
        else if (!keep_tabs && c == '\t')
            result.append("\\t", 2);
        else
            result.append(c);
    }
    return result;
}

String LogMessage::message(bool keep_line_breaks, bool keep_tabs, bool keep_formatting) const
{
    // Escaping first does not change which sequences are found, as the backslash it puts in
    // neither continues nor ends one.
    String result = EscapeLineBreaks(m_text, keep_line_breaks, keep_tabs);
    if (!keep_formatting)
        return RemoveEscapeSequences(result);
    return result;
}

// {log_error} passes; {} and {a b} do not, as at least one character and no blank must stand
// between the braces. What follows the closing brace is not looked at.
bool LogMessage::LooksLikeTextForm(String const& text)
{
    char const* const bytes = text.c_str();
    unsigned int const size = text.size();
    if (size < 3 || bytes[0] != '{')
        return false;
    for (unsigned int i = 1; i < size; ++i)
    {
        char const c = bytes[i];
        if (c == '}')
            return i > 1;
        if (c == ' ' || c == '"' || c == '\'' || c == '\n' || c == '\r' || c == '\t' || c == '{' || c == Escape)
            return false;
    }
    return false;
}

String LogMessage::displayText() const
{
    if (!m_text_form)
        return m_text;
    return TranslatedString(m_text).translation();
}

String LogMessage::fileLineText() const
{
    if (!m_text_form)
        return message(false, false, false);
    // Translated first, so that line breaks the translation brings in are escaped too and the
    // entry stays on one line. The language is fixed, unlike in displayText.
    String const english = TranslatedString(m_text).translation(String("en_US"));
    return RemoveEscapeSequences(EscapeLineBreaks(english, false, false));
}
} // namespace KALTO
