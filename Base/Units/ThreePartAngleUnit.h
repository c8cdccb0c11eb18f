#pragma once
#include "Base/Units/AngleUnit.h"

namespace KALTO
{
/// An angle written and typed in three parts: degrees, minutes and seconds.
struct ThreePartAngleUnit : public AngleUnit
{
    TranslatedString majorAbbreviation;
    TranslatedString middleAbbreviation;
    TranslatedString minorAbbreviation;
    /// Middle units per major unit (60 minutes to the degree).
    double middlePerMajor;
    /// Minor units per major unit (3600 seconds to the degree).
    double minorPerMajor;
    /// Integer digits of the last part, which its decimals give up (4 for 3600).
    std::uint32_t minorDigits;

    /// Takes the scale and the per-axis settings of the base unit.
    ThreePartAngleUnit(String const& name, TranslatedString const& title, TranslatedString const& majorAbbreviation,
                       TranslatedString const& middleAbbreviation, TranslatedString const& minorAbbreviation,
                       double middlePerMajor, double minorPerMajor, AngleUnit const& base);
    ThreePartAngleUnit(String const& name, TranslatedString const& title, TranslatedString const& majorAbbreviation,
                       TranslatedString const& middleAbbreviation, TranslatedString const& minorAbbreviation,
                       double middlePerMajor, double minorPerMajor, double scale, Vector<3, bool> const& normalizedAxes,
                       Vector<3, double> wrapLimits, Vector<3, double> zeroOffsets, Vector<3, bool> invertedAxes);
    ThreePartAngleUnit(ThreePartAngleUnit const& other) = default;
    ~ThreePartAngleUnit() override;

    using Unit::clone;
    using Unit::toString;

    void toString(String& out, double const& value, bool thousands, std::uint32_t minDecimals,
                  std::uint32_t maxDecimals, std::uint32_t minDigits, bool withAbbreviation,
                  std::uint8_t axis) const override;
    double fromString(String const& text, std::uint8_t axis) const override;
    String getNextPreferredSeparator(String const& typed, std::uint8_t axis) const override;
    double epsilon(double value, std::uint8_t axis) const override;
    Unit* clone(String const& name, TranslatedString const& title) const override;
};
} // namespace KALTO
