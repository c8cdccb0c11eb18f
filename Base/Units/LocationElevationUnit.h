/*
 * Declares a coordinate unit that treats height apart from the two horizontal axes. Calls with an
 * axis are routed by the private unitOf(), while the ray and vertex conversions use both units in
 * one call. The object holds just the two pointers beside its base class, so copies and clones
 * depend on the same two units.
 */
#pragma once
#include "Base/Units/Unit.h"

namespace KALTO
{
/// A coordinate unit whose axes 0 and 1 follow one unit and axis 2 another (metres across,
/// feet up). It does not own the two units, which must outlive it.
struct LocationElevationUnit : public Unit
{
    // Must not be null; also converts the first two components of rays and vertices.
    Unit const* locationUnit;
    // Must not be null; asked with axis index 2, so its own third axis settings apply.
    Unit const* elevationUnit;

    /// Axis names and abbreviations 0 and 1 come from the location unit, 2 from the elevation unit.
    LocationElevationUnit(String name, TranslatedString title, Unit const* location, Unit const* elevation);
    // Copies the pointers, not the units behind them.
    LocationElevationUnit(LocationElevationUnit const& other) = default;
    // Leaves both units alone, as they belong to someone else.
    ~LocationElevationUnit() override;

    using Unit::clone;
    using Unit::toString;

    Ray<3, double> convertToUnit(Ray<3, double> const& direction) const override;
    Vertex<3, double> convertToUnit(Vertex<3, double> const& point) const override;
    double convertToUnit(double const& value, std::uint8_t axis) const override;
    Ray<3, double> convertFromUnit(Ray<3, double> const& direction) const override;
    Vertex<3, double> convertFromUnit(Vertex<3, double> const& point) const override;
    double convertFromUnit(double const& value, std::uint8_t axis) const override;
    TranslatedString const& abbreviation(std::uint8_t axis) const override;
    String convertToString(double const& value, bool thousands, std::uint32_t minDecimals, std::uint32_t maxDecimals,
                           std::uint32_t minDigits, bool withAbbreviation, std::uint8_t axis) const override;
    void toString(String& out, double const& value, bool thousands, std::uint32_t minDecimals,
                  std::uint32_t maxDecimals, std::uint32_t minDigits, bool withAbbreviation,
                  std::uint8_t axis) const override;
    // Text is read by the same unit that writes it for that axis, so formats can differ between
    // axes.
    double convertFromString(String const& text, std::uint8_t axis) const override;
    double fromString(String const& text, std::uint8_t axis) const override;
    TranslatedString translatedAxisName(std::uint32_t axis) const override;
    String getNextPreferredSeparator(String const& typed, std::uint8_t axis) const override;
    String toFormula(String const& text, std::uint8_t axis) const override;
    double epsilon(double value, std::uint8_t axis) const override;
    Unit const* subUnit(std::uint8_t axis) const override;
    /// The identity.
    Matrix<double, 4, 4> matrix() const override;
    Unit* clone(String const& name, TranslatedString const& title) const override;

  private:
    // Any index other than 2 falls to the location unit, including values above 2; there is no
    // range check.
    Unit const* unitOf(std::uint32_t axis) const { return axis == 2 ? elevationUnit : locationUnit; }
};
} // namespace KALTO
