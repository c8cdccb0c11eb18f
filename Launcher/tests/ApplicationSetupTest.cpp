// The application set-up in a process of its own (ApplicationSetupProbe): the order of its interface hook,
// the snap-location meta type and the first-run pixel thickness.
#include "ProgramSandbox.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <vector>

using namespace KALTO::Testing;

namespace
{
std::vector<std::string> Lines(std::string const& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start))
    {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

/// Starts the probe in a fresh module folder of its own (no modules), with the options given.
ProgramRun Probe(ProgramSandbox& sandbox, QStringList const& options)
{
    std::filesystem::create_directories(sandbox.path("modules"));
    sandbox.set("KALTO_MODULE_FOLDER", sandbox.path("modules/"));
    sandbox.set("QT_QPA_PLATFORM", "offscreen");
    return sandbox.run(options, 60000, KALTO_SETUP_PROBE);
}

std::string ProbeSettings(ProgramSandbox const& sandbox)
{
    return sandbox.path("home/.local/share/KALTO/KALTO_Setup_Probe/user_settings/user_settings.ini");
}
} // namespace

TEST(ApplicationSetupTest, ManagersThenModuleHooksThenTheShownWindowGoesToTheCallback)
{
    ProgramSandbox sandbox;
    ProgramRun const run = Probe(sandbox, {});
    ASSERT_EQ(run.status, 0) << Describe(run);
    std::vector<std::string> const lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << Describe(run);
    // The modules see both managers before anything is shown; the callback then gets the main window,
    // once finishInitialSetup has shown it.
    EXPECT_EQ(lines[0], "hook models=1 windows=1 shown=0");
    EXPECT_EQ(lines[1], "callback window=1 main=1 shown=1");
    EXPECT_EQ(lines[2].rfind("report shown=1 ", 0), 0u) << lines[2];
}

TEST(ApplicationSetupTest, WithoutACallbackNoneIsGiven)
{
    ProgramSandbox sandbox;
    ProgramRun const run = Probe(sandbox, {"--no-callback"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    std::vector<std::string> const lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << Describe(run);
    EXPECT_EQ(lines[0], "hook models=1 windows=1 shown=0");
    EXPECT_EQ(lines[1].rfind("report shown=1 ", 0), 0u) << lines[1];
}

// The main windows cannot work without a model manager: the set-up reports it and the program ends with 1
// before any module hook runs, instead of failing inside the first window.
TEST(ApplicationSetupTest, WithoutTheModelManagerFlagTheStartIsRefusedWithAnError)
{
    ProgramSandbox sandbox;
    ProgramRun const run = Probe(sandbox, {"--no-model-manager"});
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_TRUE(Lines(run.out).empty()) << Describe(run);
}

TEST(ApplicationSetupTest, SnapLocationHasOneIdUnderBothNamesAndStreamsAsA32BitInteger)
{
    ProgramSandbox sandbox;
    ProgramRun const run = Probe(sandbox, {"--no-callback"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_NE(run.out.find(" snap_ids=same snap_stream=4:3 "), std::string::npos) << Describe(run);
}

TEST(ApplicationSetupTest, TheFirstRunTakesThePixelThicknessFromTheDeviceRatio)
{
    ProgramSandbox sandbox;
    sandbox.set("QT_SCALE_FACTOR", "2");
    ProgramRun const first = Probe(sandbox, {"--no-callback"});
    ASSERT_EQ(first.status, 0) << Describe(first);
    EXPECT_NE(first.out.find(" thickness=2/2"), std::string::npos) << Describe(first);
    std::string settings = ReadText(ProbeSettings(sandbox));
    std::smatch found;
    ASSERT_TRUE(std::regex_search(settings, found, std::regex("(^|\n)([^\n=]*pixel_thickness)=([^\n]*)"))) << settings;
    EXPECT_EQ(std::stod(found[3].str()), 2.0) << settings;

    // The user changes it; a later run leaves the change alone.
    std::string const key = found[2].str();
    settings = std::regex_replace(settings, std::regex(key + "=[^\n]*"), key + "=3.5");
    WriteText(ProbeSettings(sandbox), settings);
    ProgramRun const second = Probe(sandbox, {"--no-callback"});
    ASSERT_EQ(second.status, 0) << Describe(second);
    EXPECT_NE(second.out.find(" thickness=3.5/"), std::string::npos) << Describe(second);
    EXPECT_EQ(second.out.find(" thickness=3.5/2"), std::string::npos) << Describe(second);
}
