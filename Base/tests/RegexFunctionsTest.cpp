/*
 * Checks the expressions that RegexFunctions supplies for file names, folders and file paths, and
 * those it builds from word lists. Path expressions are run against sample texts, while word list
 * expressions are compared as text. Matching goes through StringValidator.
 */
#include "Base/Text/RegexFunctions.h"

#include "Base/Text/String.h"
#include "Base/Text/StringValidator.h"

#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
bool Matches(char const* expression, char const* text)
{
    return StringValidator::checkRegex(String(text), String(expression), 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
}
} // namespace

TEST(RegexFunctions, FileNames)
{
    // Device names are refused only in capitals and as the whole part before a dot, so con.txt,
    // CONSOLE.txt and COMX pass.
    for (char const* name : {"con.txt", "report 1.txt", "a", "CONSOLE.txt", "a.b.c", "COMX"})
        EXPECT_TRUE(Matches(RegexFunctions::FileNameRegex(), name)) << name;
    for (char const* name : {"CON", "CON.txt", "COM1.log", "LPT2", "CLOCK$", ".hidden", "a:b", "a/b", "a\\b", "a?",
                             "a*", "a\"b", "a;b", "a|b", "a\tb", ""})
        EXPECT_FALSE(Matches(RegexFunctions::FileNameRegex(), name)) << name;
}

TEST(RegexFunctions, FoldersAndFiles)
{
    for (char const* path : {"/home/user", "C:\\data\\x", "\\\\server\\share", "/a/con.txt", "/"})
    {
        EXPECT_TRUE(Matches(RegexFunctions::FolderRegex(), path)) << path;
    }
    // Refused by both expressions: relative paths, a bare drive, reserved names inside a path and
    // control characters.
    for (char const* path : {"relative/path", "/a/CON", "/a/b?", "/a:b", "C:", "/a\x01"})
    {
        EXPECT_FALSE(Matches(RegexFunctions::FolderRegex(), path)) << path;
        EXPECT_FALSE(Matches(RegexFunctions::FileRegex(), path)) << path;
    }
    EXPECT_TRUE(Matches(RegexFunctions::FileRegex(), "C:\\data\\file.txt"));
    EXPECT_TRUE(Matches(RegexFunctions::FolderRegex(), "C:/data/sub"));
    // '/' separates, but the file expression takes no second one in a row.
    EXPECT_TRUE(Matches(RegexFunctions::FileRegex(), "C:/data/sub"));
    EXPECT_TRUE(Matches(RegexFunctions::FolderRegex(), "/data//sub"));
    EXPECT_FALSE(Matches(RegexFunctions::FileRegex(), "/data//sub"));
}

TEST(RegexFunctions, WordLists)
{
    Buffer<String> words;
    EXPECT_EQ(String(), RegexFunctions::OptionalValues(words));
    // With no words to require, the expression matches any text, line breaks included.
    EXPECT_EQ(String("[^]*"), RegexFunctions::UnorderedValues(words));
    words.add(String("a"));
    words.add(String("b"));
    EXPECT_EQ(String("(a)|(b)"), RegexFunctions::OptionalValues(words));
    Buffer<String> xy;
    xy.add(String("x"));
    xy.add(String("y"));
    // Each word gets its own lookahead from the start of the text, so "yx" matches as well as
    // "xy".
    EXPECT_EQ(String("(?=[^]*?x[^]*)(?=[^]*?y[^]*)[^]*"), RegexFunctions::UnorderedValues(xy));
    // Words go in as they are.
    Buffer<String> special;
    special.add(String("a.b"));
    // The dot stays a wildcard here, so this expression also matches "axb".
    EXPECT_EQ(String("(a.b)"), RegexFunctions::OptionalValues(special));
}
