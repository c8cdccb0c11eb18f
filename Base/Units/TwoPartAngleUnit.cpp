/*
 * Writes and reads an angle as a major and a minor part, with AngleUnit doing the conversion to
 * and from the base unit. Text is handled in major units: Unit::convertToString() converts first
 * and then calls toString(), and Unit::convertFromString() calls fromString() and then converts
 * back. UnitPartsText does the splitting and joining, using the ratio and digit count fixed at
 * construction.
 */
#include "Base/Units/TwoPartAngleUnit.h"

#include "Base/Units/UnitPartsText.h"

namespace KALTO
{
// Copies the scale and per-axis settings, so the base unit may go away afterwards. AngleUnit keeps
// the base unit's abbreviation, separate from the two used for the parts.
TwoPartAngleUnit::TwoPartAngleUnit(String const& name, TranslatedString const& title,
                                   TranslatedString const& majorAbbreviation, TranslatedString const& minorAbbreviation,
                                   double minorPerMajor, AngleUnit const& base)
    : AngleUnit(name, title, base.abbreviation(0), base.scale, base.normalizedAxes, base.wrapLimits, base.zeroOffsets,
                base.invertedAxes),
      majorAbbreviation(majorAbbreviation), minorAbbreviation(minorAbbreviation), minorPerMajor(minorPerMajor),
      minorDigits(UnitPartsText::MinorDigits(minorPerMajor))
{
}

// Takes the settings one by one, which lets clone() rebuild a unit without a base unit at hand.
// The major abbreviation doubles as the plain one.
TwoPartAngleUnit::TwoPartAngleUnit(String const& name, TranslatedString const& title,
                                   TranslatedString const& majorAbbreviation, TranslatedString const& minorAbbreviation,
                                   double minorPerMajor, double scale, Vector<3, bool> const& normalizedAxes,
                                   Vector<3, double> wrapLimits, Vector<3, double> zeroOffsets,
                                   Vector<3, bool> invertedAxes)
    : AngleUnit(name, title, majorAbbreviation, scale, normalizedAxes, wrapLimits, zeroOffsets, invertedAxes),
      majorAbbreviation(majorAbbreviation), minorAbbreviation(minorAbbreviation), minorPerMajor(minorPerMajor),
      minorDigits(UnitPartsText::MinorDigits(minorPerMajor))
{
}

TwoPartAngleUnit::~TwoPartAngleUnit() = default;

void TwoPartAngleUnit::toString(String& out, double const& value, bool thousands, std::uint32_t minDecimals,
                                std::uint32_t maxDecimals, std::uint32_t minDigits, bool withAbbreviation,
                                std::uint8_t axis) const
{
    // Without abbreviations two parts could not be told apart, so the value is written as one
    // decimal number of major units.
    if (!withAbbreviation)
    {
        Unit::toString(out, value, thousands, minDecimals, maxDecimals, minDigits, false, axis);
        return;
    }
    UnitPartsText::WriteTwoParts(out, value, thousands, minDecimals, maxDecimals, minDigits,
                                 majorAbbreviation.translation(), minorAbbreviation.translation(), minorPerMajor,
                                 minorDigits);
}

// The result is in major units: with ratio 60, 12 major and 30 minor units amount to 12 + 30 / 60
// = 12.5.
double TwoPartAngleUnit::fromString(String const& text, std::uint8_t) const
{
    return UnitPartsText::ReadTwoParts(text, majorAbbreviation.translation(), minorAbbreviation.translation(),
                                       minorPerMajor);
}

String TwoPartAngleUnit::getNextPreferredSeparator(String const& typed, std::uint8_t) const
{
    // Nothing typed yet offers the decimal point. Otherwise the last operand alone decides, so a
    // finished angle before an operator has no influence.
    if (typed.isEmpty())
        return String(".");
    return UnitPartsText::NextTwoPartSeparator(OperatorSplit(typed).last(), majorAbbreviation.translation(),
                                               minorAbbreviation.translation());
}

double TwoPartAngleUnit::epsilon(double value, std::uint8_t axis) const
{
    if (value > 1)
        return Unit::epsilon(value, 0);
    // The step is chosen in this unit, with the minor ratio known, and then converted back,
    // because callers expect it in the base unit like the value they passed.
    return convertFromUnit(UnitPartsText::NextAngleStep(convertToUnit(value, axis), minorPerMajor), 0);
}

Unit* TwoPartAngleUnit::clone(String const& newName, TranslatedString const& newTitle) const
{
    return new TwoPartAngleUnit(newName, newTitle, majorAbbreviation, minorAbbreviation, minorPerMajor, scale,
                                normalizedAxes, wrapLimits, zeroOffsets, invertedAxes);
}
} // namespace KALTO
