/*
 * Turns a number into text in two or three parts, such as feet and inches or degrees, minutes and
 * seconds, and reads such text back. The writers split the value, format the last part first, and
 * read that text back to see whether rounding has filled a whole larger unit, so that the carry is
 * made before anything is written out. The readers find the separators from left to right, each
 * search starting after the one before, and sum the parts in the major unit. The separator
 * functions offer what comes next in a half-typed operand. Nothing is kept between calls.
 */
#include "Base/Units/UnitPartsText.h"

#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"

#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
double const NaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint32_t NotFound = String::npos;

// NaN is handed over as the fallback value, and the readers test for it with isnan to treat a part
// as absent.
double Parse(String const& text)
{
    return StringStream<double>::Parse(text.c_str(), nullptr, NaN);
}

// Zero counts as one digit, since the loop is not entered: 0 gives 1 and 120 gives 3.
std::uint32_t DigitCount(std::uint64_t magnitude)
{
    std::uint32_t digits = 1;
    while (magnitude >= 10)
    {
        magnitude /= 10;
        ++digits;
    }
    return digits;
}

/// Digits of a whole, finite, non-negative double, which may lie beyond the 64-bit range.
std::uint32_t DigitCount(double magnitude)
{
    // Values below 1e19 fit an unsigned 64-bit integer and are counted exactly by the integer
    // overload; larger ones go through the logarithm, so 1e20 gives 20 + 1 = 21.
    if (magnitude < 1e19)
        return DigitCount(static_cast<std::uint64_t>(magnitude));
    return static_cast<std::uint32_t>(std::floor(std::log10(magnitude))) + 1;
}

// Subtraction that stops at 0. The operands are unsigned, so a plain a - b would wrap to a huge
// digit count when b is larger.
std::uint32_t Less(std::uint32_t a, std::uint32_t b)
{
    return a > b ? a - b : 0;
}

String NumberText(double value)
{
    String text;
    text.append(value);
    return text;
}

/// Appends a whole number formatted with no decimals. Without grouping, the text of an integer is
/// already in that form.
void AppendWhole(String& out, double whole, bool thousands)
{
    if (!thousands && std::fabs(whole) < 1e15)
    {
        out.append(whole);
        return;
    }
    String text = NumberText(whole);
    text.formatNumberString(thousands, 0, 0, 0, '.', ',');
    out.append(text);
}

/// Replaces text with a zero formatted to the given decimals, keeping its storage.
void SetZero(String& text, bool thousands, std::uint32_t minDecimals, std::uint32_t maxDecimals)
{
    text.clear();
    text.append('0');
    text.formatNumberString(thousands, minDecimals, maxDecimals, 0, '.', ',');
}

/// First occurrence of needle at or after start; an empty needle is found at start.
std::uint32_t Find(String const& text, String const& needle, std::uint32_t start)
{
    // A start equal to the size is still allowed, so an empty needle can be found at the very end
    // of the text.
    if (start > text.size())
        return NotFound;
    if (needle.isEmpty())
        return start;
    return text.indexOf(needle, false, start);
}

std::uint32_t FindSemicolon(String const& text, std::uint32_t start)
{
    if (start >= text.size())
        return NotFound;
    return text.indexOf(';', start);
}

std::uint32_t CountSemicolons(String const& text)
{
    std::uint32_t count = 0;
    for (char c : text)
        count += c == ';';
    return count;
}

/// Text between two positions, trimmed of white space.
String Part(String const& text, std::uint32_t start, std::uint32_t end)
{
    if (end <= start)
        return String();
    String part = text.substr(start, end);
    part.trimWhiteSpace();
    return part;
}

/// Adds a further part with the sign of what was read so far; a "-0" whole part counts as negative.
double AddPart(double result, double part)
{
    return std::signbit(result) ? result - part : result + part;
}
} // namespace

// Tries p from 1 upwards. For 12 inches to a foot, 10 / 12 is below 1 and 100 / 12 is not, so the
// result is 2; for 3600 seconds to a degree it is 4. The negated comparison also holds for NaN,
// which therefore runs to the limit of 309.
std::uint32_t UnitPartsText::MinorDigits(double minorPerMajor)
{
    std::uint32_t p = 1;
    // Beyond 308 digits the power overflows; no real ratio comes near.
    while (p < 309 && !(std::pow(10.0, p) / minorPerMajor >= 1))
        ++p;
    return p;
}

