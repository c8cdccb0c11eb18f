#pragma once

// Entry points of the graphics module. The names are exported unmangled so that the module manager finds
// them by "<module><hook>"; the renderer module links the library as well, and both reach the same copy.

namespace KALTO
{
struct Module;
class ModuleResourceManager;
class QTModelManager;
class QTWindowManager;
} // namespace KALTO

#define KALTO_GRAPHICS_ENTRY extern "C" __attribute__((visibility("default")))

namespace KALTO
{
/// Builds the module record "KALTOGraphics" with its ten hooks and registers it with the module manager.
KALTO_GRAPHICS_ENTRY void AddKALTOGraphicsFunctionsToModuleManager();
} // namespace KALTO

/// Fills the record: name, display name, version, icon, kind and description.
KALTO_GRAPHICS_ENTRY void KALTOGraphicsInitializeForKALTO(KALTO::Module& module);
KALTO_GRAPHICS_ENTRY void KALTOGraphicsSetupRegistrationForKALTO();
KALTO_GRAPHICS_ENTRY void KALTOGraphicsDefineModuleResourcesForKALTO(KALTO::ModuleResourceManager* resources);
KALTO_GRAPHICS_ENTRY void KALTOGraphicsSetupMetatypesForKALTO();
KALTO_GRAPHICS_ENTRY void KALTOGraphicsRegisterUserSettingsForKALTO();
KALTO_GRAPHICS_ENTRY void KALTOGraphicsSetupFileStructureForKALTO();
/// Installs the graphics-manager factory as the default; it lives until the program ends.
KALTO_GRAPHICS_ENTRY void KALTOGraphicsSetupFactoriesForKALTO();
KALTO_GRAPHICS_ENTRY void KALTOGraphicsSetUpdateCheckerForKALTO();
KALTO_GRAPHICS_ENTRY void KALTOGraphicsSetupManualsForKALTO();
KALTO_GRAPHICS_ENTRY void KALTOGraphicsSetupUIThemesForKALTO();
KALTO_GRAPHICS_ENTRY void KALTOGraphicsSetupUIForKALTO(KALTO::QTModelManager* models, KALTO::QTWindowManager* windows);
/// Exported, but not entered in the hook table.
KALTO_GRAPHICS_ENTRY void KALTOGraphicsFactoryResetKALTO();
