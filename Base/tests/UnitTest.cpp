/*
 * Checks the text side of units: category names, writing and reading numbers, rounded steps, and
 * the splitting of typed formulas. A scaled unit with a chosen abbreviation stands for any unit,
 * since the behaviour tested here comes from the shared base class. Category names go through two
 * small wrappers around the string stream, one for each direction. The last tests cover equality
 * and the default axis names.
 */
#include "Base/Text/String.h"
#include "Base/Units/ScaledUnit.h"
#include "Base/Units/UnitCategory.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace KALTO;

namespace
{
double const NaN = std::numeric_limits<double>::quiet_NaN();
double const Inf = std::numeric_limits<double>::infinity();

/// A plain unit with factor 1 whose abbreviation is chosen by the test; exposes the operator split.
struct PlainUnit : ScaledUnit
{
    // Every instance has the same name and title; the abbreviation and the factor are what tests
    // vary.
    explicit PlainUnit(char const* abbreviationText, double factor = 1)
        : ScaledUnit(String("plain"), TranslatedString("plain", "plain"), TranslatedString("abv", abbreviationText),
                     factor)
    {
    }
    using Unit::OperatorSplit;
};

// The text in before is already in the output, which shows that writing appends and does not
// overwrite.
String Category(UnitCategory category, char const* before = "")
{
    String out(before);
    StringStream<UnitCategory>::toString(category, out);
    return out;
}

UnitCategory Category(char const* text)
{
    // Starts as ANGLE, so a parse that left its output untouched would not pass for UNDEFINED.
    UnitCategory category = UnitCategory::ANGLE;
    StringStream<UnitCategory>::fromString(String(text), category);
    return category;
}
} // namespace

TEST(UnitCategoryText, WritesNamesAfterExistingTextAndNumbersBeyondTheTable)
{
    EXPECT_EQ(Category(UnitCategory::ROTATIONAL_SPEED, "x="), "x=ROTATIONAL_SPEED");
    EXPECT_EQ(Category(UnitCategory::UNDEFINED), "UNDEFINED");
    EXPECT_EQ(Category(UnitCategory::LATLON), "LATLON");
    EXPECT_EQ(Category(static_cast<UnitCategory>(200)), "200");
    // 0x34 is 3 * 16 + 4 = 52; the full value would print as 4660.
    EXPECT_EQ(Category(static_cast<UnitCategory>(0x1234)), "52"); // the low byte
}

TEST(UnitCategoryText, ReadsEveryNameInAnyCaseAndNothingElse)
{
    // Covers the values 0 to 14. A category added after them needs a higher bound here, or its
    // name goes unchecked.
    for (std::uint32_t value = 0; value <= 14; ++value)
    {
        UnitCategory const category = static_cast<UnitCategory>(value);
        String const name = Category(category);
        EXPECT_EQ(Category(name.c_str()), category) << name;
        EXPECT_EQ(Category(name.toLower().c_str()), category) << name;
    }
    EXPECT_EQ(Category("latlon"), UnitCategory::LATLON);
    EXPECT_EQ(Category("Ratio"), UnitCategory::RATIO);
    // Two more words are accepted for RATIO, though they are not written back.
    EXPECT_EQ(Category("percent"), UnitCategory::RATIO);
    EXPECT_EQ(Category("rate"), UnitCategory::RATIO);
    EXPECT_EQ(Category(""), UnitCategory::UNDEFINED);
    EXPECT_EQ(Category("meters"), UnitCategory::UNDEFINED);
    // The text is not trimmed, so a trailing space is enough to miss the name.
    EXPECT_EQ(Category("ANGLE "), UnitCategory::UNDEFINED);
    // 0xC1 is the letter A with the top bit set, so masking that bit would wrongly match. The
    // escape ends before N, which is no hex digit.
    EXPECT_EQ(Category("\xC1NGLE"), UnitCategory::UNDEFINED); // no folding beyond ASCII
}

TEST(UnitCategoryText, TextWithTheHashOfANameIsNotThatName)
{
    // Raising one byte by 1 and lowering the next by 33 keeps the hash: "TIN$" hashes as "TIME".
    String const tweaked("TIN$");
    // Guards the premise: if the hash changes and the two no longer collide, the test stops here
    // instead of passing without testing anything.
    ASSERT_EQ(tweaked.hashUpper(), String("TIME").hashUpper());
    EXPECT_EQ(Category(tweaked.c_str()), UnitCategory::UNDEFINED);
}

