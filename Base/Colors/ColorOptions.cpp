/*
 * Binds each static colour reference to a heap-allocated resource holding its starting value,
 * which the program may later change.
 */
#include "Base/Colors/ColorOptions.h"

namespace KALTO
{
namespace
{
// Taking three integers selects the RGBColor constructor that clamps and sets alpha to 255.
Resource<RGBColor>& Make(int red, int green, int blue)
{
    return *new Resource<RGBColor>(RGBColor(red, green, blue));
}
} // namespace

Resource<RGBColor>& ColorOptions::valid_color = Make(49, 127, 67);
Resource<RGBColor>& ColorOptions::error_color = Make(250, 100, 100);
Resource<RGBColor>& ColorOptions::warning_color = Make(229, 190, 1);
Resource<RGBColor>& ColorOptions::max_color = Make(6, 57, 113);
Resource<RGBColor>& ColorOptions::mid_color = Make(48, 132, 70);
Resource<RGBColor>& ColorOptions::min_color = Make(204, 6, 5);
Resource<RGBColor>& ColorOptions::selection_color = Make(255, 182, 59);
} // namespace KALTO
