#include "Base/Text/StringValidator.h"

#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/TypeInfo.h"

#include <cstring>
#include <iterator>
#include <regex>
#include <string>

namespace KALTO
{
namespace
{
constexpr char AnyText[] = ".*";

// The breadth-first matcher of libstdc++ keeps its stack depth independent of the text's length; the default
// depth-first one recurses per character and overflows the stack on long texts. It cannot take
// back-references, so expressions with them fall back to the default matcher.
template <class Regex, class Text> Regex Compile(Text const& expression)
{
    try
    {
        return Regex(expression, std::regex_constants::ECMAScript | std::regex_constants::__polynomial);
    }
    catch (std::regex_error const&)
    {
        return Regex(expression, std::regex_constants::ECMAScript);
    }
}

/// UTF-16 units to code points; a lone surrogate stays a unit of its own.
std::wstring ToCodePoints(char16_t const* units, std::size_t count)
{
    std::wstring out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        char32_t code = units[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
        {
            code = 0x10000 + ((code - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            ++i;
        }
        out.push_back(static_cast<wchar_t>(code));
    }
    return out;
}

/// The fixed expressions of the numeric types, compiled once: compiling is far slower than matching a typed
/// number, and these never change.
std::regex const& CompiledTypeRegex(char const* expression)
{
    struct Entry
    {
        char const* text;
        std::regex compiled;
    };
    static Entry const* const entries = []
    {
        char const* const texts[] = {
            StringStream<unsigned char>::getValidRegex(),
            StringStream<signed char>::getValidRegex(),
            StringStream<unsigned short>::getValidRegex(),
            StringStream<short>::getValidRegex(),
            StringStream<unsigned int>::getValidRegex(),
            StringStream<int>::getValidRegex(),
            StringStream<unsigned long long>::getValidRegex(),
            StringStream<long long>::getValidRegex(),
            StringStream<float>::getValidRegex(),
            StringStream<double>::getValidRegex(),
        };
        auto* table = new Entry[std::size(texts) + 1];
        for (std::size_t i = 0; i < std::size(texts); ++i)
            table[i] = Entry{texts[i], Compile<std::regex>(texts[i])};
        table[std::size(texts)] = Entry{nullptr, std::regex()};
        return table;
    }();
    for (Entry const* entry = entries; entry->text; ++entry)
        if (std::strcmp(entry->text, expression) == 0)
            return entry->compiled;
    thread_local std::regex other;
    other = Compile<std::regex>(expression);
    return other;
}

std::u16string ToUTF16(String const& text)
{
    std::u16string units;
    StringStream<std::u16string>::fromString(text, units);
    return units;
}
} // namespace

char const* StringValidator::regex(TypeInfo const& type)
{
    if (type.componentCount != 0 || type.fourthFlag || !type.isNumber)
        return AnyText;
    switch (type.componentSize)
    {
    case 1:
        return type.isUnsigned ? StringStream<unsigned char>::getValidRegex()
                               : StringStream<signed char>::getValidRegex();
    case 2:
        return type.isUnsigned ? StringStream<unsigned short>::getValidRegex() : StringStream<short>::getValidRegex();
    case 4:
        if (type.isFloat)
            return StringStream<float>::getValidRegex();
        return type.isUnsigned ? StringStream<unsigned int>::getValidRegex() : StringStream<int>::getValidRegex();
    case 8:
        if (type.isFloat)
            return StringStream<double>::getValidRegex();
        return type.isUnsigned ? StringStream<unsigned long long>::getValidRegex()
                               : StringStream<long long>::getValidRegex();
    default:
        return AnyText;
    }
}

bool StringValidator::isValid(char const* text, TypeInfo const& type)
{
    return isValid(String(text), type);
}

bool StringValidator::isValid(String const& text, TypeInfo const& type)
{
    char const* const expression = regex(type);
    // Any text at all, line breaks included: '.' of an expression would stop at those.
    if (std::strcmp(expression, AnyText) == 0)
        return true;
    return std::regex_match(text.begin(), text.end(), CompiledTypeRegex(expression));
}

bool StringValidator::checkRegex(String const& text, String const& expression, unsigned int start, unsigned int count,
                                 unsigned int maxLength)
{
    if (text.size() > maxLength)
        return true;
    std::u16string const units = ToUTF16(text);
    std::size_t const length = units.size();
    std::size_t first = 0;
    std::size_t selected = length;
    if (count < length)
    {
        first = start < length ? start : length;
        selected = count < length - first ? count : length - first;
    }
    else if (start != 0)
    {
        first = start < length ? start : length;
        selected = length - first;
    }
    std::u16string const pattern = ToUTF16(expression);
    std::wstring const wideText = ToCodePoints(units.data() + first, selected);
    std::wstring const widePattern = ToCodePoints(pattern.data(), pattern.size());
    try
    {
        std::wregex const compiled = Compile<std::wregex>(widePattern);
        return std::regex_match(wideText, compiled);
    }
    catch (std::regex_error const&)
    {
        // An expression that does not compile cannot refuse anything; the value's reader still checks it.
        return true;
    }
}
} // namespace KALTO
