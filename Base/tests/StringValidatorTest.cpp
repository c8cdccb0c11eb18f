/*
 * Checks text validation in two forms: against a TypeInfo, whose size and flags select the rule,
 * and against a regular expression applied to a chosen part of a String. The type cases sit in one
 * table and go through both the character pointer and the String overload, which must agree. The
 * other tests cover very long input, positions past the end, the length limit and expressions
 * built by RegexFunctions.
 */
#include "Base/Text/StringValidator.h"

#include "Base/Text/RegexFunctions.h"
#include "Base/Text/String.h"
#include "Base/Text/TypeInfo.h"

#include <gtest/gtest.h>
#include <string>

using namespace KALTO;

namespace
{
TypeInfo const Float{4, 4, 0, true, false, true};
TypeInfo const UnsignedByte{1, 1, 0, true, true};
} // namespace

TEST(StringValidator, NumbersAgainstTheirTypes)
{
    struct Case
    {
        char const* text;
        TypeInfo type;
        bool valid;
    } const cases[] = {
        {"1e5", Float, true},
        {"abc", Float, false},
        {"-1", UnsignedByte, false},
        {"+255", UnsignedByte, true},
        {"256", UnsignedByte, false},
        // The floating-point flag is not looked at for one- and two-byte components.
        {"1.5", TypeInfo{2, 2, 0, true, false, true}, false},
        {"-32768", TypeInfo{2, 2, 0, true}, false},
        {"4294967294", TypeInfo{4, 4, 0, true, true}, true},
        {"1.5", TypeInfo{8, 8, 0, true, false, true}, true},
        {"1.5", TypeInfo{8, 8, 0, true, true}, false},
        // No specific expression: any text, line breaks included.
        {"abc", TypeInfo{12, 4, 3, true, false, true}, true},
        {"abc", TypeInfo{4, 4, 1, true, false, true}, true},
        {"abc", TypeInfo{4, 4, 0, true, false, true, true}, true},
        {"x\ny", TypeInfo{1, 1, 0, false, false, false, false, false, false, true}, true},
        {"abc", TypeInfo{3, 3, 0, true}, true},
    };
    for (Case const& c : cases)
    {
        // Streaming the text names the failing row, which the two compared booleans alone would
        // not.
        EXPECT_EQ(c.valid, StringValidator::isValid(c.text, c.type)) << c.text;
        EXPECT_EQ(c.valid, StringValidator::isValid(String(c.text), c.type)) << c.text;
    }
}

TEST(StringValidator, LongTextsAreCheckedWithoutExhaustingTheStack)
{
    // A matcher that recursed once per character would need 200000 nested calls here. Changing
    // just the last character afterwards makes the text invalid only at its very end.
    std::string digits(200000, '7');
    EXPECT_TRUE(StringValidator::isValid(digits.c_str(), Float));
    digits.back() = 'x';
    EXPECT_FALSE(StringValidator::isValid(digits.c_str(), Float));
}

TEST(StringValidator, CheckRegexSelectsAPart)
{
    // Start 0 and count 3 select "abc"; the last argument limits the length that is checked at
    // all.
    EXPECT_TRUE(StringValidator::checkRegex(String("abcdef"), String("[a-c]+"), 0, 3, 100));
    // The selected part has to match as a whole: "abc" at the front does not make "abcdef" valid.
    EXPECT_FALSE(StringValidator::checkRegex(String("abcdef"), String("[a-c]+"), 0, 6, 100));
    // A count beyond the end is cut to what is left, so start 3 selects "def".
    EXPECT_TRUE(StringValidator::checkRegex(String("abcdef"), String("[d-f]+"), 3, 100, 100));
    EXPECT_TRUE(StringValidator::checkRegex(String("abcdef"), String("[d-f]+"), 3, 3, 100));
    // The limit applies to the whole text, not the part: "abc" would fit into 5, but the six
    // characters of "abcdef" do not, so the text passes unmatched.
    EXPECT_TRUE(StringValidator::checkRegex(String("abcdef"), String("[0-9]"), 0, 3, 5)); // too long to check
    // Start and count are past the end: the empty rest is checked.
    EXPECT_TRUE(StringValidator::checkRegex(String("abc"), String("x*"), 10, 1, 100));
    // Unlike "x*" above, "x+" needs one character, so the same empty rest is refused.
    EXPECT_FALSE(StringValidator::checkRegex(String("abc"), String("x+"), 10, 100, 100));
    // Positions count UTF-16 units; characters beyond U+FFFF match as one character.
    EXPECT_TRUE(StringValidator::checkRegex(String("\xC3\xA9z"), String("z"), 1, 1, 100));
    // The last character takes two UTF-16 units, yet a single "." has to cover it.
    EXPECT_TRUE(StringValidator::checkRegex(String("a\xF0\x9F\x98\x80"), String("a."), 0, 100, 100));
    EXPECT_TRUE(StringValidator::checkRegex(String("\xC3\xA9"), String("\xC3\xA9"), 0, 100, 100));
    // An expression that does not compile refuses nothing.
    EXPECT_TRUE(StringValidator::checkRegex(String("abc"), String("(["), 0, 100, 100));
}

TEST(StringValidator, CheckRegexTakesBuiltExpressions)
{
    Buffer<String> words;
    words.add(String("x"));
    words.add(String("y"));
    String const unordered = RegexFunctions::UnorderedValues(words);
    // Both words must occur, in whichever order and with other text or line breaks around them; a
    // lone "x" fails below.
    EXPECT_TRUE(StringValidator::checkRegex(String("yx"), unordered, 0, 100, 100));
    EXPECT_TRUE(StringValidator::checkRegex(String("a\nx y"), unordered, 0, 100, 100));
    EXPECT_FALSE(StringValidator::checkRegex(String("x"), unordered, 0, 100, 100));
    String const optional = RegexFunctions::OptionalValues(words);
    // One word of the list is enough here, but two joined together are refused.
    EXPECT_TRUE(StringValidator::checkRegex(String("y"), optional, 0, 100, 100));
    EXPECT_FALSE(StringValidator::checkRegex(String("xy"), optional, 0, 100, 100));
    // Back-references still work.
    EXPECT_TRUE(StringValidator::checkRegex(String("abab"), String("(ab)\\1"), 0, 100, 100));
}
