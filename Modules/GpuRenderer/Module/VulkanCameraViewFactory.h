#pragma once
#include "ScenePanels/Viewports/ViewportFactory.h"

namespace KALTO
{
/// Makes the 3D views of cameras on the Vulkan device: a VulkanGraphicsWindow in a QTGraphicsWidget in a
/// VirtualCameraView. Only for cameras without a file (streams are others' business), in a model manager with
/// a graphics manager, and on platforms with Vulkan windows. User-interface thread.
class VulkanCameraViewFactory : public ViewportFactory
{
  public:
    VulkanCameraViewFactory() = default;
    ~VulkanCameraViewFactory() = default;

    /// Window, widget and view in that order; the view has its model manager and camera set. Null when the
    /// lookup is no model manager.
    CameraView* createCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup* lookup, bool follow,
                                 QWidget* parent) override;
    [[nodiscard]] bool canCreateCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup* lookup) override;
    void resetSettingsToDefaults() override {}

    /// Whether the Qt platform can show Vulkan windows (not "offscreen" or "minimal").
    [[nodiscard]] static bool PlatformHasVulkanWindows();
};
} // namespace KALTO
