/*
 * Checks the reading of typed tokens from a single line of text. A typed read converts the token
 * at the line position and, except for single characters, moves past the rest of it and its
 * delimiter, so consecutive reads walk through the columns. What cannot be read gives a value
 * fixed by the type, and the same value comes at the end of the line, so hasNext is needed to tell
 * the two apart. The tests also cover quoting, skipping and searching, and text in local time.
 */
#include "Base/Files/Scanner.h"

#include "Base/Colors/ACIColor.h"
#include "Base/Colors/RGBColor.h"
#include "Base/Math/Angle.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Time/Time.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>

using namespace KALTO;

namespace
{
/// Gives the tests the number of delimiters passed, which the scanner keeps to itself.
class ColumnScanner : public Scanner
{
  public:
    using Scanner::Scanner;
    std::uint32_t column() const { return m_column; }
};

// The parts are narrowed to eight bits, so they have to be from 0 to 255; larger ones would wrap
// without notice.
RGBColor Color(int r, int g, int b, int a)
{
    RGBColor c;
    c.r = static_cast<std::uint8_t>(r);
    c.g = static_cast<std::uint8_t>(g);
    c.b = static_cast<std::uint8_t>(b);
    c.a = static_cast<std::uint8_t>(a);
    return c;
}
} // namespace

TEST(Scanner, QuotedTokensKeepTheirDelimiters)
{
    ColumnScanner byValue(String("a,\"b,c\",d"), ',');
    byValue.setQuoteCharacter('"');
    EXPECT_EQ(String("a"), byValue.getNext<String>());
    EXPECT_EQ(String("b,c"), byValue.getNext<String>());
    EXPECT_EQ(String("d"), byValue.getNext<String>());
    // Two delimiters were passed: the comma within quotes is text, and the last token ends with
    // the line.
    EXPECT_EQ(2u, byValue.column());
    EXPECT_FALSE(byValue.hasNext());

    ColumnScanner appended(String("a,\"b,c\",d"), ',');
    appended.setQuoteCharacter('"');
    String tokens[3];
    for (String& token : tokens)
        appended.getNext(token);
    EXPECT_EQ(String("a"), tokens[0]);
    EXPECT_EQ(String("b,c"), tokens[1]);
    EXPECT_EQ(String("d"), tokens[2]);
    EXPECT_EQ(2u, appended.column());

    // getNext(String&) leaves out every quote character and appends; getNext<String> strips one
    // at each end only.
    Scanner inner(String("x\"y\"z,\"q\"\"r\""), ',');
    inner.setQuoteCharacter('"');
    String target("pre:");
    inner.getNext(target);
    EXPECT_EQ(String("pre:xyz"), target);
    EXPECT_EQ(String("q\"\"r"), inner.getNext<String>());
}

TEST(Scanner, QuoteEqualToTheDelimiterMeansNoQuoting)
{
    Scanner scanner(String("a,\"b,c\",d"), ',');
    // Unless a quote character is set it equals the delimiter, which stands for no quoting. The
    // double quotes are then plain text and the comma between them splits.
    EXPECT_EQ(',', scanner.quoteCharacter());
    EXPECT_EQ(String("a"), scanner.getNext<String>());
    EXPECT_EQ(String("\"b"), scanner.getNext<String>());
    EXPECT_EQ(String("c\""), scanner.getNext<String>());
    EXPECT_EQ(String("d"), scanner.getNext<String>());

    // Changing the delimiter keeps a scanner without quoting without; a set quote stays.
    scanner.setDelimiter(';');
    EXPECT_EQ(';', scanner.quoteCharacter());
    scanner.setQuoteCharacter('\'');
    scanner.setDelimiter('|');
    EXPECT_EQ('\'', scanner.quoteCharacter());
}

TEST(Scanner, StringTokenEdges)
{
    Scanner scanner(String("\",,x\n,\n"), ',');
    scanner.setQuoteCharacter('\'');
    // A token that is a lone quote character gives the empty text.
    Scanner lone(String("a,'"), ',');
    lone.setQuoteCharacter('\'');
    EXPECT_EQ(String("a"), lone.getNext<String>());
    EXPECT_EQ(String(), lone.getNext<String>());
    EXPECT_FALSE(lone.hasNext());

    EXPECT_EQ(String("\""), scanner.getNext<String>());
    EXPECT_EQ(String(), scanner.getNext<String>());    // empty token between two delimiters
    EXPECT_EQ(String("x"), scanner.getNext<String>()); // a final line feed is dropped
    // The last token is just a line feed, and dropping it leaves an empty text.
    EXPECT_EQ(String(), scanner.getNext<String>());
    EXPECT_FALSE(scanner.hasNext());
    // Reading past the end also gives an empty text, the same as an empty token.
    EXPECT_EQ(String(), scanner.getNext<String>());
}

