/*
 * Converts a single parent-matrix flag to and from text through one table and EnumerationText.
 */
#include "Outside/Design/Types/ParentMatrixFlags.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Types/EnumerationText.h"

namespace KALTO
{
namespace
{
// The values are bit numbers and not masks: face_camera is 5, while its mask is 1 << 5 = 32.
constexpr EnumerationText::Name Names[] = {
    {5, "face_camera", "Face Camera"},
    {7, "scale_with_distance", "Scale with Distance"},
};
} // namespace

void StringStream<ParentMatrixFlags>::toString(ParentMatrixFlags const& value, String& text)
{
    EnumerationText::Append(Names, static_cast<std::int64_t>(value), text);
}

void StringStream<ParentMatrixFlags>::fromString(String const& text, ParentMatrixFlags& value)
{
    std::int64_t number = 0;
    // Bit numbers of one byte.
    if (EnumerationText::Read(Names, text, 0, 7, number))
        value = static_cast<ParentMatrixFlags>(number);
}

void StringStream<ParentMatrixFlags>::toDisplayString(ParentMatrixFlags const& value, TranslatedString& display)
{
    EnumerationText::Display(Names, static_cast<std::int64_t>(value), display);
}
} // namespace KALTO
