// The library as a module: the module file beside the program, registration by the module manager and by
// the library itself, and hooks that change nothing.
#include "Base/Application/ModuleEntryPoints.h"

#include "Base/Application/ModuleManager.h"
#include "Base/Settings/ApplicationOptions.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Text/Translator.h"
#include "ScenePanels/Module/ScenePanelsModule.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace KALTO;

namespace
{
// What the hooks could touch: the registered modules and the stored options.
std::string Snapshot()
{
    std::string text;
    // Names are joined in registration order, so a changed order alters the text just as an added
    // or missing module does.
    for (String const& name : ModuleManager::ordered_modules)
        text += std::string(name.c_str()) + ";";
    INIFactory factory;
    ApplicationOptions::UserOptions().addToINI(factory);
    File file(String(getenv("HOME")) + "hook_snapshot.ini");
    factory.writeToAsciiFile(file, false);
    std::ifstream in(file.getPath().c_str());
    // The stored options are compared as file text, so two snapshots are equal when the module
    // names and the written options match character for character.
    text += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return text;
}

// Both containers are static and describe the same modules, one by name and one by order, so they
// are emptied together. Tests call this first as well as last: a failed ASSERT leaves a test
// before its closing call, and the next one must still start from nothing.
void ResetModules()
{
    ModuleManager::modules.clear();
    ModuleManager::ordered_modules.clear();
}
} // namespace

TEST(ScenePanelsModule, ModuleFileIsTheLinkedLibrary)
{
    // The file name is appended directly, so the folder macro has to end with a separator.
    std::string const path = std::string(KALTO_MODULE_FOLDER) + "ScenePanels.so";
    // The word struct is needed because stat is also the name of a function. The braces are an
    // empty initialiser that zeroes the fields.
    struct stat linked
    {
    };
    Dl_info info{};
    // dladdr finds the loaded object that contains this function's address and reports its path in
    // dli_fname. It returns 0 on failure, and then the path must not be used.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&AddScenePanelsFunctionsToModuleManager), &info), 0);
    struct stat module_file
    {
    };
    ASSERT_EQ(stat(info.dli_fname, &linked), 0);
    ASSERT_EQ(stat(path.c_str(), &module_file), 0) << path;
    // The two paths may be spelled differently or pass through links. stat follows links, so equal
    // inode numbers show one file behind both.
    EXPECT_EQ(linked.st_ino, module_file.st_ino);

    ResetModules();
    Buffer<String> names;
    // The search is limited to this name, so other modules in the folder cannot disturb the
    // expected count of one.
    names.add("ScenePanels");
    ModuleManager::FindModules(names, File(String(KALTO_MODULE_FOLDER)));
    ASSERT_EQ(ModuleManager::ordered_modules.size(), 1u);
    Module const& found = ModuleManager::modules.at("ScenePanels");
    EXPECT_EQ(found.name, "ScenePanels");
    EXPECT_EQ(found.display_name.englishTranslation(), "Scene Panels");
    EXPECT_EQ(found.version, "0.0.1");
    // The library handle is used right below, so the test stops here if the module did not load.
    ASSERT_TRUE(found.isValid());
    // One copy: the module manager's handle reaches the functions the program linked.
    EXPECT_EQ(dlsym(found.library_handle, "AddScenePanelsFunctionsToModuleManager"),
              reinterpret_cast<void*>(&AddScenePanelsFunctionsToModuleManager));
    ResetModules();
}

TEST(ScenePanelsModule, ModuleListNamesTheLibrary)
{
    ResetModules();
    // Without a list of names the folder's other modules may turn up too, so the test looks for
    // this entry and leaves the total alone.
    ModuleManager::FindModules(File(String(KALTO_MODULE_FOLDER)));
    EXPECT_EQ(ModuleManager::modules.count("ScenePanels"), 1u);
    ResetModules();
}