TEST(Scanner, IntegerReadsPassTheRestOfTheToken)
{
    Scanner scanner(String("12abc,7"), ',');
    // The digits give 12; the letters behind them and the delimiter are passed, so the next read
    // starts at 7.
    EXPECT_EQ(12, scanner.getNext<int>());
    EXPECT_EQ(7, scanner.getNext<int>());
    EXPECT_EQ(std::numeric_limits<int>::min(), scanner.getNext<int>());

    Scanner empty(String(",7"), ',');
    // An empty token gives the invalid value and passes its one delimiter, so the columns stay in
    // step.
    EXPECT_EQ(std::numeric_limits<int>::min(), empty.getNext<int>());
    EXPECT_EQ(7, empty.getNext<int>());

    // The invalid value is the largest number of an unsigned type and the smallest of a signed
    // one. Several entries stand right beside it, such as 4294967294 and -32767, and must still be
    // read as numbers.
    Scanner widths(String("255,256,-1,+65535,4294967294,-128,-32767,2147483647,-9223372036854775807"), ',');
    EXPECT_EQ(255, widths.getNext<unsigned char>());
    // The valid 255 before gives the same result, so for this type a caller cannot tell the two
    // apart.
    EXPECT_EQ(255, widths.getNext<unsigned char>()); // does not fit: the invalid value
    EXPECT_EQ(65535, widths.getNext<unsigned short>());
    EXPECT_EQ(65535, widths.getNext<unsigned short>());
    EXPECT_EQ(4294967294u, widths.getNext<unsigned int>());
    EXPECT_EQ(-128, widths.getNext<signed char>());
    EXPECT_EQ(-32767, widths.getNext<short>());
    EXPECT_EQ(2147483647, widths.getNext<int>());
    EXPECT_EQ(-9223372036854775807ll, widths.getNext<long long>());
}

TEST(Scanner, EndValuesAtTheEndOfTheLine)
{
    Scanner scanner(String(""), ',');
    EXPECT_FALSE(scanner.getNext<bool>());
    EXPECT_EQ(0, scanner.getNext<char>());
    EXPECT_EQ(255, scanner.getNext<unsigned char>());
    EXPECT_EQ(65535, scanner.getNext<unsigned short>());
    EXPECT_EQ(4294967295u, scanner.getNext<unsigned int>());
    EXPECT_EQ(-128, scanner.getNext<signed char>());
    EXPECT_EQ(-32768, scanner.getNext<short>());
    EXPECT_EQ(std::numeric_limits<int>::min(), scanner.getNext<int>());
    EXPECT_EQ(std::numeric_limits<long long>::min(), scanner.getNext<long long>());
    // At the end of the line a hex read gives the largest number, whereas a token without hex
    // digits gives 0.
    EXPECT_EQ(4294967295u, scanner.getNextHex<unsigned int>());
    EXPECT_TRUE(std::isnan(scanner.getNext<float>()));
    EXPECT_TRUE(std::isnan(scanner.getNext<double>()));
    EXPECT_EQ(std::numeric_limits<int>::min(), scanner.getNext<Angle<int>>().value());
    EXPECT_TRUE(std::isnan(scanner.getNext<Angle<double>>().value()));
    EXPECT_EQ(String(), scanner.getNext<String>());
    EXPECT_EQ(Color(255, 255, 254, 0), scanner.getNext<RGBColor>());
    String target("kept");
    scanner.getNext(target);
    // The appending read adds nothing at the end and does not clear the target.
    EXPECT_EQ(String("kept"), target);
    // Reads at the end do not move the position, so they can be repeated without running past the
    // line.
    EXPECT_EQ(0u, scanner.linePosition());

    // A position moved past the line reads as its end.
    Scanner moved(String("12,3"), ',');
    moved.moveForward(10);
    EXPECT_FALSE(moved.hasNext());
    EXPECT_EQ(std::numeric_limits<int>::min(), moved.getNext<int>());
    EXPECT_EQ(String(), moved.getNext<String>());
    EXPECT_FALSE(moved.skipTo('3', false));
    EXPECT_STREQ("", moved.getCurrent());
}

