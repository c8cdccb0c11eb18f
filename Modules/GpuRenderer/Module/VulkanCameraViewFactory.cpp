#include "Modules/GpuRenderer/Module/VulkanCameraViewFactory.h"

#include "KALTO/ModelManager/QTModelManager.h"
#include "Modules/GpuRenderer/Windows/VulkanGraphicsWindow.h"
#include "Modules/KALTOGraphics/Views/VirtualCameraView.h"
#include "Modules/KALTOGraphics/Windows/QTGraphicsWidget.h"

#include <QGuiApplication>

namespace KALTO
{
bool VulkanCameraViewFactory::PlatformHasVulkanWindows()
{
    QString const platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

bool VulkanCameraViewFactory::canCreateCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup* lookup)
{
    if (camera && !camera->file().getPath().isEmpty())
        return false;
    auto* manager = dynamic_cast<QTModelManager*>(lookup);
    if (!manager || !manager->graphicsManager())
        return false;
    // Offscreen and minimal have no Vulkan windows: no window is ever made there.
    return PlatformHasVulkanWindows();
}

CameraView* VulkanCameraViewFactory::createCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup* lookup,
                                                      bool follow, QWidget* parent)
{
    auto* manager = dynamic_cast<QTModelManager*>(lookup);
    if (!manager)
        return nullptr;
    auto* window = new VulkanGraphicsWindow(nullptr, Qt::WindowFlags());
    QTGraphicsWidget* widget = nullptr;
    try
    {
        widget = new QTGraphicsWidget(window, parent);
    }
    catch (...)
    {
        delete window;
        throw;
    }
    VirtualCameraView* view = nullptr;
    try
    {
        view = new VirtualCameraView(widget, parent);
    }
    catch (...)
    {
        delete widget;
        throw;
    }
    view->setModelManager(manager, follow);
    view->setCamera(camera);
    return view;
}
} // namespace KALTO
