#pragma once
#include "Base/Units/Unit.h"

namespace KALTO
{
/// A unit that stands for another unit: every operation goes to the referred unit. It does not
/// own that unit, which must outlive it.
struct ReferenceUnit : public Unit
{
    Unit const* reference;

    /// Takes the axis abbreviations of the referred unit; the axis names stay X, Y, Z, W.
    ReferenceUnit(String name, TranslatedString title, Unit const& reference);
    ReferenceUnit(ReferenceUnit const& other) = default;
    ~ReferenceUnit() override;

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
    double convertFromString(String const& text, std::uint8_t axis) const override;
    double fromString(String const& text, std::uint8_t axis) const override;
    String getNextPreferredSeparator(String const& typed, std::uint8_t axis) const override;
    String toFormula(String const& text, std::uint8_t axis) const override;
    double epsilon(double value, std::uint8_t axis) const override;
    Unit const* subUnit(std::uint8_t axis) const override;
    Matrix<double, 4, 4> matrix() const override;
};
} // namespace KALTO
