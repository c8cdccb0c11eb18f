/*
 * Looks up enumeration values in a table passed by the caller, and so converts them to names,
 * numbers and labels without keeping any state. Append and Display search by value through Find,
 * while Read searches by name and falls back to ReadNumber.
 */
#include "Outside/Design/Types/EnumerationText.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"

namespace KALTO
{
namespace
{
/// A decimal number filling the whole text, with an optional leading '-'.
bool ReadNumber(String const& text, std::int64_t& number)
{
    char const* const begin = text.c_str();
    char const* c = begin;
    bool const negative = *c == '-';
    if (negative)
        ++c;
    // Refuses empty text, a lone '-' and a leading '+'.
    if (*c < '0' || *c > '9')
        return false;
    std::uint64_t magnitude = 0;
    for (; *c >= '0' && *c <= '9'; ++c)
    {
        // Eighteen digits are far beyond every enumeration's range; more could overflow.
        if (magnitude >= 100'000'000'000'000'000ULL)
            return false;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(*c - '0');
    }
    // Text left after the digits fails: "12 " has two characters consumed but a size of 3.
    if (static_cast<unsigned int>(c - begin) != text.size())
        return false;
    // At most eighteen significant digits get here, so both the cast and the negation fit.
    number = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}
} // namespace

EnumerationText::Name const* EnumerationText::Find(Names names, std::int64_t value)
{
    // The result points into the caller's table and is valid only as long as that table.
    for (Name const& entry : names)
        if (entry.value == value)
            return &entry;
    return nullptr;
}

void EnumerationText::Append(Names names, std::int64_t value, String& text)
{
    if (Name const* entry = Find(names, value))
        text.append(entry->name);
    else
        text.append(static_cast<long long>(value));
}

bool EnumerationText::Read(Names names, String const& text, std::int64_t lowest, std::int64_t highest,
                           std::int64_t& value)
{
    // Names come first and are not checked against lowest and highest; the limits apply to numbers
    // alone.
    for (Name const& entry : names)
    {
        if (text.isSameNoCase(String(entry.name)))
        {
            value = entry.value;
            return true;
        }
    }
    std::int64_t number = 0;
    if (!ReadNumber(text, number) || number < lowest || number > highest)
        return false;
    value = number;
    return true;
}

void EnumerationText::Display(Names names, std::int64_t value, TranslatedString& display)
{
    // The English text also feeds the label, so rewording it changes what DefaultLabel receives.
    if (Name const* entry = Find(names, value))
        display = TranslatedString(Translator::DefaultLabel(entry->display), entry->display);
}
} // namespace KALTO
