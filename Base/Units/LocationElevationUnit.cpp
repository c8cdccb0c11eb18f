/*
 * Combines two units into one coordinate unit by forwarding the work per axis. Single values and
 * text go through unitOf(), which picks the elevation unit for axis 2 and the location unit
 * otherwise. Whole rays and vertices are converted by the location unit first, and their third
 * component is then replaced. Both units are used through plain pointers during the whole life of
 * the object.
 */
#include "Base/Units/LocationElevationUnit.h"

namespace KALTO
{
// Neither pointer may be null, since the body reads the axis texts through both.
LocationElevationUnit::LocationElevationUnit(String name, TranslatedString title, Unit const* location,
                                             Unit const* elevation)
    : Unit(std::move(name), std::move(title)), locationUnit(location), elevationUnit(elevation)
{
    // These are copies taken now; a later change of the texts in either unit does not reach them.
    for (unsigned int i = 0; i < 2; ++i)
    {
        axisNames[i] = location->axisNames[i];
        axisAbbreviations[i] = location->axisAbbreviations[i];
    }
    axisNames[2] = elevation->axisNames[2];
    axisAbbreviations[2] = elevation->axisAbbreviations[2];
}

LocationElevationUnit::~LocationElevationUnit() = default;

Ray<3, double> LocationElevationUnit::convertToUnit(Ray<3, double> const& direction) const
{
    Ray<3, double> result = locationUnit->convertToUnit(direction);
    // Component 2 starts again from the input, not from the location unit's result, which would
    // already be scaled. With metres across and feet up, (10, 20, 3.048) in metres becomes (10,
    // 20, 10).
    result[2] = elevationUnit->convertToUnit(direction[2], 2);
    return result;
}

Vertex<3, double> LocationElevationUnit::convertToUnit(Vertex<3, double> const& point) const
{
    Vertex<3, double> result = locationUnit->convertToUnit(point);
    // Whatever the location unit did to the height of the point is discarded here.
    result[2] = elevationUnit->convertToUnit(point[2], 2);
    return result;
}

double LocationElevationUnit::convertToUnit(double const& value, std::uint8_t axis) const
{
    return unitOf(axis)->convertToUnit(value, axis);
}

Ray<3, double> LocationElevationUnit::convertFromUnit(Ray<3, double> const& direction) const
{
    Ray<3, double> result = locationUnit->convertFromUnit(direction);
    // Mirrors convertToUnit(): the height is taken back from the original input by the elevation
    // unit alone.
    result[2] = elevationUnit->convertFromUnit(direction[2], 2);
    return result;
}

Vertex<3, double> LocationElevationUnit::convertFromUnit(Vertex<3, double> const& point) const
{
    Vertex<3, double> result = locationUnit->convertFromUnit(point);
    result[2] = elevationUnit->convertFromUnit(point[2], 2);
    return result;
}

double LocationElevationUnit::convertFromUnit(double const& value, std::uint8_t axis) const
{
    return unitOf(axis)->convertFromUnit(value, axis);
}

TranslatedString const& LocationElevationUnit::abbreviation(std::uint8_t axis) const
{
    return unitOf(axis)->abbreviation(axis);
}

String LocationElevationUnit::convertToString(double const& value, bool thousands, std::uint32_t minDecimals,
                                              std::uint32_t maxDecimals, std::uint32_t minDigits, bool withAbbreviation,
                                              std::uint8_t axis) const
{
    return unitOf(axis)->convertToString(value, thousands, minDecimals, maxDecimals, minDigits, withAbbreviation, axis);
}

void LocationElevationUnit::toString(String& out, double const& value, bool thousands, std::uint32_t minDecimals,
                                     std::uint32_t maxDecimals, std::uint32_t minDigits, bool withAbbreviation,
                                     std::uint8_t axis) const
{
    unitOf(axis)->toString(out, value, thousands, minDecimals, maxDecimals, minDigits, withAbbreviation, axis);
}

double LocationElevationUnit::convertFromString(String const& text, std::uint8_t axis) const
{
    return unitOf(axis)->convertFromString(text, axis);
}

double LocationElevationUnit::fromString(String const& text, std::uint8_t axis) const
{
    return unitOf(axis)->fromString(text, axis);
}

TranslatedString LocationElevationUnit::translatedAxisName(std::uint32_t axis) const
{
    // Asks the chosen unit, so the axis names copied by the constructor are not read here.
    return unitOf(axis)->translatedAxisName(axis);
}

String LocationElevationUnit::getNextPreferredSeparator(String const& typed, std::uint8_t axis) const
{
    return unitOf(axis)->getNextPreferredSeparator(typed, axis);
}

String LocationElevationUnit::toFormula(String const& text, std::uint8_t axis) const
{
    return unitOf(axis)->toFormula(text, axis);
}

double LocationElevationUnit::epsilon(double value, std::uint8_t axis) const
{
    return unitOf(axis)->epsilon(value, axis);
}

Unit const* LocationElevationUnit::subUnit(std::uint8_t axis) const
{
    // Returns what the chosen unit reports as its own sub-unit, not the chosen unit itself.
    return unitOf(axis)->subUnit(axis);
}

Matrix<double, 4, 4> LocationElevationUnit::matrix() const
{
    // The scales of the two units are not part of this matrix, so code that multiplies by it gets
    // neither; the conversion methods apply them.
    return Matrix<double, 4, 4>::Identity();
}

Unit* LocationElevationUnit::clone(String const& newName, TranslatedString const& newTitle) const
{
    // The clone refers to the same two units, so they must outlive it as well. The caller takes
    // over the new object.
    LocationElevationUnit* copy = new LocationElevationUnit(newName, newTitle, locationUnit, elevationUnit);
    // The constructor filled the texts from the two units; this overwrites them with the current
    // ones of this object, which may have been changed since.
    for (unsigned int i = 0; i < 3; ++i)
    {
        copy->axisNames[i] = axisNames[i];
        copy->axisAbbreviations[i] = axisAbbreviations[i];
    }
    return copy;
}
} // namespace KALTO
