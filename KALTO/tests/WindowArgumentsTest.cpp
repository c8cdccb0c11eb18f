/*
 * Checks how a program's argument list is cut into options and how their values are read. Split
 * and ForEachOption group the list into names, each with the elements after it joined by a bar.
 * Recognise maps a name to an Option, and ScreenCount and OpenPaths read the joined value. The
 * tests follow that chain, so bars and empty pieces that Split can leave in a value turn up again
 * as input for the two readers. No state is shared between the tests.
 */
#include "KALTO/Windows/WindowArguments.h"

#include "Base/Logging/Log.h"
#include "Base/Logging/LogMessage.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <utility>

using namespace KALTO;

namespace
{
using Option = WindowArguments::Option;

Buffer<String> List(std::initializer_list<char const*> elements)
{
    Buffer<String> list;
    for (char const* element : elements)
        list.add(String(element));
    return list;
}

// One row of the grammar table: the raw arguments and the name and value pairs expected from them,
// in order. The initializer lists own nothing; their arrays live as long as the table they are
// written in, so a row must not be copied out and used after it.
struct GrammarCase
{
    char const* what;
    std::initializer_list<char const*> args;
    std::initializer_list<std::pair<char const*, char const*>> options;
};
} // namespace

TEST(WindowArgumentsTest, SplitsTheListIntoOrderedOptions)
{
    // A bar goes in front of an element only when the value already holds text. "--open", "", "b"
    // therefore gives "b", while "a", "", "c" grows from "a" to "a|" to "a||c". Elements before
    // the first dash belong to no option and are dropped, names keep their spelling, and a
    // repeated name stays a separate entry.
    GrammarCase const cases[] = {
        {"a lone path opens nothing", {"KALTOWorkbench", "project.kto"}, {}},
        {"no arguments", {}, {}},
        {"two paths join into one value", {"KALTOWorkbench", "--open", "a.kto", "b.csv"}, {{"--open", "a.kto|b.csv"}}},
        {"a path with blanks stays one", {"--OPEN", "/tmp/with space.kto"}, {{"--OPEN", "/tmp/with space.kto"}}},
        {"options without values", {"-n", "--touch", "--touch"}, {{"-n", ""}, {"--touch", ""}, {"--touch", ""}}},
        {"values end at the next dash", {"--screen", "3", "-o", "x.kto"}, {{"--screen", "3"}, {"-o", "x.kto"}}},
        {"an empty first element adds no bar", {"--open", "", "b"}, {{"--open", "b"}}},
        {"later empty elements keep their bars", {"--open", "a", "", "c"}, {{"--open", "a||c"}}},
        {"a lone dash is a name", {"-", "v"}, {{"-", "v"}}},
        {"build keys travel along",
         {"-zip", "-Source", "in/", "-Dest", "out.zip", "--relaunch"},
         {{"-zip", ""}, {"-Source", "in/"}, {"-Dest", "out.zip"}, {"--relaunch", ""}}},
    };
    for (GrammarCase const& c : cases)
    {
        SCOPED_TRACE(c.what);
        Buffer<WindowArguments::Argument> const options = WindowArguments::Split(List(c.args));
        // Has to stop the test on a mismatch, because the loop below indexes options by the length
        // of the expected list.
        ASSERT_EQ(options.size(), c.options.size());
        std::uint32_t i = 0;
        for (auto const& [name, value] : c.options)
        {
            EXPECT_EQ(options[i].name, name);
            EXPECT_EQ(options[i].value, value);
            ++i;
        }
    }
}

