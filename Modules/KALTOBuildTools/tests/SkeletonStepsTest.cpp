/*
 * Executes build actions that create module and factory skeletons, package an API or an output
 * folder, and download an API, then checks the files and the log. In each test the parameters go
 * into a workflow tree, the resulting model is wrapped in an action definition, and that
 * definition is executed under the tree's lock. The skeleton tests execute the same action twice,
 * so that the second run meets the files of the first. The packaging tests copy fixture trees into
 * the sandbox with shell commands, so the fixtures themselves are not written to.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Logging/Log.h"
#include "Base/Settings/JSONNode.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"
#include "Modules/KALTOBuildTools/tests/BuildRunTestSupport.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Modules/KALTOBuildTools/tests/SkeletonTestSupport.h"

#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::Testing;

// The steps of the skeleton and packaging kinds run their generator with the expanded parameters and take
// its answer as the step result.

namespace
{
std::string const Data = std::string(KALTO_TEST_DATA_DIR) + "/";
} // namespace

TEST(SkeletonSteps, CreateModuleWritesTheSkeletonOrFails)
{
    BuildToolsSandbox box({});
    std::string const source = box.makeFolder("src/");
    WorkflowTree tree;
    BuildActionDefinition action(tree.add(BuildAction::create_module, {{"project_name", "My Tool"},
                                                                       {"source_folder", source},
                                                                       {"include_qt", "F"},
                                                                       {"boiler_file", Data + "skeletons/Boiler.h"}}));
    Log log;
    EXPECT_TRUE(action.execute(tree.lock(), &log)) << LogText(log);
    EXPECT_TRUE(Exists(source + "MyTool/Source/MyToolModule.cpp"));
    // The blank in "My Tool" is dropped from folder and file names alike, giving "MyTool".
    EXPECT_TRUE(Exists(source + "VS/MyTool/MyTool.vcxproj.filters"));
    // With include_qt set to "F" the module source must not mention the UI entry point.
    EXPECT_EQ(ReadText(source + "MyTool/Source/MyToolModule.cpp").find(ModuleEntryPoints::SetupUI), std::string::npos);

    // A separate log, so that the message can only come from the second run, which finds the
    // module folder already there.
    Log again;
    EXPECT_FALSE(action.execute(tree.lock(), &again));
    EXPECT_TRUE(HasLine(again, "Module Exists!", 150));
}

TEST(SkeletonSteps, CreateFactoryWritesBothFilesOrFails)
{
    BuildToolsSandbox box({});
    std::string const source = box.makeFolder("src/");
    // Both folders are made beforehand because the factory step writes into an existing project.
    // The project folder keeps its blank, while the factory's file names lose theirs: "Point
    // Cloud" becomes "PointCloudFactory".
    box.makeFolder("src/Scan Tools/Headers/");
    box.makeFolder("src/Scan Tools/Source/");
    WorkflowTree tree;
    BuildActionDefinition action(tree.add(BuildAction::create_factory, {{"factory_name", "Point Cloud"},
                                                                        {"project_name", "Scan Tools"},
                                                                        {"source_folder", source},
                                                                        {"boiler_file", Data + "skeletons/Boiler.h"}}));
    Log log;
    EXPECT_TRUE(action.execute(tree.lock(), &log)) << LogText(log);
    EXPECT_TRUE(Exists(source + "Scan Tools/Headers/PointCloudFactory.h"));
    EXPECT_TRUE(Exists(source + "Scan Tools/Source/PointCloudFactory.cpp"));

    Log again;
    EXPECT_FALSE(action.execute(tree.lock(), &again));
    EXPECT_TRUE(HasLine(again, "already exists. use \"override\"", 150));
}

TEST(SkeletonSteps, GenerateApiPackagesAndZipsWithThePassword)
{
    BuildToolsSandbox box({});
    std::string const root = box.path();
    ASSERT_EQ(RunCommand("cp -r '" + Data + "packaging/tree' '" + root + "'").first, 0);
    WorkflowTree tree;
    Model const model = tree.add(BuildAction::generate_api,
                                 {{"source", root + "tree/"}, {"output", root + "tree/"}, {"target", root + "sdk"}});
    BuildActionDefinition action(model);
    // The password is not among the parameters given to the tree; it is set on the action's own
    // parameter group. It has to be put back with setParameters before execute, as the group here
    // is a local variable.
    GenericOptionGroup group = action.parameters();
    group.setValue(String("password"), String("zip secret"));
    action.setParameters(group);
    Log log;
    EXPECT_TRUE(action.execute(tree.lock(), &log)) << LogText(log);
    EXPECT_TRUE(Exists(root + "sdk/Base/Headers/Taken.h"));
    // The -t option reads each entry and checks it without unpacking, and -P supplies the
    // password, so status 0 means the archive can be read with it.
    EXPECT_EQ(RunCommand("unzip -tq -P 'zip secret' '" + root + "sdk.zip'").first, 0);
    // The password may appear neither in the log nor in the model's metadata, which is written out
    // as text below to search it.
    EXPECT_EQ(LogText(log).find("zip secret"), std::string::npos);
    String project_text;
    model.metaData().write(project_text);
    EXPECT_EQ(std::string(project_text.c_str()).find("zip secret"), std::string::npos);

    // A target that is the source folder is refused.
    BuildActionDefinition onto_source(
        tree.add(BuildAction::generate_api, {{"source", root + "tree/"}, {"output", ""}, {"target", root + "tree"}}));
    Log refused;
    EXPECT_FALSE(onto_source.execute(tree.lock(), &refused));
    EXPECT_TRUE(HasLine(refused, "target folder is a folder it is filled from: ", 150));
}

TEST(SkeletonSteps, GenerateOutAndDownloadedQtRuntime)
{
    BuildToolsSandbox box({});
    std::string const root = box.path();
    ASSERT_EQ(RunCommand("cp -r '" + Data + "packaging/tree' '" + Data + "packaging/qt' '" + root + "'").first, 0);
    // QTDIR names the sandbox's copy of the Qt fixture before the options are loaded, and keeps
    // that value for both steps of this test.
    ScopedVariable qt("QTDIR", (root + "qt/").c_str());
    BuildToolsOptions::Load();
    WorkflowTree tree;
    BuildActionDefinition out(
        tree.add(BuildAction::generate_out, {{"source", root + "tree/"}, {"target", root + "out/"}}));
    Log log;
    EXPECT_TRUE(out.execute(tree.lock(), &log)) << LogText(log);
    EXPECT_TRUE(Exists(root + "out/VS/x64/Debug/Base.dll"));
    // The trailing "d" marks Qt's debug build of the platform plugin, which belongs beside the
    // Debug binaries.
    EXPECT_TRUE(Exists(root + "out/VS/x64/Debug/platforms/qwindowsd.dll"));

    // The Qt part of a download: the runtime joins the unpacked package.
    ASSERT_EQ(RunCommand("mkdir -p '" + root + "sdk' && echo h > '" + root + "sdk/api.h' && cd '" + root +
                         "sdk' && zip -q ../sdk.zip api.h")
                  .first,
              0);
    // The address is a static option shared with every other test in the program, so it is saved
    // here and put back after the step.
    String const saved = BuildToolsOptions::api_download_address.value.get();
    BuildToolsOptions::api_download_address.value.set(String(("file://" + root + "sdk.zip").c_str()));
    BuildActionDefinition download(
        tree.add(BuildAction::download_api, {{"target", root + "api/"}, {"build_headers", "F"}, {"copy_qt", "T"}}));
    Log download_log;
    EXPECT_TRUE(download.execute(tree.lock(), &download_log)) << LogText(download_log);
    // The check above is an EXPECT and not an ASSERT, so this line is reached even when the step
    // reports failure.
    BuildToolsOptions::api_download_address.value.set(saved);
    EXPECT_TRUE(Exists(root + "api/api.h"));
    // The zipped package holds only api.h, so this library must have come from the Qt folder
    // through copy_qt.
    EXPECT_TRUE(Exists(root + "api/VS/x64/Release/Qt6Core.dll"));
}
