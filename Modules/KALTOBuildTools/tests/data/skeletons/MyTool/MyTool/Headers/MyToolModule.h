//////////////////////////////////////////////////////////
// MyToolModule of MyTool
// Authors: Test Author
// Included in API: True
//////////////////////////////////////////////////////////

#pragma once
#include "DLLInfo.h"
namespace KALTO
{
	// Forward declarations suffice here, since the functions below take Module by reference and
	// ModuleResourceManager by pointer.
	struct Module;
	class ModuleResourceManager;
	class QTModelManager;
	class QTWindowManager;
	MY_TOOL_API void AddMyToolFunctionsToModuleManager();
}
extern "C" {
	// C linkage keeps these names unmangled, so they can be looked up by plain text; it also means
	// none of them can be overloaded.
	MY_TOOL_API void MyToolInitializeForKALTO(KALTO::Module& module);
	MY_TOOL_API void MyToolSetupRegistrationForKALTO();
	MY_TOOL_API void MyToolSetupMetatypesForKALTO();
	MY_TOOL_API void MyToolDefineModuleResourcesForKALTO(KALTO::ModuleResourceManager* module_resources);
	MY_TOOL_API void MyToolRegisterUserSettingsForKALTO();
	MY_TOOL_API void MyToolSetupFileStructureForKALTO();
	MY_TOOL_API void MyToolSetupFactoriesForKALTO();
	MY_TOOL_API void MyToolFactoryResetKALTO();
	MY_TOOL_API void MyToolOnKALTOExit();
}
