/*
 * Pins down the behaviour of String: how it owns and grows its storage, compares, hashes, edits,
 * searches, splits and converts. Several tests check exact capacities and pointers as well as the
 * text, because copying, moving and unowned text differ there and not in the characters. Much of
 * the rest guards edge cases such as empty needles, text that is passed to its own methods, ranges
 * past the end and numbers too long for an integer. The expected values double as the definition
 * of argument meanings, which differ between methods that look alike.
 */
#include "Base/Text/String.h"

#include "Base/Containers/Dictionary.h"
#include "Base/Text/StringSplitter.h"
#include "Base/Text/UTF8Iterator.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
// Copies by size and not up to the first zero, so a piece with a zero byte inside would still
// compare in full. Standard types also let a failed check print the texts.
std::vector<std::string> pieces(Buffer<String> const& b)
{
    std::vector<std::string> out;
    for (String const& s : b)
        out.emplace_back(s.c_str(), s.size());
    return out;
}

std::string bytes(String const& s)
{
    return std::string(s.c_str(), s.size());
}
} // namespace

// --- Storage ---------------------------------------------------------------------------------------

TEST(String, EmptyOwnsNothingAndIsZeroTerminated)
{
    // An empty text reports capacity 0 and still hands out a readable zero byte, so callers need
    // no null check on c_str(). A null pointer is accepted by the constructor and gives the same
    // empty state.
    String const empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.capacity(), 0u);
    ASSERT_NE(empty.c_str(), nullptr);
    EXPECT_EQ(empty.c_str()[0], 0);
    EXPECT_EQ(empty.first(), 0);

    String const copy(empty);
    EXPECT_EQ(copy.capacity(), 0u);
    EXPECT_EQ(copy.c_str(), empty.c_str()); // the one shared empty text
    EXPECT_EQ(String("", 0u).capacity(), 0u);
    EXPECT_EQ(String(static_cast<char const*>(nullptr)).capacity(), 0u);
}

TEST(String, AppendingOneByteAtATimeFollowsGrowthRule)
{
    String s;
    std::vector<unsigned> capacities;
    for (int i = 0; i < 40; ++i)
    {
        s.append(static_cast<char>('a' + i % 26));
        // Records a capacity just when it changes, so the list shows the reallocations. The values
        // follow c + c / 2 + 1: 4 gives 4 + 2 + 1 = 7, and 7 gives 7 + 3 + 1 = 11.
        if (capacities.empty() || capacities.back() != s.capacity())
            capacities.push_back(s.capacity());
        ASSERT_EQ(s.c_str()[s.size()], 0);
    }
    EXPECT_EQ(capacities, (std::vector<unsigned>{1, 2, 4, 7, 11, 17, 26, 40}));
    EXPECT_EQ(s.size(), 40u);
}

// Growing by half applies when just one more byte is needed. Two bytes past a capacity of 10 give
// exactly 12, while the single 'x' after that gives 12 + 6 + 1 = 19.
TEST(String, LargeAppendAllocatesExactly)
{
    String s;
    s.append("0123456789");
    EXPECT_EQ(s.capacity(), 10u);
    s.append("01");
    EXPECT_EQ(s.capacity(), 12u);
    s.append('x');
    EXPECT_EQ(s.capacity(), 19u);
}

TEST(String, CopyIsExactAndMoveExchanges)
{
    String a("hello");
    a.append(" world, and more");
    // The first append fills 21 bytes exactly, so this one byte grows the capacity to 21 + 10 + 1
    // = 32 for 22 characters. Without that slack the copy's exact capacity would prove nothing.
    a.append('!');
    ASSERT_GT(a.capacity(), a.size());
    String const copy(a);
    EXPECT_EQ(copy, a);
    EXPECT_EQ(copy.capacity(), copy.size());

    // The new text starts empty and exchanges its state with the source, which is why the source
    // ends up empty with capacity 0.
    String moved(std::move(a));
    EXPECT_EQ(moved, copy);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.capacity(), 0u);

    String target("old text");
    String source("new");
    target = std::move(source);
    EXPECT_EQ(target, "new");
    EXPECT_EQ(source, "old text"); // the source holds the target's old text
}

