/*
 * Keeps the registry of plug-in modules: a list file gives names, names become libraries, and
 * libraries become records in modules, with ordered_modules remembering the order. Hook calls walk
 * that order and look the records up by name. The on/off switches travel between the records and
 * modules.ini under keys made of the module name and a suffix. All state is static, so the main
 * program's module name has to be set before the settings are read or saved, because it decides
 * their folder.
 */
#include "Base/Application/ModuleManager.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/Scanner.h"
#include "Base/Platform/DynamicLibrary.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Settings/INIObject.h"
#include "Base/Text/Translator.h"

#include <exception>
#include <optional>
#include <string>

namespace KALTO
{
String ModuleManager::main_program_module_name = "KALTO";
Dictionary<String, Module> ModuleManager::modules;
Buffer<String> ModuleManager::ordered_modules;
Dictionary<String, bool> ModuleManager::module_active_list;
ModuleManager::ErrorCallback ModuleManager::s_error_callback;

namespace
{
String const EnabledSuffix = "_enabled";
String const UserNameKey = "username";

/// A switch value: "T", "true", "1", "yes" or "on" and "F", "false", "0", "no" or "off", in any letter
/// case. Anything else is no switch value at all and leaves the switch at its default (on): a damaged
/// file must not switch a module off for good.
std::optional<bool> ReadSwitch(String const& value)
{
    // Lowering the text once lets both lists hold lower-case spellings only: "Yes" and "YES" both
    // match "yes".
    String const text = value.toLower();
    for (char const* on : {"t", "true", "1", "yes", "on"})
        if (text == String(on))
            return true;
    for (char const* off : {"f", "false", "0", "no", "off"})
        if (text == String(off))
            return false;
    // An empty result differs from false: callers then store nothing and leave the record as it
    // was.
    return std::nullopt;
}

/// Module names become file names and symbol prefixes: only plain name characters, and no
/// leading "." (which would name a hidden file or reach a parent folder).
bool IsSafeModuleName(String const& name)
{
    // The empty test must come first, since name[0] needs at least one character.
    if (name.isEmpty() || name[0] == '.')
        return false;
    for (unsigned int i = 0; i < name.size(); ++i)
    {
        char const c = name[i];
        // No "/" gets through, so a name cannot point into another folder; "." is fine after the
        // first place, as in "Plot.v2".
        bool const ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

/// Whether the library, links resolved, lies inside the folder, links resolved: a link in the
/// module folder must not load code from elsewhere.
bool LiesInsideFolder(std::string const& library, std::string const& folder)
{
    std::string real_library;
    std::string real_folder;
    // A path that cannot be resolved counts as lying outside, so the library is skipped.
    if (!Platform::ResolveRealPath(library, real_library) || !Platform::ResolveRealPath(folder, real_folder))
        return false;
    // The closing slash makes the prefix end at a folder boundary. Without it, folder "/m/Mod"
    // would also accept "/m/Module2/x.so".
    if (real_folder.empty() || real_folder.back() != '/')
        real_folder.push_back('/');
    // The strict size test rules out the folder itself and guarantees that a whole prefix is there
    // to compare.
    return real_library.size() > real_folder.size() && real_library.compare(0, real_folder.size(), real_folder) == 0;
}
} // namespace

// The path ends with a separator so that callers can append a file name directly. With the default
// name it ends in "KALTO/Modules/KALTO/".
File ModuleManager::MainModuleFolder()
{
    String path = FileResource::OSUserDataFolder().getPath();
    path.append("KALTO");
    path.append(File::PathSepS);
    path.append("Modules");
    path.append(File::PathSepS);
    path.append(main_program_module_name);
    path.append(File::PathSepS);
    return File(path);
}

void ModuleManager::SetMainProgramModuleName(String const& name)
{
    main_program_module_name = name;
}

void ModuleManager::FindModules(File const& folder)
{
    String list = folder.getPath();
    list.append("ModuleList");
    FindModules(File(list), folder);
}

void ModuleManager::FindModules(File const& list_file, File const& folder)
{
    if (!list_file.exists())
        return;
    Buffer<String> names;
    {
        // The scanner lives only in this block, so it is gone before any module code runs.
        Scanner scanner(list_file, '|', File::READ_TEXT);
        String line;
        while (scanner.nextLine(line, true))
        {
            // Takes the text before the first bar: "Plot|2|x" gives "Plot", and a line without a
            // bar is taken whole. An empty name is still added here and dropped later by
            // IsSafeModuleName.
            unsigned int end = 0;
            while (end < line.size() && line[end] != '|')
                ++end;
            String name(line.c_str(), end);
            if (!name.isEmpty() && name[0] == '#')
                continue;
            names.add(name);
        }
    }
    FindModules(names, folder);
}

void ModuleManager::FindModules(Buffer<String> const& names, File const& folder)
{
    std::string const folder_path = Platform::AbsolutePath(folder.getPath().c_str());
    for (String const& name : names)
    {
        // A name listed twice loads once, because the first pass has registered it by then. If
        // that first load failed, the second entry tries again.
        if (modules.find(name) != modules.end())
            continue;
        if (!IsSafeModuleName(name))
            continue;
        String path = folder.getPath();
        path.append(name);
        path.append(".so");
        File const library(path);
        if (!library.exists())
            continue;
        // This check has to stay ahead of the Module constructor: loading a shared library already
        // runs its initialisers, so a later refusal would come too late.
        std::string const absolute = Platform::AbsolutePath(path.c_str());
        if (!LiesInsideFolder(absolute, folder_path))
            continue;

        // Declared outside the lambda so that the loaded record outlives the guarded call. If the
        // constructor throws and a callback is set, the loop goes on with the next name; without
        // one the exception ends the loop, and modules registered earlier stay.
        Module module;
        bool const built = Guarded([&] { module = Module(name, library); });
        if (!built || !module.isValid())
            continue;
        ordered_modules.add(name);
        modules.emplace(name, std::move(module));
    }
}

// Not run through Guarded, so a failing constructor throws to the caller even when a callback is
// set. Neither container has been changed at that point.
void ModuleManager::AddModule(File const& library)
{
    if (!library.exists())
        return;
    String const name = library.getPath(File::NAME);
    Module module(name, library);
    if (!module.isValid())
        return;
    ordered_modules.add(name);
    modules.emplace(name, std::move(module));
}

void ModuleManager::AddModule(Module const& module)
{
    ordered_modules.add(module.name);
    // emplace keeps a record that is already registered under the name.
    modules.emplace(module.name, module);
}

void ModuleManager::SetupModuleRegistration()
{
    CallModuleFunction(ModuleEntryPoints::SetupRegistration);
}

void ModuleManager::CallModuleFunction(String const& hook)
{
    // Walks by index and reads the size anew at each step, because a hook may register further
    // modules. Those are appended and get the same hook later in this walk; an iterator could be
    // left dangling by the growth.
    for (unsigned int i = 0; i < ordered_modules.size(); ++i)
    {
        auto found = modules.find(ordered_modules[i]);
        if (found != modules.end())
            found.value().callModuleFunction(hook);
    }
}

void ModuleManager::CallModuleFunction(String const& hook, QTModelManager* model_manager,
                                       QTWindowManager* window_manager)
{
    for (unsigned int i = 0; i < ordered_modules.size(); ++i)
    {
        auto found = modules.find(ordered_modules[i]);
        if (found != modules.end())
            found.value().callModuleFunction(hook, model_manager, window_manager);
    }
}

void ModuleManager::DefineModuleResources(String const& name, ModuleResourceManager* resource_manager)
{
    auto found = modules.find(name);
    if (found != modules.end())
        found.value().defineModuleResources(resource_manager);
}

void ModuleManager::OnExit()
{
    // The hooks run before the write, so a switch or user name that a hook changes still reaches
    // modules.ini.
    CallModuleFunction(ModuleEntryPoints::OnExit);
    SaveModuleSettings();
}

// Asks the live record, so an unregistered name gives false. IsModuleActive asks the stored
// switches instead and gives true for a name it has never seen.
bool ModuleManager::HasActiveModule(String const& name)
{
    auto const found = modules.find(name);
    return found != modules.end() && found->second.active;
}

bool ModuleManager::IsModuleActive(String const& name)
{
    String key = name;
    key.append(EnabledSuffix);
    auto const found = module_active_list.find(key);
    return found == module_active_list.end() || found->second;
}

void ModuleManager::SaveModuleSettings()
{
    INIFactory factory;
    factory.addINIOption(UserNameKey, new INIFactory::INIObject<String>(ApplicationResource::username));
    for (auto const& [name, module] : modules)
    {
        String key = name;
        key.append(EnabledSuffix);
        // "T" and "F" are among the spellings ReadSwitch accepts, so a saved switch reads back
        // unchanged.
        factory.addManagedOption(key, module.active ? "T" : "F", true);
    }
    // The same object serves twice: first as the folder, created if missing, then as the file once
    // the name is appended.
    File file = MainModuleFolder();
    if (!file.exists())
        file.create();
    file.append("modules.ini");
    factory.writeToAsciiFile(file, false);
}

void ModuleManager::ReadModuleSettings()
{
    File file = MainModuleFolder();
    file.append("modules.ini");
    if (!file.exists())
        return;
    INIFactory factory;
    factory.addINIOption(UserNameKey, new INIFactory::INIObject<String>(ApplicationResource::username));
    factory.readAsciiFile(file);
    // Switches are stored whether or not a module of that name is registered, so IsModuleActive
    // can also answer for one that is loaded later.
    for (auto const& [key, value] : factory.extraOptions())
        if (std::optional<bool> const on = ReadSwitch(value))
            module_active_list.emplace(key, *on);
    for (auto it = modules.begin(); it != modules.end(); ++it)
    {
        String key = it->first;
        key.append(EnabledSuffix);
        // A module without a stored key keeps its present state, as does one whose value
        // ReadSwitch cannot read.
        if (!factory.hasOption(key))
            continue;
        if (std::optional<bool> const on = ReadSwitch(factory.getOption(key, String())))
            it.value().active = *on;
    }
}

void ModuleManager::SetErrorCallback(ErrorCallback const& callback)
{
    s_error_callback = callback;
}

bool ModuleManager::Guarded(std::function<void()> const& action)
{
    // Without a callback the action runs outside the try block, so its exception reaches the
    // caller untouched. A false result therefore means that the callback has been told.
    if (!s_error_callback)
    {
        action();
        return true;
    }
    // Exception is caught first so that it reaches the callback with its own title and text; a
    // standard exception is wrapped, with what() as the message. Anything else thrown still passes
    // through.
    try
    {
        action();
        return true;
    }
    catch (Exception const& e)
    {
        s_error_callback(e);
    }
    catch (std::exception const& e)
    {
        String const title = "Module load error";
        s_error_callback(Exception(TranslatedString(Translator::DefaultLabel(title), title),
                                   TranslatedString(String(), e.what()), true));
    }
    return false;
}

void* ModuleManager::LoadDynamicLibrary(String const& path)
{
    // Only an absolute path: a bare name would make the loader search the system's folders.
    std::string const absolute = Platform::AbsolutePath(path.c_str());
    std::string reason;
    void* handle = Platform::OpenDynamicLibrary(absolute, reason);
    if (handle != nullptr)
        return handle;
    String const title = "Could not load library";
    TranslatedString message("could_not_load_library_error_message", "Could not load library [library]. [reason]");
    // The placeholders are filled in after translation, so a translated text must keep "[library]"
    // and "[reason]" as they are. The message shows the path as the caller gave it, not the
    // absolute one.
    message.replace("[library]", path);
    message.replace("[reason]", String(reason.c_str()));
    throw Exception(TranslatedString(Translator::DefaultLabel(title), title), message, false);
}

void* ModuleManager::LoadFromDynamicLibrary(void* handle, String const& function)
{
    // A missing function is reported by null, not by an exception, so test the result before
    // calling through it.
    return Platform::FindLibrarySymbol(handle, function.c_str());
}

void* ModuleManager::LoadFromDynamicLibrary(String const& path, String const& function)
{
    // The handle is not kept; the address stays usable because the library is never unloaded.
    return LoadFromDynamicLibrary(LoadDynamicLibrary(path), function);
}
} // namespace KALTO