TEST(Unit, WritesNumbersWithAbbreviation)
{
    PlainUnit const m("m");
    // The second argument turns on digit grouping, the third and fourth bound the number of
    // decimals, and the sixth adds the abbreviation.
    EXPECT_EQ(m.toString(3, false, 0, 0, 0, false, 0), "3");
    EXPECT_EQ(m.toString(3, false, 0, 0, 0, true, 0), "3m");
    // With a maximum of zero decimals the value is rounded, not cut off.
    EXPECT_EQ(m.toString(3.7, false, 0, 0, 0, false, 0), "4");
    // A maximum above the text's length leaves the shortest text as it is.
    EXPECT_EQ(m.toString(1.25, false, 0, 10, 0, true, 0), "1.25m");
    EXPECT_EQ(m.toString(1234567.891, true, 2, 2, 0, false, 0), "1,234,567.89");
    EXPECT_EQ(m.toString(1.5, false, 3, 3, 0, false, 0), "1.500");
    EXPECT_EQ(m.toString(NaN, false, 0, 10, 0, false, 0), "NaN");
    EXPECT_EQ(m.toString(Inf, false, 0, 10, 0, false, 0), "Infinity");
    // convertToString converts first.
    PlainUnit const doubled("d", 2);
    EXPECT_EQ(doubled.convertToString(1.5, false, 0, 10, 0, true, 0), "3d");
}

TEST(Unit, ReadsTheLeadingNumber)
{
    PlainUnit const doubled("d", 2);
    EXPECT_EQ(doubled.fromString(String("12.5d"), 0), 12.5);
    // The text is in the unit, so reading it as a base value divides by the factor: 12.5 / 2 =
    // 6.25.
    EXPECT_EQ(doubled.convertFromString(String("12.5d"), 0), 6.25);
    // Failure is reported as NaN, so a real 0 stays distinct. Text before the number counts as
    // failure, even a single space.
    EXPECT_TRUE(std::isnan(doubled.fromString(String("d12"), 0)));
    EXPECT_TRUE(std::isnan(doubled.fromString(String(" 12"), 0)));
    EXPECT_TRUE(std::isnan(doubled.fromString(String(""), 0)));
}

TEST(Unit, StepValuesAreRoundNumbersNearTheValue)
{
    PlainUnit const plain("m");
    struct Case
    {
        // Steps are 1, 2.5, 5 or 10 times a power of ten. The switch from 1 to 2.5 lies between
        // 1.7 and 1.8, and that from 5 to 10 between 6 and 6.8. A negative value is not the mirror
        // of its positive one, and non-finite values give 0.
        double value, step;
    } const cases[] = {{3, 2.5},   {0.3, 0.25}, {7, 10},   {0.01, 0.01},   {0, 0},   {-3, -10}, {1.7, 1},
                       {1.8, 2.5}, {6, 5},      {6.8, 10}, {12345, 10000}, {NaN, 0}, {Inf, 0},  {-Inf, 0}};
    for (Case const& c : cases)
        EXPECT_EQ(plain.epsilon(c.value, 0), c.step) << c.value;
    // Converted back to base units.
    PlainUnit const doubled("d", 2);
    // 1.5 is 3 in the unit, the step there is 2.5, and half of that is 1.25.
    EXPECT_EQ(doubled.epsilon(1.5, 0), 1.25);
    // Subnormal values still give a finite step without touching undefined conversions.
    EXPECT_TRUE(std::isfinite(plain.epsilon(5e-324, 0)));
}

TEST(Unit, NextSeparatorLooksAtTheLastOperand)
{
    PlainUnit const m("m");
    EXPECT_EQ(m.getNextPreferredSeparator(String(""), 0), ".");
    EXPECT_EQ(m.getNextPreferredSeparator(String("12"), 0), ".");
    // The answer is what could be typed next: a point while the number has none, then the
    // abbreviation, then nothing.
    EXPECT_EQ(m.getNextPreferredSeparator(String("12.5"), 0), "m");
    EXPECT_EQ(m.getNextPreferredSeparator(String("12.5m"), 0), "");
    // The point in 3.5 does not count, because the last operand is 4.
    EXPECT_EQ(m.getNextPreferredSeparator(String("3.5+4"), 0), ".");
    EXPECT_EQ(m.getNextPreferredSeparator(String("3m*(2.5"), 0), "m");
    PlainUnit const bare("");
    EXPECT_EQ(bare.getNextPreferredSeparator(String("12.5"), 0), "");
}