TEST(String, CopyAssignmentKeepsStorageAndSelfAssignmentIsHarmless)
{
    String target("a fairly long text");
    // Kept to show that assigning a shorter text reuses the allocation: the pointer and the
    // capacity of 18 both stay as they were.
    char const* storage = target.c_str();
    String const shorter("short");
    target = shorter;
    EXPECT_EQ(target, "short");
    EXPECT_EQ(target.c_str(), storage);
    EXPECT_EQ(target.capacity(), 18u);

    String& alias = target;
    target = alias;
    EXPECT_EQ(target, "short");

    // The source pointer lies inside the storage being written, so the bytes must be moved in a
    // way that allows overlap, and the storage must not be freed first.
    target = target.c_str() + 2; // a piece of its own text
    EXPECT_EQ(target, "ort");
    target = String();
    EXPECT_TRUE(target.isEmpty());
    EXPECT_EQ(target.c_str()[0], 0);
}

TEST(String, SetCapacityAndEnsureCapacity)
{
    String s("abcdef");
    // A capacity below the size cuts the text, so this call can lose characters. ensureCapacity,
    // in contrast, keeps the text whole.
    s.setCapacity(3);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(s.capacity(), 3u);
    s.ensureCapacity(4); // one past: grows by half again
    EXPECT_EQ(s.capacity(), 5u);
    EXPECT_EQ(s, "abc");
    s.setCapacity(0);
    EXPECT_EQ(s.capacity(), 0u);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(s.c_str()[0], 0);
}

TEST(String, UnownedTextIsReadInPlaceAndCopiedBeforeAnyChange)
{
    // Unowned keeps the pointer it is given, so the bytes have to outlive the String. Static
    // storage ensures that here.
    static char const label[] = "magnetic_declination";
    unsigned const length = sizeof(label) - 1;
    String const unowned = String::Unowned(label, length);
    EXPECT_EQ(unowned.c_str(), label);
    // Capacity 0 with a size of 20 is how unowned text shows itself; capacity alone therefore does
    // not tell whether a String is empty.
    EXPECT_EQ(unowned.capacity(), 0u);
    EXPECT_EQ(unowned, String("magnetic_declination"));
    EXPECT_EQ(String::Refer(unowned).c_str(), label);

    // Copies and every change take storage of their own and leave the table's text as it was.
    String const copy(unowned);
    EXPECT_NE(copy.c_str(), label);
    EXPECT_EQ(copy, unowned);
    String const owned("owned");
    // Refer shares the pointer just for text that is itself unowned. Owned storage is copied, so
    // the result does not depend on the lifetime of its source.
    EXPECT_NE(String::Refer(owned).c_str(), owned.c_str());
    EXPECT_EQ(String::Refer(owned), owned);

    String appended = String::Unowned(label, length);
    appended.append("_x");
    EXPECT_EQ(appended, String("magnetic_declination_x"));
    String reserved = String::Unowned(label, length);
    // The request is smaller than the 20 characters present. Taking storage must still make room
    // for all of them, or the text would be cut.
    reserved.ensureCapacity(3);
    EXPECT_GE(reserved.capacity(), length);
    EXPECT_EQ(reserved, String("magnetic_declination"));
    String cut = String::Unowned(label, length);
    // Cutting needs a terminating zero after the eighth character. Writing it in place would
    // change the label, so the text has to be copied first.
    cut.setCapacity(8);
    EXPECT_EQ(cut, String("magnetic"));
    String cleared = String::Unowned(label, length);
    cleared.clear();
    EXPECT_STREQ(cleared.c_str(), "");
    String assigned = String::Unowned(label, length);
    assigned = "other";
    EXPECT_EQ(assigned, String("other"));
    EXPECT_STREQ(label, "magnetic_declination");
}

// The argument points into the storage that the call may replace. The old bytes must stay readable
// until they are copied, or the result would be built from freed memory.
TEST(String, AppendOfOwnTextSurvivesReallocation)
{
    String s("abc");
    s.append(s);
    EXPECT_EQ(s, "abcabc");
    s.append(s.c_str() + 4);
    EXPECT_EQ(s, "abcabcbc");
    // Inserting also shifts the tail of its own source. The result is "a", then the whole old text
    // "abcabcbc", then the old tail "bcabcbc".
    s.insert(1u, s);
    EXPECT_EQ(s, "aabcabcbcbcabcbc");
}

