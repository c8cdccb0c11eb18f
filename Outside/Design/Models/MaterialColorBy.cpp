// Ramp limits of a material from the values of a design parameter.
#include "Base/Text/StringStream.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Parameters/DesignParameterAccumulator.h"

#include <cmath>

namespace KALTO
{
// Takes the numbers when there are some and otherwise parses the texts, then stores the smallest
// and largest finite value.
void Material::colorBy(DesignParameterAccumulator& values) const
{
    if (!isValid())
        return;
    // Starting from crossed infinities means that input without a finite value leaves low above
    // high, and the limits stay as they were.
    double low = INFINITY, high = -INFINITY;
    auto include = [&](double value)
    {
        if (!std::isfinite(value))
            return;
        low = std::fmin(low, value);
        high = std::fmax(high, value);
    };
    if (!values.numbers().isEmpty())
    {
        for (double const value : values.numbers())
            include(value);
    }
    else
    {
        for (String const& text : values.values())
        {
            // Starts as NaN so that unreadable text is skipped by include.
            double value = NAN;
            StringStream<double>::fromString(text, value);
            include(value);
        }
    }
    if (!(low <= high))
        return;
    setProperty(PropertyCell(MINIMUM_VALUE), low);
    // Values from 2 to 10 put the middle at 6.
    setProperty(PropertyCell(MIDDLE_VALUE), 0.5 * (low + high));
    setProperty(PropertyCell(MAXIMUM_VALUE), high);
    updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
