/*
 * Takes a generated module through its whole life: staging the headers, generating the includes,
 * writing the skeleton, compiling it to a shared library, loading it and calling its entry points.
 * Each stage uses the files of the one before, so the early checks are ASSERTs that end the test
 * at the first broken stage. Loading changes the static lists of ModuleManager, which a guard
 * object cleans up at the end.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "Modules/KALTOBuildTools/generators/IncludeGenerator.h"
#include "Modules/KALTOBuildTools/generators/ModuleSkeletonWriter.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Modules/KALTOBuildTools/tests/SkeletonTestSupport.h"
#include "Modules/KALTOBuildTools/tests/support/StageHeaderView.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// Takes the module's record out of the manager again, whatever the test did.
struct ModuleRegistration
{
    String name;
    ~ModuleRegistration()
    {
        ModuleManager::modules.erase(name);
        // After a removal the next name moves into slot i, so the index steps back to look at it.
        // At i = 0 the unsigned index wraps around and the loop's increment brings it back to 0.
        for (unsigned int i = 0; i < ModuleManager::ordered_modules.size(); ++i)
            if (ModuleManager::ordered_modules[i] == name)
                ModuleManager::ordered_modules.removeAt(i--);
    }
};
} // namespace

// A module made by Create Module builds against the generated includes and this tree, loads and runs.
TEST(ModuleSkeleton, GeneratedModuleBuildsAndLoads)
{
    BuildToolsSandbox box(BuildToolsSandbox::Setup{});
    std::string const root = box.makeFolder("sdk/");
    ASSERT_EQ(StageHeaderView(KALTO_REPOSITORY_DIR, "Base", root), "");
    // Each staging links the configuration header anew.
    std::remove((root + "Include/KALTOConfig.h").c_str());
    ASSERT_EQ(StageHeaderView(KALTO_REPOSITORY_DIR, "KALTO", root), "");
    MessageLog log;
    IncludeGenerator includes(File(root.c_str()), File((root + "Include/KALTO/").c_str()), &log);
    includes.run();
    // The result of run() is not used; what counts is that the header needed by the module exists.
    ASSERT_TRUE(Exists(root + "Include/KALTO/ModuleResourceManager.h"));

    ModuleSkeletonWriter writer;
    // The other names derive from this one: folder and library "MyTool", translation ID "my_tool"
    // and export macro "MY_TOOL_API".
    writer.project_name = "My Tool";
    writer.source_folder = File(root.c_str());
    writer.include_qt = false;
    writer.boiler = BoilerText(File((std::string(KALTO_TEST_DATA_DIR) + "/skeletons/Boiler.h").c_str()));
    writer.log = &log;
    ASSERT_TRUE(writer.createModule());

    std::string const library = box.path("MyTool.so");
    // With --no-undefined a missing symbol fails at the link step, where the output names it, and
    // not later when the library is loaded.
    auto const [status, output] =
        RunCommand(std::string(KALTO_CXX_COMPILER) + " -std=c++20 -shared -fPIC -Wall -Werror -Wl,--no-undefined -I'" +
                   root + "Include' -I'" + KALTO_REPOSITORY_DIR + "' '" + root + "MyTool/Source/MyToolModule.cpp' '" +
                   KALTO_BASE_LIBRARY + "' -o '" + library + "'");
    ASSERT_EQ(status, 0) << output;

    // Declared before the module is added, so the record is removed even when an ASSERT below
    // leaves the test early.
    ModuleRegistration registration{"MyTool"};
    ModuleManager::AddModule(File(library.c_str()));
    ASSERT_TRUE(ModuleManager::modules.count(String("MyTool")));
    Module& module = ModuleManager::modules[String("MyTool")];
    EXPECT_EQ(module.version, String("0.0.1"));
    EXPECT_EQ(module.display_name.englishTranslation(), String("My Tool"));
    EXPECT_EQ(module.display_name.translationID(), String("my_tool"));
    // The hooks are called by name without naming a module, and none of them may throw.
    for (char const* hook : {ModuleEntryPoints::SetupRegistration, ModuleEntryPoints::SetupMetatypes,
                             ModuleEntryPoints::RegisterUserSettings, ModuleEntryPoints::SetupFileStructure,
                             ModuleEntryPoints::SetupFactories, ModuleEntryPoints::FactoryReset})
        EXPECT_NO_THROW(ModuleManager::CallModuleFunction(String(hook))) << hook;

    // A further include run over the tree finds the module's export macro in its generated DLLInfo.h.
    MessageLog again;
    IncludeGenerator(File(root.c_str()), File((root + "Include/KALTO/").c_str()), &again).run();
    EXPECT_TRUE(again.has("found macro: MY_TOOL_API"));
}
