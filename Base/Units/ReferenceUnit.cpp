/*
 * Passes conversions, text, steps and the matrix on to another unit through a plain pointer, so a
 * change in that unit's answers shows here at once. The name, the title, the default axis names
 * and a copy of the axis abbreviations are this object's own, set at construction. The calls are
 * virtual on the referred unit, so a two-part unit behind the pointer keeps its own way of writing
 * and reading.
 */
#include "Base/Units/ReferenceUnit.h"

namespace KALTO
{
ReferenceUnit::ReferenceUnit(String name, TranslatedString title, Unit const& reference)
    : Unit(std::move(name), std::move(title)), reference(&reference)
{
    // Copied once: later changes to the referred unit's axis abbreviations do not show here, while
    // abbreviation() asks that unit on each call.
    for (unsigned int i = 0; i < 4; ++i)
        axisAbbreviations[i] = reference.axisAbbreviations[i];
}

ReferenceUnit::~ReferenceUnit() = default;

Ray<3, double> ReferenceUnit::convertToUnit(Ray<3, double> const& direction) const
{
    return reference->convertToUnit(direction);
}

Vertex<3, double> ReferenceUnit::convertToUnit(Vertex<3, double> const& point) const
{
    return reference->convertToUnit(point);
}

double ReferenceUnit::convertToUnit(double const& value, std::uint8_t axis) const
{
    return reference->convertToUnit(value, axis);
}

Ray<3, double> ReferenceUnit::convertFromUnit(Ray<3, double> const& direction) const
{
    return reference->convertFromUnit(direction);
}

Vertex<3, double> ReferenceUnit::convertFromUnit(Vertex<3, double> const& point) const
{
    return reference->convertFromUnit(point);
}

double ReferenceUnit::convertFromUnit(double const& value, std::uint8_t axis) const
{
    return reference->convertFromUnit(value, axis);
}

TranslatedString const& ReferenceUnit::abbreviation(std::uint8_t axis) const
{
    return reference->abbreviation(axis);
}

// The value is still in the base unit here and the referred unit converts it as well as writing
// it, whereas toString() takes a value already converted.
String ReferenceUnit::convertToString(double const& value, bool thousands, std::uint32_t minDecimals,
                                      std::uint32_t maxDecimals, std::uint32_t minDigits, bool withAbbreviation,
                                      std::uint8_t axis) const
{
    return reference->convertToString(value, thousands, minDecimals, maxDecimals, minDigits, withAbbreviation, axis);
}

void ReferenceUnit::toString(String& out, double const& value, bool thousands, std::uint32_t minDecimals,
                             std::uint32_t maxDecimals, std::uint32_t minDigits, bool withAbbreviation,
                             std::uint8_t axis) const
{
    reference->toString(out, value, thousands, minDecimals, maxDecimals, minDigits, withAbbreviation, axis);
}

double ReferenceUnit::convertFromString(String const& text, std::uint8_t axis) const
{
    return reference->convertFromString(text, axis);
}

double ReferenceUnit::fromString(String const& text, std::uint8_t axis) const
{
    return reference->fromString(text, axis);
}

String ReferenceUnit::getNextPreferredSeparator(String const& typed, std::uint8_t axis) const
{
    return reference->getNextPreferredSeparator(typed, axis);
}

String ReferenceUnit::toFormula(String const& text, std::uint8_t axis) const
{
    return reference->toFormula(text, axis);
}

double ReferenceUnit::epsilon(double value, std::uint8_t axis) const
{
    return reference->epsilon(value, axis);
}

Unit const* ReferenceUnit::subUnit(std::uint8_t axis) const
{
    return reference->subUnit(axis);
}

// Unit::operator== compares name and matrix, so two references of the same name are equal when
// their referred units' matrices are.
Matrix<double, 4, 4> ReferenceUnit::matrix() const
{
    return reference->matrix();
}
} // namespace KALTO
