#include "Modules/GpuRenderer/Windows/VulkanGraphicsWindow.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "KALTO/Graphics/GraphicsManagerBase.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Loader/VulkanInstance.h"
#include "Modules/GpuRenderer/Loader/VulkanLoader.h"
#include "Modules/GpuRenderer/Session/QtVulkanSession.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"
#include "Modules/KALTOGraphics/core/Rendering/GraphicsUpdater.h"
#include "Modules/KALTOGraphics/core/Rendering/Renderer.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QPlatformSurfaceEvent>
#include <QTimer>
#include <QVulkanInstance>
#include <atomic>
#include <vector>

namespace KALTO
{
namespace
{
std::atomic<QVulkanInstance*> g_sharedQtInstance{nullptr};

/// Qt instances replaced after a lost device: windows may still point at them until they rebind (and destroy
/// their old surfaces through them), so they are kept alive until the process ends.
std::vector<QVulkanInstance*>& RetiredQtInstances()
{
    static auto* retired = new std::vector<QVulkanInstance*>();
    return *retired;
}

bool SharedQtInstanceCurrent(QVulkanInstance* instance)
{
    DynamicPointer<VulkanInstance> const& vulkan = VulkanInstance::DefaultVulkanInstance();
    return instance && instance->isValid() && vulkan->isInitialized() && vulkan->handle() == instance->vkInstance();
}

Exception WindowException(char const* title, char const* message, char const* id = nullptr)
{
    return Exception(_t(String(title)), id ? _td(String(id), String(message)) : _t(String(message)), true);
}
} // namespace

VulkanGraphicsWindow::VulkanGraphicsWindow(QWindow* parent, QFlags<Qt::WindowType> flags)
    : QTGraphicsWindow(DynamicPointer<GraphicsDevice>(VulkanDevice::DefaultVulkanDevice()), parent, flags)
{
    ensureVulkanSurfaceType();
}

VulkanGraphicsWindow::~VulkanGraphicsWindow()
{
    stopRendering();
}

void VulkanGraphicsWindow::ensureVulkanSurfaceType()
{
    if (surfaceType() != QSurface::VulkanSurface)
        setSurfaceType(QSurface::VulkanSurface);
}

void VulkanGraphicsWindow::initialize()
{
    ensureVulkanSurfaceType();
    QTGraphicsWindow::initialize();
}

void VulkanGraphicsWindow::setModelManager(QTModelManager* manager, bool follow)
{
    if (manager)
        if (GraphicsManagerBase* graphics = manager->graphicsManager())
            if (!graphics->hasSession(device()))
            {
                // The start-up's set-up holds the device's ready flag while it waits for the scene's lock,
                // which a layout holds while it makes its views: with the flag taken elsewhere the set-up runs
                // from the event loop, where no scene lock is held, unless the session was made meanwhile.
                GraphicsDevice* const own = device().get();
                WLock const ready(own ? static_cast<void const*>(&own->readyFlag()) : nullptr, std::uint64_t(0));
                if (!own || ready.isLocked())
                    SetupVulkanInstance(manager);
                else
                    QTimer::singleShot(0, manager,
                                       [manager]
                                       {
                                           GraphicsManagerBase* const later = manager->graphicsManager();
                                           if (later && !later->hasSession(VulkanDevice::DefaultVulkanDevice()))
                                               SetupVulkanInstance(manager);
                                       });
            }
    QTGraphicsWindow::setModelManager(manager, follow);
}

void* VulkanGraphicsWindow::surface() const
{
    if (!isInstanceReady() || m_surface_going.load())
        return nullptr;
    RLock lock(static_cast<void const*>(VulkanInstance::DefaultVulkanInstance().get()));
    // A surface of a replaced instance belongs to a lost device: none until the window has rebound. While the
    // device is still lost, or the new one is made but the window not yet bound to it, that is also the case.
    QVulkanInstance* const bound = vulkanInstance();
    if (bound != g_sharedQtInstance.load() || !SharedQtInstanceCurrent(bound))
        return nullptr;
    return reinterpret_cast<void*>(QVulkanInstance::surfaceForWindow(const_cast<VulkanGraphicsWindow*>(this)));
}

void VulkanGraphicsWindow::updateInstance()
{
    QVulkanInstance* const shared = SharedQVulkanInstance();
    // None while the device is still lost: the pipeline's recovery calls again once the new device exists.
    if (!shared || vulkanInstance() == shared)
        return;
    if (isInstanceReady())
    {
        // Bound to an instance that was replaced after a lost device: rebuild the native window.
        setInstanceReady(false);
        QTTools::postToThread([this] { recover(); }, static_cast<QObject*>(this));
    }
    else
    {
        setSurfaceType(QSurface::VulkanSurface);
        setVulkanInstance(shared);
        setInstanceReady(true);
    }
    if (Renderer* renderer = getRenderer())
    {
        renderer->requestRedraw();
        setSurfaceUpdateTime(Time::SystemTime());
        setAnimating(false);
        QTTools::postToThread([this] { QTimer::singleShot(10, this, [this] { setAnimating(isExposed()); }); },
                              static_cast<QObject*>(this));
    }
}

bool VulkanGraphicsWindow::event(QEvent* event)
{
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated)
    {
        WLock lock(static_cast<void const*>(static_cast<WindowInstance*>(this)));
        m_surface_going.store(false);
    }
    else if (event->type() == QEvent::PlatformSurface &&
             static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                 QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
    {
        // Frames hold the device's and then the window's read lock: the write locks, taken in that order, wait
        // for the one being drawn. Every later frame (also one already waiting for the locks) finds no surface
        // and draws into its grab frame only, so the swapchain released here is the surface's last.
        WLock deviceLock(static_cast<void const*>(device().get()));
        WLock lock(static_cast<void const*>(static_cast<WindowInstance*>(this)));
        m_surface_going.store(true);
        // Only a window that was initialised has a renderer; none is made for this.
        Renderer* renderer = isInitialized() ? getRenderer() : nullptr;
        GraphicsPipeline* pipeline = renderer ? renderer->pipeline().get() : nullptr;
        if (pipeline)
        {
            try
            {
                pipeline->cleanup();
            }
            catch (Exception const&)
            {
                // A lost device leaves nothing to release.
            }
        }
    }
    return QTGraphicsWindow::event(event);
}

void VulkanGraphicsWindow::recover()
{
    if (!SharedQVulkanInstance())
    {
        // Lost again meanwhile: the next recovery rebinds the window.
        setInstanceReady(true);
        return;
    }
    destroy();
    setVulkanInstance(SharedQVulkanInstance());
    create();
    setVulkanInstance(SharedQVulkanInstance());
    setSurfaceUpdateTime(Time::SystemTime());
    setInstanceReady(true);
    QTErrorDialog::CreateErrorDialog(
        WindowException(
            "Vulkan Device Lost",
            "Software will attempt to recover. Video driver may be malfunctioning if this is a common issue"),
        nullptr);
}

void VulkanGraphicsWindow::finishFrame(GraphicsUpdateArguments& args)
{
    QTGraphicsWindow::finishFrame(args);
    QVulkanInstance* const shared = SharedQVulkanInstance();
    // The shared instance was replaced after a lost device: the window rebinds (once, while still bound).
    if (shared && isInstanceReady() && vulkanInstance() != shared)
    {
        updateInstance();
        return;
    }
    // A frame drawn into a swapchain image was queued for presentation; grabs never are.
    if (args.frameSlots[3] == 0xFFFFFFFFu || args.isGrabSetup)
        return;
    if (shared && vulkanInstance() == shared)
        shared->presentQueued(this);
}

QVulkanInstance* VulkanGraphicsWindow::SharedQVulkanInstance()
{
    QVulkanInstance* current = g_sharedQtInstance.load();
    if (SharedQtInstanceCurrent(current))
        return current;
    DynamicPointer<VulkanInstance> const& vulkan = VulkanInstance::DefaultVulkanInstance();
    WLock lock(static_cast<void const*>(vulkan.get()));
    current = g_sharedQtInstance.load();
    if (SharedQtInstanceCurrent(current))
        return current;
    DynamicPointer<VulkanDevice> const& device = VulkanDevice::DefaultVulkanDevice();
    // A lost device is set up again by the render pipeline that meets it, which first lets go of everything drawn
    // on the old one: until then there is no instance to bind to.
    if (device->isLost())
        return nullptr;
    if (current)
    {
        // Not destroyed: windows still bound to it destroy their surfaces through it when they rebuild.
        RetiredQtInstances().push_back(current);
        g_sharedQtInstance.store(nullptr);
    }
    if (!device->isValid())
        device->initialize();
    // Qt loads the same loader as the program.
    if (vulkan->usesFallback())
    {
        String const path = VulkanFallbackLibraryPath();
        qputenv("QT_VULKAN_LIB", QByteArray(path.c_str(), int(path.size())));
    }
    else
        qunsetenv("QT_VULKAN_LIB");
    auto* created = new QVulkanInstance();
    g_sharedQtInstance.store(created);
    // Qt adopts the program's instance and makes none of its own.
    created->setVkInstance(vulkan->handle());
    if (!created->create())
        throw WindowException("Graphics Window", "Failed to create QTVulkan Context");
    return created;
}

void VulkanGraphicsWindow::SetupVulkanInstance(QTModelManager* manager)
{
    try
    {
        DynamicPointer<VulkanDevice> const& device = VulkanDevice::DefaultVulkanDevice();
        WLock ready(static_cast<void const*>(&device->readyFlag()));
        VulkanInstance::DefaultVulkanInstance()->setLog(QTTools::log());
        if (!device->isValid())
            device->initialize();
        GraphicsUpdater* updater =
            GraphicsUpdater::DefaultUpdater(manager, QTTools::log(), DynamicPointer<GraphicsDevice>(device));
        if (updater)
            updater->setExceptionCallback([](Exception const& exception)
                                          { QTErrorDialog::CreateErrorDialog(exception, QTTools::log()); });
        if (VulkanInstance::DefaultVulkanInstance()->usesFallback() &&
            !ViewportOptions::use_vulkan_fallback.value.get())
            QTErrorDialog::CreateErrorDialog(
                WindowException("Using Software Rendering",
                                "Warning: Could not find a suitable Vulkan Driver.\nWill fall-back to software "
                                "rendering.\nGraphics quality may be reduced.\nEnsure Graphics drivers are up to date.",
                                "software_rendering_warning"),
                nullptr);
        QTTools::postToThread(
            []
            {
                try
                {
                    SharedQVulkanInstance();
                }
                catch (Exception const& error)
                {
                    // Platforms without Vulkan windows (offscreen) need no Qt instance: captures work without.
                    if (InfoPipe* log = QTTools::log())
                        log->addMessage(error.message(), 50);
                }
            });
        if (manager && manager->graphicsManager())
        {
            DynamicPointer<GraphicsSession> const session(new QtVulkanSession(device));
            manager->graphicsManager()->addSession(session, true);
        }
    }
    catch (Exception const& exception)
    {
        QTErrorDialog::CreateErrorDialog(exception, nullptr);
    }
}
} // namespace KALTO
