/*
 * Runs build actions of the generator kinds from parameters to files on disk. Each test fills a
 * sandbox folder, adds an action to a WorkflowTree, executes it with the tree's lock and a log,
 * and then compares the returned result, the log lines and the written files. Most tests follow
 * the good run with a second action that has to fail, using its own log so that messages of the
 * first run cannot satisfy the check.
 */
#include "Base/tests/FileTestSupport.h"
#include "Base/tests/ScopedVariable.h"
#include "Modules/KALTOBuildTools/tests/BuildRunTestSupport.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Modules/KALTOBuildTools/tests/support/GeneratorTestSupport.h"

#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::Testing;

// The steps of the generator kinds read their expanded parameters, call the generator once and take its
// answer as the step result.

TEST(GeneratorSteps, MakeIncludesWritesThePackageHeaders)
{
    BuildToolsSandbox sandbox({});
    // The headers are written into the source tree itself, so the step works on a copy and the
    // fixture stays unchanged.
    CopyFixture("includes/tree", sandbox.path("tree"));
    WorkflowTree tree;
    BuildActionDefinition action(
        tree.add(BuildAction::generate_easy_include,
                 {{"source_code_directory", sandbox.path("tree")}, {"output_location", "$(OUT)Include/KALTO/"}}));
    // The value ends in a slash because the parameter appends directly to it:
    // "$(OUT)Include/KALTO/" becomes "<sandbox>/tree/Include/KALTO/".
    action.setVariable("OUT", String(sandbox.path("tree/").c_str()));
    Log log;
    EXPECT_TRUE(action.execute(tree.lock(), &log)) << LogText(log);
    EXPECT_EQ(ReadText(sandbox.path("tree/Include/KALTO/+Base.h")), "#include \"Button.h\"\n#include \"Point.h\"\n");
    EXPECT_TRUE(HasLine(log, "FINISHED", 10));

    // A variable without a value makes the path unusable. The step then fails and names the
    // parameter in quotes, logged with 150 where the closing line above has 10.
    BuildActionDefinition refused(
        tree.add(BuildAction::generate_easy_include, {{"source_code_directory", sandbox.path("tree")},
                                                      {"output_location", "$(KALTO_NOT_SET_ANYWHERE)/Include/"}}));
    Log refused_log;
    EXPECT_FALSE(refused.execute(tree.lock(), &refused_log));
    EXPECT_TRUE(HasLine(refused_log, "\"output_location\"", 150)) << LogText(refused_log);
}

TEST(GeneratorSteps, CodeStatsReportsInTheLog)
{
    BuildToolsSandbox sandbox({});
    WorkflowTree tree;
    // An empty output_location is accepted here, unlike in the include step, and the figures are
    // read from the log instead.
    BuildActionDefinition action(tree.add(
        BuildAction::collect_statistics,
        {{"source_code_directory", std::string(KALTO_TEST_DATA_DIR) + "/statistics/root"}, {"output_location", ""}}));
    Log log;
    EXPECT_TRUE(action.execute(tree.lock(), &log)) << LogText(log);
    EXPECT_TRUE(HasLine(log, "Lines:           21", 10)) << LogText(log);

    // The message repeats the folder as it was given, with its closing slash.
    BuildActionDefinition missing(
        tree.add(BuildAction::collect_statistics, {{"source_code_directory", sandbox.path("missing/")}}));
    Log missing_log;
    EXPECT_FALSE(missing.execute(tree.lock(), &missing_log));
    EXPECT_TRUE(HasLine(missing_log, "Source folder does not exist: " + sandbox.path("missing/"), 150));
}

