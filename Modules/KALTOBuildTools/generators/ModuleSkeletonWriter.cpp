/*
 * Generates a new module from text templates: DLLInfo.h, a module header and source, and a Visual
 * Studio project with its filters file. createModule() checks the name and the source folder,
 * works out the paths, stops if one exists, loads the boiler text and then writes the five files
 * in turn. Each write method gets its content from a text method, which joins template pieces and
 * fills their bracketed placeholders. include_qt selects the Qt pieces and has to keep its value
 * for the whole run, because header, source and project must agree.
 */
#include "Modules/KALTOBuildTools/generators/ModuleSkeletonWriter.h"

#include "Base/Errors/Exception.h"
#include "Base/Logging/InfoPipe.h"
#include "Modules/KALTOBuildTools/generators/FolderParameter.h"
#include "Modules/KALTOBuildTools/generators/SkeletonFile.h"
#include "Modules/KALTOBuildTools/generators/SkeletonNames.h"
#include "Modules/KALTOBuildTools/generators/VSProjectText.h"

namespace KALTO
{
namespace
{
// clang-format off
constexpr char const* DLLInfoTemplate = //
    "#pragma once\n"
    "#include <KALTOConfig.h>\n"
    "#ifdef _MSC_VER\n"
    "#   undef [define_name]_API\n"
    "\n"
    " //////////////////////////////////////////////////////////////////////////\n"
    " /* Define '[define_name]_API' to build a DLL of the library */\n"
    " //////////////////////////////////////////////////////////////////////////\n"
    "#   ifdef KALTO_STATIC_BUILD\n"
    "#       define [define_name]_API\n"
    "#       define [define_name]_T_API extern\n"
    "#   elif defined [define_name]_BUILD_DLL_EXPORT\n"
    "#       define [define_name]_API __declspec(dllexport)\n"
    "#       define [define_name]_T_API\n"
    "#       pragma warning (disable : 4251)\n"
    "#       pragma warning (disable : 4661)\n"
    "#       pragma warning (disable : 4251)\n"
    "\t//////////////////////////////////////////////////////////////////////////\n"
    "\t/* Define '[define_name]_API' before including [file_name] to link to [project_name] in\n"
    "\t * an external DLL under Windows. Default is static linkage. */\n"
    "\t //////////////////////////////////////////////////////////////////////////\n"
    "#   else\n"
    "#       define [define_name]_API __declspec(dllimport)\n"
    "#       define [define_name]_T_API\n"
    "#       pragma warning (disable : 4661)\n"
    "#       pragma warning (disable : 4251)\n"
    "#   endif\n"
    "\n"
    "#elif QT_BUILD\n"
    "#include <QtCore/QtGlobal>\n"
    "#   ifdef KALTO_STATIC_BUILD\n"
    "#       define [define_name]_API\n"
    "#       define [define_name]_T_API\n"
    "#   elif defined [define_name]_BUILD_DLL_EXPORT\n"
    "#       define [define_name]_API Q_DECL_EXPORT\n"
    "#       define [define_name]_T_API\n"
    "#   else\n"
    "#       define [define_name]_API Q_DECL_IMPORT\n"
    "#       define [define_name]_T_API\n"
    "#   endif\n"
    "#else\n"
    "\n"
    "#   define [define_name]_API __attribute__((visibility(\"default\")))\n"
    "#   define [define_name]_T_API\n"
    "#endif // (defined _MSC_VER)\n";

// Declares the functions the source template defines, so a name or parameter changed here has to
// change there too. The extern "C" block gives them unmangled names, which is why each carries the
// project name: two modules linked into one program would otherwise define the same symbol. The
// block is still open at the end of this piece.
constexpr char const* ModuleHeaderStart = //
    "#pragma once\n"
    "#include \"DLLInfo.h\"\n"
    "namespace KALTO\n"
    "{\n"
    "\tstruct Module;\n"
    "\tclass ModuleResourceManager;\n"
    "\tclass QTModelManager;\n"
    "\tclass QTWindowManager;\n"
    "\t[define_name]_API void Add[project_name]FunctionsToModuleManager();\n"
    "}\n"
    "extern \"C\" {\n"
    "\t[define_name]_API void [project_name]InitializeForKALTO(KALTO::Module& module);\n"
    "\t[define_name]_API void [project_name]SetupRegistrationForKALTO();\n"
    "\t[define_name]_API void [project_name]SetupMetatypesForKALTO();\n"
    "\t[define_name]_API void [project_name]DefineModuleResourcesForKALTO(KALTO::ModuleResourceManager* module_resources);\n"
    "\t[define_name]_API void [project_name]RegisterUserSettingsForKALTO();\n"
    "\t[define_name]_API void [project_name]SetupFileStructureForKALTO();\n"
    "\t[define_name]_API void [project_name]SetupFactoriesForKALTO();\n"
    "\t[define_name]_API void [project_name]FactoryResetKALTO();\n"
    "\t[define_name]_API void [project_name]OnKALTOExit();\n";

// Stands inside the extern "C" block left open above. These four declarations go in together with
// their definitions and their registration; one piece without the others would leave functions
// undeclared or undefined.
constexpr char const* ModuleHeaderQt = //
    "\t[define_name]_API void [project_name]SetUpdateCheckerForKALTO();\n"
    "\t[define_name]_API void [project_name]SetupManualsForKALTO();\n"
    "\t[define_name]_API void [project_name]SetupUIThemesForKALTO();\n"
    "\t[define_name]_API void [project_name]SetupUIForKALTO(KALTO::QTModelManager* model_manager, KALTO::QTWindowManager* window_manager);\n";

// Closes the extern "C" block in both variants. The text ends without a line break.
constexpr char const* ModuleHeaderEnd = //
    "}";

// The source lies in the module's Source folder, so two steps up lead to the root of the source
// tree. For "Scan Tools" the line includes "../../ScanTools/Headers/ScanToolsModule.h".
constexpr char const* SourceStart = //
    "#include \"../../[header_file]\"\n";

// The module header only forward-declares these two classes; the generated UI function needs the
// full types as soon as its body uses its parameters.
constexpr char const* SourceQtIncludes = //
    "#include <KALTO/QTModelManager.h>\n"
    "#include <KALTO/QTWindowManager.h>\n";

// Holds the definitions common to both variants. The module header included at the top has already
// declared them inside extern "C", so they keep that linkage without repeating it. [product_name]
// gets the name with its blanks for display, while the function names use the form without.
// Brackets such as [file] or [some data to use with Qt] are filled by no method here and reach the
// generated file as hints, so a new placeholder must not reuse such a text.
constexpr char const* SourceHooks = //
    "#include <KALTO/Translator.h>\n"
    "#include <KALTO/ModuleManager.h>\n"
    "#include <KALTO/ModuleResourceManager.h>\n"
    "#define MODULE_VERSION \"0.0.1\"\n"
    "using namespace KALTO;\n"
    "void [project_name]InitializeForKALTO(KALTO::Module& module)\n"
    "{\n"
    "\tmodule.display_name = _t(\"[product_name]\");\n"
    "\tmodule.version = MODULE_VERSION;\n"
    "\t//module.description = _td(\"[define_name_lower]_description\", \"description here\");\n"
    "\t//module.icon = \"path_to_resource_icon\";\n"
    "\t//module.type = Module::ModuleType::e_utility;\n"
    "\t//module.website = \"https://example.com\";\n"
    "\t//module.license = \"license_info\";\n"
    "\t//Uncomment below if you want this module to act as the main product.\n"
    "\t//ApplicationResource::application_name.set(_t(\"[product_name]\"));\n"
    "\t//ApplicationResource::application_version.set(MODULE_VERSION);\n"
    "}\n"
    "\n"
    "void [project_name]DefineModuleResourcesForKALTO(KALTO::ModuleResourceManager* module_resources)\n"
    "{\n"
    "\t//Use this function to add any non-dll resources to the application for packaging\n"
    "\t//Ex: module_resources->dependencies.add(ModuleDependency(DependecyType::e_executable, \"QtWebEngineProcess\", OSType::all, ConfigType::release, PlatformType::all));\n"
    "\t//Ex: module_resources->dependencies.add(ModuleDependency(DependecyType::e_library, \"Qt6WebEngineWidgetsd\", OSType::all, ConfigType::debug, PlatformType::all));\n"
    "\t//Ex: module_resources->dependencies.add(ModuleDependency(DependecyType::e_library, \"Qt6WebEngineWidgets\", OSType::all, ConfigType::release, PlatformType::all));\n"
    "\t//Ex: module_resources->dependencies.add(ModuleDependency(DependecyType::e_file, \"qtwebengine_resources.pak\", OSType::all, ConfigType::all, PlatformType::all));\n"
    "}\n"
    "\n"
    "void [project_name]SetupMetatypesForKALTO()\n"
    "{\n"
    "\t//Ex: qRegisterMetaType<[some data to use with Qt]>();\n"
    "}\n"
    "\n"
    "void [project_name]SetupRegistrationForKALTO()\n"
    "{\n"
    "}\n"
    "\n"
    "void [project_name]RegisterUserSettingsForKALTO()\n"
    "{\n"
    "\t//Use this function to register or set any user settings (ApplicationOption) for this module.\n"
    "\t//Example: WindowOptions::show_exit_in_touch.set(false, true);\n"
    "}\n"
    "\n"
    "void [project_name]SetupFileStructureForKALTO()\n"
    "{\n"
    "\t//Use this function to register unpack any files or create any needed folders\n"
    "\t//Ex: ApplicationSetup::CheckResource(\"Models/[file].kto\");\n"
    "}\n"
    "\n"
    "void [project_name]SetupFactoriesForKALTO()\n"
    "{\n"
    "\t//Use this function to register any file factories with Widgets/Headers/UpdateChecker\n"
    "\t//ApplicationSetup::CheckResource(\"Models/[file].kto\");\n"
    "}\n"
    "\n"
    "void [project_name]FactoryResetKALTO()\n"
    "{\n"
    "\t//Use this function to perform any operations to reset the settings to a factory default state.\n"
    "}\n"
    "\n"
    "void [project_name]OnKALTOExit()\n"
    "{\n"
    "\t//Use this function to perform any operations when KALTO is exited (saving settings, closing ports, etc)\n"
    "}\n"
    "\n";

// Definitions for the four Qt declarations of the header. They name QTModelManager and
// QTWindowManager without the namespace, which works because the piece before contains "using
// namespace KALTO".
constexpr char const* SourceQtHooks = //
    "void [project_name]SetUpdateCheckerForKALTO()\n"
    "{\n"
    "\t//Use this function to register any checks with Widgets/Headers/UpdateChecker\n"
    "}\n"
    "\n"
    "void [project_name]SetupManualsForKALTO()\n"
    "{\n"
    "\t//Use this function to register any manuals with KALTO/Headers/ManualManager.\n"
    "\t//Example: ManualManager::DefaultManager().addManual(Manual(_t([name]), \"[icon]\", \"[file_name].pdf\"));\n"
    "}\n"
    "\n"
    "void [project_name]SetupUIThemesForKALTO()\n"
    "{\n"
    "\t//Use this function to register any icon or color themes with Widgets/Headers/QTIconManager.h\n"
    "\t//Example:\n"
    "\t//IconThemeSettings icon_theme = YourIconTheme();\n"
    "\t//QTIconManager::addIconTheme(icon_theme);\n"
    "\t//if (ApplicationResource::IsFirstTimeRunning())\n"
    "\t//{\n"
    "\t\t//QTIconManager::setTheme(icon_theme);\n"
    "\t\t//KALTOProxyStyle::GlobalStyle()->saveINIOptions();\n"
    "\t//}\n"
    "}\n"
    "\n"
    "void [project_name]SetupUIForKALTO(QTModelManager* model_manager, QTWindowManager* window_manager)\n"
    "{\n"
    "\t//Use this function to setup the interface or make any changes to the model manager. Add ribbons/dialogs/etc here.\n"
    "}\n";

// Opens namespace KALTO and a function body that both stay open for the pieces after it. Each
// entry is stored under the function's name without the project prefix, so generated modules share
// keys such as "OnKALTOExit". The cast to void* drops the signature, so the compiler cannot notice
// a changed parameter list. InitializeForKALTO has no entry: it is called directly and sets the
// display name and version before the module is added.
constexpr char const* SourceRegistration = //
    "namespace KALTO\n"
    "{\n"
    "\tvoid Add[project_name]FunctionsToModuleManager()\n"
    "\t{\n"
    "\t\tModule module(\"[project_name]\");\n"
    "\t\t[project_name]InitializeForKALTO(module);\n"
    "\t\tmodule.loaded_functions.add(\"SetupRegistrationForKALTO\", (void*)[project_name]SetupRegistrationForKALTO);\n"
    "\t\tmodule.loaded_functions.add(\"DefineModuleResourcesForKALTO\", (void*)[project_name]DefineModuleResourcesForKALTO);\n"
    "\t\tmodule.loaded_functions.add(\"SetupMetatypesForKALTO\", (void*)[project_name]SetupMetatypesForKALTO);\n"
    "\t\tmodule.loaded_functions.add(\"RegisterUserSettingsForKALTO\", (void*)[project_name]RegisterUserSettingsForKALTO);\n"
    "\t\tmodule.loaded_functions.add(\"SetupFileStructureForKALTO\", (void*)[project_name]SetupFileStructureForKALTO);\n"
    "\t\tmodule.loaded_functions.add(\"SetupFactoriesForKALTO\", (void*)[project_name]SetupFactoriesForKALTO);\n"
    "\t\tmodule.loaded_functions.add(\"FactoryResetKALTO\", (void*)[project_name]FactoryResetKALTO);\n"
    "\t\tmodule.loaded_functions.add(\"OnKALTOExit\", (void*)[project_name]OnKALTOExit);\n";

constexpr char const* SourceQtRegistration = //
    "\t\tmodule.loaded_functions.add(\"SetUpdateCheckerForKALTO\", (void*)[project_name]SetUpdateCheckerForKALTO);\n"
    "\t\tmodule.loaded_functions.add(\"SetupManualsForKALTO\", (void*)[project_name]SetupManualsForKALTO);\n"
    "\t\tmodule.loaded_functions.add(\"SetupUIThemesForKALTO\", (void*)[project_name]SetupUIThemesForKALTO);\n"
    "\t\tmodule.loaded_functions.add(\"SetupUIForKALTO\", (void*)[project_name]SetupUIForKALTO);\n";

// AddModule comes last so that it receives the module with its functions already listed; the two
// braces close the function and the namespace opened by SourceRegistration.
constexpr char const* SourceEnd = //
    "\t\tModuleManager::AddModule(module);\n"
    "\t}\n"
    "}";

// clang-format on

String Filled(String text, char const* placeholder, String const& value)
{
    // Works on its own copy of the text. The closing bracket is part of the placeholder, so
    // filling [define_name] leaves [define_name_lower] untouched, whichever comes first.
    text.replace(String(placeholder), value);
    return text;
}
} // namespace

String ModuleSkeletonWriter::moduleName() const
{
    // The form used for function, file and folder names: "Scan Tools" gives "ScanTools".
    return SkeletonNames::WithoutBlanks(project_name);
}

String ModuleSkeletonWriter::defineName() const
{
    return SkeletonNames::DefineName(project_name);
}

void ModuleSkeletonWriter::send(String const& text, unsigned char level) const
{
    if (log != nullptr)
        log->addMessage(text, level);
}

String ModuleSkeletonWriter::dllInfoText(File const& file)
{
    // The boiler text goes in front before anything is filled, so a placeholder in it is filled as
    // well.
    String text = boiler.textFor(file, log);
    // The template's line that defines [define_name]_API as __declspec(dllexport) is the kind
    // IncludeGenerator::findExportMacro() looks for. The macro must stay the word right before the
    // attribute, or the generator takes a wrong name for it.
    text.append(DLLInfoTemplate);
    text = Filled(text, "[define_name]", defineName());
    // The name keeps its blanks here, which does no harm because the template uses it only inside
    // a comment.
    text = Filled(text, "[project_name]", project_name);
    return Filled(text, "[file_name]", file.getPath(File::NAME | File::EXTENSION));
}

String ModuleSkeletonWriter::moduleHeaderText(File const& file)
{
    String text = boiler.textFor(file, log);
    text.append(ModuleHeaderStart);
    if (include_qt)
        text.append(ModuleHeaderQt);
    text.append(ModuleHeaderEnd);
    text = Filled(text, "[define_name]", defineName());
    text = Filled(text, "[project_name]", moduleName());
    return Filled(text, "[file_name]", file.getPath(File::NAME | File::EXTENSION));
}

String ModuleSkeletonWriter::moduleSourceText(File const& file)
{
    String text = boiler.textFor(file, log);
    text.append(SourceStart);
    // include_qt is asked three times because includes, definitions and registration belong in
    // different places: the registration lines must fall inside a function body, where the
    // definitions cannot stand.
    if (include_qt)
        text.append(SourceQtIncludes);
    text.append(SourceHooks);
    if (include_qt)
        text.append(SourceQtHooks);
    text.append(SourceRegistration);
    if (include_qt)
        text.append(SourceQtRegistration);
    text.append(SourceEnd);
    String const define = defineName();
    String const module = moduleName();
    text = Filled(text, "[define_name]", define);
    text = Filled(text, "[define_name_lower]", define.toLower());
    text = Filled(text, "[product_name]", project_name);
    text = Filled(text, "[project_name]", module);
    text = Filled(text, "[file_name]", file.getPath(File::NAME | File::EXTENSION));
    return Filled(text, "[header_file]", String(module).append("/Headers/").append(module).append("Module.h"));
}

String ModuleSkeletonWriter::projectFileText(String text, File const& file) const
{
    String const module = moduleName();
    text = Filled(text, "[define_name]", defineName());
    text = Filled(text, "[project_name]", module);
    text = Filled(text, "[file_name]", file.getPath(File::NAME | File::EXTENSION));
    return Filled(text, "[header_file]", String(module).append("/").append(module).append("Module.h"));
}

String ModuleSkeletonWriter::vsProjectText(File const& file) const
{
    return projectFileText(VSProjectText(include_qt), file);
}

String ModuleSkeletonWriter::vsFiltersText(File const& file) const
{
    return projectFileText(VSFiltersText(include_qt), file);
}

void ModuleSkeletonWriter::writeDLLInfo(File const& file)
{
    send(String("Creating DLL Info: ").append(file.getPath()), 10);
    // An exception from the writing is not caught here; it ends the sequence in createModule().
    SkeletonFile::Write(file, dllInfoText(file), false);
}

void ModuleSkeletonWriter::writeModuleHeader(File const& file)
{
    send(String("Creating Module Header: ").append(file.getPath()), 10);
    SkeletonFile::Write(file, moduleHeaderText(file), false);
}

void ModuleSkeletonWriter::writeModuleSource(File const& file)
{
    send(String("Creating Module Source: ").append(file.getPath()), 10);
    SkeletonFile::Write(file, moduleSourceText(file), false);
}

void ModuleSkeletonWriter::writeVSProject(File const& file)
{
    send(String("Creating VS Project: ").append(file.getPath()), 10);
    // Only the two Visual Studio files take the line end step; the C++ files are handed over with
    // the "\n" of their templates.
    SkeletonFile::Write(file, SkeletonFile::WithWindowsLineEnds(vsProjectText(file)), false);
}

void ModuleSkeletonWriter::writeVSFilters(File const& file)
{
    SkeletonFile::Write(file, SkeletonFile::WithWindowsLineEnds(vsFiltersText(file)), false);
}

bool ModuleSkeletonWriter::createModule()
{
    if (SkeletonNames::IsBlank(project_name))
    {
        send("Project Name must be specified", 150);
        return false;
    }
    // The name goes into function names, macros and paths, so it is refused before any of them is
    // built.
    if (!SkeletonNames::IsIdentifierName(project_name))
    {
        send(String("Invalid name: ").append(project_name), 150);
        return false;
    }
    // An empty or unresolved root would put the module below the current folder.
    if (!FolderParameter::IsUsable("source_folder", source_folder.getPath(), log))
        return false;
    String const module = moduleName();
    auto folder = [this](String const& relative)
    {
        File path = source_folder;
        path.expandEnvironmentalVars();
        path.appendPath(relative);
        return path;
    };
    String const sep = File::PathSepS;
    // For "Scan Tools" the files below the source folder are ScanTools/Headers/DLLInfo.h,
    // ScanTools/Headers/ScanToolsModule.h, ScanTools/Source/ScanToolsModule.cpp and, in
    // VS/ScanTools, ScanTools.vcxproj and ScanTools.vcxproj.filters. The trailing separator marks
    // the first four paths as folders.
    File const module_folder = folder(String(module).append(sep));
    File const headers = folder(String(module).append(sep).append("Headers").append(sep));
    File const sources = folder(String(module).append(sep).append("Source").append(sep));
    File const vs_folder = folder(String("VS").append(sep).append(module).append(sep));
    // appendPath() changes the object it is called on, so each file path starts from a fresh File
    // and the folder paths stay as they are.
    File const dll_info = File(headers.getPath()).appendPath("DLLInfo.h");
    File const header = File(headers.getPath()).appendPath(String(module).append("Module.h"));
    File const source = File(sources.getPath()).appendPath(String(module).append("Module.cpp"));
    File const project = File(vs_folder.getPath()).appendPath(String(module).append(".vcxproj"));
    File const filters = File(vs_folder.getPath()).appendPath(String(module).append(".vcxproj.filters"));

    // An existing module is never overwritten, whether or not it has a Visual Studio project.
    for (File const* existing : {&module_folder, &vs_folder, &dll_info, &header, &source, &project, &filters})
    {
        // One hit is enough, so even an empty folder with the module's name refuses the run.
        // Testing all paths before the first write keeps new files from being mixed into an old
        // module.
        if (existing->exists())
        {
            send("Module Exists!", 150);
            return false;
        }
    }
    // Has to come before the first write, because DLLInfo.h, the header and the source begin with
    // the boiler text. load() is given the log, and no message is added here.
    if (!boiler.load(log))
        return false;
    // The first exception ends the sequence. Files written before it stay, and a new run then
    // stops at the existence check until they are removed.
    try
    {
        writeDLLInfo(dll_info);
        writeModuleHeader(header);
        writeModuleSource(source);
        writeVSProject(project);
        writeVSFilters(filters);
    }
    catch (Exception const& error)
    {
        send(error.message().translation(), 150);
        return false;
    }
    return true;
}
} // namespace KALTO
