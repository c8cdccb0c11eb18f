// The renderer module's entry points: its record and ten hooks, loading by file, the resource declaration, the
// resource file, and the "Vulkan Init" thread that prepares the session shortly after start-up.
#include "Modules/GpuRenderer/Module/GpuRendererModule.h"

#include "Base/Application/Module.h"
#include "Base/Application/ModuleConfiguration.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Files/FileOptions.h"
#include "Base/Settings/ResourceResolver.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Modules/ModuleResourceManager.h"
#include "Modules/KALTOGraphics/Manager/GraphicsManager.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <QFile>
#include <QTest>
#include <algorithm>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace KALTO;

// The module registers itself by a direct call here, with no library file involved. The manager's
// tables are static and shared by the whole test program, so they are emptied before the call and
// again once the record has been checked; an entry left by another test would otherwise count as
// this call's work.
TEST(GpuRendererModule, RegistersItsTenHooksAndItsRecord)
{
    ModuleManager::modules.clear();
    ModuleManager::ordered_modules.clear();
    AddGpuRendererFunctionsToModuleManager();
    ASSERT_EQ(ModuleManager::modules.count("GpuRenderer"), 1u);
    Module const& module = ModuleManager::modules.at("GpuRenderer");
    EXPECT_EQ(module.version, "1.3.261");
    EXPECT_EQ(module.icon, "Images/vulkan_logo");
    EXPECT_EQ(module.type, Module::e_library);
    EXPECT_EQ(module.display_name.englishTranslation(), "Vulkan");
    EXPECT_FALSE(module.website.isEmpty());
    EXPECT_EQ(module.description.englishTranslation(),
              "Vulkan is a low-overhead, cross-platform API, open standard for 3D graphics and computing.");
    std::vector<std::string> names;
    // A name entered with a null function is skipped, so a hook counts only when there is
    // something to call.
    for (auto const& entry : module.loaded_functions)
        if (entry.second)
            names.push_back(std::string(entry.first.c_str()));
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{ModuleEntryPoints::SetupRegistration,  ModuleEntryPoints::DefineModuleResources,
                                      ModuleEntryPoints::SetupMetatypes,     ModuleEntryPoints::RegisterUserSettings,
                                      ModuleEntryPoints::SetupFileStructure, ModuleEntryPoints::SetupFactories,
                                      ModuleEntryPoints::SetUpdateChecker,   ModuleEntryPoints::SetupManuals,
                                      ModuleEntryPoints::SetupUIThemes,      ModuleEntryPoints::SetupUI};
    // Both lists are sorted because only the set of names matters, not the order of the table.
    // Comparing whole vectors also fails on one hook too many, not just on a missing one.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    ModuleManager::modules.clear();
    ModuleManager::ordered_modules.clear();

    // Every operating system but wasm; the library, the resource file and the source folder, in that order.
    GpuRendererDefineModuleResourcesForKALTO(nullptr);
    ModuleResourceManager resources;
    // A value set beforehand shows that the call replaces the list rather than adding to it or
    // keeping what it finds.
    resources.operating_systems = "linux";
    GpuRendererDefineModuleResourcesForKALTO(&resources);
    EXPECT_EQ(resources.operating_systems, "windows|android|macx|ios|linux");
    ASSERT_EQ(resources.dependencies.size(), 3u);
    // The cast compares the type as a bare number, so renumbering the types fails here just as a
    // changed order of the entries does.
    EXPECT_EQ(std::uint32_t(resources.dependencies[0].type), 3u);
    EXPECT_EQ(resources.dependencies[0].name, "VulkanGraphics");
    EXPECT_EQ(std::uint32_t(resources.dependencies[1].type), 7u);
    EXPECT_EQ(resources.dependencies[1].name, "Resources/RCC/qrc_VulkanResources.rcc");
    EXPECT_EQ(std::uint32_t(resources.dependencies[2].type), 8u);
    EXPECT_EQ(resources.dependencies[2].name, "VulkanGraphics/Source/");
    for (ModuleDependency const& dependency : resources.dependencies)
    {
        EXPECT_EQ(dependency.configuration.os, resources.operating_systems);
        EXPECT_EQ(dependency.configuration.config, ConfigType::all);
        EXPECT_EQ(dependency.configuration.platform, PlatformType::all);
    }
}

