#pragma once

// Entry points of the device panels library as a module of the module manager. The hooks are exported under
// plain names ("DevicePanels<hook>") so that the module manager finds them in the module file; the library is
// linked by other deliverables as well, and both ways reach the same loaded copy.

namespace KALTO
{
struct Module;
class ModuleResourceManager;
class QTModelManager;
class QTWindowManager;

/// Builds the module record "DevicePanels" with its eleven hooks and registers it with the module manager.
__attribute__((visibility("default"))) void AddDevicePanelsFunctionsToModuleManager();
} // namespace KALTO

#define KALTO_DEVICEPANELS_ENTRY extern "C" __attribute__((visibility("default")))

/// Fills the record's display name, version, description, icon, kind ("Utilities") and website.
KALTO_DEVICEPANELS_ENTRY void DevicePanelsInitializeForKALTO(KALTO::Module& module);
/// Appends the one dependency of the module: the device library "Hardware", release configuration only.
KALTO_DEVICEPANELS_ENTRY void DevicePanelsDefineModuleResourcesForKALTO(KALTO::ModuleResourceManager* resources);
/// Makes the magnetometer calibration dialog the calibration action of every alignment widget, and a tab of the
/// properties dialog of every magnetic calibration record. The window manager is not used.
KALTO_DEVICEPANELS_ENTRY void DevicePanelsSetupUIForKALTO(KALTO::QTModelManager* models,
                                                          KALTO::QTWindowManager* windows);
// The other hooks have nothing to do: the options register themselves when the library is loaded.
KALTO_DEVICEPANELS_ENTRY void DevicePanelsSetupRegistrationForKALTO();
KALTO_DEVICEPANELS_ENTRY void DevicePanelsSetupMetatypesForKALTO();
KALTO_DEVICEPANELS_ENTRY void DevicePanelsRegisterUserSettingsForKALTO();
KALTO_DEVICEPANELS_ENTRY void DevicePanelsSetupFileStructureForKALTO();
KALTO_DEVICEPANELS_ENTRY void DevicePanelsSetupFactoriesForKALTO();
KALTO_DEVICEPANELS_ENTRY void DevicePanelsSetUpdateCheckerForKALTO();
KALTO_DEVICEPANELS_ENTRY void DevicePanelsSetupManualsForKALTO();
KALTO_DEVICEPANELS_ENTRY void DevicePanelsSetupUIThemesForKALTO();
KALTO_DEVICEPANELS_ENTRY void DevicePanelsOnKALTOExit();
/// Exported only: the record does not name it among its hooks.
KALTO_DEVICEPANELS_ENTRY void DevicePanelsFactoryResetKALTO();
