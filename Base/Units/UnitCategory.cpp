/*
 * Turns a unit category into its stored name and back. Writing indexes a name table with the
 * enum's number; reading switches on a hash that ignores letter case, then compares the text
 * itself. The two directions share no table, so a new category needs both a name and a case, or it
 * is written by name but read back as UNDEFINED.
 */
#include "Base/Units/UnitCategory.h"

#include "Base/Text/String.h"

namespace KALTO
{
namespace
{
// Entry n must name enum value n: RATIO is 13 and stands at index 13. A name inserted in the
// middle would shift the names of the categories after it.
char const* const CategoryNames[] = {"UNDEFINED",        "ANGLE",  "ORIENTATION", "DISTANCE", "COORDINATE",
                                     "SURFACE_AREA",     "VOLUME", "WEIGHT",      "SPEED",    "ACCELERATION",
                                     "ROTATIONAL_SPEED", "TIME",   "FORCE",       "RATIO",    "LATLON"};
constexpr std::uint32_t CategoryCount = sizeof(CategoryNames) / sizeof(CategoryNames[0]);

/// The string hash of an upper-case keyword: 5381, then times 33 plus each byte as a signed
/// 8-bit value, wrapping in 64 bits. Matches String::hashUpper of any spelling of the keyword.
constexpr std::uint64_t KeywordHash(char const* text)
{
    std::uint64_t h = 5381;
    for (; *text; ++text)
        h = h * 33 + static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(*text)));
    return h;
}

bool Is(String const& text, char const* keyword)
{
    // Equal hashes do not prove equal texts.
    return text.isSameNoCase(String(keyword));
}
} // namespace

void StringStream<UnitCategory>::toString(UnitCategory const& category, String& out)
{
    std::uint32_t const value = static_cast<std::uint32_t>(category);
    // A value of 300 has no entry, so it is written as 300 & 255 = 44, and that text reads back as
    // UNDEFINED.
    if (value < CategoryCount)
        out.append(CategoryNames[value]);
    else
        out.append(static_cast<unsigned char>(value & 0xFFu));
}

void StringStream<UnitCategory>::fromString(String const& text, UnitCategory& out)
{
    // Set before the switch, so that an unknown hash, or a known hash with a different text, does
    // not leave the caller's old value.
    out = UnitCategory::UNDEFINED;
    switch (text.hashUpper())
    {
// Two keywords with equal hashes would be duplicate case labels and would not compile.
#define KALTO_CATEGORY_CASE(keyword, category)                                                                         \
    case KeywordHash(keyword):                                                                                         \
        if (Is(text, keyword))                                                                                         \
            out = UnitCategory::category;                                                                              \
        return;
        KALTO_CATEGORY_CASE("UNDEFINED", UNDEFINED)
        KALTO_CATEGORY_CASE("ANGLE", ANGLE)
        KALTO_CATEGORY_CASE("ORIENTATION", ORIENTATION)
        KALTO_CATEGORY_CASE("DISTANCE", DISTANCE)
        KALTO_CATEGORY_CASE("COORDINATE", COORDINATE)
        KALTO_CATEGORY_CASE("SURFACE_AREA", SURFACE_AREA)
        KALTO_CATEGORY_CASE("VOLUME", VOLUME)
        KALTO_CATEGORY_CASE("WEIGHT", WEIGHT)
        KALTO_CATEGORY_CASE("SPEED", SPEED)
        KALTO_CATEGORY_CASE("ACCELERATION", ACCELERATION)
        KALTO_CATEGORY_CASE("ROTATIONAL_SPEED", ROTATIONAL_SPEED)
        KALTO_CATEGORY_CASE("TIME", TIME)
        KALTO_CATEGORY_CASE("FORCE", FORCE)
        KALTO_CATEGORY_CASE("RATIO", RATIO)
        KALTO_CATEGORY_CASE("LATLON", LATLON)
        KALTO_CATEGORY_CASE("PERCENT", RATIO)
        KALTO_CATEGORY_CASE("RATE", RATIO)
#undef KALTO_CATEGORY_CASE
    default:
        return;
    }
}
} // namespace KALTO
