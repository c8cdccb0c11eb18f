/*
 * Presents the library to the module manager as the module "ScenePanels", whose start-up hooks do
 * nothing. There are two routes: the exported functions, and a record that
 * AddScenePanelsFunctionsToModuleManager() fills with function addresses and registers. Both take
 * the display name and version from ScenePanelsInitializeForKALTO().
 */
#include "ScenePanels/Module/ScenePanelsModule.h"

#include "Base/Application/Module.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Text/Translator.h"

using namespace KALTO;

namespace
{
// The module manager calls a hook through a pointer of the hook's own type, so each type gets its own
// empty body: calling through a pointer of another function type is undefined.
void NoAction() {}
void NoResourceAction(ModuleResourceManager*) {}
void NoInterfaceAction(QTModelManager*, QTWindowManager*) {}

// The cast drops the function's type, so the compiler no longer checks that a body matches its
// hook; the pairing of key and body in the record below has to be right.
template <class Function> void* Address(Function* function)
{
    return reinterpret_cast<void*>(function);
}
} // namespace

void ScenePanelsInitializeForKALTO(Module& module)
{
    module.display_name = TranslatedString(Translator::DefaultLabel("Scene Panels"), String("Scene Panels"));
    module.version = "0.0.1";
}

// The record built below points at the local empty bodies, not at these exported ones. A hook that
// gets work here needs its entry in the record changed too.
void ScenePanelsSetupRegistrationForKALTO() {}
void ScenePanelsDefineModuleResourcesForKALTO(ModuleResourceManager*) {}
void ScenePanelsSetupMetatypesForKALTO() {}
void ScenePanelsRegisterUserSettingsForKALTO() {}
void ScenePanelsSetupFileStructureForKALTO() {}
void ScenePanelsSetupFactoriesForKALTO() {}
void ScenePanelsFactoryResetKALTO() {}
void ScenePanelsOnKALTOExit() {}
void ScenePanelsSetUpdateCheckerForKALTO() {}
void ScenePanelsSetupManualsForKALTO() {}
void ScenePanelsSetupUIThemesForKALTO() {}
void ScenePanelsSetupUIForKALTO(QTModelManager*, QTWindowManager*) {}

void AddScenePanelsFunctionsToModuleManager()
{
    Module module("ScenePanels");
    ScenePanelsInitializeForKALTO(module);
    module.loaded_functions[ModuleEntryPoints::SetupRegistration] = Address(&NoAction);
    // This hook receives the resource manager, so it needs the body with that parameter.
    module.loaded_functions[ModuleEntryPoints::DefineModuleResources] = Address(&NoResourceAction);
    module.loaded_functions[ModuleEntryPoints::SetupMetatypes] = Address(&NoAction);
    module.loaded_functions[ModuleEntryPoints::RegisterUserSettings] = Address(&NoAction);
    module.loaded_functions[ModuleEntryPoints::SetupFileStructure] = Address(&NoAction);
    module.loaded_functions[ModuleEntryPoints::SetupFactories] = Address(&NoAction);
    module.loaded_functions[ModuleEntryPoints::FactoryReset] = Address(&NoAction);
    module.loaded_functions[ModuleEntryPoints::OnExit] = Address(&NoAction);
    module.loaded_functions[ModuleEntryPoints::SetUpdateChecker] = Address(&NoAction);
    module.loaded_functions[ModuleEntryPoints::SetupManuals] = Address(&NoAction);
    module.loaded_functions[ModuleEntryPoints::SetupUIThemes] = Address(&NoAction);
    // Called with the model and window managers, hence the two-parameter body.
    module.loaded_functions[ModuleEntryPoints::SetupUI] = Address(&NoInterfaceAction);
    // Registration comes last, when the record holds its names and all its hooks.
    ModuleManager::AddModule(module);
}
