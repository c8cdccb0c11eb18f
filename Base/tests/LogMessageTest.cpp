/*
 * Checks how a LogMessage is built, searched, split at its escape sequences and rendered as
 * one-line text or as blocks with fonts. The two parsing tests are table driven: each row holds a
 * raw text and the blocks expected from it, and the loop after the table builds a message from the
 * row and compares the block count before the contents. Library strings pass through one small
 * helper, so that gtest compares and prints them as std::string.
 */
#include "Base/Logging/LogMessage.h"

#include "Base/Fonts/Font.h"
#include "Base/Logging/TextBlock.h"
#include "Base/Text/TranslatedString.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
// Copies by size rather than up to the terminator, so a zero byte inside a String would show up in
// a comparison instead of cutting it short.
std::string S(String const& s)
{
    return std::string(s.c_str(), s.size());
}
} // namespace

TEST(LogMessageTest, DefaultAndConstructors)
{
    LogMessage empty;
    EXPECT_FALSE(empty.recordTime().isValid());
    EXPECT_EQ(empty.logRecordLevel(), 0);
    // The empty string counts as contained in every message here, even in one without text.
    EXPECT_TRUE(empty.hasSubString(String(""), false));
    EXPECT_TRUE(empty.ansiiEscapeBlocks().isEmpty());
    EXPECT_EQ(S(empty.message(false, false, false)), "");

    // Taken before the message is built, so the check below can only ask for "not earlier": both
    // readings may fall on the same clock tick.
    Time const before = Time::SystemTime();
    LogMessage plain(String("~Foo() failed"), 50);
    EXPECT_GE(plain.recordTime(), before);
    EXPECT_EQ(plain.logRecordLevel(), 50);
    EXPECT_FALSE(plain.isTextForm());
    EXPECT_EQ(S(plain.displayText()), "~Foo() failed");
    EXPECT_EQ(S(plain.fileLineText()), "~Foo() failed");

    LogMessage fixed(Time(5), "abc", 7);
    EXPECT_EQ(fixed.recordTime().time(), 5u);
    EXPECT_EQ(S(fixed.rawMessage()), "abc");

    // The text has a placeholder and a line break on purpose. The raw message has to equal the
    // form's internal value, while the file line has the value filled in and the line break turned
    // into a backslash and an n, which keeps one message on one line.
    TranslatedString form(String("missing_file"), String("File does not exist:\n[file_name]"));
    form.replace(String("[file_name]"), String("/tmp/x"));
    LogMessage translated(form, 150);
    EXPECT_TRUE(translated.isTextForm());
    EXPECT_EQ(S(translated.rawMessage()), S(form.internalValue()));
    EXPECT_EQ(S(translated.fileLineText()), "File does not exist:\\n/tmp/x");
}

TEST(LogMessageTest, MoveTakesTheText)
{
    // The source is read again after the move on purpose: its text has to be empty, not merely
    // unspecified, while time and level arrive in the target.
    LogMessage a(Time(9), "moved", 3);
    LogMessage b(std::move(a));
    EXPECT_EQ(S(b.rawMessage()), "moved");
    EXPECT_TRUE(a.rawMessage().isEmpty());
    EXPECT_EQ(b.recordTime().time(), 9u);
    EXPECT_EQ(b.logRecordLevel(), 3);
}

TEST(LogMessageTest, EscapeBlocks)
{
    struct Case
    {
        std::string text;
        std::vector<std::pair<std::string, std::string>> blocks;
    };
    // Each pair is the parameter list of a sequence and the text that follows it; text before any
    // sequence gets "0". A sequence directly followed by another keeps an empty block, as "1" does
    // in the sixth row. A plus sign makes a sequence malformed, so it stays in the text. In the
    // last row the letter J ends a sequence just as m does, and a lone escape character at the end
    // becomes a block of its own.
    std::vector<Case> const cases = {
        {"plain", {{"0", "plain"}}},
        {"abc\033[31mred", {{"0", "abc"}, {"31", "red"}}},
        {"\033[mtext", {{"", "text"}}},
        {"\033[1;3;32mx", {{"1;3;32", "x"}}},
        {"\033[+31mx\033[0my", {{"0", "\033[+31mx"}, {"0", "y"}}},
        {"\033[1m\033[31mboth", {{"1", ""}, {"31", "both"}}},
        {"a\033[2Jb\033", {{"0", "a"}, {"2", "b"}, {"0", "\033"}}},
    };
    for (Case const& c : cases)
    {
        LogMessage const message(Time(0), c.text.c_str(), 5);
        auto const blocks = message.ansiiEscapeBlocks();
        // Stops the test when the counts differ, because the loop below indexes both lists with
        // the same counter.
        ASSERT_EQ(blocks.size(), c.blocks.size()) << c.text;
        for (unsigned int i = 0; i < blocks.size(); ++i)
        {
            EXPECT_EQ(S(blocks[i].first), c.blocks[i].first) << c.text;
            EXPECT_EQ(S(blocks[i].second), c.blocks[i].second) << c.text;
        }
    }
    EXPECT_FALSE(LogMessage(Time(0), "plain", 5).hasFormatting());
    // The table above keeps a sequence with a plus sign as text, yet the escape character and
    // bracket are enough for it to count as formatting.
    EXPECT_TRUE(LogMessage(Time(0), "\033[+x", 5).hasFormatting());
}

