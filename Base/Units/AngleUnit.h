#pragma once
#include "Base/Math/Vector.h"
#include "Base/Units/ScaledUnit.h"

namespace KALTO
{
/// The unit of every angle and orientation value. Base angles count 65536 to the turn (the unit of
/// Angle<T>); the scale turns them into degrees, radians, gradians... Each of the three axes of an
/// orientation (roll, inclination, heading) may in addition be wrapped into one turn, measured from
/// its own zero direction, limited to a range and reversed.
struct AngleUnit : public ScaledUnit
{
    /// Base units per turn, always 65536.
    double fullTurn;
    /// Per axis: a normalised value above this moves down by a full turn.
    Vector<3, double> wrapLimits;
    /// Per axis: the base angle of the axis's zero direction; NaN means none.
    Vector<3, double> zeroOffsets;
    /// Axes whose values are wrapped into one turn.
    Vector<3, bool> normalizedAxes;
    /// Axes whose direction is reversed.
    Vector<3, bool> invertedAxes;

    /// A plain angle unit: no axis wrapped, shifted or reversed; the axes keep the names X, Y, Z, W.
    AngleUnit(String const& name, TranslatedString const& title, TranslatedString const& abbreviation,
              double const& scale);
    AngleUnit(AngleUnit const& other) = default;
    ~AngleUnit() override;

    using Unit::clone;
    using Unit::toString;

    Ray<3, double> convertToUnit(Ray<3, double> const& direction) const override;
    Vertex<3, double> convertToUnit(Vertex<3, double> const& point) const override;
    double convertToUnit(double const& value, std::uint8_t axis) const override;
    Ray<3, double> convertFromUnit(Ray<3, double> const& direction) const override;
    Vertex<3, double> convertFromUnit(Vertex<3, double> const& point) const override;
    double convertFromUnit(double const& value, std::uint8_t axis) const override;
    /// Here the argument is a step in this unit; the result is the same step in base units.
    double epsilon(double value, std::uint8_t axis) const override;
    Unit* clone(String const& name, TranslatedString const& title) const override;

    /// A base angle brought into the axis's range.
    virtual double normalize(double value, std::uint8_t axis) const;
    /// Undoes normalize.
    virtual double denormalize(double value, std::uint8_t axis) const;

  protected:
    /// An orientation unit: the axes are named Roll, Inclination and Heading.
    AngleUnit(String const& name, TranslatedString const& title, TranslatedString const& abbreviation,
              double const& scale, Vector<3, bool> const& normalizedAxes, Vector<3, double> const& wrapLimits,
              Vector<3, double> const& zeroOffsets, Vector<3, bool> const& invertedAxes);
};
} // namespace KALTO