void UnitPartsText::WriteTwoParts(String& out, double v, bool thousands, std::uint32_t minDecimals,
                                  std::uint32_t maxDecimals, std::uint32_t minDigits, String const& major,
                                  String const& minor, double minorPerMajor, std::uint32_t minorDigits)
{
    // A whole part that is NaN or does not fit 64 bits counts as 0.
    std::int64_t whole = 0;
    // The upper bound is exclusive because 2^63 itself does not fit; casting a value outside the
    // range, or NaN, would be undefined.
    if (v >= -9223372036854775808.0 && v < 9223372036854775808.0)
        whole = static_cast<std::int64_t>(v);
    // Negating in unsigned arithmetic also works for the smallest 64-bit integer, whose magnitude
    // has no signed counterpart.
    std::uint64_t const magnitude =
        whole < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(whole) : static_cast<std::uint64_t>(whole);
    // The limits count decimals of the major unit, and the integer digits of the minor part use
    // some of them up: with 4 decimals and 2 minor digits, the minor part keeps 2.
    std::uint32_t const minorMin = Less(minDecimals, minorDigits);
    std::uint32_t const minorMax = Less(maxDecimals, minorDigits);
    std::uint32_t const minorWidth = Less(minDigits, DigitCount(magnitude));

    String minorText = NumberText(std::fmod(std::fabs(v), 1.0) * minorPerMajor);
    minorText.formatNumberString(false, minorMin, minorMax, minorWidth, '.', ',');
    // The carry is decided on the rounded text, not on the raw value. With 12 per major and no
    // decimals left, 1.999 gives 11.988, which rounds to 12; the text becomes zero and the whole
    // part 2.
    double m = Parse(minorText);
    if (m >= minorPerMajor)
    {
        // Rounding reached a whole major unit.
        SetZero(minorText, thousands, minorMin, minorMax);
        whole += v >= 0 ? 1 : -1;
        m = 0;
    }

    out.clear();
    out.ensureCapacity(minorText.size() + major.size() + minor.size() + 32);
    // Tested after the carry, so a value that rounds up to one whole unit is written with its
    // major part. An integer 0 has no sign, so a negative value needs its minus here, but not when
    // the minor part rounded to 0.
    if (whole == 0)
    {
        if (v < 0 && m != 0)
            out.append('-');
        out.append(minorText);
        out.append(minor);
        return;
    }
    AppendWhole(out, static_cast<double>(whole), thousands);
    out.append(major);
    // A zero minor part is left out unless decimals are demanded, so 2 feet is written with the
    // major part alone.
    if (minDecimals == 0 && m == 0)
        return;
    out.append(minorText);
    out.append(minor);
}

void UnitPartsText::WriteThreeParts(String& out, double v, bool thousands, std::uint32_t minDecimals,
                                    std::uint32_t maxDecimals, std::uint32_t minDigits, String const& major,
                                    String const& middle, String const& minor, double middlePerMajor,
                                    double minorPerMajor, std::uint32_t minorDigits)
{
    // Whole parts in double precision: exact for every whole number, also beyond 64 bits.
    double whole = std::trunc(v);
    // The middle part is the total count of middle units modulo those in one major unit: 10.5
    // degrees are 630 minutes, and 630 mod 60 leaves 30.
    double mid = std::fmod(std::fabs(std::trunc(middlePerMajor * v)), std::trunc(middlePerMajor));
    std::uint32_t const minorMin = Less(minDecimals, minorDigits);
    std::uint32_t const minorMax = Less(maxDecimals, minorDigits);
    // The minimum digits are used up by the whole and then the middle part; the last part is
    // padded to the rest. A middlePerMajor below 1 truncates to 0 and makes mid NaN, which must
    // not reach the integer cast in DigitCount.
    std::uint32_t const minorWidth =
        Less(Less(minDigits, DigitCount(std::fabs(whole))), std::isnan(mid) ? 1 : DigitCount(mid));

    String minorText = NumberText(std::fmod(std::fabs(v) * middlePerMajor, 1.0) * minorPerMajor / middlePerMajor);
    minorText.formatNumberString(false, minorMin, minorMax, minorWidth, '.', ',');
    double minorValue = Parse(minorText);
    // One middle unit holds minorPerMajor / middlePerMajor last units, 3600 / 60 = 60 for seconds.
    // The carry can run through both steps: -10.99999 has 59 minutes and 59.964 seconds; if these
    // round to 60, the minutes become 60, then 0, and the whole part -11.
    if (minorValue >= minorPerMajor / middlePerMajor)
    {
        SetZero(minorText, thousands, minorMin, minorMax);
        minorValue = 0;
        mid = mid + 1;
    }
    if (mid >= middlePerMajor)
    {
        mid = 0;
        whole = v >= 0 ? whole + 1 : whole - 1;
    }

    out.clear();
    out.ensureCapacity(minorText.size() + major.size() + middle.size() + minor.size() + 48);
    // The whole part of an angle above -1 is "0", which carries no sign of its own.
    if (whole == 0 && v < 0 && (mid != 0 || minorValue != 0))
        out.append('-');
    AppendWhole(out, whole, thousands);
    out.append(major);
    AppendWhole(out, mid, thousands);
    out.append(middle);
    // Unlike the last part, the middle part is written even when it is 0.
    if (minorMax == 0 && minorValue == 0)
        return;
    out.append(minorText);
    out.append(minor);
}

