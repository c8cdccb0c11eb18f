/*
 * Adds two-part text to a scaled unit; the factor and its conversions are inherited unchanged. The
 * value to write and the value read are in major units, so with ratio 12 a value of 5.5 stands for
 * 5 major and 6 minor units. The step follows the same split, counting in minor units up to one
 * major unit and in plain decimals above.
 */
#include "Base/Units/TwoPartUnit.h"

#include "Base/Units/UnitPartsText.h"

namespace KALTO
{
TwoPartUnit::TwoPartUnit(String const& name, TranslatedString const& title, TranslatedString const& majorAbbreviation,
                         TranslatedString const& minorAbbreviation, double scale, double minorPerMajor)
    : ScaledUnit(name, title, majorAbbreviation, scale), majorAbbreviation(majorAbbreviation),
      minorAbbreviation(minorAbbreviation), minorPerMajor(minorPerMajor),
      minorDigits(UnitPartsText::MinorDigits(minorPerMajor))
{
}

TwoPartUnit::~TwoPartUnit() = default;

void TwoPartUnit::toString(String& out, double const& value, bool thousands, std::uint32_t minDecimals,
                           std::uint32_t maxDecimals, std::uint32_t minDigits, bool withAbbreviation,
                           std::uint8_t axis) const
{
    if (!withAbbreviation)
    {
        Unit::toString(out, value, thousands, minDecimals, maxDecimals, minDigits, false, axis);
        return;
    }
    UnitPartsText::WriteTwoParts(out, value, thousands, minDecimals, maxDecimals, minDigits,
                                 majorAbbreviation.translation(), minorAbbreviation.translation(), minorPerMajor,
                                 minorDigits);
}

double TwoPartUnit::fromString(String const& text, std::uint8_t) const
{
    return UnitPartsText::ReadTwoParts(text, majorAbbreviation.translation(), minorAbbreviation.translation(),
                                       minorPerMajor);
}

String TwoPartUnit::getNextPreferredSeparator(String const& typed, std::uint8_t) const
{
    if (typed.isEmpty())
        return String(".");
    return UnitPartsText::NextTwoPartSeparator(OperatorSplit(typed).last(), majorAbbreviation.translation(),
                                               minorAbbreviation.translation());
}

double TwoPartUnit::epsilon(double value, std::uint8_t axis) const
{
    double const b = convertToUnit(value, axis);
    // A converted value of 30 gets the step 25 from Unit::epsilon(), which converts the value
    // itself. The scale is the same for all axes, so axis 0 serves.
    if (b > 1)
        return Unit::epsilon(value, 0);
    // Below one major unit the step is a round number of minor units.
    return convertFromUnit(RoundStep(b * minorPerMajor) / minorPerMajor, axis);
}

// Overrides the inherited clone so that the copy keeps the minor part; the caller owns it.
Unit* TwoPartUnit::clone(String const& newName, TranslatedString const& newTitle) const
{
    TwoPartUnit* copy = new TwoPartUnit(newName, newTitle, majorAbbreviation, minorAbbreviation, scale, minorPerMajor);
    for (unsigned int i = 0; i < 4; ++i)
        copy->axisAbbreviations[i] = axisNames[i];
    return copy;
}
} // namespace KALTO
