/*
 * Checks how String converts between UTF-8 and UTF-16 and how it wraps lines of UTF-8 text. Going
 * to UTF-8, surrogate pairs are joined into one four-byte character. Going to UTF-16, a character
 * gives a single unit, so anything above 0xFFFF keeps just its low 16 bits. Malformed input is not
 * rejected: bytes that form no complete sequence are taken one at a time.
 */
#include "Base/Text/String.h"
#include "Base/Text/UTF8Iterator.h"

#include <gtest/gtest.h>
#include <string>

using namespace KALTO;

namespace
{
std::string bytes(String const& s)
{
    return std::string(s.c_str(), s.size());
}
} // namespace

TEST(StringUTF8, UTF16ToUTF8)
{
    struct Case
    {
        std::u16string in;
        char const* out;
    };
    Case const cases[] = {
        {u"a", "a"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u07FF", "\xDF\xBF"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {u"\xD83Dx", "\xED\xA0\xBDx"}, // a lone surrogate is written as three bytes
        {u"\xDE00", "\xED\xB8\x80"},
        {u"a\u00E9\u20AC\xD83D\xDE00z", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
    };
    for (Case const& c : cases)
    {
        // The text starts non-empty to show that the conversion appends.
        String s("<");
        s.addUTF16AsUTF8(c.in.c_str());
        EXPECT_EQ(bytes(s), std::string("<") + c.out);
    }
    String exact;
    exact.addUTF16AsUTF8(u"\u20AC\xD83D\xDE00");
    EXPECT_EQ(exact.capacity(), 7u); // reserved once at the final length

    // The position counts UTF-16 units and is moved past what was read: 1 for a plain unit, 2 for
    // a surrogate pair.
    unsigned position = 0;
    EXPECT_EQ(String::UTF16toUTF8(u"\u20ACx", position), "\xE2\x82\xAC");
    EXPECT_EQ(position, 1u);
    position = 0;
    EXPECT_EQ(String::UTF16toUTF8(u"\xD83D\xDE00", position), "\xF0\x9F\x98\x80");
    EXPECT_EQ(position, 2u);
    String none;
    // The terminating zero ends the text: the call returns false and appends nothing, which lets a
    // caller use it as a loop condition.
    EXPECT_FALSE(none.addUTF16CharAsUTF8(u"", position = 0));
    EXPECT_TRUE(none.isEmpty());
}

TEST(StringUTF8, UTF8ToUTF16)
{
    struct Case
    {
        char const* in;
        char16_t unit;
        unsigned advance;
    };
    // Five-byte and six-byte forms are decoded too. F8 88 80 81 82 gives 0x200042, of which the
    // unit keeps 0x0042. The position advances by the bytes used, so a truncated sequence moves on
    // by 1.
    Case const cases[] = {
        {"a", u'a', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0xF600, 4}, // the low 16 bits of U+1F600
        {"\xF8\x88\x80\x81\x82", 0x0042, 5},
        {"\xFC\x84\x80\x80\x80\x81", 0x0001, 6},
        {"\x80", 0x80, 1}, // a stray continuation byte is one character
        {"\xFF", 0xFF, 1},
        {"\xE2\x82", 0xE2, 1}, // cut short by the end: one byte
        {"\xF0\x9F\x98", 0xF0, 1},
        {"\xC3", 0xC3, 1},
    };
    for (Case const& c : cases)
    {
        unsigned position = 0;
        EXPECT_EQ(String::UTF8toUTF16(c.in, position), c.unit) << c.in;
        EXPECT_EQ(position, c.advance) << c.in;
    }
    unsigned position = 2;
    EXPECT_EQ(String::UTF8toUTF16("ab\xC3\xA9", position), 0xE9);
    EXPECT_EQ(position, 4u);
}

TEST(StringUTF8, WideStringAndIterator)
{
    String const text("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(text.toWideString(), (std::u16string{u'a', 0xE9, 0x20AC, 0xF600}));

    UTF8Iterator it(text);
    EXPECT_EQ(it.nextChar(), u'a');
    EXPECT_EQ(it.nextChar(), 0xE9);
    EXPECT_EQ(it.nextChar(), 0x20AC);
    EXPECT_EQ(it.nextChar(), 0xF600);
    // The end is reported as 0, and asking again stays there.
    EXPECT_EQ(it.nextChar(), 0);
    EXPECT_EQ(it.nextChar(), 0);

    // A sequence cut off by the end of the text is read byte by byte, never past the end.
    String const cut("a\xF0\x9F");
    EXPECT_EQ(cut.toWideString(), (std::u16string{u'a', 0xF0, 0x9F}));
    UTF8Iterator walk(cut);
    EXPECT_EQ(walk.nextChar(), u'a');
    EXPECT_EQ(walk.nextChar(), 0xF0);
    EXPECT_EQ(walk.nextChar(), 0x9F);
    EXPECT_EQ(walk.nextChar(), 0);
}

TEST(StringUTF8, AppendAsUTF8KeepsEveryPlane)
{
    String s;
    // Takes whole code points, so 0x1F600 needs no surrogates. 0x110000 lies past the last Unicode
    // code point and adds nothing.
    s.appendAsUTF8(u'a').appendAsUTF8(0xE9).appendAsUTF8(0x20AC).appendAsUTF8(0x1F600).appendAsUTF8(0x110000);
    EXPECT_EQ(bytes(s), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

// The line length counts characters, not bytes. A break replaces a space in the line if there is
// one; otherwise a line break is inserted, which can leave one at the very end, as "abcdef" with 3
// shows.
TEST(StringUTF8, InsertNewLines)
{
    struct Case
    {
        char const* in;
        unsigned lineLength;
        char const* out;
    };
    Case const cases[] = {
        {"aaaa bbbb cccc", 5, "aaaa\nbbbb\ncccc"},
        {"abcdefgh", 3, "abc\ndef\ngh"},
        {"abcdef", 3, "abc\ndef\n"},
        {"a b c d", 2, "a\nb\nc\nd"},
        {"short", 18, "short"},
        {"ab cdef", 4, "ab\ncdef"}, // the count restarts at the break
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9\n\xC3\xA9"},
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 2, "\xE2\x82\xAC\xE2\x82\xAC\n\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80 \xF0\x9F\x98\x80", 2, "\xF0\x9F\x98\x80\n\xF0\x9F\x98\x80"},
        {"ab\xE2\x82", 1, "a\nb\n\xE2\n\x82\n"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(bytes(String(c.in).insertNewLines(c.lineLength)), c.out) << c.in;
    // Wrapping stops at a zero character.
    EXPECT_EQ(bytes(String("abc\0def", 7u).insertNewLines(2)), "ab\nc");
}
