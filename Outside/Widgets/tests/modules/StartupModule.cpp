// The plug-in module of the start-up test: every hook it exports writes "StartupModule:<hook>" to the
// journal; the file-structure and factories hooks add whether this is the first run.
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/Module.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "ModuleTestJournal.h"

#include <string>

// C linkage keeps the function names unmangled, so they can be looked up by name in the loaded
// module. Default visibility exports them even when the build hides symbols.
#define KALTO_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
void Record(char const* hook, std::string const& detail = std::string())
{
    // The hook name comes from the same constants the program declares, and the detail follows
    // without a separator, as in "(first run)" right after the name.
    KALTO::Testing::ModuleJournal::Record(std::string("StartupModule:") + hook + detail);
}

std::string FirstRun()
{
    // Asked anew at each call, so the journal shows the state at the moment the hook ran.
    return KALTO::ApplicationResource::IsFirstTimeRunning() ? "(first run)" : "(run before)";
}
} // namespace

KALTO_MODULE_EXPORT void StartupModuleInitializeForKALTO(KALTO::Module& module)
{
    Record(KALTO::ModuleEntryPoints::Initialize);
    // The one hook that also changes something: it fills in the version on the module it is given.
    module.version = "1.0.0";
}

KALTO_MODULE_EXPORT void StartupModuleSetupRegistrationForKALTO()
{
    Record(KALTO::ModuleEntryPoints::SetupRegistration);
}

KALTO_MODULE_EXPORT void StartupModuleSetupMetatypesForKALTO()
{
    Record(KALTO::ModuleEntryPoints::SetupMetatypes);
}

KALTO_MODULE_EXPORT void StartupModuleRegisterUserSettingsForKALTO()
{
    Record(KALTO::ModuleEntryPoints::RegisterUserSettings);
}

KALTO_MODULE_EXPORT void StartupModuleSetupFileStructureForKALTO()
{
    Record(KALTO::ModuleEntryPoints::SetupFileStructure, FirstRun());
}

KALTO_MODULE_EXPORT void StartupModuleSetupFactoriesForKALTO()
{
    Record(KALTO::ModuleEntryPoints::SetupFactories, FirstRun());
}

KALTO_MODULE_EXPORT void StartupModuleSetupManualsForKALTO()
{
    Record(KALTO::ModuleEntryPoints::SetupManuals);
}

KALTO_MODULE_EXPORT void StartupModuleSetUpdateCheckerForKALTO()
{
    Record(KALTO::ModuleEntryPoints::SetUpdateChecker);
}

KALTO_MODULE_EXPORT void StartupModuleSetupUIThemesForKALTO()
{
    Record(KALTO::ModuleEntryPoints::SetupUIThemes);
}

KALTO_MODULE_EXPORT void StartupModuleSetupUIForKALTO(KALTO::QTModelManager* models, KALTO::QTWindowManager* windows)
{
    // "(no managers)" needs both pointers to be null; a single null pointer is still recorded as
    // "(managers)".
    Record(KALTO::ModuleEntryPoints::SetupUI, models == nullptr && windows == nullptr ? "(no managers)" : "(managers)");
}

// The resource manager is left unnamed because only the call itself is recorded.
KALTO_MODULE_EXPORT void StartupModuleDefineModuleResourcesForKALTO(KALTO::ModuleResourceManager*)
{
    Record(KALTO::ModuleEntryPoints::DefineModuleResources);
}

// This name and the exit hook's do not end in "ForKALTO" like the others, so the spelling must be
// kept exactly.
KALTO_MODULE_EXPORT void StartupModuleFactoryResetKALTO()
{
    Record(KALTO::ModuleEntryPoints::FactoryReset);
}

KALTO_MODULE_EXPORT void StartupModuleOnKALTOExit()
{
    Record(KALTO::ModuleEntryPoints::OnExit);
}