TEST(String, LengthOverflowThrows)
{
    String s("x");
    // A request that cannot be met must throw before anything is changed, so the text is still
    // whole afterwards.
    EXPECT_THROW(s.ensureCapacity(std::numeric_limits<unsigned>::max()), std::bad_alloc);
    EXPECT_EQ(s, "x");
}

// The order of arguments decides the meaning: a count followed by a character repeats it, while
// text followed by a count takes that many leading bytes.
TEST(String, ConstructorsAndCharacterCount)
{
    EXPECT_EQ(String(3u, 'z'), "zzz");
    EXPECT_EQ(String(0u, 'z').capacity(), 0u);
    EXPECT_EQ(String("abcdef", 3u), "abc");
    EXPECT_EQ(String(-42), "-42");
    EXPECT_EQ(String(42u), "42");
    EXPECT_EQ(String(std::int64_t(-9000000000)), "-9000000000");
    EXPECT_EQ(String(std::uint64_t(18446744073709551615ull)), "18446744073709551615");
}

// --- Comparison and hashing ------------------------------------------------------------------------

TEST(String, EqualityWithCText)
{
    String const s("abc");
    EXPECT_TRUE(s == "abc");
    EXPECT_TRUE("abc" == s);
    EXPECT_FALSE(s == "ab");
    EXPECT_FALSE(s == "abcd");
    EXPECT_TRUE(s != "abd");
    EXPECT_TRUE(String() == "");
    // The size is 3, with a zero in the middle. Comparing with C text must not stop at that zero,
    // or this would equal "a".
    String const embedded("a\0b", 3u);
    EXPECT_FALSE(embedded == "a");
    EXPECT_TRUE(embedded == String("a\0b", 3u));
}

// Bytes are compared as signed values, so text starting with a non-ASCII byte sorts before ASCII
// text. A text that is the beginning of another comes first.
TEST(String, OrderIsSignedBytes)
{
    EXPECT_TRUE(String("abc") < String("abd"));
    EXPECT_TRUE(String("abc") < String("abcd"));
    EXPECT_FALSE(String("abc") < String("abc"));
    EXPECT_TRUE(String("\xC3") < String("a")); // 0xC3 is -61
    EXPECT_TRUE(String("b") > String("a"));
}

// The hash starts at 5381 and for each byte multiplies by 33 and adds the signed byte. For "a"
// that is 5381 * 33 + 97 = 177670, and for 0xC3 it is 177573 - 61 = 177512.
TEST(String, HashTreatsBytesAsSigned)
{
    EXPECT_EQ(String().hash(), 5381u);
    EXPECT_EQ(String("a").hash(), 177670u);
    EXPECT_EQ(String("\xC3").hash(), 177512u);
    EXPECT_EQ(String("AbC").hashLower(), String("abc").hash());
    EXPECT_EQ(String("AbC").hashUpper(), String("ABC").hash());
    EXPECT_EQ(std::hash<String>()(String("a")), 177670u);

    // Folding eight bytes at a time gives the byte-by-byte value at every length and tail.
    std::string text;
    for (int length = 0; length < 40; ++length)
    {
        // The plain definition, one byte at a time. The sign is extended to 64 bits before the
        // unsigned addition, which wraps on overflow as the hash itself does.
        std::uint64_t expected = 5381;
        for (char c : text)
            expected = expected * 33 + static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(c)));
        EXPECT_EQ(String(text.c_str()).hash(), expected) << length;
        // Starts at 200, a negative byte, and steps by 37, so the growing text mixes bytes of both
        // signs.
        text.push_back(static_cast<char>(length * 37 + 200));
    }
    // Every byte value in every place of a word, the extremes of both signs among them.
    for (unsigned length = 8; length < 26; ++length)
        for (unsigned value = 0; value < 256; ++value)
        {
            std::string bytes(length, '\x7F');
            bytes[(value * 7 + length) % length] = static_cast<char>(value);
            // One of the last three bytes becomes 0x80, which is -128, or 0xFF, which is -1. The
            // other bytes are mostly 127, so both extremes meet within one text.
            bytes[length - 1 - value % 3] = static_cast<char>(0x80 + (value & 1) * 0x7F);
            std::uint64_t expected = 5381;
            for (char c : bytes)
                expected =
                    expected * 33 + static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(c)));
            ASSERT_EQ(String(bytes.data(), length).hash(), expected) << length << " " << value;
        }
}

