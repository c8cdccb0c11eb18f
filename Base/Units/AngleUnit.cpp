/*
 * Converts angles between base units, 65536 to the turn, and a scaled unit, axis by axis. On the
 * way to the unit, normalize shifts, wraps and reverses the base angle before the scale is
 * applied; on the way back the scale is undone first and denormalize follows. The two directions
 * must stay mirrored, since limits and offsets are held in base units.
 */
#include "Base/Units/AngleUnit.h"

#include "Base/Text/Translator.h"

#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
constexpr double FullTurn = 65536.0;

TranslatedString AxisText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}
} // namespace

// These limits and offsets are neutral: no remainder of a division by the full turn exceeds the
// limit, and NaN stands for no zero direction.
AngleUnit::AngleUnit(String const& name, TranslatedString const& title, TranslatedString const& abbreviation,
                     double const& scale)
    : ScaledUnit(name, title, abbreviation, scale), fullTurn(FullTurn), wrapLimits(FullTurn, FullTurn, FullTurn),
      zeroOffsets(Vector<3, double>::Filled(std::numeric_limits<double>::quiet_NaN()))
{
}

AngleUnit::AngleUnit(String const& name, TranslatedString const& title, TranslatedString const& abbreviation,
                     double const& scale, Vector<3, bool> const& normalizedAxes, Vector<3, double> const& wrapLimits,
                     Vector<3, double> const& zeroOffsets, Vector<3, bool> const& invertedAxes)
    : ScaledUnit(name, title, abbreviation, scale), fullTurn(FullTurn), wrapLimits(wrapLimits),
      zeroOffsets(zeroOffsets), normalizedAxes(normalizedAxes), invertedAxes(invertedAxes)
{
    static char const* const Names[3] = {"Roll", "Inclination", "Heading"};
    for (unsigned int i = 0; i < 3; ++i)
    {
        axisNames[i] = AxisText(Names[i]);
        axisAbbreviations[i] = axisNames[i];
    }
}

AngleUnit::~AngleUnit() = default;

double AngleUnit::normalize(double value, std::uint8_t axis) const
{
    // Axes past the three (such as 255, a plain angle of no axis) are neither wrapped nor inverted.
    if (axis >= 3)
        return value;
    // An axis that is not wrapped ignores its offset and limit; only the reversal applies.
    if (!normalizedAxes[axis])
        return invertedAxes[axis] ? -value : value;
    double const zero = zeroOffsets[axis];
    double c = std::fmod(value, fullTurn);
    if (!std::isnan(zero))
        c = c - zero;
    // With offset 0 and limit 32768, a value of 49152 becomes -16384, so three quarters of a turn
    // turn into minus one quarter.
    if (c > wrapLimits[axis])
        c = c - fullTurn;
    // The reversal follows the shift and the limit, which therefore both apply to the unreversed
    // angle; denormalize takes it back first for that reason.
    if (invertedAxes[axis])
        c = -c;
    c = std::fmod(c, fullTurn);
    // An offset of 0 or below lets negative results stand, which gives an axis a signed range.
    // Otherwise they move up by a turn: with offset 16384, a value of 8192 becomes -8192 and then
    // 57344.
    if (c < 0 && (std::isnan(zero) || zero > 0))
        c = c + fullTurn;
    return c;
}

double AngleUnit::denormalize(double value, std::uint8_t axis) const
{
    if (axis >= 3)
        return value;
    double x = invertedAxes[axis] ? -value : value;
    if (!normalizedAxes[axis])
        return x;
    double const zero = zeroOffsets[axis];
    if (!std::isnan(zero))
        x = x + zero;
    // Continuing that example, 57344 plus the offset 16384 is 73728, whose remainder is the
    // original 8192. Whole turns are not recovered: 70000 comes back as 4464.
    x = std::fmod(x, fullTurn);
    if (x < 0 && (std::isnan(zero) || zero > 0))
        x = x + fullTurn;
    return x;
}

Ray<3, double> AngleUnit::convertToUnit(Ray<3, double> const& direction) const
{
    Ray<3, double> normalized;
    for (std::uint8_t i = 0; i < 3; ++i)
        normalized[i] = normalize(direction[i], i);
    return matrix() * normalized;
}

Vertex<3, double> AngleUnit::convertToUnit(Vertex<3, double> const& point) const
{
    Vertex<3, double> normalized;
    for (std::uint8_t i = 0; i < 3; ++i)
        normalized[i] = normalize(point[i], i);
    return matrix() * normalized;
}

double AngleUnit::convertToUnit(double const& value, std::uint8_t axis) const
{
    // With a scale of 360 / 65536, a base angle of 16384 gives 90.
    return normalize(value, axis) * scale;
}

Ray<3, double> AngleUnit::convertFromUnit(Ray<3, double> const& direction) const
{
    Ray<3, double> result = matrix().invert() * direction;
    for (std::uint8_t i = 0; i < 3; ++i)
        result[i] = denormalize(result[i], i);
    return result;
}

Vertex<3, double> AngleUnit::convertFromUnit(Vertex<3, double> const& point) const
{
    Vertex<3, double> result = matrix().invert() * point;
    for (std::uint8_t i = 0; i < 3; ++i)
        result[i] = denormalize(result[i], i);
    return result;
}

double AngleUnit::convertFromUnit(double const& value, std::uint8_t axis) const
{
    return denormalize(value / scale, axis);
}

double AngleUnit::epsilon(double value, std::uint8_t) const
{
    // A step is a difference, not a direction, so it is neither shifted, wrapped nor reversed, and
    // the axis plays no part.
    return value / scale;
}

Unit* AngleUnit::clone(String const& newName, TranslatedString const& newTitle) const
{
    // The protected constructor carries the settings of each axis across. The copy is created with
    // new and nothing here keeps hold of it.
    AngleUnit* copy =
        new AngleUnit(newName, newTitle, abbreviation(0), scale, normalizedAxes, wrapLimits, zeroOffsets, invertedAxes);
    for (unsigned int i = 0; i < 4; ++i)
        copy->axisAbbreviations[i] = axisNames[i];
    return copy;
}
} // namespace KALTO
