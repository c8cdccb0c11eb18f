// A plug-in module for the module manager tests, built once per module name. Every hook it
// exports writes "<module>:<hook>" to the journal. Build options:
//   TEST_MODULE_PARTIAL      leaves out SetupMetatypesForKALTO and SetupUIForKALTO
//   TEST_MODULE_INIT_THROWS  its InitializeForKALTO throws a standard exception
//   TEST_MODULE_HOOK_THROWS  SetupRegistrationForKALTO throws an Exception, SetupMetatypesForKALTO
//                            a standard exception
#include "Base/Application/Module.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Errors/Exception.h"
#include "ModuleTestJournal.h"

#include <cstdio>
#include <stdexcept>
#include <string>

// C linkage keeps the symbol name unmangled, so it is exactly the module name followed by the hook
// name.
#define KALTO_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#define JOIN_NAMES(a, b) a##b
// The extra step is needed because ## does not expand its arguments. Joined directly, the symbol
// would begin with the text TEST_MODULE_NAME instead of its value.
#define ENTRY_POINT(module, hook) JOIN_NAMES(module, hook)
#define ENTRY(hook) ENTRY_POINT(TEST_MODULE_NAME, hook)
#define QUOTE_NAME(x) #x
// Two steps for the same reason, as # does not expand its argument either.
#define QUOTE(x) QUOTE_NAME(x)

namespace
{
void Record(char const* hook, std::string const& detail = std::string())
{
    std::string entry = QUOTE(TEST_MODULE_NAME);
    entry += ":";
    entry += hook;
    entry += detail;
    KALTO::Testing::ModuleJournal::Record(entry);
}

// Writes the addresses as text, so that a test can tell from the journal which pointers a hook
// received.
std::string Pointers(void const* a, void const* b = nullptr)
{
    char text[64];
    std::snprintf(text, sizeof(text), "(%p,%p)", a, b);
    return text;
}
} // namespace

KALTO_MODULE_EXPORT void ENTRY(InitializeForKALTO)(KALTO::Module& module)
{
    // Recorded before a possible throw, so the journal shows the call even when the hook fails.
    Record(KALTO::ModuleEntryPoints::Initialize);
#ifdef TEST_MODULE_INIT_THROWS
    throw std::runtime_error("initialisation failed");
#endif
    // Not reached in the throwing build, which leaves the module's version and type as they were.
    module.version = "1.2.3";
    module.type = KALTO::Module::e_utility;
}

KALTO_MODULE_EXPORT void ENTRY(SetupRegistrationForKALTO)()
{
    Record(KALTO::ModuleEntryPoints::SetupRegistration);
#ifdef TEST_MODULE_HOOK_THROWS
    throw KALTO::Exception("Registration refused");
#endif
}

KALTO_MODULE_EXPORT void ENTRY(DefineModuleResourcesForKALTO)(KALTO::ModuleResourceManager* resources)
{
    // The pointer is only recorded, never used.
    Record(KALTO::ModuleEntryPoints::DefineModuleResources, Pointers(resources));
}

#ifndef TEST_MODULE_PARTIAL
KALTO_MODULE_EXPORT void ENTRY(SetupMetatypesForKALTO)()
{
    Record(KALTO::ModuleEntryPoints::SetupMetatypes);
#ifdef TEST_MODULE_HOOK_THROWS
    throw std::runtime_error("metatypes failed");
#endif
}

KALTO_MODULE_EXPORT void ENTRY(SetupUIForKALTO)(KALTO::QTModelManager* models, KALTO::QTWindowManager* windows)
{
    // Records both pointers in the order of the parameters, models first.
    Record(KALTO::ModuleEntryPoints::SetupUI, Pointers(models, windows));
}
#endif

KALTO_MODULE_EXPORT void ENTRY(FactoryResetKALTO)()
{
    Record(KALTO::ModuleEntryPoints::FactoryReset);
}

KALTO_MODULE_EXPORT void ENTRY(OnKALTOExit)()
{
    Record(KALTO::ModuleEntryPoints::OnExit);
}
