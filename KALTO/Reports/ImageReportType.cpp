#include "KALTO/Reports/ImageReportType.h"

namespace KALTO
{
namespace
{
char const* const c_names[] = {"BEST_FIT", "VERTICAL", "HORIZONTAL"};
} // namespace

void StringStream<ImageReportType>::toString(ImageReportType const& value, String& text)
{
    if (value >= e_best_fit && value <= e_horizontal)
    {
        text += c_names[value];
        return;
    }
    StringStream<unsigned char>::toString(static_cast<unsigned char>(value & 0xff), text);
}

void StringStream<ImageReportType>::fromString(String const& text, ImageReportType& value)
{
    // Compared as texts, not only by hash, so that no other text can stand for a layout.
    std::uint64_t const hash = text.hash();
    for (std::int32_t i = e_best_fit; i <= e_horizontal; ++i)
        if (hash == String(c_names[i]).hash() && text == String(c_names[i]))
        {
            value = static_cast<ImageReportType>(i);
            return;
        }
    unsigned char number = 0;
    StringStream<unsigned char>::fromString(text, number);
    value = static_cast<ImageReportType>(number);
}
} // namespace KALTO