TEST(ScenePanelsModule, SelfRegistrationGivesTheSameIdentityAndTwelveHooks)
{
    ResetModules();
    AddScenePanelsFunctionsToModuleManager();
    ASSERT_EQ(ModuleManager::ordered_modules.size(), 1u);
    Module const& added = ModuleManager::modules.at("ScenePanels");
    EXPECT_EQ(added.name, "ScenePanels");
    EXPECT_EQ(added.display_name.englishTranslation(), "Scene Panels");
    // The label's ID has to be the one the translator derives from the English text, so that both
    // lead to the same translation.
    EXPECT_EQ(added.display_name.translationID(), Translator::DefaultLabel("Scene Panels"));
    EXPECT_EQ(added.version, "0.0.1");
    // The total and the list below work together: twelve entries, and twelve listed names that are
    // each present, leave no room for an unexpected hook.
    EXPECT_EQ(added.loaded_functions.size(), 12u);
    EXPECT_EQ(added.loaded_functions.count(ModuleEntryPoints::Initialize), 0u);
    for (char const* hook :
         {ModuleEntryPoints::SetupRegistration, ModuleEntryPoints::DefineModuleResources,
          ModuleEntryPoints::SetupMetatypes, ModuleEntryPoints::RegisterUserSettings,
          ModuleEntryPoints::SetupFileStructure, ModuleEntryPoints::SetupFactories, ModuleEntryPoints::FactoryReset,
          ModuleEntryPoints::OnExit, ModuleEntryPoints::SetUpdateChecker, ModuleEntryPoints::SetupManuals,
          ModuleEntryPoints::SetupUIThemes, ModuleEntryPoints::SetupUI})
    {
        // at() throws for a missing key, so presence is asserted before the function pointer is
        // read.
        ASSERT_EQ(added.loaded_functions.count(hook), 1u) << hook;
        EXPECT_NE(added.loaded_functions.at(hook), nullptr) << hook;
    }
    ResetModules();
}

TEST(ScenePanelsModule, HooksChangeNothing)
{
    ResetModules();
    AddScenePanelsFunctionsToModuleManager();
    // Taken after registration, so the module's own name stands in both snapshots and does not
    // count as a change.
    std::string const before = Snapshot();
    // These ten hooks are called with the name alone. SetupUI and DefineModuleResources take
    // further arguments and are called separately in the loop.
    char const* plain[] = {ModuleEntryPoints::SetupRegistration,
                           ModuleEntryPoints::SetupMetatypes,
                           ModuleEntryPoints::RegisterUserSettings,
                           ModuleEntryPoints::SetupFileStructure,
                           ModuleEntryPoints::SetupFactories,
                           ModuleEntryPoints::FactoryReset,
                           ModuleEntryPoints::OnExit,
                           ModuleEntryPoints::SetUpdateChecker,
                           ModuleEntryPoints::SetupManuals,
                           ModuleEntryPoints::SetupUIThemes};
    // In the second round the hooks run after FactoryReset and OnExit have already been called, so
    // repeated and late calls are covered too.
    for (int round = 0; round < 2; ++round)
    {
        ModuleManager::CallModuleFunction(ModuleEntryPoints::SetupUI, nullptr, nullptr);
        ModuleManager::DefineModuleResources("ScenePanels", nullptr);
        // Runs against the listed order, from SetupUIThemes at index 9 down to SetupRegistration
        // at 0. The start index has to follow the array's length.
        for (int index = 9; index >= 0; --index)
            ModuleManager::CallModuleFunction(plain[index]);
    }
    // The exported forms as well.
    for (int round = 0; round < 2; ++round)
    {
        // These calls go straight to the linked functions and not through the module manager's
        // table of hooks.
        ScenePanelsSetupUIForKALTO(nullptr, nullptr);
        ScenePanelsSetupUIThemesForKALTO();
        ScenePanelsSetupManualsForKALTO();
        ScenePanelsSetUpdateCheckerForKALTO();
        ScenePanelsOnKALTOExit();
        ScenePanelsFactoryResetKALTO();
        ScenePanelsSetupFactoriesForKALTO();
        ScenePanelsSetupFileStructureForKALTO();
        ScenePanelsRegisterUserSettingsForKALTO();
        ScenePanelsSetupMetatypesForKALTO();
        ScenePanelsDefineModuleResourcesForKALTO(nullptr);
        ScenePanelsSetupRegistrationForKALTO();
    }
    EXPECT_EQ(Snapshot(), before);
    ResetModules();
}
