/*
 * Converts between a base unit and one with a different zero point, by a factor and then an
 * offset, and back in the reverse order. Scalars use the formula directly, while points and
 * directions share two templates that apply it to three components. Text and steps come from Unit,
 * which calls these conversions.
 */
#include "Base/Units/ScaledOffsetUnit.h"

namespace KALTO
{
namespace
{
// With scale 1.8 and offset 32, a component of 100 becomes 1.8 * 100 + 32 = 212. The argument is
// taken by value, so the caller's vector stays as it was.
template <class V> V ToUnit(V v, double scale, double offset)
{
    for (unsigned int i = 0; i < 3; ++i)
        v[i] = scale * v[i] + offset;
    return v;
}

// Undoes ToUnit, so the offset must go first: (212 - 32) / 1.8 = 100. The scale must not be zero.
template <class V> V FromUnit(V v, double scale, double offset)
{
    for (unsigned int i = 0; i < 3; ++i)
        v[i] = (v[i] - offset) / scale;
    return v;
}
} // namespace

ScaledOffsetUnit::ScaledOffsetUnit(String name, TranslatedString title, TranslatedString abbreviation, double scale,
                                   double offset)
    : Unit(std::move(name), std::move(title)), scale(scale), offset(offset), unitAbbreviation(std::move(abbreviation))
{
}

ScaledOffsetUnit::~ScaledOffsetUnit() = default;

Ray<3, double> ScaledOffsetUnit::convertToUnit(Ray<3, double> const& direction) const
{
    return ToUnit(direction, scale, offset);
}

Vertex<3, double> ScaledOffsetUnit::convertToUnit(Vertex<3, double> const& point) const
{
    return ToUnit(point, scale, offset);
}

double ScaledOffsetUnit::convertToUnit(double const& value, std::uint8_t) const
{
    return scale * value + offset;
}

Ray<3, double> ScaledOffsetUnit::convertFromUnit(Ray<3, double> const& direction) const
{
    return FromUnit(direction, scale, offset);
}

Vertex<3, double> ScaledOffsetUnit::convertFromUnit(Vertex<3, double> const& point) const
{
    return FromUnit(point, scale, offset);
}

double ScaledOffsetUnit::convertFromUnit(double const& value, std::uint8_t) const
{
    return (value - offset) / scale;
}

TranslatedString const& ScaledOffsetUnit::abbreviation(std::uint8_t) const
{
    return unitAbbreviation;
}

Unit const* ScaledOffsetUnit::subUnit(std::uint8_t) const
{
    return this;
}

Matrix<double, 4, 4> ScaledOffsetUnit::matrix() const
{
    return Matrix<double, 4, 4>::Identity().scale(Vector<3, double>(scale, scale, scale));
}

Unit* ScaledOffsetUnit::clone(String const& newName, TranslatedString const& newTitle) const
{
    // The abbreviation is the same for all axes, so axis 0 serves. The caller owns the new unit.
    ScaledOffsetUnit* copy = new ScaledOffsetUnit(newName, newTitle, abbreviation(0), scale, offset);
    for (unsigned int i = 0; i < 4; ++i)
        copy->axisAbbreviations[i] = axisNames[i];
    return copy;
}
} // namespace KALTO
