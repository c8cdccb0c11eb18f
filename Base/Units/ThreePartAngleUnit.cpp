/*
 * Writes and reads an angle as major, middle and minor parts, while the conversion to and from the
 * base unit stays with AngleUnit. Values passed to toString() and returned by fromString() are in
 * major units; Unit::convertToString() converts before writing and Unit::convertFromString() after
 * reading. The splitting and joining is done by UnitPartsText, which gets the abbreviations
 * translated at the time of the call. Both ratios count from the major unit, so the minor ratio is
 * not relative to the middle one.
 */
#include "Base/Units/ThreePartAngleUnit.h"

#include "Base/Units/UnitPartsText.h"

#include <cmath>

namespace KALTO
{
// The base unit's abbreviation goes to AngleUnit, while the three part abbreviations are kept
// apart for the text. Values are copied out of the base unit, so it need not outlive this one.
ThreePartAngleUnit::ThreePartAngleUnit(String const& name, TranslatedString const& title,
                                       TranslatedString const& majorAbbreviation,
                                       TranslatedString const& middleAbbreviation,
                                       TranslatedString const& minorAbbreviation, double middlePerMajor,
                                       double minorPerMajor, AngleUnit const& base)
    : AngleUnit(name, title, base.abbreviation(0), base.scale, base.normalizedAxes, base.wrapLimits, base.zeroOffsets,
                base.invertedAxes),
      majorAbbreviation(majorAbbreviation), middleAbbreviation(middleAbbreviation),
      minorAbbreviation(minorAbbreviation), middlePerMajor(middlePerMajor), minorPerMajor(minorPerMajor),
      minorDigits(UnitPartsText::MinorDigits(minorPerMajor))
{
}

// Here the major abbreviation also serves as the plain one of AngleUnit. The digit count is
// derived from the minor ratio at construction, so changing that ratio later means updating
// minorDigits too.
ThreePartAngleUnit::ThreePartAngleUnit(String const& name, TranslatedString const& title,
                                       TranslatedString const& majorAbbreviation,
                                       TranslatedString const& middleAbbreviation,
                                       TranslatedString const& minorAbbreviation, double middlePerMajor,
                                       double minorPerMajor, double scale, Vector<3, bool> const& normalizedAxes,
                                       Vector<3, double> wrapLimits, Vector<3, double> zeroOffsets,
                                       Vector<3, bool> invertedAxes)
    : AngleUnit(name, title, majorAbbreviation, scale, normalizedAxes, wrapLimits, zeroOffsets, invertedAxes),
      majorAbbreviation(majorAbbreviation), middleAbbreviation(middleAbbreviation),
      minorAbbreviation(minorAbbreviation), middlePerMajor(middlePerMajor), minorPerMajor(minorPerMajor),
      minorDigits(UnitPartsText::MinorDigits(minorPerMajor))
{
}

ThreePartAngleUnit::~ThreePartAngleUnit() = default;

void ThreePartAngleUnit::toString(String& out, double const& value, bool thousands, std::uint32_t minDecimals,
                                  std::uint32_t maxDecimals, std::uint32_t minDigits, bool withAbbreviation,
                                  std::uint8_t axis) const
{
    // NaN and infinities have no parts.
    if (!withAbbreviation || !std::isfinite(value))
    {
        // Unit::toString() appends, so without this the text of a NaN or infinity would follow
        // whatever the string already held. A plain number, asked for without abbreviation, is
        // still appended.
        if (withAbbreviation)
            out.clear();
        Unit::toString(out, value, thousands, minDecimals, maxDecimals, minDigits, false, axis);
        return;
    }
    UnitPartsText::WriteThreeParts(out, value, thousands, minDecimals, maxDecimals, minDigits,
                                   majorAbbreviation.translation(), middleAbbreviation.translation(),
                                   minorAbbreviation.translation(), middlePerMajor, minorPerMajor, minorDigits);
}

// With ratios 60 and 3600, 12 major, 30 middle and 36 minor units amount to 12 + 0.5 + 0.01 =
// 12.51 major units.
double ThreePartAngleUnit::fromString(String const& text, std::uint8_t) const
{
    return UnitPartsText::ReadThreeParts(text, majorAbbreviation.translation(), middleAbbreviation.translation(),
                                         minorAbbreviation.translation(), middlePerMajor, minorPerMajor);
}

String ThreePartAngleUnit::getNextPreferredSeparator(String const& typed, std::uint8_t) const
{
    if (typed.isEmpty())
        return String(".");
    // Only the operand being typed matters: after "10+5" that is "5". OperatorSplit() returns at
    // least one piece, so last() always has something to return.
    return UnitPartsText::NextThreePartSeparator(OperatorSplit(typed).last(), majorAbbreviation.translation(),
                                                 middleAbbreviation.translation(), minorAbbreviation.translation());
}

double ThreePartAngleUnit::epsilon(double value, std::uint8_t axis) const
{
    // The limit is compared with the value before conversion, so it is 1 in the base unit, not one
    // major unit.
    if (value > 1)
        return Unit::epsilon(value, 0);
    return convertFromUnit(UnitPartsText::NextAngleStep(convertToUnit(value, axis), minorPerMajor), 0);
}

Unit* ThreePartAngleUnit::clone(String const& newName, TranslatedString const& newTitle) const
{
    return new ThreePartAngleUnit(newName, newTitle, majorAbbreviation, middleAbbreviation, minorAbbreviation,
                                  middlePerMajor, minorPerMajor, scale, normalizedAxes, wrapLimits, zeroOffsets,
                                  invertedAxes);
}
} // namespace KALTO