TEST(WindowArgumentsTest, EachOptionRunsBeforeTheNextIsCollected)
{
    Buffer<String> const args = List({"--screen", "2", "--open", "a.kto"});
    Buffer<String> seen;
    // Joining name and value into one string lets a single comparison show both the pairing and
    // the order of the calls.
    WindowArguments::ForEachOption(args,
                                   [&seen](String const& name, String const& value) { seen.add(name + "=" + value); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "--screen=2");
    EXPECT_EQ(seen[1], "--open=a.kto");
}

TEST(WindowArgumentsTest, RecognisesNamesWithoutRegardToCase)
{
    // Case is ignored, but the rest must match in full: a longer name, a trailing blank, a missing
    // dash or an extra one gives Unknown. Build keys such as "-zip" are Unknown as well, not an
    // error.
    std::pair<char const*, Option> const cases[] = {
        {"--new", Option::New},        {"-n", Option::New},          {"-N", Option::New},
        {"--open", Option::Open},      {"--OPEN", Option::Open},     {"-o", Option::Open},
        {"--screen", Option::Screen},  {"--Screen", Option::Screen}, {"-s", Option::Screen},
        {"--touch", Option::Touch},    {"-T", Option::Touch},        {"--relaunch", Option::Unknown},
        {"-zip", Option::Unknown},     {"-Source", Option::Unknown}, {"-profile", Option::Unknown},
        {"--opener", Option::Unknown}, {"open", Option::Unknown},    {"--new ", Option::Unknown},
        {"-", Option::Unknown},        {"", Option::Unknown},        {"---new", Option::Unknown},
    };
    for (auto const& [name, option] : cases)
        EXPECT_EQ(WindowArguments::Recognise(String(name)), option) << name;
}

TEST(WindowArgumentsTest, AHashCollisionIsNotAName)
{
    // Same 64-bit hash as "--new": the second and third bytes trade 66 units of the later one for two of
    // the earlier one (2 * 33 == 66).
    String const impostor("-/,ew");
    // Guards the premise: if the hash function changes and the two no longer collide, the test
    // fails here instead of passing without testing anything.
    ASSERT_EQ(impostor.hashLower(), String("--new").hashLower());
    EXPECT_EQ(WindowArguments::Recognise(impostor), Option::Unknown);
    // The impostor starts with a dash, so Split still takes it as a name; it is Recognise that has
    // to compare the text and not just the hash.
    Buffer<WindowArguments::Argument> const options = WindowArguments::Split(List({"-/,ew"}));
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(WindowArguments::Recognise(options[0].name), Option::Unknown);
}

TEST(WindowArgumentsTest, ScreenCountIsAWholeNumberCutToTheLimit)
{
    // Zero is a valid count and leading zeros are skipped. Values above 16 become 16, even the
    // last one, which is too large for 64 bits and must not wrap round to a small number.
    std::pair<char const*, std::uint32_t> const counts[] = {
        {"3", 3},   {"1", 1},           {"0", 0},
        {"16", 16}, {"17", 16},         {"99", 16},
        {"003", 3}, {"4294967295", 16}, {"99999999999999999999999", 16},
    };
    for (auto const& [text, expected] : counts)
    {
        Log log;
        std::optional<std::uint32_t> const count = WindowArguments::ScreenCount(String(text), &log);
        ASSERT_TRUE(count.has_value()) << text;
        EXPECT_EQ(*count, expected) << text;
        EXPECT_EQ(log.size(), 0u) << text;
    }
}

TEST(WindowArgumentsTest, ScreenValueThatIsNoWholeNumberIsIgnoredWithOneLine)
{
    // Two of these come straight from Split: "--screen" with nothing after it has the value "",
    // and "--screen 3 4" has the value "3|4".
    for (char const* text : {"", "x", "3x", "-1", "+3", " 3", "3.0", "3|4"})
    {
        Log log;
        EXPECT_FALSE(WindowArguments::ScreenCount(String(text), &log).has_value()) << text;
        ASSERT_EQ(log.size(), 1u) << text;
        EXPECT_EQ(log[0].logRecordLevel(), WindowArguments::InvalidScreenLevel);
        EXPECT_EQ(log[0].rawMessage(), WindowArguments::InvalidScreenMessage(String(text)));
        EXPECT_TRUE(log[0].rawMessage().hasSubString(String("\"") + text + "\"")) << text;
        // Without a log nothing is written, and the answer is the same.
        EXPECT_FALSE(WindowArguments::ScreenCount(String(text)).has_value());
    }
}

TEST(WindowArgumentsTest, OpenValueSplitsAtEveryBarKeepingEmptyPieces)
{
    Buffer<String> const two = WindowArguments::OpenPaths(String("a.kto|b.csv"));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], "a.kto");
    EXPECT_EQ(two[1], "b.csv");

    // Three bars make four pieces: "a", "", "b" and "". The bar at the end counts too, so the last
    // piece is empty and not left out.
    Buffer<String> const gaps = WindowArguments::OpenPaths(String("a||b|"));
    ASSERT_EQ(gaps.size(), 4u);
    EXPECT_EQ(gaps[1], "");
    EXPECT_EQ(gaps[3], "");

    EXPECT_EQ(WindowArguments::OpenPaths(String("/tmp/with space.kto")).size(), 1u);
}
