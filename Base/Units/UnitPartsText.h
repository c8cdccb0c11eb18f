#pragma once
#include <cstdint>

namespace KALTO
{
class String;

/// The text forms shared by the units written in parts (feet and inches, minutes and seconds,
/// degrees-minutes(-seconds)): writing with carry, reading typed parts, the next separator to
/// type, and the step values of angles typed in parts.
class UnitPartsText
{
  public:
    /// The number of integer digits of the last part, which its decimals give up: the smallest
    /// p >= 1 with 10^p / minorPerMajor >= 1.
    static std::uint32_t MinorDigits(double minorPerMajor);

    /// Major and minor part with their abbreviations ("2'6\""); v is in the major unit.
    static void WriteTwoParts(String& out, double v, bool thousands, std::uint32_t minDecimals,
                              std::uint32_t maxDecimals, std::uint32_t minDigits, String const& major,
                              String const& minor, double minorPerMajor, std::uint32_t minorDigits);
    /// Whole, middle and last part ("10°30'30\""); v is finite and in the major unit.
    static void WriteThreeParts(String& out, double v, bool thousands, std::uint32_t minDecimals,
                                std::uint32_t maxDecimals, std::uint32_t minDigits, String const& major,
                                String const& middle, String const& minor, double middlePerMajor, double minorPerMajor,
                                std::uint32_t minorDigits);

    /// Typed parts, separated by their abbreviations or by ";", in the major unit.
    static double ReadTwoParts(String const& text, String const& major, String const& minor, double minorPerMajor);
    static double ReadThreeParts(String const& text, String const& major, String const& middle, String const& minor,
                                 double middlePerMajor, double minorPerMajor);

    /// The separator to type after the operand being typed (last), or nothing.
    static String NextTwoPartSeparator(String const& last, String const& major, String const& minor);
    static String NextThreePartSeparator(String const& last, String const& major, String const& middle,
                                         String const& minor);

    /// The value b (in the unit) moved up to the next multiple of 1/d, where d starts at
    /// firstDivisor and grows tenfold until d * |b| reaches 1.
    static double NextAngleStep(double b, double firstDivisor);
};
} // namespace KALTO
