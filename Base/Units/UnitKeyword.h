#pragma once
#include "Base/Text/String.h"

#include <cstdint>
#include <string_view>

namespace KALTO
{
/// Keyword switches over unit texts: the string hash (5381, times 33 plus each byte as a signed
/// value) computed at compile time for the case labels, and the text check that follows a hash match,
/// so that a text whose hash merely collides with a keyword's is not taken for it.
namespace UnitKeyword
{
constexpr std::uint64_t Hash(std::string_view text)
{
    std::uint64_t h = 5381;
    for (char c : text)
        h = h * 33 + static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(c)));
    return h;
}

/// The text with A-Z folded to lower case (upper false) or a-z to upper case (upper true) equals the
/// keyword.
inline bool Matches(String const& text, std::string_view keyword, bool upper)
{
    if (text.size() != keyword.size())
        return false;
    for (unsigned int i = 0; i < text.size(); ++i)
    {
        char const c = upper ? String::ToUpperASCII(text[i]) : String::ToLowerASCII(text[i]);
        if (c != keyword[i])
            return false;
    }
    return true;
}
} // namespace UnitKeyword
} // namespace KALTO
