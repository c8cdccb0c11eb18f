/*
 * Checks that a File survives the way through its text form and that reading a text builds the
 * same object as constructing a File from it.
 */
#include "Base/Text/StringStreamFile.h"

#include "Base/Files/File.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <gtest/gtest.h>
#include <regex>

using namespace KALTO;

namespace
{
String Write(File const& file)
{
    String text;
    StringStream<File>::toString(file, text);
    return text;
}

File Read(String const& text)
{
    // Starting from another path makes a reader that leaves the file untouched fail, above all for
    // the empty text.
    File file(String("/previous/value"));
    StringStream<File>::fromString(text, file);
    return file;
}
} // namespace

TEST(StringStreamFile, PathTextReadsBackAsTheSameFile)
{
    for (char const* path : {"/home/user/report 1.txt", "/data/sub/", "relative/name.ext", ""})
    {
        File const file{String(path)};
        EXPECT_EQ(file.toDisplayString(), Write(file)) << path;
        File const back = Read(Write(file));
        EXPECT_EQ(file, back) << path;
        EXPECT_EQ(file.getPath(), back.getPath()) << path;
    }
}

TEST(StringStreamFile, ReadingDerivesThePathPartsAsTheConstructorDoes)
{
    // Both objects come from the same text and are compared with each other, so the test does not
    // depend on how backslashes are treated.
    File const read = Read(String("C:\\data\\file.txt"));
    File const made{String("C:\\data\\file.txt")};
    EXPECT_EQ(made.toDisplayString(), read.toDisplayString());
    EXPECT_EQ(made.getPath(4), read.getPath(4));
}

TEST(StringStreamFile, APathTooLongGivesTheEmptyFile)
{
    // Eleven characters over the limit: the result is the empty File, neither a shortened path nor
    // the previous value.
    String const tooLong = String("/") + String(File::MaxPathLength + 10, 'a');
    EXPECT_EQ(File(), Read(tooLong));
}

TEST(StringStreamFile, DisplayTextAndExpression)
{
    TranslatedString display;
    StringStream<File>::toDisplayString(File(String("/a/b.txt")), display);
    EXPECT_EQ(String("/a/b.txt"), display.translation());
    std::regex const expression(StringStream<File>::getValidRegex());
    EXPECT_TRUE(std::regex_match("/a/b.txt", expression));
    EXPECT_FALSE(std::regex_match("/a/b?.txt", expression));
}
