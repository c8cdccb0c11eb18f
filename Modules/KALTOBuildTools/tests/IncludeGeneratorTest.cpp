/*
 * Checks the generator that gives each exported class a one-line forwarding header and collects
 * these in package headers such as "+Base.h" and in "+.h" for the whole tree. The tests go from a
 * fixture tree with exact files and messages, over the rules for a single line and unusable input,
 * to a staged copy of the Base library that a real compiler must accept. StageHeaderView, which
 * prepares that copy, gets a test of its own at the end.
 */
#include "Modules/KALTOBuildTools/generators/IncludeGenerator.h"

#include "Base/Logging/Log.h"
#include "Base/tests/FileTestSupport.h"
#include "Modules/KALTOBuildTools/tests/support/GeneratorTestSupport.h"
#include "Modules/KALTOBuildTools/tests/support/StageHeaderView.h"

#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
File FileOf(std::string const& path)
{
    return File(String(path.c_str()));
}
} // namespace

TEST(IncludeGenerator, WritesTheFixtureTreeAndKeepsClassHeadersOnASecondRun)
{
    ScratchFolder scratch;
    std::string const root = scratch / "tree";
    CopyFixture("includes/tree", root);
    std::string const out = root + "/Include/KALTO/";
    Log log(0);
    IncludeGenerator generator(FileOf(root + "/"), FileOf(out), &log);
    ASSERT_TRUE(generator.run());

    EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"+.h", "+Base.h", "+Other.h", "Button.h", "Circle.h", "Mode.h",
                                                         "Point.h", "Shown.h"}));
    // The path climbs from Include/KALTO/ to the root and down to the real header. Button and
    // Point are both declared in Base/Headers/Button.h, so their headers hold the same text. Class
    // headers have no closing newline, while package headers end each line with one.
    EXPECT_EQ(ReadText(out + "Button.h"), "#include \"../../Base/Headers/Button.h\"");
    EXPECT_EQ(ReadText(out + "Point.h"), "#include \"../../Base/Headers/Button.h\"");
    EXPECT_EQ(ReadText(out + "Mode.h"), "#include \"../../Other/Headers/Shapes.h\"");
    EXPECT_EQ(ReadText(out + "+Base.h"), "#include \"Button.h\"\n#include \"Point.h\"\n");
    // Button.h is listed here as well, yet the file itself still points to Base: the header
    // written first stays. For the same reason "+.h" names Button.h twice.
    EXPECT_EQ(ReadText(out + "+Other.h"),
              "#include \"Shown.h\"\n#include \"Mode.h\"\n#include \"Button.h\"\n#include \"Circle.h\"\n");
    EXPECT_EQ(ReadText(out + "+.h"), "#include \"Button.h\"\n#include \"Point.h\"\n#include \"Shown.h\"\n"
                                     "#include \"Mode.h\"\n#include \"Button.h\"\n#include \"Circle.h\"\n");
    // "class A/../../Evil" names no file: nothing lies outside the output folder.
    EXPECT_FALSE(Exists(scratch / "Evil.h"));
    EXPECT_FALSE(Exists(root + "/Evil.h"));

    // The whole sequence is compared, so the order counts: folder, macro, classes, then the
    // package header. There is no Button line under Other because its header already existed, and
    // the line for "+.h" has an empty name.
    Messages const expected = {
        {"Found Header Folder: <root>/Base/Headers/", 10},
        {"found macro: KALTO_BASE_API", 10},
        {"Button: <root>/Base/Headers/Button.h", 10},
        {"Point: <root>/Base/Headers/Button.h", 10},
        {"Base: <root>/Include/KALTO/+Base.h", 10},
        {"Found Header Folder: <root>/Other/Headers/", 10},
        {"found macro: KALTO_OTHER_API", 10},
        {"Shown: <root>/Other/Headers/Internal.h", 10},
        {"Mode: <root>/Other/Headers/Shapes.h", 10},
        {"Circle: <root>/Other/Headers/Shapes.h", 10},
        {"Other: <root>/Include/KALTO/+Other.h", 10},
        {": <root>/Include/KALTO/+.h", 10},
        {"FINISHED", 10},
    };
    EXPECT_EQ(MessagesOf(log, root), expected);

    // Both files are altered to tell the two kinds apart: an existing class header is kept, while
    // a package header is written anew on each run.
    WriteText(out + "Button.h", "kept");
    WriteText(out + "+Base.h", "stale");
    Log second(0);
    IncludeGenerator again(FileOf(root + "/"), FileOf(out), &second);
    ASSERT_TRUE(again.run());
    EXPECT_EQ(ReadText(out + "Button.h"), "kept");
    EXPECT_EQ(ReadText(out + "+Base.h"), "#include \"Button.h\"\n#include \"Point.h\"\n");
    // Circle.h is still there from the first run, so it is neither written nor reported again.
    EXPECT_FALSE(HasMessage(second, "Circle: ", 10));
}

