#include "Modules/KALTOBuildTools/generators/CodeStatistics.h"

#include "Base/Logging/Log.h"
#include "Base/tests/FileTestSupport.h"
#include "Modules/KALTOBuildTools/tests/support/GeneratorTestSupport.h"

#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
std::string FixtureRoot()
{
    return KALTO_TEST_DATA_DIR "/statistics/root";
}
} // namespace

TEST(CodeStatistics, ReportsTheFixtureTree)
{
    Log log(0);
    CodeStatistics statistics(File(String((FixtureRoot() + "/").c_str())), &log);
    ASSERT_TRUE(statistics.collect());
    Messages const expected = {
        {"Ignoring: <root>/ThirdPartyLibs/", 10},
        {"Ignoring: <root>/thirdparty/", 10},
        {"Found Header Folder: <root>/A/Headers/", 10},
        {"Found Source Folder: <root>/A/Source/", 10},
        {"Found Source Folder: <root>/C/headers/Source/", 10},
        {"FINISHED", 10},
        {"Lines:           21", 10},
        {"Classes:         6", 10},
        {"Comments:        2", 10},
        {"Templates:       1", 10},
        {"Asserts:         1", 10},
        {"Empty Lines:     4", 10},
        {"Tabs:            10", 10},
        {"Spaces:          31", 10},
        {"Ex Lines:        5", 10},
        {"Max Indent:      2", 10},
        {"Max Indent File: <root>/A/Source/Rules.cpp", 10},
    };
    EXPECT_EQ(MessagesOf(log, FixtureRoot()), expected);
}

TEST(CodeStatistics, LineRules)
{
    struct Case
    {
        char const* line;
        std::uint32_t lines, classes, comments, templates, statements;
    };
    Case const cases[] = {
        {"struct Point : public Base", 1, 1, 0, 0, 0},
        {"struct Point;", 1, 0, 0, 0, 1},
        {"class my_type", 1, 0, 0, 0, 0},
        {"class Buffer<T>", 1, 0, 0, 0, 0},
        {"enum class Color", 1, 1, 0, 0, 0},
        {"template <class T>", 1, 0, 0, 1, 0},
        {"class Quoted \"x\"", 1, 0, 0, 0, 0},
        {"// a /* b", 1, 0, 2, 0, 0},
        {"class Open{", 1, 1, 0, 0, 0},
        {"class \xc3\x84rger", 1, 0, 0, 0, 0},
        {"class", 1, 0, 0, 0, 0},
        {"struct  :", 1, 0, 0, 0, 0},
    };
    for (Case const& c : cases)
    {
        CodeStatistics statistics;
        bool in_doc = false;
        statistics.countLine(String(c.line), File(), in_doc);
        EXPECT_EQ(statistics.lines, c.lines) << c.line;
        EXPECT_EQ(statistics.classes, c.classes) << c.line;
        EXPECT_EQ(statistics.comments, c.comments) << c.line;
        EXPECT_EQ(statistics.templates, c.templates) << c.line;
        EXPECT_EQ(statistics.statement_lines, c.statements) << c.line;
    }
}

TEST(CodeStatistics, MissingOrEmptyRootFailsWithoutReport)
{
    ScratchFolder scratch;
    for (std::string const& root : {scratch / "missing/", std::string()})
    {
        Log log(0);
        CodeStatistics statistics(File(String(root.c_str())), &log);
        EXPECT_FALSE(statistics.collect());
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(MessagesOf(log)[0], (std::pair<std::string, int>("Source folder does not exist: " + root, 150)));
    }
}

TEST(CodeStatistics, UnreadableFileIsSkippedAndCountingGoesOn)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "Lib/Source");
    std::filesystem::create_symlink(scratch / "nowhere.h", scratch / "Lib/Source/a.h");
    WriteText(scratch / "Lib/Source/b.h", "int x;\n");
    Log log(0);
    CodeStatistics statistics(File(String(scratch.path().c_str())), &log);
    EXPECT_TRUE(statistics.collect());
    EXPECT_TRUE(HasMessage(log, "a.h", 50));
    EXPECT_EQ(statistics.statement_lines, 1u);
}

TEST(CodeStatistics, CancelStopsTheWalk)
{
    Log log(0);
    RequestCancel(log);
    CodeStatistics statistics(File(String((FixtureRoot() + "/").c_str())), &log);
    EXPECT_FALSE(statistics.collect());
    EXPECT_TRUE(HasMessage(log, "Cancel Requested", 150));
    EXPECT_FALSE(HasMessage(log, "FINISHED", 10));
}
