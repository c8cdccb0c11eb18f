#include "Base/Application/Module.h"

#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Text/Translator.h"

namespace KALTO
{
namespace
{
using InitializeHook = void (*)(Module&);
using PlainHook = void (*)();
using ResourceHook = void (*)(ModuleResourceManager*);
using InterfaceHook = void (*)(QTModelManager*, QTWindowManager*);

template <class Function> Function AsFunction(void* address)
{
    return reinterpret_cast<Function>(address);
}

/// The text of each kind, indexed by its value.
constexpr char const* TypeTexts[] = {"Applications", "Utilities", "Libraries", "General"};
} // namespace

Module::Module() = default;

Module::Module(String const& module_name)
    : name(module_name), display_name(String(), module_name), active(ModuleManager::IsModuleActive(module_name))
{
}

Module::Module(String const& module_name, File const& library)
    : name(module_name), file(library), display_name(String(), module_name),
      active(ModuleManager::IsModuleActive(module_name))
{
    library_handle = ModuleManager::LoadDynamicLibrary(library.getPath());
    initialize();
}

void* Module::resolve(String const& hook)
{
    auto const found = loaded_functions.find(hook);
    if (found != loaded_functions.end())
        return found->second;
    if (library_handle == nullptr)
        return nullptr;
    String entry = name;
    entry.append(hook);
    void* address = ModuleManager::LoadFromDynamicLibrary(library_handle, entry);
    // A missing entry point is remembered too, so it is looked up only once.
    loaded_functions[hook] = address;
    return address;
}

void Module::initialize()
{
    // A record without a library ran its own initialisation before it was registered.
    if (library_handle == nullptr)
        return;
    if (void* address = resolve(ModuleEntryPoints::Initialize))
        AsFunction<InitializeHook>(address)(*this);
}

void Module::callModuleFunction(String const& hook)
{
    if (!active)
        return;
    ModuleManager::Guarded(
        [&]
        {
            if (void* address = resolve(hook))
                AsFunction<PlainHook>(address)();
        });
}

void Module::callModuleFunction(String const& hook, QTModelManager* model_manager, QTWindowManager* window_manager)
{
    if (!active)
        return;
    if (void* address = resolve(hook))
        AsFunction<InterfaceHook>(address)(model_manager, window_manager);
}

void Module::defineModuleResources(ModuleResourceManager* resource_manager)
{
    if (void* address = resolve(ModuleEntryPoints::DefineModuleResources))
        AsFunction<ResourceHook>(address)(resource_manager);
}

void StringStream<Module::ModuleType>::toString(Module::ModuleType const& value, String& text)
{
    if (value <= Module::e_general)
        text.append(TypeTexts[value]);
}

void StringStream<Module::ModuleType>::fromString(String const& text, Module::ModuleType& value)
{
    for (std::uint32_t kind = Module::e_application; kind <= Module::e_general; ++kind)
    {
        if (text == TypeTexts[kind])
        {
            value = static_cast<Module::ModuleType>(kind);
            return;
        }
    }
}

void StringStream<Module::ModuleType>::toDisplayString(Module::ModuleType const& value, TranslatedString& display)
{
    if (value <= Module::e_general)
        display = TranslatedString(Translator::DefaultLabel(TypeTexts[value]), TypeTexts[value]);
}
} // namespace KALTO
