/*
 * Writes and reads angles as degrees, a point, two digits of minutes and then the seconds. Both
 * directions work on the absolute value, treat the seconds as a fraction of one hundred behind the
 * minutes, and put the sign back at the end. The values here are already in degrees; only
 * epsilon() converts to and from the unit's scale.
 */
#include "Base/Units/DDMMSSAngleUnit.h"

#include "Base/Text/StringStream.h"
#include "Base/Units/UnitPartsText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KALTO
{
DDMMSSAngleUnit::DDMMSSAngleUnit(String const& name, TranslatedString const& title,
                                 TranslatedString const& abbreviation, double const& scale,
                                 Vector<3, bool> const& normalizedAxes, Vector<3, double> const& wrapLimits,
                                 Vector<3, double> const& zeroOffsets, Vector<3, bool> const& invertedAxes)
    : AngleUnit(name, title, abbreviation, scale, normalizedAxes, wrapLimits, zeroOffsets, invertedAxes)
{
}

DDMMSSAngleUnit::DDMMSSAngleUnit(String const& name, TranslatedString const& title,
                                 TranslatedString const& abbreviation, AngleUnit const& base)
    : AngleUnit(name, title, abbreviation, base.scale, base.normalizedAxes, base.wrapLimits, base.zeroOffsets,
                base.invertedAxes)
{
}

DDMMSSAngleUnit::~DDMMSSAngleUnit() = default;

void DDMMSSAngleUnit::toString(String& out, double const& value, bool thousands, std::uint32_t minDecimals,
                               std::uint32_t maxDecimals, std::uint32_t minDigits, bool, std::uint8_t axis) const
{
    out.clear();
    if (!std::isfinite(value))
    {
        // Infinity and NaN have no degrees and minutes to split, and converting the resulting NaN
        // to an integer would be undefined, so the base class writes them.
        Unit::toString(out, value, thousands, minDecimals, maxDecimals, minDigits, false, axis);
        return;
    }
    double const a = std::fabs(value);
    // Degrees beyond any integer type stay exact in double precision.
    double degrees = std::trunc(a);
    // Example: 10.508333... gives 10 degrees and m = 30.5, so 30 minutes and f = 0.5 * 0.6 = 0.3;
    // the seconds text is "0.30" and the result "10.3030".
    double const m = (a - degrees) * 60;
    unsigned int minutes = static_cast<unsigned int>(m); // m lies in [0, 60)
    double const f = (m - minutes) * 0.6;                // the seconds divided by 100

    // Two decimals of f are whole seconds: fewer would make the seconds digits count hundreds.
    std::uint32_t const secondsMin = std::max<std::uint32_t>(minDecimals, 2);
    std::uint32_t const secondsMax = std::max<std::uint32_t>(maxDecimals, 2);
    String seconds;
    seconds.append(f);
    seconds.formatNumberString(false, secondsMin, secondsMax, 0, '.', ',');
    // The rounded text is tested, not f: 59.996 seconds give f = 0.59996, which two decimals turn
    // into "0.60". The carry then makes 10 degrees 59 minutes 59.996 seconds "11.0000".
    if (StringStream<double>::Parse(seconds.c_str(), nullptr, 0) >= 0.6)
    {
        // Rounding reached a whole minute.
        seconds = "0";
        seconds.formatNumberString(false, secondsMin, secondsMax, 0, '.', ',');
        if (++minutes == 60)
        {
            minutes = 0;
            degrees += 1;
        }
    }

    out.ensureCapacity(seconds.size() + 24);
    // The sign is written on its own because the degrees can be zero: -0.5 becomes "-0.3000".
    if (value < 0)
        out.append('-');
    out.append(degrees);
    out.append('.');
    out.append(static_cast<char>('0' + minutes / 10));
    out.append(static_cast<char>('0' + minutes % 10));
    // Skips the leading "0." so that the seconds digits follow the minutes directly.
    if (seconds.size() > 2)
        out.append(seconds.c_str() + 2, seconds.size() - 2);
    else
        out.append(seconds);
}

double DDMMSSAngleUnit::fromString(String const& text, std::uint8_t) const
{
    // Text that cannot be parsed yields NaN, which is handed back to the caller.
    double const a = StringStream<double>::Parse(text.c_str(), nullptr, std::numeric_limits<double>::quiet_NaN());
    if (std::isnan(a))
        return a;
    double const b = std::fabs(a);
    if (!std::isfinite(b))
        return a;
    double const c = std::trunc(b);
    double const f = (b - c) * 100; // the minutes, with the seconds / 100 as fraction
    // "45.15" is 45.149999... as a double: minutes that fall short of a whole number by no more
    // than the rounding of the text are that whole number, not 14 minutes and 99.99 seconds.
    double const tolerance = std::min(100 * b * 0x1p-50, 1e-6);
    double d = std::trunc(f); // f lies in [0, 100)
    // The limit of 99 keeps the correction from producing 100 minutes.
    if (d < 99 && d + 1 - f <= tolerance)
        d += 1;
    // After the correction d can lie slightly above f; the lower bound of zero stops this from
    // becoming negative seconds.
    double const seconds = std::max(f - d, 0.0);
    // The seconds are still divided by 100, so the factor is 100 / 3600 = 1 / 36. "10.3030" gives
    // 10 + 30 / 60 + 0.3 / 36 = 10.508333... Minutes of 60 or more are not rejected: "10.75" gives
    // 11.25.
    double const r = c + d / 60 + seconds * 0.027777777777777776;
    return a < 0 ? -r : r;
}

String DDMMSSAngleUnit::getNextPreferredSeparator(String const&, std::uint8_t) const
{
    return String(".");
}

double DDMMSSAngleUnit::epsilon(double value, std::uint8_t axis) const
{
    double const b = std::fabs(convertToUnit(value, axis));
    if (value > 1)
        return Unit::epsilon(value, axis);
    return convertFromUnit(UnitPartsText::NextAngleStep(b, 3600), 0);
}

Unit* DDMMSSAngleUnit::clone(String const& newName, TranslatedString const& newTitle) const
{
    return new DDMMSSAngleUnit(newName, newTitle, abbreviation(0), scale, normalizedAxes, wrapLimits, zeroOffsets,
                               invertedAxes);
}
} // namespace KALTO
