/*
 * Describes the graphics module in a record and hands it to the module manager. The registering
 * function fills in the descriptive fields, stores the address of each hook under its entry point
 * and passes the finished record on. Of the hooks in that table only the factory one does any
 * work: it makes this module's graphics managers the default kind.
 */
#include "Modules/KALTOGraphics/Module/KALTOGraphicsModule.h"

#include "Base/Application/Module.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Text/Translator.h"
#include "KALTO/Graphics/GraphicsManagerFactory.h"
#include "Modules/KALTOGraphics/Manager/GraphicsManager.h"

using namespace KALTO;

namespace
{
// The cast drops the parameter list: the UI hook takes two pointers and the registration hook
// none, yet both end up as void*. Whoever calls an address must cast it back to the exact
// signature.
template <class Function> void* GraphicsHookAddress(Function* function)
{
    return reinterpret_cast<void*>(function);
}
} // namespace

void KALTOGraphicsInitializeForKALTO(Module& module)
{
    // The same text opens the names of the exported hooks, so the two have to change together.
    module.name = "KALTOGraphics";
    module.display_name = TranslatedString(Translator::DefaultLabel("KALTO Graphics"), String("KALTO Graphics"));
    module.version = "1.0.0";
    module.icon = "image";
    module.type = Module::e_library;
    module.website = String();
    module.description =
        TranslatedString(Translator::DefaultLabel("kalto_graphics_description"),
                         String("Includes Resources for showing 3D data and for interfacing with the graphics card."));
}

// Hooks with nothing to do still exist, so that their table entries hold a callable address.
void KALTOGraphicsSetupRegistrationForKALTO() {}
void KALTOGraphicsDefineModuleResourcesForKALTO(ModuleResourceManager*) {}
void KALTOGraphicsSetupMetatypesForKALTO() {}
void KALTOGraphicsRegisterUserSettingsForKALTO() {}
void KALTOGraphicsSetupFileStructureForKALTO() {}

void KALTOGraphicsSetupFactoriesForKALTO()
{
    // The setter only keeps the pointer: the factory stays for the program's life.
    GraphicsManagerFactory::SetDefaultFactory(new KALTOGraphicsManagerFactory);
}

void KALTOGraphicsSetUpdateCheckerForKALTO() {}
void KALTOGraphicsSetupManualsForKALTO() {}
void KALTOGraphicsSetupUIThemesForKALTO() {}
void KALTOGraphicsSetupUIForKALTO(QTModelManager*, QTWindowManager*) {}
void KALTOGraphicsFactoryResetKALTO() {}

void KALTO::AddKALTOGraphicsFunctionsToModuleManager()
{
    Module module("KALTOGraphics");
    KALTOGraphicsInitializeForKALTO(module);
    module.loaded_functions[ModuleEntryPoints::SetupRegistration] =
        GraphicsHookAddress(&KALTOGraphicsSetupRegistrationForKALTO);
    module.loaded_functions[ModuleEntryPoints::DefineModuleResources] =
        GraphicsHookAddress(&KALTOGraphicsDefineModuleResourcesForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupMetatypes] =
        GraphicsHookAddress(&KALTOGraphicsSetupMetatypesForKALTO);
    module.loaded_functions[ModuleEntryPoints::RegisterUserSettings] =
        GraphicsHookAddress(&KALTOGraphicsRegisterUserSettingsForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupFileStructure] =
        GraphicsHookAddress(&KALTOGraphicsSetupFileStructureForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupFactories] =
        GraphicsHookAddress(&KALTOGraphicsSetupFactoriesForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetUpdateChecker] =
        GraphicsHookAddress(&KALTOGraphicsSetUpdateCheckerForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupManuals] = GraphicsHookAddress(&KALTOGraphicsSetupManualsForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupUIThemes] =
        GraphicsHookAddress(&KALTOGraphicsSetupUIThemesForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupUI] = GraphicsHookAddress(&KALTOGraphicsSetupUIForKALTO);
    // The record is a local variable, so it has to be complete by this call.
    ModuleManager::AddModule(module);
}
