/*
 * Rewrites a format text step by step, holding beside it a parallel string of flags that tells
 * format characters from inserted values. Both strings are rebuilt together in replace and keep
 * equal length, so matchesAt can reject a token that touches inserted text. Each replacement uses
 * up the letters it matched, so callers must replace longer tokens before their shorter prefixes.
 */
#include "Base/Time/TimeFormatWriter.h"

#include "Base/Text/String.h"

#include <charconv>

namespace KALTO
{
namespace
{
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

TimeFormatWriter::TimeFormatWriter(char const* format, std::size_t length)
    : m_text(format, length), m_fromFormat(length, '\1')
{
}

bool TimeFormatWriter::matchesAt(std::size_t position, std::string_view token, bool ignoreCase) const
{
    if (position + token.size() > m_text.size())
        return false;
    for (std::size_t k = 0; k < token.size(); ++k)
    {
        if (!m_fromFormat[position + k])
            return false;
        char const a = m_text[position + k];
        if (ignoreCase ? lowerAscii(a) != lowerAscii(token[k]) : a != token[k])
            return false;
    }
    return true;
}

bool TimeFormatWriter::contains(std::string_view token, bool ignoreCase) const
{
    // An empty token would match at every position, and the loop in replace would then advance by
    // zero for ever; replace relies on this refusal.
    if (token.empty())
        return false;
    for (std::size_t i = 0; i + token.size() <= m_text.size(); ++i)
        if (matchesAt(i, token, ignoreCase))
            return true;
    return false;
}

bool TimeFormatWriter::replace(std::string_view token, std::string_view value, bool ignoreCase)
{
    if (!contains(token, ignoreCase))
        return false;
    std::string text;
    std::string fromFormat;
    text.reserve(m_text.size() + value.size());
    fromFormat.reserve(m_text.size() + value.size());
    std::size_t i = 0;
    while (i < m_text.size())
    {
        if (matchesAt(i, token, ignoreCase))
        {
            text.append(value);
            // Flag 0 bars the value from later matches: once "MM" in "MM:ss" has become "05", the
            // flags read 0 0 1 1 1.
            fromFormat.append(value.size(), '\0');
            i += token.size();
        }
        else
        {
            text.push_back(m_text[i]);
            fromFormat.push_back(m_fromFormat[i]);
            ++i;
        }
    }
    m_text.swap(text);
    m_fromFormat.swap(fromFormat);
    return true;
}

String TimeFormatWriter::result() const
{
    return String(m_text.data(), static_cast<unsigned int>(m_text.size()));
}

std::string TimeFormatWriter::Number(std::int64_t value, bool twoDigits)
{
    char digits[24];
    auto const end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    std::string text(digits, end);
    // A negative digit such as "-5" already has two characters and gets no zero.
    if (twoDigits && text.size() == 1)
        text.insert(text.begin(), '0');
    return text;
}
} // namespace KALTO
