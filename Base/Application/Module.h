#pragma once
#include "Base/Containers/Dictionary.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/TranslatedString.h"

#include <cstdint>

namespace KALTO
{
// Types of the host application: the core library only passes pointers to them on to the modules.
class ModuleResourceManager;
class QTModelManager;
class QTWindowManager;

/// A plug-in module as the platform sees it: its identity and texts, its on/off switch, the
/// shared library it came from and the entry points already looked up in it. A value type: copies
/// share the library handle, and no copy, move or destruction ever unloads the library.
struct Module
{
    /// The kind of a module; the modules page lists them in this order.
    enum ModuleType : std::uint32_t
    {
        e_application = 0,
        e_utility = 1,
        e_library = 2,
        e_general = 3
    };

    /// Every field at its default: active, kind general, no library.
    Module();
    /// A record a module registers itself: name and display name from the name, the switch stored
    /// for the name (on when none is stored), no library.
    explicit Module(String const& name);
    /// Loads the library and runs its "InitializeForKALTO" hook with this record (also for a
    /// module the user switched off). Throws the loader's Exception when the library does not load.
    Module(String const& name, File const& library);

    /// Whether the record holds a library handle.
    bool isValid() const { return library_handle != nullptr; }

    /// Runs "InitializeForKALTO" with this record; does nothing for a record without a library.
    void initialize();
    /// Runs a hook without arguments, unless the module is switched off. With the manager's error
    /// callback set, a failure is reported to it instead of propagating.
    void callModuleFunction(String const& hook);
    /// Runs a hook that takes the model and window managers, unless the module is switched off.
    void callModuleFunction(String const& hook, QTModelManager* model_manager, QTWindowManager* window_manager);
    /// Runs "DefineModuleResourcesForKALTO", whatever the switch says.
    void defineModuleResources(ModuleResourceManager* resource_manager);

    /// Entry points already looked up, by hook name; a null address records a missing one.
    Dictionary<String, void*> loaded_functions;
    String name;
    String version;
    File file;
    TranslatedString display_name;
    String icon;
    TranslatedString description;
    String license;
    String website;
    /// The user may switch the module on and off even while it is off.
    bool switchable = false;
    bool active = true;
    ModuleType type = e_general;
    void* library_handle = nullptr;

  private:
    /// The cached address of a hook's entry point, looked up in the library the first time.
    void* resolve(String const& hook);
};

template <> class StringStream<Module::ModuleType>
{
  public:
    /// Appends "Applications", "Utilities", "Libraries" or "General"; nothing for any other value.
    static void toString(Module::ModuleType const& value, String& text);
    /// Exactly one of those texts sets the kind; any other text leaves it unchanged.
    static void fromString(String const& text, Module::ModuleType& value);
    /// The kind's text as a translatable text; any other value leaves the display unchanged.
    static void toDisplayString(Module::ModuleType const& value, TranslatedString& display);
};
} // namespace KALTO
