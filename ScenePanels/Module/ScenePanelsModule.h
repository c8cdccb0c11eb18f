#pragma once

// Entry points of the camera-view library as a module of the module manager. The names are exported
// unmangled so that the module manager finds them by "<module><hook>"; the library is linked by other
// deliverables as well, and both ways reach the same loaded copy.

namespace KALTO
{
struct Module;
class ModuleResourceManager;
class QTModelManager;
class QTWindowManager;
} // namespace KALTO

#define KALTO_SCENEPANELS_ENTRY extern "C" __attribute__((visibility("default")))

/// Sets the display name ("Scene Panels") and the version ("0.0.1") of the record.
KALTO_SCENEPANELS_ENTRY void ScenePanelsInitializeForKALTO(KALTO::Module& module);
// The start-up hooks have nothing to do here: the options register themselves when the library is loaded,
// and factories and resolvers are registered by their users.
KALTO_SCENEPANELS_ENTRY void ScenePanelsSetupRegistrationForKALTO();
KALTO_SCENEPANELS_ENTRY void ScenePanelsDefineModuleResourcesForKALTO(KALTO::ModuleResourceManager* resources);
KALTO_SCENEPANELS_ENTRY void ScenePanelsSetupMetatypesForKALTO();
KALTO_SCENEPANELS_ENTRY void ScenePanelsRegisterUserSettingsForKALTO();
KALTO_SCENEPANELS_ENTRY void ScenePanelsSetupFileStructureForKALTO();
KALTO_SCENEPANELS_ENTRY void ScenePanelsSetupFactoriesForKALTO();
KALTO_SCENEPANELS_ENTRY void ScenePanelsFactoryResetKALTO();
KALTO_SCENEPANELS_ENTRY void ScenePanelsOnKALTOExit();
KALTO_SCENEPANELS_ENTRY void ScenePanelsSetUpdateCheckerForKALTO();
KALTO_SCENEPANELS_ENTRY void ScenePanelsSetupManualsForKALTO();
KALTO_SCENEPANELS_ENTRY void ScenePanelsSetupUIThemesForKALTO();
KALTO_SCENEPANELS_ENTRY void ScenePanelsSetupUIForKALTO(KALTO::QTModelManager* models, KALTO::QTWindowManager* windows);
/// Builds the module record "ScenePanels" with its twelve hooks and registers it with the module manager.
KALTO_SCENEPANELS_ENTRY void AddScenePanelsFunctionsToModuleManager();
