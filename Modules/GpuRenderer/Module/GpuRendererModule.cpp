/*
 * Registers the Vulkan renderer with the application as a module: a record with its description
 * and a table of hook functions is filled and handed to the module manager. The hooks declare the
 * module's resources, load its Qt resource file and install the viewport factory and the default
 * graphics device. When multithreaded rendering is on, the UI hook also starts a thread that sets
 * Vulkan up in the background. A mutex guards that thread's pointer, shared by the start and the
 * exit hook, and an atomic flag tells other code whether a set-up is still pending.
 */
#include "Modules/GpuRenderer/Module/GpuRendererModule.h"

#include "Base/Application/Module.h"
#include "Base/Application/ModuleConfiguration.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Files/FileOptions.h"
#include "Base/Settings/ResourceResolver.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/BasicThread.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Modules/ModuleResourceManager.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Module/VulkanCameraViewFactory.h"
#include "Modules/GpuRenderer/Windows/VulkanGraphicsWindow.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsDevice.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <QCoreApplication>
#include <QResource>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>

using namespace KALTO;

namespace
{
// The function table holds untyped addresses, so the signature is lost here. Whoever calls a hook
// has to cast back to exactly the type it was defined with.
template <class Function> void* GpuRendererHookAddress(Function* function)
{
    return reinterpret_cast<void*>(function);
}

/// The "Vulkan Init" thread, kept so that the program does not end while it sets the device up.
std::mutex& GpuRendererInitMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::unique_ptr<BasicThread>& GpuRendererInitThread()
{
    // The pointer object is never deleted, so no static destructor touches the thread as the
    // program ends. GpuRendererOnKALTOExit joins and frees the thread itself.
    static auto* thread = new std::unique_ptr<BasicThread>();
    return *thread;
}
// Starts as true, so that code waiting for it is not held up when no background set-up is ever
// begun.
std::atomic<bool> g_gpuRendererInitDone{true};
} // namespace

// True means that no set-up is pending, which is also the case before one was requested. It does
// not tell that a Vulkan device exists.
bool KALTO::GpuRendererInitDone()
{
    return g_gpuRendererInitDone.load();
}

// Called directly while the module record is built, not through the function table.
void GpuRendererInitializeForKALTO(Module& module)
{
    module.name = "GpuRenderer";
    module.display_name = _t(String("Vulkan"));
    String version;
    version.append(1u);
    version.append(".");
    version.append(3u);
    version.append(".");
    version.append(261u);
    module.version = version;
    module.icon = "Images/vulkan_logo";
    module.type = Module::e_library;
    module.website = "https://www.vulkan.org";
    module.description =
        _td(String("vulkan_description"),
            String("Vulkan is a low-overhead, cross-platform API, open standard for 3D graphics and computing."));
}

// Does nothing, but its address still goes into the table, so the entry point has a function to
// call. The other empty hooks stored there work the same way.
void GpuRendererSetupRegistrationForKALTO() {}

void GpuRendererDefineModuleResourcesForKALTO(ModuleResourceManager* resources)
{
    if (!resources)
        return;
    // Starts from all systems and takes WebAssembly out. The resulting list applies to the module
    // and to each of its three dependencies.
    String systems = OSType::all;
    Buffer<String> removed;
    removed.add(OSType::wasm);
    ModuleConfiguration::Remove(systems, removed);
    resources->operating_systems = systems;
    resources->dependencies.add(ModuleDependency(DependecyType::e_platform_library, String("VulkanGraphics"), systems,
                                                 ConfigType::all, PlatformType::all));
    resources->dependencies.add(ModuleDependency(DependecyType::e_resource_file,
                                                 String("Resources/RCC/qrc_VulkanResources.rcc"), systems,
                                                 ConfigType::all, PlatformType::all));
    resources->dependencies.add(ModuleDependency(DependecyType::e_source_folder, String("VulkanGraphics/Source/"),
                                                 systems, ConfigType::all, PlatformType::all));
}

void GpuRendererSetupMetatypesForKALTO() {}
void GpuRendererRegisterUserSettingsForKALTO() {}

void GpuRendererSetupFileStructureForKALTO()
{
    // With remote fetching on, the local resource file is neither looked up nor registered.
    if (FileOptions::remote_resource_fetch.get())
        return;
    ResourceResolver::ResolveResource(
        String("RCC/qrc_VulkanResources.rcc"),
        [](bool found, String const& path)
        {
            if (found && !path.isEmpty())
                (void)QResource::registerResource(QString::fromUtf8(path.c_str(), int(path.size())), QString());
        },
        false);
}

