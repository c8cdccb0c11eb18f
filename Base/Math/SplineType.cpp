/*
 * Turns spline kinds into key words and back. Writing appends to the text passed in; reading takes
 * the upper-case hash of the whole text and switches over hashes computed at compile time, so no
 * strings are compared.
 */
#include "Base/Math/SplineType.h"

#include "Base/Text/String.h"

namespace KALTO
{
namespace
{
/// The upper-case string hash of a key word (as String::hashUpper computes it).
constexpr std::uint64_t UpperHash(char const* text)
{
    std::uint64_t hash = 5381;
    for (; *text; ++text)
    {
        char const c = (*text >= 'a' && *text <= 'z') ? static_cast<char>(*text - 32) : *text;
        // The signed step makes bytes above 127 count as negative whether or not plain char is
        // signed. For "l" or "L" the result is 5381 * 33 + 76 = 177649.
        hash = hash * 33 + static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<signed char>(c)));
    }
    return hash;
}
} // namespace

void StringStream<SplineType>::toString(SplineType const& value, String& text)
{
    switch (value)
    {
    case SplineType::LINEAR:
        text.append("LINEAR");
        break;
    case SplineType::CSPLINE:
        text.append("CSPLINE");
        break;
    case SplineType::CSPLINE_HERMITE:
        text.append("CSPLINE_HERMITE");
        break;
    default:
        text.append("null");
        break;
    }
}

void StringStream<SplineType>::fromString(String const& text, SplineType& value)
{
    switch (text.hashUpper())
    {
    case UpperHash("LINEAR"):
        value = SplineType::LINEAR;
        break;
    case UpperHash("CSPLINE"):
        value = SplineType::CSPLINE;
        break;
    default:
        value = SplineType::CSPLINE_HERMITE;
        break;
    }
}
} // namespace KALTO
