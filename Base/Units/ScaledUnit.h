#pragma once
#include "Base/Units/Unit.h"

namespace KALTO
{
/// A unit that is its base unit times a factor: metres to feet, square metres to acres.
struct ScaledUnit : public Unit
{
    /// Units of this unit per base unit (1 for metres, about 3.28 for feet).
    double scale;
    /// The abbreviation of every axis.
    TranslatedString unitAbbreviation;

    ScaledUnit(String name, TranslatedString title, TranslatedString abbreviation, double scale);
    ScaledUnit(ScaledUnit const& other) = default;
    ~ScaledUnit() override;

    using Unit::clone;
    using Unit::toString;

    Ray<3, double> convertToUnit(Ray<3, double> const& direction) const override;
    Vertex<3, double> convertToUnit(Vertex<3, double> const& point) const override;
    double convertToUnit(double const& value, std::uint8_t axis) const override;
    Ray<3, double> convertFromUnit(Ray<3, double> const& direction) const override;
    Vertex<3, double> convertFromUnit(Vertex<3, double> const& point) const override;
    double convertFromUnit(double const& value, std::uint8_t axis) const override;
    TranslatedString const& abbreviation(std::uint8_t axis) const override;
    Unit const* subUnit(std::uint8_t axis) const override;
    /// The identity with the scale in the first three diagonal places.
    Matrix<double, 4, 4> matrix() const override;
    Unit* clone(String const& name, TranslatedString const& title) const override;
};
} // namespace KALTO
