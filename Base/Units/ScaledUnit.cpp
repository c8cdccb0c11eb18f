/*
 * Converts by a single factor: multiplying leads from the base unit to this one, dividing leads
 * back. Points and directions go through two templates over three components, scalars through the
 * same arithmetic directly. Text and steps are left to Unit, and TwoPartUnit builds on these
 * conversions while replacing the text.
 */
#include "Base/Units/ScaledUnit.h"

namespace KALTO
{
namespace
{
template <class V> V Scaled(V v, double scale)
{
    for (unsigned int i = 0; i < 3; ++i)
        v[i] = scale * v[i];
    return v;
}

// The inverse of Scaled: with scale 4, a component of 2 becomes 8 there and 2 again here. A zero
// scale has no inverse.
template <class V> V Unscaled(V v, double scale)
{
    for (unsigned int i = 0; i < 3; ++i)
        v[i] = v[i] / scale;
    return v;
}
} // namespace

ScaledUnit::ScaledUnit(String name, TranslatedString title, TranslatedString abbreviation, double scale)
    : Unit(std::move(name), std::move(title)), scale(scale), unitAbbreviation(std::move(abbreviation))
{
}

ScaledUnit::~ScaledUnit() = default;

Ray<3, double> ScaledUnit::convertToUnit(Ray<3, double> const& direction) const
{
    return Scaled(direction, scale);
}

Vertex<3, double> ScaledUnit::convertToUnit(Vertex<3, double> const& point) const
{
    return Scaled(point, scale);
}

double ScaledUnit::convertToUnit(double const& value, std::uint8_t) const
{
    return scale * value;
}

Ray<3, double> ScaledUnit::convertFromUnit(Ray<3, double> const& direction) const
{
    return Unscaled(direction, scale);
}

Vertex<3, double> ScaledUnit::convertFromUnit(Vertex<3, double> const& point) const
{
    return Unscaled(point, scale);
}

double ScaledUnit::convertFromUnit(double const& value, std::uint8_t) const
{
    return value / scale;
}

TranslatedString const& ScaledUnit::abbreviation(std::uint8_t) const
{
    return unitAbbreviation;
}

// The unit is its own sub-unit on all axes. The pointer is to this object, so it is valid only
// while the unit lives.
Unit const* ScaledUnit::subUnit(std::uint8_t) const
{
    return this;
}

Matrix<double, 4, 4> ScaledUnit::matrix() const
{
    return Matrix<double, 4, 4>::Identity().scale(Vector<3, double>(scale, scale, scale));
}

// Makes a new object that the caller owns. Derived units with more fields need their own override,
// or the copy would be a plain ScaledUnit.
Unit* ScaledUnit::clone(String const& newName, TranslatedString const& newTitle) const
{
    ScaledUnit* copy = new ScaledUnit(newName, newTitle, abbreviation(0), scale);
    for (unsigned int i = 0; i < 4; ++i)
        copy->axisAbbreviations[i] = axisNames[i];
    return copy;
}
} // namespace KALTO
