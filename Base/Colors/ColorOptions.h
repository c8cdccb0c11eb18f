#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Settings/Resource.h"

namespace KALTO
{
/// The process-wide colours of states and ranges that the user interface shows. They are not saved;
/// other libraries read them, may set them and listen to them.
class ColorOptions
{
  public:
    ColorOptions() = default;
    ColorOptions(ColorOptions const&) = default;
    ColorOptions(ColorOptions&&) = default;
    // There is nothing per object to copy.
    ColorOptions& operator=(ColorOptions const&) { return *this; }
    ColorOptions& operator=(ColorOptions&&) { return *this; }

    // Made while the library loads and never destroyed, so that listeners detaching at exit find them.
    static Resource<RGBColor>& valid_color;
    static Resource<RGBColor>& error_color;
    static Resource<RGBColor>& warning_color;
    static Resource<RGBColor>& max_color;
    static Resource<RGBColor>& mid_color;
    static Resource<RGBColor>& min_color;
    static Resource<RGBColor>& selection_color;
};
} // namespace KALTO