TEST(Scanner, BooleansCharactersAndHex)
{
    Scanner scanner(String("yes,1,no,0,True,f,xy,ff8,zz,DeadBeef1"), ',');
    EXPECT_TRUE(scanner.getNext<bool>());
    EXPECT_TRUE(scanner.getNext<bool>());
    EXPECT_FALSE(scanner.getNext<bool>());
    EXPECT_FALSE(scanner.getNext<bool>());
    EXPECT_TRUE(scanner.getNext<bool>());
    EXPECT_FALSE(scanner.getNext<bool>());
    // A character read takes one byte and does not pass the token.
    EXPECT_EQ('x', scanner.getNext<char>());
    EXPECT_EQ('y', scanner.getNext<char>());
    // The third read takes the delimiter itself as a character, and so the next read begins at
    // "ff8".
    EXPECT_EQ(',', scanner.getNext<char>());
    EXPECT_EQ(0xFF8u, scanner.getNextHex<unsigned int>());
    EXPECT_EQ(0u, scanner.getNextHex<unsigned int>());
    // Nine digits are one too many for 32 bits: the leading D is shifted out and EADBEEF1 remains.
    EXPECT_EQ(0xEADBEEF1u, scanner.getNextHex<unsigned int>()); // modulo 2^32
}

TEST(Scanner, DecimalReads)
{
    // The tokens cover an exponent, a missing leading zero with a letter behind the number, a sign
    // without digits, a number too large for a double, and plain letters. Too large gives
    // infinity, no number gives NaN.
    Scanner scanner(String("2.5e3;.5x;-;1e400;abc;0.1"), ';');
    EXPECT_EQ(2500.0f, scanner.getNext<float>());
    EXPECT_EQ(0.5, scanner.getNext<double>());
    EXPECT_TRUE(std::isnan(scanner.getNext<double>()));
    EXPECT_TRUE(std::isinf(scanner.getNext<double>()));
    EXPECT_TRUE(std::isnan(scanner.getNext<float>()));
    EXPECT_EQ(0.1, scanner.getNext<double>());
    EXPECT_FALSE(scanner.hasNext());
}

TEST(Scanner, AngleReads)
{
    Scanner scanner(String("1.9,-1.9,x,1e20,16384.5"), ',');
    // Whole angles are cut towards zero: 1.9 becomes 1 and -1.9 becomes -1, where rounding down
    // would give -2. Text, and numbers beyond the integer range, give the invalid value.
    EXPECT_EQ(1, scanner.getNext<Angle<int>>().value());
    EXPECT_EQ(-1, scanner.getNext<Angle<int>>().value());
    EXPECT_EQ(std::numeric_limits<int>::min(), scanner.getNext<Angle<int>>().value());
    EXPECT_EQ(std::numeric_limits<int>::min(), scanner.getNext<Angle<int>>().value());
    EXPECT_EQ(16384.5, scanner.getNext<Angle<double>>().value());
}

TEST(Scanner, ColorTokens)
{
    Scanner scanner(String("#0000FF,1,300,abcd,,#ff00ff80,1.5,-5,7,0009"), ',');
    // Hex colors have red in the last pair: 0000FF is full red, with alpha 0 as none is given.
    EXPECT_EQ(Color(255, 0, 0, 0), scanner.getNext<RGBColor>());
    EXPECT_EQ(RGBColor(ACIColor(1)), scanner.getNext<RGBColor>());
    // An index of 300 is out of range and gives the invalid color, as do the letters and the empty
    // token after it.
    EXPECT_EQ(Color(255, 255, 254, 0), scanner.getNext<RGBColor>());
    EXPECT_EQ(Color(255, 255, 254, 0), scanner.getNext<RGBColor>());
    EXPECT_EQ(Color(255, 255, 254, 0), scanner.getNext<RGBColor>());
    // With eight digits alpha comes first, then blue, green and red: ff, 00, ff, 80.
    EXPECT_EQ(Color(0x80, 0xFF, 0x00, 0xFF), scanner.getNext<RGBColor>());
    // The fraction is ignored, so 1.5 is read as index 1.
    EXPECT_EQ(RGBColor(ACIColor(1)), scanner.getNext<RGBColor>());
    EXPECT_EQ(Color(255, 255, 254, 0), scanner.getNext<RGBColor>());
    // Index 7 is white with full alpha. It differs from the invalid color just by one step of blue
    // and by alpha, so comparing red and green would not be enough.
    EXPECT_EQ(Color(255, 255, 255, 255), scanner.getNext<RGBColor>());
    EXPECT_EQ(Color(255, 255, 254, 0), scanner.getNext<RGBColor>()); // more than three characters
}