TEST(IncludeGenerator, LineRules)
{
    struct Case
    {
        char const* line;
        // Empty when the line must not yield a class.
        char const* name;
    };
    // The macro is "M" throughout. The name is the word after it, ended by a space or a brace, so
    // "class M Open{" gives "Open". Without the macro, as in "class Forward;", there is no name.
    // Template lines, underscores, lower-case starts, non-ASCII letters and path characters are
    // refused too; the name becomes a file name, and "A/../../Evil" would otherwise lead out of
    // the output folder.
    Case const cases[] = {
        {"class M Button : public QWidget", "Button"},
        {"enum class Mode : uint8_t {", "Mode"},
        {"class M Open{", "Open"},
        {"class Forward;", ""},
        {"class M Widget { class ObjectInfo; }", "Widget"},
        {"template <class T> class M Box", ""},
        {"struct M Quoted // \"x\"", ""},
        {"class M Foo_Bar", ""},
        {"class M lower", ""},
        {"class M A/../../Evil", ""},
        {"class M ../Up", ""},
        {"class M \xc3\x84rger", ""},
        {"class M", ""},
        {"class M M", ""},
        {"class M {", ""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(IncludeGenerator::ClassNameOfLine(String(c.line), String("M")), String(c.name)) << c.line;
}

TEST(IncludeGenerator, FoldersWithoutMacroAndUnusableParameters)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "src/NoInfo/Headers");
    std::filesystem::create_directories(scratch / "src/NoMacro/Headers");
    // NoInfo has no DLLInfo.h at all, while NoMacro has one that defines no dllexport macro. The
    // first is logged with 10 as skipped, the second with 150.
    WriteText(scratch / "src/NoInfo/Headers/A.h", "class Alpha\n");
    WriteText(scratch / "src/NoMacro/Headers/DLLInfo.h", "#define X __declspec(dllimport)\n");
    WriteText(scratch / "src/NoMacro/Headers/B.h", "class Beta\n");
    Log log(0);
    IncludeGenerator generator(FileOf(scratch / "src/"), FileOf(scratch / "out/"), &log);
    EXPECT_FALSE(generator.run());
    EXPECT_TRUE(
        HasMessage(log, "DLL Info does not seem to exist, skipping: " + scratch / "src/NoInfo/Headers/DLLInfo.h", 10));
    EXPECT_TRUE(HasMessage(log, "Unable to find macro: " + scratch / "src/NoMacro/Headers/DLLInfo.h", 150));
    // Neither Alpha nor Beta gets a header, but "+.h" is written even though the run returned
    // false.
    EXPECT_EQ(FilesBelow(scratch / "out"), std::vector<std::string>{"+.h"});

    // An empty source, an output path with an undefined variable and an empty output path. Each
    // must be refused with the name of its parameter.
    for (auto const& [source, output, parameter] :
         {std::tuple<std::string, std::string, std::string>{"", scratch / "o/", "source_code_directory"},
          {scratch / "src/", "$(KALTO_NOT_DEFINED)/Include/", "output_location"},
          {scratch / "src/", "", "output_location"}})
    {
        Log refused(0);
        IncludeGenerator unusable(FileOf(source), FileOf(output), &refused);
        EXPECT_FALSE(unusable.run());
        EXPECT_TRUE(HasMessage(refused, "\"" + parameter + "\"", 150)) << parameter;
        // In the first case this is a usable output folder, and it must not be created when the
        // source is refused.
        EXPECT_FALSE(Exists(scratch / "o"));
    }
}

TEST(IncludeGenerator, StagedBaseLibraryCompilesAsOneUnit)
{
    ScratchFolder scratch;
    std::string const stage = scratch / "stage";
    // Staging returns an empty text on success and a non-empty one on failure.
    ASSERT_EQ(StageHeaderView(KALTO_REPOSITORY_DIR, "Base", stage), "");
    EXPECT_TRUE(Exists(stage + "/Base/Headers/String.h"));
    // This header lives in Base/tests, and headers of test folders are not staged.
    EXPECT_FALSE(Exists(stage + "/Base/Headers/FileTestSupport.h"));
    EXPECT_EQ(ReadText(stage + "/Base/Headers/DLLInfo.h"), "#define KALTO_BASE_API __declspec(dllexport)\n");

    std::string const include = stage + "/Include/";
    // A null log is accepted; the generator then runs without reporting.
    IncludeGenerator generator(FileOf(stage + "/"), FileOf(include + "KALTO/"), nullptr);
    ASSERT_TRUE(generator.run());
    ASSERT_TRUE(Exists(include + "KALTO/String.h"));
    // Checks syntax only, with "-x c++" so that the header is compiled like a source file. The
    // paths are in single quotes because they may hold spaces. The compiler output goes to a file,
    // and its first 4000 characters are shown on failure.
    std::string const command = "g++ -std=c++20 -fsyntax-only -I'" + include + "' -I'" + KALTO_REPOSITORY_DIR +
                                "' -x c++ '" + include + "KALTO/+Base.h' > '" + scratch / "compile.txt" + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadText(scratch / "compile.txt").substr(0, 4000);
}

TEST(IncludeGenerator, StagingFailsOnAClashOfNames)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "repo/Lib/One");
    std::filesystem::create_directories(scratch / "repo/Lib/Two");
    std::filesystem::create_directories(scratch / "repo/Lib/tests");
    WriteText(scratch / "repo/Lib/One/Same.h", "");
    WriteText(scratch / "repo/Lib/tests/Only.h", "");
    EXPECT_EQ(StageHeaderView(scratch / "repo", "Lib", scratch / "a"), "");
    EXPECT_FALSE(Exists(scratch / "a/Lib/Headers/Only.h"));
    // Staging puts the headers of all subfolders into one Headers folder, so One/Same.h and
    // Two/Same.h would become the same file. A new target folder makes sure that the error comes
    // from this clash and not from files of the first staging.
    WriteText(scratch / "repo/Lib/Two/Same.h", "");
    EXPECT_NE(StageHeaderView(scratch / "repo", "Lib", scratch / "b"), "");
}
