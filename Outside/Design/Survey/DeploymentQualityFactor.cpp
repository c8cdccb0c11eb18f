/*
 * Converts deployment grades to and from text through one table of names, with the unsigned 8-bit
 * number conversion as the fallback in both directions.
 */
#include "Outside/Design/Survey/DeploymentQualityFactor.h"

#include "Base/Text/String.h"

#include <iterator>
#include <strings.h>

namespace KALTO
{
namespace
{
// Indexed by the enumerator's value, so the order must match the enum: GOOD is 3 and stands at
// index 3.
char const* const QualityFactorNames[] = {"UNGRADED", "POOR", "FAIR", "GOOD", "EXCELLENT"};
}

void StringStream<DeploymentQualityFactor>::toString(DeploymentQualityFactor const& value, String& text)
{
    auto const index = static_cast<std::uint8_t>(value);
    if (index < std::size(QualityFactorNames))
        text = String(QualityFactorNames[index]);
    else
        StringStream<std::uint8_t>::toString(index, text);
}

void StringStream<DeploymentQualityFactor>::fromString(String const& text, DeploymentQualityFactor& value)
{
    for (std::uint8_t i = 0; i < std::size(QualityFactorNames); ++i)
    {
        if (strcasecmp(text.c_str(), QualityFactorNames[i]) == 0)
        {
            value = DeploymentQualityFactor(i);
            return;
        }
    }
    // The number is not held to the named grades: 9 becomes a grade of value 9, which toString
    // writes as a number again.
    std::uint8_t number = 0;
    StringStream<std::uint8_t>::fromString(text, number);
    value = DeploymentQualityFactor(number);
}

char const* StringStream<DeploymentQualityFactor>::getValidRegex()
{
    return "^([A-Za-z]+|[0-9]{1,3})$";
}
} // namespace KALTO
