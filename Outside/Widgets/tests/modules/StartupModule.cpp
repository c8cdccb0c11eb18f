// The plug-in module of the start-up test: every hook it exports writes "StartupModule:<hook>" to the
// journal; the file-structure and factories hooks add whether this is the first run.
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/Module.h"
#include "ModuleTestJournal.h"

#include <string>

#define KALTO_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
void Record(char const* hook, std::string const& detail = std::string())
{
    KALTO::Testing::ModuleJournal::Record(std::string("StartupModule:") + hook + detail);
}

std::string FirstRun()
{
    return KALTO::ApplicationResource::IsFirstTimeRunning() ? "(first run)" : "(run before)";
}
} // namespace

KALTO_MODULE_EXPORT void StartupModuleInitializeForKALTO(KALTO::Module& module)
{
    Record("InitializeForKALTO");
    module.version = "1.0.0";
}

KALTO_MODULE_EXPORT void StartupModuleSetupRegistrationForKALTO()
{
    Record("SetupRegistrationForKALTO");
}

KALTO_MODULE_EXPORT void StartupModuleSetupMetatypesForKALTO()
{
    Record("SetupMetatypesForKALTO");
}

KALTO_MODULE_EXPORT void StartupModuleRegisterUserSettingsForKALTO()
{
    Record("RegisterUserSettingsForKALTO");
}

KALTO_MODULE_EXPORT void StartupModuleSetupFileStructureForKALTO()
{
    Record("SetupFileStructureForKALTO", FirstRun());
}

KALTO_MODULE_EXPORT void StartupModuleSetupFactoriesForKALTO()
{
    Record("SetupFactoriesForKALTO", FirstRun());
}

KALTO_MODULE_EXPORT void StartupModuleSetupManualsForKALTO()
{
    Record("SetupManualsForKALTO");
}

KALTO_MODULE_EXPORT void StartupModuleSetUpdateCheckerForKALTO()
{
    Record("SetUpdateCheckerForKALTO");
}

KALTO_MODULE_EXPORT void StartupModuleSetupUIThemesForKALTO()
{
    Record("SetupUIThemesForKALTO");
}

KALTO_MODULE_EXPORT void StartupModuleSetupUIForKALTO(KALTO::QTModelManager* models, KALTO::QTWindowManager* windows)
{
    Record("SetupUIForKALTO", models == nullptr && windows == nullptr ? "(no managers)" : "(managers)");
}

KALTO_MODULE_EXPORT void StartupModuleDefineModuleResourcesForKALTO(KALTO::ModuleResourceManager*)
{
    Record("DefineModuleResourcesForKALTO");
}

KALTO_MODULE_EXPORT void StartupModuleFactoryResetKALTO()
{
    Record("FactoryResetKALTO");
}

KALTO_MODULE_EXPORT void StartupModuleOnKALTOExit()
{
    Record("OnKALTOExit");
}
