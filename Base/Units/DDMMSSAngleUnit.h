#pragma once
#include "Base/Units/AngleUnit.h"

namespace KALTO
{
/// An angle in the surveyors' form DDD.MMSS: whole degrees, a point, two digits of minutes and the
/// seconds as further digits (10°30'30" is 10.3030).
struct DDMMSSAngleUnit : public AngleUnit
{
    /// Kept with the layout of this unit; always 1, nothing reads it.
    std::uint32_t formatVersion = 1;

    DDMMSSAngleUnit(String const& name, TranslatedString const& title, TranslatedString const& abbreviation,
                    double const& scale, Vector<3, bool> const& normalizedAxes, Vector<3, double> const& wrapLimits,
                    Vector<3, double> const& zeroOffsets, Vector<3, bool> const& invertedAxes);
    /// Takes the scale and the per-axis settings of the base unit.
    DDMMSSAngleUnit(String const& name, TranslatedString const& title, TranslatedString const& abbreviation,
                    AngleUnit const& base);
    DDMMSSAngleUnit(DDMMSSAngleUnit const& other) = default;
    ~DDMMSSAngleUnit() override;

    using Unit::clone;
    using Unit::toString;

    /// Writes no abbreviation. The seconds get at least two digits (whole seconds) and are rounded
    /// before they carry into the minutes and the degrees.
    void toString(String& out, double const& value, bool thousands, std::uint32_t minDecimals,
                  std::uint32_t maxDecimals, std::uint32_t minDigits, bool withAbbreviation,
                  std::uint8_t axis) const override;
    double fromString(String const& text, std::uint8_t axis) const override;
    /// Always ".".
    String getNextPreferredSeparator(String const& typed, std::uint8_t axis) const override;
    double epsilon(double value, std::uint8_t axis) const override;
    Unit* clone(String const& name, TranslatedString const& title) const override;
};
} // namespace KALTO
