//////////////////////////////////////////////////////////
// MyToolModule of MyTool
// Authors: Test Author
// Included in API: True
//////////////////////////////////////////////////////////

#include "../../MyTool/Headers/MyToolModule.h"
#include <KALTO/QTModelManager.h>
#include <KALTO/QTWindowManager.h>
#include <KALTO/Translator.h>
#include <KALTO/ModuleManager.h>
#include <KALTO/ModuleResourceManager.h>
#define MODULE_VERSION "0.0.1"
using namespace KALTO;
void MyToolInitializeForKALTO(KALTO::Module& module)
{
	module.display_name = _t("My Tool");
	module.version = MODULE_VERSION;
	//module.description = _td("my_tool_description", "description here");
	//module.icon = "path_to_resource_icon";
	//module.type = Module::ModuleType::e_utility;
	//module.website = "https://example.com";
	//module.license = "license_info";
	//Uncomment below if you want this module to act as the main product.
	//ApplicationResource::application_name.set(_t("My Tool"));
	//ApplicationResource::application_version.set(MODULE_VERSION);
}

void MyToolDefineModuleResourcesForKALTO(KALTO::ModuleResourceManager* module_resources)
{
	//Use this function to add any non-dll resources to the application for packaging
	//Ex: module_resources->dependencies.add(ModuleDependency(DependecyType::e_executable, "QtWebEngineProcess", OSType::all, ConfigType::release, PlatformType::all));
	//Ex: module_resources->dependencies.add(ModuleDependency(DependecyType::e_library, "Qt6WebEngineWidgetsd", OSType::all, ConfigType::debug, PlatformType::all));
	//Ex: module_resources->dependencies.add(ModuleDependency(DependecyType::e_library, "Qt6WebEngineWidgets", OSType::all, ConfigType::release, PlatformType::all));
	//Ex: module_resources->dependencies.add(ModuleDependency(DependecyType::e_file, "qtwebengine_resources.pak", OSType::all, ConfigType::all, PlatformType::all));
}

void MyToolSetupMetatypesForKALTO()
{
	//Ex: qRegisterMetaType<[some data to use with Qt]>();
}

void MyToolSetupRegistrationForKALTO()
{
}

void MyToolRegisterUserSettingsForKALTO()
{
	//Use this function to register or set any user settings (ApplicationOption) for this module.
	//Example: WindowOptions::show_exit_in_touch.set(false, true);
}

void MyToolSetupFileStructureForKALTO()
{
	//Use this function to register unpack any files or create any needed folders
	//Ex: ApplicationSetup::CheckResource("Models/[file].kto");
}

void MyToolSetupFactoriesForKALTO()
{
	//Use this function to register any file factories with Widgets/Headers/UpdateChecker
	//ApplicationSetup::CheckResource("Models/[file].kto");
}

void MyToolFactoryResetKALTO()
{
	//Use this function to perform any operations to reset the settings to a factory default state.
}

void MyToolOnKALTOExit()
{
	//Use this function to perform any operations when KALTO is exited (saving settings, closing ports, etc)
}

void MyToolSetUpdateCheckerForKALTO()
{
	//Use this function to register any checks with Widgets/Headers/UpdateChecker
}

void MyToolSetupManualsForKALTO()
{
	//Use this function to register any manuals with KALTO/Headers/ManualManager.
	//Example: ManualManager::DefaultManager().addManual(Manual(_t([name]), "[icon]", "MyToolModule.cpp.pdf"));
}

void MyToolSetupUIThemesForKALTO()
{
	//Use this function to register any icon or color themes with Widgets/Headers/QTIconManager.h
	//Example:
	//IconThemeSettings icon_theme = YourIconTheme();
	//QTIconManager::addIconTheme(icon_theme);
	//if (ApplicationResource::IsFirstTimeRunning())
	//{
		//QTIconManager::setTheme(icon_theme);
		//KALTOProxyStyle::GlobalStyle()->saveINIOptions();
	//}
}

void MyToolSetupUIForKALTO(QTModelManager* model_manager, QTWindowManager* window_manager)
{
	//Use this function to setup the interface or make any changes to the model manager. Add ribbons/dialogs/etc here.
}
namespace KALTO
{
	void AddMyToolFunctionsToModuleManager()
	{
		Module module("MyTool");
		MyToolInitializeForKALTO(module);
		module.loaded_functions.add("SetupRegistrationForKALTO", (void*)MyToolSetupRegistrationForKALTO);
		module.loaded_functions.add("DefineModuleResourcesForKALTO", (void*)MyToolDefineModuleResourcesForKALTO);
		module.loaded_functions.add("SetupMetatypesForKALTO", (void*)MyToolSetupMetatypesForKALTO);
		module.loaded_functions.add("RegisterUserSettingsForKALTO", (void*)MyToolRegisterUserSettingsForKALTO);
		module.loaded_functions.add("SetupFileStructureForKALTO", (void*)MyToolSetupFileStructureForKALTO);
		module.loaded_functions.add("SetupFactoriesForKALTO", (void*)MyToolSetupFactoriesForKALTO);
		module.loaded_functions.add("FactoryResetKALTO", (void*)MyToolFactoryResetKALTO);
		module.loaded_functions.add("OnKALTOExit", (void*)MyToolOnKALTOExit);
		module.loaded_functions.add("SetUpdateCheckerForKALTO", (void*)MyToolSetUpdateCheckerForKALTO);
		module.loaded_functions.add("SetupManualsForKALTO", (void*)MyToolSetupManualsForKALTO);
		module.loaded_functions.add("SetupUIThemesForKALTO", (void*)MyToolSetupUIThemesForKALTO);
		module.loaded_functions.add("SetupUIForKALTO", (void*)MyToolSetupUIForKALTO);
		ModuleManager::AddModule(module);
	}
}