#pragma once
#include "Base/Units/ScaledUnit.h"

namespace KALTO
{
/// A scaled unit written and typed in two parts: feet and inches, minutes and seconds.
struct TwoPartUnit : public ScaledUnit
{
    /// Follows the whole major units (feet); also the unit's abbreviation.
    TranslatedString majorAbbreviation;
    /// Follows the minor part (inches).
    TranslatedString minorAbbreviation;
    /// Minor units per major unit (12 inches to the foot).
    double minorPerMajor;
    /// Integer digits of the minor part, which its decimals give up (2 for 12 and 60).
    std::uint32_t minorDigits;

    TwoPartUnit(String const& name, TranslatedString const& title, TranslatedString const& majorAbbreviation,
                TranslatedString const& minorAbbreviation, double scale, double minorPerMajor);
    TwoPartUnit(TwoPartUnit const& other) = default;
    ~TwoPartUnit() override;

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