TEST(GeneratorSteps, TranslateWritesTheLanguageFiles)
{
    BuildToolsSandbox sandbox({});
    CopyFixture("translations/tree", sandbox.path("src"));
    CopyFixture("translations/translations", sandbox.path("tr"));
    WorkflowTree tree;
    // Roots and extensions are lists split at "|". The second root holds a variable without a
    // value, and the step must still succeed with the first root.
    BuildActionDefinition action(
        tree.add(BuildAction::translate, {{"source_roots", sandbox.path("src/") + "|$(KALTO_NOT_SET_ANYWHERE)/"},
                                          {"extensions", ".h|.hpp|.cpp"},
                                          {"translation_folder", sandbox.path("tr")}}));
    Log log;
    EXPECT_TRUE(action.execute(tree.lock(), &log)) << LogText(log);
    std::string const expected = std::string(KALTO_TEST_DATA_DIR) + "/translations/expected/";
    EXPECT_EQ(ReadText(sandbox.path("tr/en_US.tr")), ReadText(expected + "en_US.tr"));
    EXPECT_EQ(ReadText(sandbox.path("tr/de.tr")), ReadText(expected + "de.tr"));

    // The %NAME% form without a value is refused just like $(NAME). The source roots are left out
    // too, but the check is for the message about the translation folder.
    BuildActionDefinition refused(
        tree.add(BuildAction::translate, {{"translation_folder", "%KALTO_NOT_SET_ANYWHERE%/"}}));
    Log refused_log;
    EXPECT_FALSE(refused.execute(tree.lock(), &refused_log));
    EXPECT_TRUE(HasLine(refused_log, "\"translation_folder\"", 150)) << LogText(refused_log);
}

TEST(GeneratorSteps, BuildShadersBuildsTheNamedSourceOrFails)
{
    BuildToolsSandbox sandbox({});
    CopyFixture("shaders/Test", sandbox.path("shaders"));
    WorkflowTree tree;
    BuildActionDefinition action(
        tree.add(BuildAction::build_shaders, {{"shader", sandbox.path("shaders/simple.vert")}}));
    Log log;
    EXPECT_TRUE(action.execute(tree.lock(), &log)) << LogText(log);
    // The result is solid_texture.spv although the parameter names simple.vert, so the output name
    // does not follow from the name of the source.
    EXPECT_TRUE(Exists(sandbox.path("shaders/solid_texture.spv")));

    // Removed first, so that its absence at the end shows that the failed step wrote nothing.
    std::filesystem::remove(sandbox.path("shaders/points.spv"));
    // Narrowing PATH to the sandbox folder hides an installed glslangValidator. This has to come
    // after the first action, which needs that tool.
    ScopedVariable path("PATH", sandbox.path().c_str());
    ScopedVariable vulkan("VULKAN_DIR", nullptr);
    BuildActionDefinition without(
        tree.add(BuildAction::build_shaders, {{"shader", sandbox.path("shaders/simple.frag")}}));
    Log without_log;
    EXPECT_FALSE(without.execute(tree.lock(), &without_log));
    EXPECT_TRUE(HasLine(without_log, "glslangValidator not found", 150)) << LogText(without_log);
    EXPECT_FALSE(Exists(sandbox.path("shaders/points.spv")));
}

TEST(GeneratorSteps, DownloadedApiGetsItsIncludeHeaders)
{
    BuildToolsSandbox sandbox({});
    CopyFixture("includes/tree", sandbox.path("sdk"));
    // Zipping from inside the folder makes the entries start with Base/ and Other/ instead of the
    // sandbox path. The rest of the test needs the archive, hence the ASSERT; the zip tool must be
    // installed.
    ASSERT_EQ(std::system(("cd '" + sandbox.path("sdk") + "' && zip -qr ../sdk.zip Base Other").c_str()), 0);
    String const saved = BuildToolsOptions::api_download_address.value.get();
    BuildToolsOptions::api_download_address.value.set(String(("file://" + sandbox.path("sdk.zip")).c_str()));
    WorkflowTree tree;
    BuildActionDefinition action(tree.add(
        BuildAction::download_api, {{"target", sandbox.path("api/")}, {"build_headers", "T"}, {"copy_qt", "F"}}));
    Log log;
    bool const succeeded = action.execute(tree.lock(), &log);
    BuildToolsOptions::api_download_address.value.set(saved);
    EXPECT_TRUE(succeeded) << LogText(log);
    // From api/Include/KALTO/ two levels up is api/, where the archive's Base folder was unpacked.
    EXPECT_EQ(ReadText(sandbox.path("api/Include/KALTO/Button.h")), "#include \"../../Base/Headers/Button.h\"");
    EXPECT_TRUE(Exists(sandbox.path("api/Include/KALTO/+.h")));
}