TEST(Scanner, SkipAndWhiteSpace)
{
    ColumnScanner scanner(String("abc,,d"), ',');
    // The result counts the characters passed including the delimiter: three letters and a comma.
    EXPECT_EQ(4u, scanner.skip());
    EXPECT_EQ(1u, scanner.skip());
    EXPECT_EQ(2u, scanner.skip()); // the line ended without a delimiter
    EXPECT_EQ(1u, scanner.skip()); // already at the end
    // The skips at the end return a number but pass no delimiter, so the column stays at 2.
    EXPECT_EQ(2u, scanner.column());

    Scanner single(String("a,b\nc"), ',');
    single.setHasDelimiter(false);
    // Without a delimiter there is no token to pass: the position stays where it is unless it
    // stands on a line feed.
    EXPECT_EQ(0u, single.skip());
    EXPECT_EQ(0u, single.linePosition());
    // The position is returned by reference and can be set directly; 3 is the line feed.
    single.linePosition() = 3;
    EXPECT_EQ(0u, single.skip());
    EXPECT_EQ(4u, single.linePosition()); // stepped over the line feed
    String target;
    single.getNext(target);
    // The letter after the line feed is still ahead, but without a delimiter the appending read
    // takes nothing.
    EXPECT_EQ(String(), target);

    Scanner blanks(String(" \t x\t\tb"), '\t');
    // The result is the new position, not the number of blanks passed: below, one blank is passed
    // from position 2 and the result is 3.
    EXPECT_EQ(1u, blanks.skipWhiteSpace()); // stops at the tab delimiter
    blanks.linePosition() = 2;
    EXPECT_EQ(3u, blanks.skipWhiteSpace());
    EXPECT_EQ('x', blanks.getNext<char>());
}

TEST(Scanner, SkipToCharactersSetsAndTexts)
{
    ColumnScanner scanner(String("ab,\"c,X\",Yz"), ',');
    scanner.setQuoteCharacter('"');
    EXPECT_TRUE(scanner.skipTo('x', true));
    // With case ignored, x finds the X at 6, although it lies within quotes.
    EXPECT_EQ(6u, scanner.linePosition());
    EXPECT_EQ(1u, scanner.column()); // the quoted delimiter is not counted
    EXPECT_FALSE(scanner.skipTo('q', false));
    // A search without a hit leaves the position at the end of the line, which is why it is reset
    // before the next one.
    EXPECT_EQ(scanner.getLineLength(), scanner.linePosition());

    scanner.resetLinePosition();
    Buffer<char> set;
    set.add('y');
    set.add('C');
    EXPECT_TRUE(scanner.skipTo(set, false) == false); // case matters without the flag
    scanner.resetLinePosition();
    EXPECT_TRUE(scanner.skipTo(set, true));
    EXPECT_EQ(4u, scanner.linePosition());
    scanner.resetLinePosition();
    // An empty set matches no character, while the empty text further down matches at once, where
    // the position stands.
    EXPECT_FALSE(scanner.skipTo(Buffer<char>(), false));

    scanner.resetLinePosition();
    // The searched text may run over a quote and a delimiter; the match starts at the X.
    EXPECT_TRUE(scanner.skipTo("x\",y", true));
    EXPECT_EQ(6u, scanner.linePosition());
    scanner.resetLinePosition();
    EXPECT_FALSE(scanner.skipTo("Yz!", false)); // a match may not run past the line
    scanner.resetLinePosition();
    EXPECT_TRUE(scanner.skipTo("", false));
    EXPECT_EQ(0u, scanner.linePosition());
}

TEST(Scanner, TimeReadsInLocalTime)
{
    char const* const old = std::getenv("TZ");
    // Copied, because setenv may invalidate the pointer that getenv returned.
    std::string const saved = old ? old : "";
    // Local time is made UTC so that the seconds checked below are the same on any machine; tzset
    // makes the change take effect.
    setenv("TZ", "UTC", 1);
    tzset();
    Scanner scanner(String("2024_01_02_03_04_05,next"), ',');
    Time const time = scanner.getNext<Time>();
    EXPECT_EQ(Time("2024_01_02_03_04_05", true, String("YYYY_MM_DD_HH_mm_ss")), time);
    // These are the seconds from 1970 to 2 January 2024, 03:04:05 in UTC.
    EXPECT_EQ(1704164645ull, time.unixTime());
    EXPECT_EQ(String("next"), scanner.getNext<String>());
    // A variable that was not set is removed again instead of being left empty, as the setting is
    // shared by the whole process.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(Scanner, DebugPosition)
{
    Scanner scanner(String("a,b"), ',');
    scanner.skip();
    TranslatedString const text = scanner.getDebugPosition();
    EXPECT_EQ(String("scanner_debug_position"), text.translationID());
    // No line has been read, so the line number is 0. The position counts from zero and is 2 after
    // "a" and its comma.
    EXPECT_EQ(String(" line: 0 position: 2"), text.translation());
    EXPECT_EQ(3u, scanner.dataSize());
}
