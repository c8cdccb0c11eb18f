#pragma once

// Entry points of the build-tools module. The module manager finds each hook by "KALTOBuildTools<hook>", so
// the names are exported unmangled; the registration function is for hosts that link the module instead.

namespace KALTO
{
struct Module;
class QTModelManager;
class QTWindowManager;
} // namespace KALTO

#define KALTO_BUILDTOOLS_ENTRY extern "C" __attribute__((visibility("default")))

namespace KALTO
{
/// Builds the module record "KALTOBuildTools", runs its initialisation on it, enters the ten hooks and hands
/// the record to the module manager (a record registered earlier under the name stays).
KALTO_BUILDTOOLS_ENTRY void AddKALTOBuildToolsFunctionsToModuleManager();
} // namespace KALTO

/// Fills the record's texts and kind, installs the module's run host and names the application "KALTO
/// Workbench" 0.0.7 unless it already has a name.
KALTO_BUILDTOOLS_ENTRY void KALTOBuildToolsInitializeForKALTO(KALTO::Module& module);
/// Turns multiple property dialogs on, by default and now.
KALTO_BUILDTOOLS_ENTRY void KALTOBuildToolsRegisterUserSettingsForKALTO();
/// There is no update service for the module: nothing is installed, and the about dialog shows no update row.
KALTO_BUILDTOOLS_ENTRY void KALTOBuildToolsSetUpdateCheckerForKALTO();
/// Enables the Visual Build importer and the project format.
KALTO_BUILDTOOLS_ENTRY void KALTOBuildToolsSetupFactoriesForKALTO();
/// Points the MSBuild option at the installed MSBuild, when one is found.
KALTO_BUILDTOOLS_ENTRY void KALTOBuildToolsSetupFileStructureForKALTO();
/// Adds the "API Info" manual.
KALTO_BUILDTOOLS_ENTRY void KALTOBuildToolsSetupManualsForKALTO();
/// Without a window manager nothing; else the command-line run of build actions, which ends the process when
/// the command line names any.
KALTO_BUILDTOOLS_ENTRY void KALTOBuildToolsSetupUIForKALTO(KALTO::QTModelManager* models,
                                                           KALTO::QTWindowManager* windows);
/// Cancels the build runs still in progress and gives them at most 5 s to end.
KALTO_BUILDTOOLS_ENTRY void KALTOBuildToolsOnKALTOExit();
// The hooks with nothing to do: one shared empty function under three names. The platform passes the
// resources hook its resource manager, which the empty function never reads.
KALTO_BUILDTOOLS_ENTRY void KALTOBuildToolsDefineModuleResourcesForKALTO();
KALTO_BUILDTOOLS_ENTRY void KALTOBuildToolsFactoryResetKALTO();
KALTO_BUILDTOOLS_ENTRY void KALTOBuildToolsSetupUIThemesForKALTO();
