#pragma once
// Entry points of the renderer module. The names are exported unmangled so that the module manager finds them
// by "<module><hook>".
namespace KALTO
{
struct Module;
class ModuleResourceManager;
class QTModelManager;
class QTWindowManager;

/// Whether the "Vulkan Init" thread has finished (or was never started).
[[nodiscard]] bool GpuRendererInitDone();
} // namespace KALTO

#define KALTO_GPURENDERER_ENTRY extern "C" __attribute__((visibility("default")))

namespace KALTO
{
/// Builds the module record "GpuRenderer" with its ten hooks and registers it with the module manager.
KALTO_GPURENDERER_ENTRY void AddGpuRendererFunctionsToModuleManager();
} // namespace KALTO

/// Fills the record: name, display name, version, icon, kind, web link and description.
KALTO_GPURENDERER_ENTRY void GpuRendererInitializeForKALTO(KALTO::Module& module);
KALTO_GPURENDERER_ENTRY void GpuRendererSetupRegistrationForKALTO();
/// Declares every operating system but wasm, then the Vulkan library, the module's Qt resource file and its
/// source folder.
KALTO_GPURENDERER_ENTRY void GpuRendererDefineModuleResourcesForKALTO(KALTO::ModuleResourceManager* resources);
KALTO_GPURENDERER_ENTRY void GpuRendererSetupMetatypesForKALTO();
KALTO_GPURENDERER_ENTRY void GpuRendererRegisterUserSettingsForKALTO();
/// Registers the module's Qt resource file unless resources are fetched remotely.
KALTO_GPURENDERER_ENTRY void GpuRendererSetupFileStructureForKALTO();
/// Adds the Vulkan view factory and makes the default Vulkan device the default graphics device.
KALTO_GPURENDERER_ENTRY void GpuRendererSetupFactoriesForKALTO();
KALTO_GPURENDERER_ENTRY void GpuRendererSetUpdateCheckerForKALTO();
KALTO_GPURENDERER_ENTRY void GpuRendererSetupManualsForKALTO();
KALTO_GPURENDERER_ENTRY void GpuRendererSetupUIThemesForKALTO();
/// In multithreaded mode, 500 ms later, prepares the device and the manager's session on the "Vulkan Init"
/// thread.
KALTO_GPURENDERER_ENTRY void GpuRendererSetupUIForKALTO(KALTO::QTModelManager* manager,
                                                        KALTO::QTWindowManager* windows);
/// Exported, but not entered in the hook table.
KALTO_GPURENDERER_ENTRY void GpuRendererFactoryResetKALTO();
/// Joins the "Vulkan Init" thread.
KALTO_GPURENDERER_ENTRY void GpuRendererOnKALTOExit();