TEST(Unit, OperatorSplitDropsEmptyPieces)
{
    // The opening bracket and the pair of closing bracket and star would leave empty pieces at the
    // start and in the middle; both are dropped.
    auto pieces = PlainUnit::OperatorSplit(String("(2+3)*4"));
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], "2");
    EXPECT_EQ(pieces[1], "3");
    EXPECT_EQ(pieces[2], "4");
    for (char const* text : {"-", "", "+-*/^()%"})
    {
        pieces = PlainUnit::OperatorSplit(String(text));
        // Even text without operands gives one empty piece, so there is a last operand to look at.
        ASSERT_EQ(pieces.size(), 1u) << text;
        EXPECT_EQ(pieces[0], "") << text;
    }
}

TEST(Unit, FormulaHoldsPlainNumbers)
{
    PlainUnit const plain("m");
    EXPECT_EQ(plain.toFormula(String("1.5e3"), 0), "1.5*10^3");
    PlainUnit const feet("ft");
    EXPECT_EQ(feet.toFormula(String("3ft+2ft"), 0), "3+2");
    // Spaces next to an operand vanish with it. The one between the bracket and the star belongs
    // to no operand and stays.
    EXPECT_EQ(feet.toFormula(String("(3ft + 2.5ft) * 2"), 0), "(3+2.5) *2");
    EXPECT_EQ(feet.toFormula(String("-"), 0), "-");
    EXPECT_EQ(feet.toFormula(String(""), 0), "");
    // An operand that cannot be read becomes NaN while the rest of the formula is kept.
    EXPECT_EQ(feet.toFormula(String("x+1"), 0), "NaN+1");
    // An abbreviation with an "e" is split apart as well.
    PlainUnit const metre("me");
    EXPECT_EQ(metre.toFormula(String("2me"), 0), "2*10^");
    // At one position the operand listed first wins; later text is searched after the replacement.
    EXPECT_EQ(feet.toFormula(String("1ft+12ft"), 0), "1+12");
    // 3ft also occurs inside 13ft, but the search reaches the 1 first and so replaces 13ft as a
    // whole.
    EXPECT_EQ(feet.toFormula(String("3ft+13ft"), 0), "3+13");
}

TEST(Unit, FormulaOfManyOperatorsStaysLinear)
{
    String text;
    for (int i = 0; i < 10000; ++i)
    {
        text.append(i % 7);
        text.append("ft+");
    }
    PlainUnit const feet("ft");
    String const formula = feet.toFormula(text, 0);
    // Each of the 10000 operands loses the two letters of its abbreviation, and every digit and
    // plus sign stays.
    EXPECT_EQ(formula.size(), text.size() - 2 * 10000);
    EXPECT_TRUE(formula.beginsWith(String("0+1+2+3+4+5+6+0+")));
}

TEST(Unit, EqualityIsNameAndMatrix)
{
    ScaledUnit const a(String("u"), TranslatedString("a", "A"), TranslatedString("x", "x"), 2);
    // Title and abbreviation differ from the first unit, yet the two count as equal.
    ScaledUnit const b(String("u"), TranslatedString("b", "B"), TranslatedString("y", "y"), 2);
    ScaledUnit const otherScale(String("u"), TranslatedString("a", "A"), TranslatedString("x", "x"), 3);
    ScaledUnit const otherName(String("v"), TranslatedString("a", "A"), TranslatedString("x", "x"), 2);
    ScaledUnit const nan(String("u"), TranslatedString("a", "A"), TranslatedString("x", "x"), NaN);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == otherScale);
    EXPECT_FALSE(a == otherName);
    // A NaN scale makes the matrix unequal to itself, so such a unit does not even equal itself.
    EXPECT_FALSE(nan == nan);
}

TEST(Unit, AxesDefaultToXYZW)
{
    PlainUnit const plain("m");
    // There are four axes, one more than a point has, and each has default texts.
    char const* const ids[4] = {"x_axis_abv", "y_axis_abv", "z_axis_abv", "w_axis_abv"};
    char const* const texts[4] = {"X", "Y", "Z", "W"};
    for (unsigned int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(plain.axisNames[i].translationID(), ids[i]);
        EXPECT_EQ(plain.axisNames[i].translation(), texts[i]);
        EXPECT_EQ(plain.axisAbbreviations[i].translation(), texts[i]);
        EXPECT_EQ(plain.translatedAxisName(i).translation(), texts[i]);
    }
    EXPECT_EQ(plain.translatedName().translation(), "plain");
}
