#pragma once
#include "Base/Application/Module.h"
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"

#include <functional>

namespace KALTO
{
class Exception;

/// Finds, loads and calls the plug-in modules (static members only). Modules are shared libraries
/// named in a folder's "ModuleList" file, or records that modules register themselves; the
/// application reaches them only through named hooks, called module by module in registration
/// order. Each module exports a hook as "<module name><hook name>". The user's on/off switches and
/// user name live in "modules.ini" in MainModuleFolder(). Libraries are never unloaded. No lock:
/// used from one thread at a time.
class ModuleManager
{
  public:
    ModuleManager() = delete;

    using ErrorCallback = std::function<void(Exception const&)>;

    /// The last folder of the per-user module folder; "KALTO" until set.
    static String main_program_module_name;
    /// Registered modules by name; the first record registered under a name stays.
    static Dictionary<String, Module> modules;
    /// Module names in registration order; every walk over the modules follows it.
    static Buffer<String> ordered_modules;
    /// Switches read from modules.ini, by settings key ("<name>_enabled").
    static Dictionary<String, bool> module_active_list;

    /// <user data>/KALTO/Modules/<main program module name>/, computed at every call.
    static File MainModuleFolder();
    static void SetMainProgramModuleName(String const& name);

    /// Reads "ModuleList" in the folder (which ends with the separator) and loads the modules it names.
    static void FindModules(File const& folder);
    /// Reads the given list file and loads the modules it names from the folder. One name per line,
    /// up to the first "|"; a name beginning with "#" is a comment. No list file, nothing loaded.
    static void FindModules(File const& list_file, File const& folder);
    /// Loads "<folder><name>.so" for each name not yet registered, in order. A name must consist
    /// of letters, digits, "_", "." and "-" and not begin with "."; other names, and names without
    /// a library file, are skipped silently. A library that fails to load or initialise goes to the
    /// error callback and loading goes on; without a callback the exception leaves here.
    static void FindModules(Buffer<String> const& names, File const& folder);
    /// Loads one library as a module named after the file; exceptions propagate.
    static void AddModule(File const& library);
    /// Registers a record that a module built itself (the name is listed even when already registered).
    static void AddModule(Module const& module);

    /// Runs "SetupRegistrationForKALTO" in every module, in order.
    static void SetupModuleRegistration();
    /// Runs a hook without arguments in every module, in order.
    static void CallModuleFunction(String const& hook);
    /// Runs a hook with the two managers in every module, in order; never guarded.
    static void CallModuleFunction(String const& hook, QTModelManager* model_manager, QTWindowManager* window_manager);
    /// Runs "DefineModuleResourcesForKALTO" of the module of that name, when registered.
    static void DefineModuleResources(String const& name, ModuleResourceManager* resource_manager);
    /// Runs "OnKALTOExit" in every module, then writes modules.ini.
    static void OnExit();

    /// Whether a module of that name is registered and switched on.
    static bool HasActiveModule(String const& name);
    /// The stored switch of the name; true when none is stored.
    static bool IsModuleActive(String const& name);

    /// Writes modules.ini: the user name and the switch of every registered module.
    static void SaveModuleSettings();
    /// Reads modules.ini, when it exists, into the user name, the stored switches and the
    /// registered records.
    static void ReadModuleSettings();

    /// Stores a copy of the callback; an empty one removes it.
    static void SetErrorCallback(ErrorCallback const& callback);

    /// Loads a shared library; throws Exception "Could not load library" on failure. A relative
    /// path is made absolute first.
    static void* LoadDynamicLibrary(String const& path);
    /// The address of an exported function; null for a null handle or a missing name.
    static void* LoadFromDynamicLibrary(void* handle, String const& function);
    /// Loads the library (throwing on failure), then looks the function up.
    static void* LoadFromDynamicLibrary(String const& path, String const& function);

  private:
    friend struct Module;

    /// Runs the action; with a callback set, an Exception or a standard exception goes to it and
    /// false is returned. Without a callback, nothing is caught.
    static bool Guarded(std::function<void()> const& action);

    static ErrorCallback s_error_callback;
};
} // namespace KALTO
