#pragma once
#include "Base/Units/Unit.h"

namespace KALTO
{
/// A unit that is its base unit times a factor plus an offset: temperatures. Points and
/// directions alike get the offset on every component.
struct ScaledOffsetUnit : public Unit
{
    double scale;
    /// Added after scaling.
    double offset;
    TranslatedString unitAbbreviation;

    ScaledOffsetUnit(String name, TranslatedString title, TranslatedString abbreviation, double scale, double offset);
    ScaledOffsetUnit(ScaledOffsetUnit const& other) = default;
    ~ScaledOffsetUnit() override;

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
    /// The scale matrix of the scale alone; the offset is not in it.
    Matrix<double, 4, 4> matrix() const override;
    Unit* clone(String const& name, TranslatedString const& title) const override;
};
} // namespace KALTO
