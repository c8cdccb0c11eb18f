#pragma once

#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
/// The layout of the image report.
enum ImageReportType : std::int32_t
{
    e_best_fit = 0,
    e_vertical = 1,
    e_horizontal = 2
};

/// Text form: "BEST_FIT", "VERTICAL", "HORIZONTAL"; other values as the number of their low byte.
template <> class StringStream<ImageReportType>
{
  public:
    static void toString(ImageReportType const& value, String& text);
    /// One of the three texts (exact case, no trimming), else an unsigned 8-bit number.
    static void fromString(String const& text, ImageReportType& value);
};
} // namespace KALTO
