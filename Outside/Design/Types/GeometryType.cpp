/*
 * Converts the geometry kind to and from text through one table and EnumerationText.
 */
#include "Outside/Design/Types/GeometryType.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Types/EnumerationText.h"

#include <limits>

namespace KALTO
{
namespace
{
// Entries are found by their value field and not by position; the names are what stored text
// contains.
constexpr EnumerationText::Name Names[] = {
    {0, "points", "Points"},
    {1, "linework", "Linework"},
    {2, "triangles", "Triangles"},
    {3, "convex_polygons", "Convex Polygons"},
    {4, "concave_polygons", "Concave Polygons"},
    {5, "grids", "Grids"},
    {6, "block_models", "Block Models"},
};
} // namespace

void StringStream<GeometryType>::toString(GeometryType const& value, String& text)
{
    // A value without a kind, such as 9, becomes "9" and survives a round trip.
    EnumerationText::Append(Names, static_cast<std::int64_t>(value), text);
}

void StringStream<GeometryType>::fromString(String const& text, GeometryType& value)
{
    std::int64_t number = 0;
    // The limit of 255 matters because the cast keeps only eight bits: 256 would otherwise turn
    // into 0, which is POINTS.
    if (EnumerationText::Read(Names, text, 0, std::numeric_limits<std::uint8_t>::max(), number))
        value = static_cast<GeometryType>(number);
}

void StringStream<GeometryType>::toDisplayString(GeometryType const& value, TranslatedString& display)
{
    EnumerationText::Display(Names, static_cast<std::int64_t>(value), display);
}
} // namespace KALTO