TEST(GpuRendererModule, LoadsFromTheProgramFolder)
{
    ModuleManager::modules.clear();
    ModuleManager::ordered_modules.clear();
    Buffer<String> names;
    names.add("GpuRenderer");
    ModuleManager::FindModules(names, File(String(KALTO_MODULE_FOLDER)));
    // This has to stop the test on failure, since at() below throws for a missing key.
    ASSERT_EQ(ModuleManager::modules.count("GpuRenderer"), 1u);
    Module const& found = ModuleManager::modules.at("GpuRenderer");
    ASSERT_TRUE(found.isValid());
    EXPECT_EQ(found.version, "1.3.261");
    for (char const* hook :
         {"GpuRendererSetupFactoriesForKALTO", "GpuRendererSetupUIForKALTO", "GpuRendererFactoryResetKALTO",
          "GpuRendererOnKALTOExit", "AddGpuRendererFunctionsToModuleManager"})
        EXPECT_NE(dlsym(found.library_handle, hook), nullptr) << hook;
    // `found` refers into the table, so neither it nor its library handle may be used through it
    // after this line.
    ModuleManager::modules.clear();
    ModuleManager::ordered_modules.clear();
}

namespace
{
/// Notes every name it is asked for and takes none.
class AskedResolver : public ResourceResolver
{
  public:
    // Answering false turns the request down, which leaves it to the resolvers behind this one;
    // the test below relies on that to get the real file while still seeing the request.
    bool resolve(String const& name, Callback const&, bool) override
    {
        asked.emplace_back(name.c_str(), name.size());
        return false;
    }
    std::vector<std::string> asked;
};
} // namespace

// The remote case must come first: once the resource file is registered, its icon stays visible to
// the whole process and the check for its absence could no longer hold.
TEST(GpuRendererModule, ResourceFileIsRegisteredUnlessResourcesAreFetchedRemotely)
{
    QString const icon(":/Images/vulkan_logo");
    AskedResolver first;
    // At the front, this resolver is asked before the one the test program registers. It lives on
    // the stack, so it must leave the list before the test returns; the checks in between are
    // EXPECTs, which carry on after a failure and still reach the removal.
    ResourceResolver::s_resolvers.insert(0, &first);
    FileOptions::remote_resource_fetch.set(true);
    GpuRendererSetupFileStructureForKALTO();
    EXPECT_FALSE(QFile::exists(icon));
    EXPECT_TRUE(first.asked.empty());
    FileOptions::remote_resource_fetch.set(false);
    GpuRendererSetupFileStructureForKALTO();
    EXPECT_TRUE(QFile::exists(icon));
    // Exactly one request is expected, and its name lacks the "Resources/" prefix that the
    // declared dependency has.
    EXPECT_EQ(first.asked, std::vector<std::string>{"RCC/qrc_VulkanResources.rcc"});
    ResourceResolver::s_resolvers.removeAt(0);
}

TEST(GpuRendererModule, VulkanInitThreadAddsTheSessionAfterStartUp)
{
    // The option is global, so its value is kept here and put back at the end for the tests that
    // follow.
    bool const multithreaded = ViewportOptions::default_multithreaded_render.value.get();
    GpuRendererSetupFactoriesForKALTO();
    QTModelManager models;
    auto* graphics = new GraphicsManager(&models);
    models.setGraphicsManager(graphics);

    // No manager, or single-threaded: no thread.
    ViewportOptions::default_multithreaded_render.value.set(true);
    GpuRendererSetupUIForKALTO(nullptr, nullptr);
    EXPECT_TRUE(GpuRendererInitDone());
    ViewportOptions::default_multithreaded_render.value.set(false);
    GpuRendererSetupUIForKALTO(&models, nullptr);
    EXPECT_TRUE(GpuRendererInitDone());

    ViewportOptions::default_multithreaded_render.value.set(true);
    GpuRendererSetupUIForKALTO(&models, nullptr);
    // Both checks count on the thread still being at work when the hook returns: the session is
    // added later, not within the call.
    EXPECT_FALSE(GpuRendererInitDone());
    EXPECT_FALSE(graphics->canCapture());
    // qWaitFor keeps processing events while it waits, so work handed to this thread can still
    // run; a plain sleep would block it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return graphics->canCapture(); }, 20000));
    // The session can be there before the thread has ended, so the end gets a wait of its own.
    // Only then is the manager detached and deleted below, when the thread can no longer be using
    // it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return GpuRendererInitDone(); }, 5000));
    GpuRendererOnKALTOExit();
    ViewportOptions::default_multithreaded_render.value.set(multithreaded);
    models.setGraphicsManager(nullptr);
    delete graphics;
}
