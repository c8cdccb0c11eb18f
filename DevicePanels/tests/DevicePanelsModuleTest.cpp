// The library as the module "DevicePanels": the module file beside the program, the record built by the module
// manager and by the library itself, its hooks and its one dependency.
#include "DevicePanels/Module/DevicePanelsModule.h"

#include "Base/Application/Module.h"
#include "Base/Application/ModuleConfiguration.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Text/Translator.h"
#include "KALTO/Modules/ModuleResourceManager.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

using namespace KALTO;

namespace
{
void ClearDevicePanelsModules()
{
    // The map by name and the list that keeps the order describe the same modules, so they are
    // emptied together. Both are static and would otherwise carry entries from one test to the
    // next.
    ModuleManager::modules.clear();
    ModuleManager::ordered_modules.clear();
}

// Shared by both tests, so the record found through the module file and the one the library
// registers itself are held to the same values.
void ExpectDevicePanelsRecord(Module const& module)
{
    EXPECT_EQ(module.name, "DevicePanels");
    EXPECT_EQ(module.display_name.englishTranslation(), "Device Panels");
    EXPECT_EQ(module.display_name.translationID(), "device_panels");
    EXPECT_EQ(module.version, "1.0.0");
    EXPECT_EQ(module.description.translationID(), "device_panels_description");
    EXPECT_EQ(module.description.englishTranslation(),
              "Provides Widgets for hardware such as scanners, compasses, and gyros as well as interface logic");
    EXPECT_EQ(module.icon, "drafting");
    EXPECT_EQ(module.type, Module::e_utility);
    String const site(KALTO_MAKER_WEBSITE);
    // An empty site gives an empty address and not a bare "/hardware".
    EXPECT_EQ(module.website, site.isEmpty() ? String() : site + "/hardware");
}
} // namespace

TEST(DevicePanelsModule, ModuleFileIsTheLinkedLibraryAndLoadsAsTheRecord)
{
    // The file name is appended without a separator, so the folder macro has to end with a slash.
    std::string const path = std::string(KALTO_MODULE_FOLDER) + "DevicePanels.so";
    Dl_info info{};
    // dladdr finds the loaded library that contains this function and returns 0 when there is
    // none.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&DevicePanelsInitializeForKALTO), &info), 0);
    // Defines a zeroed variable and not a type; the keyword struct is needed because stat is also
    // the name of a function.
    struct stat linked
    {
    };
    struct stat module_file
    {
    };
    ASSERT_EQ(stat(info.dli_fname, &linked), 0);
    ASSERT_EQ(stat(path.c_str(), &module_file), 0) << path;
    // Comparing inodes instead of paths accepts a link or another spelling of the same file.
    EXPECT_EQ(linked.st_ino, module_file.st_ino);

    ClearDevicePanelsModules();
    ModuleManager::FindModules(File(String(KALTO_MODULE_FOLDER)));
    ASSERT_EQ(ModuleManager::modules.count("DevicePanels"), 1u);
    Module const& found = ModuleManager::modules.at("DevicePanels");
    ExpectDevicePanelsRecord(found);
    ASSERT_TRUE(found.isValid());
    // One copy of the library: the handle reaches the functions the tests linked.
    EXPECT_EQ(dlsym(found.library_handle, "DevicePanelsSetupUIForKALTO"),
              reinterpret_cast<void*>(&DevicePanelsSetupUIForKALTO));
    // Comes last because found refers to an element of the map that is emptied here.
    ClearDevicePanelsModules();
}

TEST(DevicePanelsModule, SelfRegistrationNamesElevenHooksAndOneHardwareDependency)
{
    ClearDevicePanelsModules();
    AddDevicePanelsFunctionsToModuleManager();
    ASSERT_EQ(ModuleManager::ordered_modules.size(), 1u);
    Module const& added = ModuleManager::modules.at("DevicePanels");
    ExpectDevicePanelsRecord(added);
    EXPECT_EQ(added.loaded_functions.size(), 11u);
    for (char const* hook : {ModuleEntryPoints::SetupRegistration, ModuleEntryPoints::DefineModuleResources,
                             ModuleEntryPoints::SetupMetatypes, ModuleEntryPoints::RegisterUserSettings,
                             ModuleEntryPoints::SetupFileStructure, ModuleEntryPoints::SetupFactories,
                             ModuleEntryPoints::SetUpdateChecker, ModuleEntryPoints::SetupManuals,
                             ModuleEntryPoints::SetupUIThemes, ModuleEntryPoints::SetupUI, ModuleEntryPoints::OnExit})
    {
        // Stops the test when a hook is missing, since at() on the next line would throw.
        ASSERT_EQ(added.loaded_functions.count(hook), 1u) << hook;
        EXPECT_NE(added.loaded_functions.at(hook), nullptr) << hook;
    }
    // The factory reset is exported only.
    EXPECT_EQ(added.loaded_functions.count(ModuleEntryPoints::FactoryReset), 0u);
    EXPECT_EQ(added.loaded_functions.count(ModuleEntryPoints::Initialize), 0u);
    // The hooks are stored as plain pointers, so the function's address is cast to compare it.
    // This catches a hook entered under the wrong name, which the null checks above would let
    // through.
    EXPECT_EQ(added.loaded_functions.at(ModuleEntryPoints::SetupUI),
              reinterpret_cast<void*>(&DevicePanelsSetupUIForKALTO));

    ModuleResourceManager resources;
    // The module is addressed by name, so this has to run before the registry is cleared. Its hook
    // adds the dependency to the manager passed in.
    ModuleManager::DefineModuleResources("DevicePanels", &resources);
    ASSERT_EQ(resources.dependencies.size(), 1u);
    ModuleDependency const& hardware = resources.dependencies[0];
    EXPECT_EQ(hardware.name, "Hardware");
    EXPECT_EQ(hardware.type, DependecyType::e_platform_library);
    EXPECT_EQ(hardware.configuration.os, OSType::all);
    EXPECT_EQ(hardware.configuration.config, ConfigType::release);
    EXPECT_EQ(hardware.configuration.platform, PlatformType::all);
    // A null manager must be accepted: the check is that the call returns.
    DevicePanelsDefineModuleResourcesForKALTO(nullptr);
    ClearDevicePanelsModules();
}