double UnitPartsText::ReadTwoParts(String const& text, String const& major, String const& minor, double minorPerMajor)
{
    std::uint32_t separator = NotFound;
    std::uint32_t separatorLength = 0;
    // Without a major abbreviation the separator sits at 0 with length 0, so the minor part is
    // read from the whole text.
    if (major.isEmpty())
        separator = 0;
    else if ((separator = Find(text, major, 0)) != NotFound)
        separatorLength = major.size();
    else if ((separator = FindSemicolon(text, 0)) != NotFound)
        separatorLength = 1;

    std::uint32_t const afterSeparator = separator == NotFound ? 0 : separator + separatorLength;
    bool const minorMarked = Find(text, minor, afterSeparator) != NotFound;

    // With no separator, a lone number is in the major unit unless the minor abbreviation is
    // present: 6 stays 6, but 6" is 6 / 12 = 0.5.
    if (separator == NotFound)
        return minorMarked ? Parse(text) / minorPerMajor : Parse(text);
    if (!minorMarked && afterSeparator >= text.size())
        return Parse(text);

    double const majorValue = Parse(text.substr(0, separator));
    double const minorValue = Parse(Part(text, afterSeparator, text.size())) / minorPerMajor;
    if (std::isnan(majorValue))
        return minorValue;
    if (std::isnan(minorValue))
        return majorValue;
    // The minor part moves away from zero: -2'6" is -2 - 0.5 = -2.5.
    return AddPart(majorValue, minorValue);
}

double UnitPartsText::ReadThreeParts(String const& text, String const& major, String const& middle, String const& minor,
                                     double middlePerMajor, double minorPerMajor)
{
    std::uint32_t const length = text.size();

    // Each separator may be its abbreviation or a semicolon. In "10;30;15" degrees is 2, s1 is 3,
    // minutes is 5 and s2 is 6; the seconds run to the end at 8, giving 10 + 30/60 + 15/3600.
    std::uint32_t degrees = Find(text, major, 0);
    std::uint32_t degreesLength = major.size();
    if (degrees == NotFound && (degrees = FindSemicolon(text, 0)) != NotFound)
        degreesLength = 1;
    std::uint32_t const s1 = degrees == NotFound ? 0 : degrees + degreesLength;

    std::uint32_t minutes = Find(text, middle, s1);
    std::uint32_t minutesLength = middle.size();
    if (minutes == NotFound && (minutes = FindSemicolon(text, s1)) != NotFound)
        minutesLength = 1;
    std::uint32_t s2 = minutes == NotFound ? s1 : minutes + minutesLength;

    std::uint32_t seconds = Find(text, minor, s2);
    if (seconds == NotFound)
        seconds = FindSemicolon(text, s2);
    if (seconds == NotFound && minutes != NotFound && s2 < length)
        seconds = length;

    if (degrees != NotFound && minutes == NotFound && seconds == NotFound && s1 < length)
    {
        // "10°30": the minutes run to the end.
        minutes = length;
        s2 = length;
    }
    if (minutes == NotFound && seconds == NotFound)
        return Parse(text);

    // Missing degrees count as 0, so minutes or seconds can stand alone: 30' gives 0.5.
    double result = degrees == NotFound ? NaN : Parse(text.substr(0, degrees));
    if (std::isnan(result))
        result = 0;
    double const m = minutes == NotFound ? NaN : Parse(Part(text, s1, minutes));
    if (!std::isnan(m))
        result = AddPart(result, m / middlePerMajor);
    double const s = seconds == NotFound ? NaN : Parse(Part(text, s2, seconds));
    if (!std::isnan(s))
        result = AddPart(result, s / minorPerMajor);
    return result;
}

// Typing 2'6.5" in steps, the offers are the major abbreviation after 2, the point after 2'6, and
// the minor abbreviation after 2'6.5. A semicolon stands for the major abbreviation, and a
// finished operand gets nothing.
String UnitPartsText::NextTwoPartSeparator(String const& last, String const& major, String const& minor)
{
    if (minor.isEmpty() || last.hasSubString(minor))
        return String();
    std::uint32_t const semicolons = CountSemicolons(last);
    if (semicolons > 1)
        return String();
    if (!major.isEmpty() && !last.hasSubString(major) && semicolons == 0)
        return major;
    return last.indexOf('.') != String::npos ? minor : String(".");
}

String UnitPartsText::NextThreePartSeparator(String const& last, String const& major, String const& middle,
                                             String const& minor)
{
    if (minor.isEmpty() || last.hasSubString(minor))
        return String();
    std::uint32_t const semicolons = CountSemicolons(last);
    if (semicolons > 2)
        return String();
    if (!major.isEmpty() && !last.hasSubString(major) && semicolons == 0)
        return major;
    // One semicolon stands for the major separator and a second for the middle one, so the middle
    // abbreviation is still offered after "10;30" but not after "10;30;15".
    if (!middle.isEmpty() && !last.hasSubString(middle) && semicolons <= 1)
        return middle;
    return last.indexOf('.') != String::npos ? minor : String(".");
}

// With firstDivisor 60, 0.26 lies between 15/60 and 16/60 and moves to 16/60. For 0.001, d grows
// to 6000, and the result is 7/6000. A positive multiple moves on to the next one.
double UnitPartsText::NextAngleStep(double b, double firstDivisor)
{
    double d = firstDivisor;
    // Ends for every b: d * 0 and d * NaN stop once d overflows to infinity.
    while (std::fabs(d * b) < 1)
        d = d * 10;
    return 1 / d - std::fmod(b, 1 / d) + b;
}
} // namespace KALTO