void GpuRendererSetupFactoriesForKALTO()
{
    // Registered factories live until the program ends.
    ViewportFactory::AddFactory(new VulkanCameraViewFactory);
    GraphicsDevice::SetDefaultGraphicsDevice(DynamicPointer<GraphicsDevice>(VulkanDevice::DefaultVulkanDevice()));
}

void GpuRendererSetUpdateCheckerForKALTO() {}
void GpuRendererSetupManualsForKALTO() {}
void GpuRendererSetupUIThemesForKALTO() {}

// Starts the background set-up. Without a manager or with multithreaded rendering off it returns
// early and leaves the done flag true. The manager is captured as a plain pointer, so it has to
// outlive the thread.
void GpuRendererSetupUIForKALTO(QTModelManager* manager, QTWindowManager*)
{
    if (!manager || !ViewportOptions::default_multithreaded_render.value.get())
        return;
    // Lowered before the timer is set and not in the thread; otherwise the flag would still read
    // true during the 500 ms of waiting.
    g_gpuRendererInitDone.store(false);
    QObject* const context = QCoreApplication::instance();
    auto start = [manager]
    {
        std::lock_guard lock(GpuRendererInitMutex());
        std::unique_ptr<BasicThread>& thread = GpuRendererInitThread();
        // If the hook runs again, the earlier set-up is finished before its thread object is
        // replaced, so two never run at once.
        if (thread)
            thread->join();
        // The thread takes no scene lock itself: the set-up takes the ready flag, then the scene inside
        // addSession, the same order as a view's.
        thread = std::make_unique<BasicThread>(String("Vulkan Init"), false,
                                               [manager]
                                               {
                                                   // The flag is raised only after the set-up returns,
                                                   // so a reader that sees true also sees its results.
                                                   VulkanGraphicsWindow::SetupVulkanInstance(manager);
                                                   g_gpuRendererInitDone.store(true);
                                               });
        // Started with the lock still held, so the exit hook finds either no thread or one that is
        // already started.
        thread->start();
    };
    // With the application as context, the timer calls back in the application's thread, and not
    // at all once that object is gone. Without an application there is no such context, and the
    // set-up starts at once.
    if (context)
        QTimer::singleShot(500, context, start);
    else
        start();
}

void GpuRendererFactoryResetKALTO() {}

// Waits for a running set-up before the program goes on to end; without a thread it does nothing.
// Holding the mutex during the join cannot deadlock, because the thread's own function never takes
// it.
void GpuRendererOnKALTOExit()
{
    std::lock_guard lock(GpuRendererInitMutex());
    std::unique_ptr<BasicThread>& thread = GpuRendererInitThread();
    if (thread)
    {
        thread->join();
        thread.reset();
    }
}

// Builds the module record and its table of hooks. The compiler does not check a hook's parameters
// against its entry point, so a changed signature has to be matched by hand where the hook is
// called.
void KALTO::AddGpuRendererFunctionsToModuleManager()
{
    Module module("GpuRenderer");
    GpuRendererInitializeForKALTO(module);
    module.loaded_functions[ModuleEntryPoints::SetupRegistration] =
        GpuRendererHookAddress(&GpuRendererSetupRegistrationForKALTO);
    module.loaded_functions[ModuleEntryPoints::DefineModuleResources] =
        GpuRendererHookAddress(&GpuRendererDefineModuleResourcesForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupMetatypes] =
        GpuRendererHookAddress(&GpuRendererSetupMetatypesForKALTO);
    module.loaded_functions[ModuleEntryPoints::RegisterUserSettings] =
        GpuRendererHookAddress(&GpuRendererRegisterUserSettingsForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupFileStructure] =
        GpuRendererHookAddress(&GpuRendererSetupFileStructureForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupFactories] =
        GpuRendererHookAddress(&GpuRendererSetupFactoriesForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetUpdateChecker] =
        GpuRendererHookAddress(&GpuRendererSetUpdateCheckerForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupManuals] = GpuRendererHookAddress(&GpuRendererSetupManualsForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupUIThemes] =
        GpuRendererHookAddress(&GpuRendererSetupUIThemesForKALTO);
    module.loaded_functions[ModuleEntryPoints::SetupUI] = GpuRendererHookAddress(&GpuRendererSetupUIForKALTO);
    // Comes last, so that the manager receives the record with its table filled.
    ModuleManager::AddModule(module);
}
