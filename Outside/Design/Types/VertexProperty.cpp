/*
 * Converts vertex column identifiers to text and back, with one table supplying the number,
 * written name and label to all three conversions.
 */
#include "Outside/Design/Types/VertexProperty.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Types/EnumerationText.h"

#include <limits>

namespace KALTO
{
namespace
{
constexpr EnumerationText::Name Names[] = {
    {0, "position", "Position"}, {1, "normal", "Normal"},   {2, "tangent", "Tangent"}, {3, "bitangent", "Bitangent"},
    {4, "color", "Colour"},      {5, "texture", "Texture"}, {6, "status", "Status"},
};
} // namespace

void StringStream<VertexProperty>::toString(VertexProperty const& value, String& text)
{
    EnumerationText::Append(Names, static_cast<std::int64_t>(value), text);
}

void StringStream<VertexProperty>::fromString(String const& text, VertexProperty& value)
{
    std::int64_t number = 0;
    // The upper limit matches the enum's one-byte storage: 300 is refused here, where the cast
    // alone would wrap it to 44. Columns 7 to 9 have no name, so they pass as numbers.
    if (EnumerationText::Read(Names, text, 0, std::numeric_limits<std::uint8_t>::max(), number))
        value = static_cast<VertexProperty>(number);
}

void StringStream<VertexProperty>::toDisplayString(VertexProperty const& value, TranslatedString& display)
{
    EnumerationText::Display(Names, static_cast<std::int64_t>(value), display);
}
} // namespace KALTO