TEST(String, WorksAsDictionaryKey)
{
    Dictionary<String, int> d;
    for (int i = 0; i < 1000; ++i)
        d[String(i)] = i;
    EXPECT_EQ(d.size(), 1000u);
    EXPECT_EQ(d.at(String("777")), 777);
    EXPECT_FALSE(d.contains(String("1000")));
}

// --- Integers --------------------------------------------------------------------------------------

TEST(String, IntegerTextIncludingSmallestValues)
{
    // The overload is chosen by type: std::int8_t and std::uint8_t are written as numbers, plain
    // char as a character. The smallest signed values are here because their positive counterparts
    // do not fit the same type.
    struct Case
    {
        String text;
        char const* expected;
    };
    Case const cases[] = {
        {String().append(std::int8_t(-128)), "-128"},
        {String().append(std::int8_t(127)), "127"},
        {String().append(std::uint8_t(255)), "255"},
        {String().append(std::int16_t(-32768)), "-32768"},
        {String().append(std::uint16_t(65535)), "65535"},
        {String().append(std::numeric_limits<std::int32_t>::min()), "-2147483648"},
        {String().append(std::numeric_limits<std::uint32_t>::max()), "4294967295"},
        {String().append(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {String().append(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {String().append(0), "0"},
        {String().append(-7), "-7"},
        {String("x=").append('c'), "x=c"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(bytes(c.text), c.expected);
}

// --- Pieces and editing ----------------------------------------------------------------------------

TEST(String, Substr)
{
    String const s("hello");
    EXPECT_EQ(s.substr(2, 100), "llo");
    EXPECT_EQ(s.substr(1, 3), "el");
    EXPECT_EQ(s.substr(3), "lo");
    EXPECT_EQ(s.substr(5), "");
    EXPECT_EQ(s.substr(3, 1), "lo"); // an end before the start gives the rest
    EXPECT_EQ(s.substr(2, String::npos), "llo");
}

TEST(String, InsertRemoveAndReplaceRange)
{
    String s("bd");
    s.prepend('a');
    s.insert(2u, 'c');
    // A position equal to the size is allowed and appends. The insert below without a position
    // puts its text at the front.
    s.insert(4u, 'e');
    EXPECT_EQ(s, "abcde");
    s.insert(String(">>"));
    EXPECT_EQ(s, ">>abcde");
    s.insert(3u, String("--"));
    EXPECT_EQ(s, ">>a--bcde");
    s.removeRange(0, 2);
    EXPECT_EQ(s, "a--bcde");
    s.removeAll('-');
    EXPECT_EQ(s, "abcde");
    // Here the second number is a count, unlike the end taken by substr: 1 and 3 replace the three
    // characters "bcd". A count of 0 at the end, as in the last call, just appends.
    s.replaceRange(1, 3, String("XYZW"));
    EXPECT_EQ(s, "aXYZWe");
    s.replaceRange(1, 4, String("q"));
    EXPECT_EQ(s, "aqe");
    s.replaceRange(3, 0, String("!"));
    EXPECT_EQ(s, "aqe!");
}

TEST(String, OperatorPlusReservesJointLength)
{
    String const a("abc");
    String const joined = a + String("de");
    EXPECT_EQ(joined, "abcde");
    EXPECT_EQ(joined.capacity(), 5u);
    EXPECT_EQ("<" + a, "<abc");
    EXPECT_EQ(a + ">", "abc>");
    EXPECT_EQ(a + '!', "abc!");
}

// White space is space, tab, carriage return and line feed. Trimming works at the two ends, so the
// space between a and b stays.
TEST(String, TrimWhiteSpace)
{
    EXPECT_EQ(String("\t a b \r\n").trimWhiteSpace(), "a b");
    EXPECT_EQ(String("a\v").trimWhiteSpace(), "a\v"); // vertical tab is not white space
    EXPECT_EQ(String("\f").trimWhiteSpace(), "\f");
    EXPECT_EQ(String(" \t\r\n ").trimWhiteSpace(), "");
    EXPECT_EQ(String().trimWhiteSpace(), "");
}

TEST(String, AddWhiteSpaceAndRemovals)
{
    // The first number is the total width to fill at the end and the second the total width to
    // fill at the front. With 5 and 3, "ab" first becomes ".ab" and then ".ab..". Text already as
    // wide is left alone.
    EXPECT_EQ(String("7").addWhiteSpace(0, 3, '0'), "007");
    EXPECT_EQ(String("ab").addWhiteSpace(5), "ab   ");
    EXPECT_EQ(String("ab").addWhiteSpace(5, 3, '.'), ".ab..");
    EXPECT_EQ(String("abcdef").addWhiteSpace(3, 3), "abcdef");
    // Just digits survive. The minus and the point are dropped, although IsNumeric accepts both.
    EXPECT_EQ(String("a1-b2.c3").removeNonNumeric(), "123");
    EXPECT_EQ(String("a\tb c\nd\re1").removeNonAlphaNumeric(true, true, true, true, true), "abcde");
    // With the second flag alone the space goes, while the tab, the line breaks and the digit
    // stay.
    EXPECT_EQ(String("a\tb c\nd\re1").removeNonAlphaNumeric(false, true, false, false, false), "a\tbc\nd\re1");
}

// Bytes outside ASCII pass through unchanged, so a UTF-8 sequence is not broken by case mapping.
TEST(String, CaseMappingIsASCIIOnly)
{
    String const s("Hello, World \xC3\xA9!");
    EXPECT_EQ(s.toUpper(), "HELLO, WORLD \xC3\xA9!");
    EXPECT_EQ(s.toLower(), "hello, world \xC3\xA9!");
    EXPECT_TRUE(String("MiXeD").isSameNoCase(String("mixed")));
    EXPECT_FALSE(String("mixed").isSameNoCase(String("mixe")));
}

// Underscores turn into spaces and runs of them shrink to one. Short linking words stay lower case
// even at the start, as "to" shows, while "us", "ui" and "u.s." become capitals.
TEST(String, TitleCase)
{
    struct Case
    {
        char const* in;
        char const* out;
    };
    Case const cases[] = {
        {"rock_and_roll  from_us", "Rock and Roll from US"},
        {"to_be_done", "to Be Done"},
        {"METERS", "Meters"},
        {"ui or u.s.", "UI or U.S."},
        {"__", ""},
    };
    for (Case const& c : cases)
    {
        String s(c.in);
        EXPECT_EQ(bytes(s.formatAsTitleString()), c.out) << c.in;
    }
}

// The length asked for is an upper limit that includes the three dots. 10 gives two leading and
// five trailing characters, and 11 gives the same ten-character text. Text that already fits comes
// back unchanged.
TEST(String, ShortenString)
{
    String const s("abcdefghijklmnop");
    EXPECT_EQ(s.shortenString(10), "ab...lmnop");
    EXPECT_EQ(s.shortenString(11), "ab...lmnop");
    EXPECT_EQ(s.shortenString(16), s);
    EXPECT_EQ(String("abcd").shortenString(3), "...");
    EXPECT_EQ(s.shortenString(4), "...p"); // too short for a head: never longer than asked
    EXPECT_EQ(s.shortenString(5), "...op");
    EXPECT_EQ(s.shortenString(6), "...nop");
}

// The last run of digits is counted up, wherever it stands, and text after it is kept. Leading
// zeros hold the width, a carry out of the top digit makes the number longer, and text without
// digits gets a 1.
TEST(String, PredictNextStringIncrement)
{
    struct Case
    {
        char const* in;
        char const* out;
    };
    Case const cases[] = {
        {"file009", "file010"},
        {"v9", "v10"},
        {"v99", "v100"},
        {"copy", "copy1"},
        {"img_0099.png", "img_0100.png"},
        {"v2.9", "v2.10"},
        {"file9.txt", "file10.txt"},
        {"", "1"},
        {"n99999999999999999999999", "n100000000000000000000000"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(bytes(String(c.in).predictNextStringIncrement()), c.out) << c.in;
}

// --- Searching -------------------------------------------------------------------------------------

TEST(String, IndexOfCharacter)
{
    String const s("abcabc");
    EXPECT_EQ(s.indexOf('c'), 2u);
    EXPECT_EQ(s.indexOf('c', 3u), 5u);
    // The third argument is how many characters to look at. From 3 with a count of 2, positions 3
    // and 4 are searched, so the 'c' at 5 is out of reach.
    EXPECT_EQ(s.indexOf('c', 3u, 2u), String::npos);
    EXPECT_EQ(s.indexOf('a', 1u, 3u), 3u);
    EXPECT_EQ(s.indexOf('z'), String::npos);
    EXPECT_EQ(s.indexOf('a', 6u), String::npos);
    EXPECT_EQ(s.lastIndexOf('b'), 4u);
    EXPECT_EQ(s.lastIndexOf('B', true), 4u);
    EXPECT_EQ(s.lastIndexOf('B'), String::npos);
}

TEST(String, IndexOfText)
{
    String const s("one two Two three");
    EXPECT_EQ(s.indexOf(String("two")), 4u);
    EXPECT_EQ(s.indexOf(String("two"), false, 5), String::npos);
    EXPECT_EQ(s.indexOf(String("two"), true, 5), 8u);
    EXPECT_EQ(s.indexOf("two"), 4u);
    EXPECT_EQ(s.indexOf("TWO", true, 5), 8u);
    EXPECT_EQ(s.indexOf("three", false, 0, 16), String::npos); // may not run past start + count
    EXPECT_EQ(s.indexOf("three", false, 0, 17), 12u);
    EXPECT_EQ(s.indexOf(String("")), 0u);
    // An empty needle is found at 0 whatever the start, and lastIndexOf gives 0 as well. Callers
    // that step through matches have to handle an empty needle themselves.
    EXPECT_EQ(s.indexOf(String(""), false, 7), 0u);
    EXPECT_EQ(s.indexOf(""), 0u);
    EXPECT_EQ(s.indexOf("", false, 3), 0u);
    EXPECT_EQ(s.lastIndexOf(""), 0u);
    EXPECT_EQ(s.indexOf(String("three"), false, 13), String::npos);
    EXPECT_EQ(s.lastIndexOf("t"), 12u);
    EXPECT_EQ(s.lastIndexOf("TWO", true), 8u);
    EXPECT_EQ(String("ab").lastIndexOf("abc"), String::npos);
    EXPECT_EQ(String("xAb").indexOf(String("ab"), true), 1u);
    EXPECT_EQ(String("xAb").indexOf("ab", true), 1u);
}

TEST(String, IgnoreCaseSearchAgreesWithPlainScan)
{
    // The shift table is keyed on lowered bytes; a text byte must be lowered before its lookup.
    String const text("xxABxAbxaBCabXYab_AB");
    char const* needles[] = {"ab", "AB", "xab", "bx", "abc", "b_a", "yab", "aBx"};
    for (char const* n : needles)
    {
        // The String overload and the C text overload have to agree from every start position, so
        // a match skipped by one of them shows up as a difference.
        for (unsigned start = 0; start < text.size(); ++start)
            EXPECT_EQ(text.indexOf(String(n), true, start), text.indexOf(n, true, start)) << n << " " << start;
        EXPECT_EQ(text.indexOf(String(n), false, 0u), text.indexOf(n, false, 0u)) << n;
    }
}

// A match directly behind the escape character is skipped: the comma at 2 follows the backslash at
// 1, so the search goes on to the one at 4.
TEST(String, IndexOfWithEscape)
{
    String const s("a\\,b,c");
    EXPECT_EQ(s.indexOf(",", '\\', false, 0), 4u);
    EXPECT_EQ(s.indexOf(",", '\\', false, 2), 2u); // the byte before the start is not looked at
    EXPECT_EQ(String("\\,").indexOf(",", '\\', false, 0), String::npos);
}

TEST(String, PrefixSuffixAndSubString)
{
    String const s("Report.TXT");
    EXPECT_TRUE(s.beginsWith(String("Rep")));
    EXPECT_FALSE(s.beginsWith(String("rep")));
    EXPECT_TRUE(s.beginsWith(String("rep"), true));
    EXPECT_TRUE(s.endsWith(String(".txt"), true));
    EXPECT_FALSE(s.endsWith(String(".txt")));
    EXPECT_TRUE(s.beginsWith(String()));
    EXPECT_TRUE(s.endsWith(String()));
    EXPECT_FALSE(String("ab").beginsWith(String("abc")));
    // A needle longer than the text must be a plain no. Subtracting its length from the unsigned
    // size would wrap round to a huge offset.
    EXPECT_FALSE(String("ab").endsWith(String("xab")));
    EXPECT_TRUE(s.hasSubString("t.T"));
    EXPECT_TRUE(s.hasSubString(String("T.t"), true));
    EXPECT_FALSE(s.hasSubString("T.t"));
    EXPECT_TRUE(s.hasSubString(""));
}

// The 2000 blocks of ten put the needle at 20000. They contain some of its letters, so the search
// has to get past bytes that match in part.
TEST(String, FindSubStringOnLongText)
{
    String text;
    for (int i = 0; i < 2000; ++i)
        text.append("abcdefghij");
    text.append("needle");
    EXPECT_EQ(text.indexOf(String("needle")), 20000u);
    EXPECT_EQ(text.indexOf(String("NEEDLE"), true), 20000u);
    // The first two positions match 'a' but not 'b', so the search must move on by one and not by
    // the needle's length.
    EXPECT_EQ(String::FindSubString("aaab", 4, "ab", 2, false), 2u);
    EXPECT_EQ(String::FindSubString("abc", 3, "", 0, false), 0u);
    EXPECT_EQ(String::FindSubString("ab", 2, "abc", 3, false), String::npos);
}

// The pattern has to cover the whole text. A star stands for any run, including none, so "a*b*c*"
// matches "abc"; a question mark stands for exactly one character. Case counts.
TEST(String, WildcardMatching)
{
    String const abc("abc");
    for (char const* p : {"a*", "*c", "a?c", "*", "***", "abc", "*b*", "a*b*c*", "???"})
        EXPECT_TRUE(abc.matchesWildcard(String(p))) << p;
    for (char const* p : {"ab", "?", "", "abcd", "A*", "*d", "????"})
        EXPECT_FALSE(abc.matchesWildcard(String(p))) << p;
    EXPECT_TRUE(String().matchesWildcard(String()));
    EXPECT_TRUE(String().matchesWildcard(String("**")));
    EXPECT_FALSE(String().matchesWildcard(String("?")));
    EXPECT_TRUE(String("report_2024.txt").matchesWildcard(String("report_*.t?t")));
}

// --- Replacing and splitting -----------------------------------------------------------------------

TEST(String, ReplaceOneNeedle)
{
    EXPECT_EQ(String("aaa").replace(String("a"), String("aa")), "aaaaaa");
    EXPECT_EQ(String("axa").replace(String("x"), String("x")), "axa");
    EXPECT_EQ(String("abcABC").replace(String("b"), String("-"), true), "a-cA-C");
    EXPECT_EQ(String("abcabc").replace(String("abc"), String()), "");
    EXPECT_EQ(String("aaaa").replace(String("aa"), String("b")), "bb");
    EXPECT_EQ(String("aaa").replace(String("aa"), String("b")), "ba");
    EXPECT_EQ(String("short").replace(String("longer needle"), String("x")), "short");
    EXPECT_EQ(String("abc").replace(String(""), String("x")), "abc");
    String self("ab");
    // The replacement is the text being changed. Its old value "ab" has to be used throughout,
    // which gives "ab" followed by the remaining "b".
    self.replace(String("a"), self);
    EXPECT_EQ(self, "abb");
}

TEST(String, ReplaceSeveralNeedles)
{
    // "cat" and "dog" are exchanged in one pass, which works just because replaced text is not
    // looked at again. Where "cat" and "ca" both match, "cat" is taken, and the empty needle
    // matches nowhere.
    Buffer<String> from{String("cat"), String("ca"), String("dog"), String("")};
    Buffer<String> to{String("dog"), String("X"), String("cat"), String("!")};
    EXPECT_EQ(String("cat dog car").replace(from, to), "dog cat Xr");
    EXPECT_EQ(String("CAT").replace(from, to, true), "dog");
    EXPECT_EQ(String("nothing").replace(from, to), "nothing");
    Buffer<String> overlapping{String("ab"), String("b")};
    Buffer<String> marks{String("1"), String("2")};
    EXPECT_EQ(String("abbab").replace(overlapping, marks), "121");
}

// With empty pieces kept, four commas give five pieces, and an empty text gives one empty piece.
// With them dropped, an empty text gives no piece at all.
TEST(String, SplitString)
{
    String const s(",a,,b,");
    EXPECT_EQ(pieces(s.splitString(',', false)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(pieces(s.splitString(',', true)), (std::vector<std::string>{"", "a", "", "b", ""}));
    EXPECT_EQ(pieces(String().splitString(',', true)), (std::vector<std::string>{""}));
    EXPECT_TRUE(String().splitString(',', false).isEmpty());

    Buffer<String> out{String("kept")};
    // This overload adds to the buffer and does not clear it, so pieces from several texts can be
    // gathered in one.
    String("x y").splitString(' ', out);
    EXPECT_EQ(pieces(out), (std::vector<std::string>{"kept", "x", "y"}));

    Buffer<char> delimiters{',', ';'};
    EXPECT_EQ(pieces(String("a,b;;c").splitString(delimiters, false)), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(pieces(String("a,b;;c").splitString(delimiters, true)), (std::vector<std::string>{"a", "b", "", "c"}));
    // Without delimiters there is nothing to split at, so the whole text comes back as a single
    // piece.
    EXPECT_EQ(pieces(String("a,b").splitString(Buffer<char>(), false)), (std::vector<std::string>{"a,b"}));

    EXPECT_EQ(pieces(StringSplitter::split(String("a||b"), '|')), (std::vector<std::string>{"a", "", "b"}));
}

// --- Ordering, hex and letters ---------------------------------------------------------------------

TEST(String, AlphaNumericCompare)
{
    auto less = [](char const* a, char const* b) { return String::AlphaNumericCompare(String(a), String(b)); };
    EXPECT_TRUE(less("x9", "x10"));
    EXPECT_FALSE(less("x10", "x9a"));
    EXPECT_TRUE(less("Abc", "abd"));
    EXPECT_FALSE(less("abc", "abc"));
    EXPECT_TRUE(less("file2", "file10"));
    EXPECT_TRUE(less("abc", "abcd"));
    EXPECT_FALSE(less("Item", "item"));
    EXPECT_FALSE(less("item", "Item"));
    EXPECT_TRUE(less("a007b", "a7c"));                                     // leading zeros do not count
    EXPECT_TRUE(less("n99999999999999999999", "n999999999999999999999x")); // both saturate
}

TEST(String, HexadecimalAndLetters)
{
    EXPECT_EQ(String::ToHex(static_cast<unsigned char>(10)), "0A");
    EXPECT_EQ(String::ToHex(static_cast<unsigned char>(255)), "FF");
    EXPECT_EQ(String::ToHex('\x7f'), "7F");
    // Reading stops at the first character that is not a hexadecimal digit. That is why a "0x"
    // prefix gives 0: just the leading zero is read.
    EXPECT_EQ(String("1fZ").fromHex(), 31u);
    EXPECT_EQ(String("0x10").fromHex(), 0u);
    EXPECT_EQ(String("123456789").fromHex(), 0x23456789u); // higher digits wrap around
    // Letters count without a zero digit: 26 single letters take 0 to 25 and 26 * 26 = 676 pairs
    // take 26 to 701, so 702 is the first with three.
    EXPECT_EQ(String::ConvertToCharString(0), "A");
    EXPECT_EQ(String::ConvertToCharString(25), "Z");
    EXPECT_EQ(String::ConvertToCharString(26), "AA");
    EXPECT_EQ(String::ConvertToCharString(27), "AB");
    EXPECT_EQ(String::ConvertToCharString(701), "ZZ");
    EXPECT_EQ(String::ConvertToCharString(702), "AAA");
    EXPECT_EQ(String::ConvertToCharString(0xFFFFFFFFu), "");
}

TEST(String, CharacterClasses)
{
    for (char c : {'0', '9', '+', '-', '.'})
        EXPECT_TRUE(String::IsNumeric(c)) << c;
    for (char c : {'a', ',', ' ', 'e'})
        EXPECT_FALSE(String::IsNumeric(c)) << c;
    // The check on a whole text is stricter than the one on a character: '+' passes IsNumeric, yet
    // "+12" is not numeric. An empty text is not numeric either.
    EXPECT_TRUE(String("-12.5").isNumeric());
    EXPECT_FALSE(String("+12").isNumeric());
    EXPECT_FALSE(String().isNumeric());
    for (char c : {' ', '\t', '\n', '\r'})
        EXPECT_TRUE(String::IsWhiteSpace(c));
    for (char c : {'\v', '\f', 'a'})
        EXPECT_FALSE(String::IsWhiteSpace(c));
}

// --- Streams ---------------------------------------------------------------------------------------

TEST(String, StreamOperators)
{
    std::istringstream in("first line\nsecond");
    String s("> ");
    in >> s;
    EXPECT_EQ(s, "> first line");
    String rest;
    in >> rest;
    EXPECT_EQ(rest, "second");
    std::ostringstream out;
    out << s;
    EXPECT_EQ(out.str(), "> first line");
}
