#include "Modules/KALTOBuildTools/module/KALTOBuildToolsModule.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/Module.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Settings/ApplicationOptions.h"
#include "Base/Text/Translator.h"
#include "Base/Time/TimeSpan.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "KALTO/Startup/ManualManager.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/Windows/WidgetInit.h"
#include "Modules/KALTOBuildTools/engine/BuildRunRegistry.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"
#include "Modules/KALTOBuildTools/engine/MSBuildLookup.h"
#include "Modules/KALTOBuildTools/engine/StartupOptions.h"
#include "Modules/KALTOBuildTools/importer/VSBuildFactory.h"
#include "Modules/KALTOBuildTools/module/BuildToolsModuleHost.h"
#include "Modules/KALTOBuildTools/ui/BuildActionProgramLogic.h"
#include "Modules/KALTOBuildTools/ui/BuildRibbonGroup.h"
#include "Modules/KALTOBuildTools/ui/DeveloperSettingsDialog.h"
#include "Outside/Widgets/Ribbon/Ribbon.h"

#include <cstdio>
#include <memory>

using namespace KALTO;

namespace
{
/// How long the exit hook waits for cancelled runs.
constexpr double ExitWaitSeconds = 5.0;

TranslatedString Label(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(String(english)), String(english));
}

/// Build actions named on the command line run from the module's interface hook, which a switched-off
/// module never gets: such a start would open the window instead and never end. It ends at once instead.
void RefuseActionsWhileSwitchedOff(Module const& module)
{
    if (module.active || ParseStartupOptions(ApplicationResource::startup_options.get()).actions.isEmpty())
        return;
    String const line = String("KALTOWorkbench: the build actions named on the command line cannot run: the module ") +
                        module.name + " is switched off (" + module.name +
                        "_enabled in modules.ini). Switch it on in the Modules dialog.\n";
    std::fputs(line.c_str(), stderr);
    ApplicationResource::CloseApp(false, Buffer<String>(), 1);
}

template <class Function> void* Address(Function* function)
{
    return reinterpret_cast<void*>(function);
}
} // namespace

void KALTO::AddKALTOBuildToolsFunctionsToModuleManager()
{
    Module module("KALTOBuildTools");
    KALTOBuildToolsInitializeForKALTO(module);
    module.loaded_functions[ModuleEntryPoints::DefineModuleResources] =
        Address(&KALTOBuildToolsDefineModuleResourcesForKALTO);
    module.loaded_functions[ModuleEntryPoints::RegisterUserSettings] =
        Address(&KALTOBuildToolsRegisterUserSettingsForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupFileStructure] =
        Address(&KALTOBuildToolsSetupFileStructureForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupFactories] = Address(&KALTOBuildToolsSetupFactoriesForKALTO);
    module.loaded_functions[ModuleEntryPoints::FactoryReset] = Address(&KALTOBuildToolsDefineModuleResourcesForKALTO);
    module.loaded_functions[ModuleEntryPoints::OnExit] = Address(&KALTOBuildToolsOnKALTOExit);
    module.loaded_functions[ModuleEntryPoints::SetUpdateChecker] = Address(&KALTOBuildToolsSetUpdateCheckerForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupManuals] = Address(&KALTOBuildToolsSetupManualsForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupUIThemes] = Address(&KALTOBuildToolsDefineModuleResourcesForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupUI] = Address(&KALTOBuildToolsSetupUIForKALTO);
    ModuleManager::AddModule(module);
}

void KALTOBuildToolsInitializeForKALTO(Module& module)
{
    module.display_name = Label("KALTO Workbench");
    module.version = "0.0.7";
    module.description = TranslatedString(String("kalto_build_tools_description"),
                                          String("Adds a variety of developer tools to the application."));
    module.icon = "kalto";
    module.type = Module::e_application;
    if (!BuildToolsModuleHost::Installed())
        BuildToolsHost::Install(std::make_unique<BuildToolsModuleHost>());
    // A host program that named itself keeps its name and version.
    if (ApplicationResource::application_name.get().isEmpty())
    {
        ApplicationResource::application_name.set(Label("KALTO Workbench"));
        ApplicationResource::application_version.set(String("0.0.7"));
    }
    RefuseActionsWhileSwitchedOff(module);
}

void KALTOBuildToolsRegisterUserSettingsForKALTO()
{
    WindowOptions::allow_multiple_properties.setDefault(true);
    WindowOptions::allow_multiple_properties.value.set(true);
}

void KALTOBuildToolsSetUpdateCheckerForKALTO()
{
    // Deliberately empty: with no checker installed the about dialog hides its update row.
}

void KALTOBuildToolsSetupFactoriesForKALTO()
{
    // Enabling replaces an entry of the same name, so a second call leaves one of each.
    FormatHub::EnableFactory(VSBuildFactory::DefaultFactory());
    FormatHub::EnableFactory(&KTOFactory::DefaultFactory());
}

void KALTOBuildToolsSetupFileStructureForKALTO()
{
    LocateMSBuild();
}

void KALTOBuildToolsSetupManualsForKALTO()
{
    ManualManager::DefaultManager().addManual(
        Manual(Label("API Info"), String("kalto"), String("Manuals/api_info.html")));
}

void KALTOBuildToolsSetupUIForKALTO(QTModelManager* models, QTWindowManager* windows)
{
    if (windows == nullptr)
        return;
    if (BuildToolsModuleHost* host = BuildToolsModuleHost::Installed())
        host->setWindowManager(windows);
    // Ends the process when the command line names build actions.
    RunStartupActions(models);

    // Everything below is made once and kept until exit: the window manager and the registries keep
    // pointers to it.
    auto* const settings_page = new WidgetInit([models] { return new DeveloperSettingsDialog(models, nullptr); });
    windows->addSettingsMenu(settings_page,
                             [settings_page]
                             {
                                 settings_page->widget();
                                 ApplicationOptions::UserOptions().setToDefaults(BuildToolsOptions::GroupName());
                             });
    windows->addInitialSetupSettingsMenu(
        new WidgetInit([models] { return new DeveloperSettingsDialog(models, nullptr); }), true);

    // One logic for the program: its tree, dialog and project-read hooks are the program's; each model
    // manager the hook is run with gets its menu.
    static auto* const logic = new BuildActionProgramLogic();
    logic->registerAll(models);

    if (KALTORibbon* const ribbon = windows->ribbon())
    {
        // The first group is never shown: it only makes the Add Workflow button, whose handler needs it.
        auto* const button_maker = new BuildRibbonGroup(models, nullptr);
        ribbon->addButtonToGeneralHome(button_maker->workflowButton(), true);
        if (Ribbon* const tabs = ribbon->ribbon())
            tabs->addGroup(new BuildRibbonGroup(models, nullptr));
    }
}

void KALTOBuildToolsOnKALTOExit()
{
    BuildRunRegistry::cancelAll(nullptr);
    BuildRunRegistry::waitAll(TimeSpan(ExitWaitSeconds));
}

void KALTOBuildToolsDefineModuleResourcesForKALTO() {}

// The same function under the names of the other empty hooks.
extern "C" __attribute__((visibility("default"), alias("KALTOBuildToolsDefineModuleResourcesForKALTO"))) void
KALTOBuildToolsFactoryResetKALTO();
extern "C" __attribute__((visibility("default"), alias("KALTOBuildToolsDefineModuleResourcesForKALTO"))) void
KALTOBuildToolsSetupUIThemesForKALTO();