TEST(LogMessageTest, OneLineForms)
{
    // The first flag keeps line feeds and carriage returns, the second keeps tabs and the third
    // keeps the escape sequences. The last call shows that they are independent: its tab is
    // written as a backslash and a t while the line breaks stay.
    LogMessage const message(Time(0), "a\tb\nc\rd\033[1;31me\033[0m", 5);
    EXPECT_EQ(S(message.message(false, false, false)), "a\\tb\\nc\\rde");
    EXPECT_EQ(S(message.message(true, true, false)), "a\tb\nc\rde");
    EXPECT_EQ(S(message.message(true, true, true)), "a\tb\nc\rd\033[1;31me\033[0m");
    EXPECT_EQ(S(message.message(true, false, true)), "a\\tb\nc\rd\033[1;31me\033[0m");
}

TEST(LogMessageTest, SubStrings)
{
    LogMessage const message(Time(0), "Build Finished", 5);
    EXPECT_TRUE(message.hasSubString(String("finished"), true));
    EXPECT_FALSE(message.hasSubString(String("finished"), false));
    // A search text longer than the message has to give false without reading past the end.
    EXPECT_FALSE(message.hasSubString(String("Build Finished and more"), false));
    EXPECT_TRUE(message.hasSubString(String(), false));
}

TEST(LogMessageTest, FormattedBlocks)
{
    Font base;
    base.family = String("Mono");
    base.point_size = 9;
    auto colored = [&](int r, int g, int b, bool bold, bool italic)
    {
        // Starting from base keeps family and point size, so comparing whole fonts also proves
        // that formatting leaves those two alone.
        Font font = base;
        font.color.r = static_cast<std::uint8_t>(r);
        font.color.g = static_cast<std::uint8_t>(g);
        font.color.b = static_cast<std::uint8_t>(b);
        font.color.a = 255;
        font.bold = bold;
        font.italic = italic;
        return font;
    };
    Font const red = colored(255, 0, 0, false, false);
    struct Case
    {
        std::string text;
        std::vector<std::pair<std::string, Font>> blocks;
    };
    // Unlike the raw split, blocks without text are dropped, but their attributes carry over: code
    // 1 and then 31 give one bold red block. An unknown code such as 99 changes nothing, 0 and 10
    // return to the base font, and 2 takes bold away but keeps the colour. Empty parameters after
    // 97 do not undo the white. A malformed sequence is shown as text in the base font, even after
    // red.
    std::vector<Case> const cases = {
        {"", {}},
        {"plain", {{"plain", base}}},
        {"abc\033[31mred", {{"abc", base}, {"red", red}}},
        {"\033[mtext", {{"text", base}}},
        {"\033[1;3;32mx", {{"x", colored(0, 255, 0, true, true)}}},
        {"\033[31m\033[99mx", {{"x", red}}},
        {"\033[1m\033[31mboth", {{"both", colored(255, 0, 0, true, false)}}},
        {"\033[+31mx", {{"\033[+31mx", base}}},
        {"\033[31ma\033[0mb\033[41mc\033[10md", {{"a", red}, {"b", base}, {"c", red}, {"d", base}}},
        {"\033[1;31ma\033[2mb", {{"a", colored(255, 0, 0, true, false)}, {"b", red}}},
        {"\033[;;97;;mw", {{"w", colored(255, 255, 255, false, false)}}},
        {"\033[4294967296;31;00000000000000000001mx", {{"x", colored(255, 0, 0, true, false)}}},
        {"\033[31mr\033[+1mplus", {{"r", red}, {"\033[+1mplus", base}}},
    };
    for (Case const& c : cases)
    {
        LogMessage const message(Time(0), c.text.c_str(), 5);
        TextBlockBuffer const blocks = message.messageBlocks(base);
        ASSERT_EQ(blocks.size(), c.blocks.size()) << c.text;
        for (unsigned int i = 0; i < blocks.size(); ++i)
        {
            EXPECT_EQ(S(blocks[i].text), c.blocks[i].first) << c.text << " block " << i;
            EXPECT_EQ(blocks[i].font, c.blocks[i].second) << c.text << " block " << i;
        }
    }
}
