#pragma once
#include "Modules/KALTOGraphics/Windows/QTGraphicsWindow.h"

#include <atomic>

class QVulkanInstance;

namespace KALTO
{
class QTModelManager;

/// The graphics window of the renderer module: a QTGraphicsWindow with a Vulkan surface, bound to the one
/// process-wide QVulkanInstance that wraps the default VulkanInstance's VkInstance. After a lost device the
/// shared Qt instance is replaced; each window then rebuilds its native window and tells the user once.
/// Always made on the default Vulkan device. Native-window operations run on the user-interface thread.
class VulkanGraphicsWindow : public QTGraphicsWindow
{
  public:
    explicit VulkanGraphicsWindow(QWindow* parent = nullptr, QFlags<Qt::WindowType> flags = Qt::WindowFlags());
    /// Ends the render thread while the window's overrides still exist.
    ~VulkanGraphicsWindow() override;

    void initialize() override;
    /// Prepares the graphics side first when the manager's graphics manager has no session for the device.
    void setModelManager(QTModelManager* manager, bool follow) override;

    // WindowInstance
    /// The window's VkSurfaceKHR; null until the window is bound to the shared Qt instance, while that instance
    /// does not wrap the live VkInstance (a lost device, or a new one the window is not yet bound to), and from
    /// the moment Qt is about to destroy it until a new one exists (no swapchain may be made for a surface that
    /// is going).
    [[nodiscard]] void* surface() const override;
    /// Binds the window to the shared Qt instance, or rebuilds it after the instance was replaced; nothing while
    /// the device is lost.
    void updateInstance() override;
    /// The base's, then Qt is told of the frame queued for presentation (none for a grab).
    void finishFrame(GraphicsUpdateArguments& args) override;

    /// Prepares the default device, its updater and the manager's session, once per call; failures are shown
    /// in an error dialog. Lock order: the device's ready flag, then the scene (inside addSession).
    static void SetupVulkanInstance(QTModelManager* manager);
    /// The shared Qt instance over the default VulkanInstance's handle, made or replaced when stale; null while
    /// the default device is lost (the render pipeline that meets the loss sets it up again). Throws
    /// "Failed to create QTVulkan Context" when Qt cannot adopt the instance (e.g. offscreen).
    static QVulkanInstance* SharedQVulkanInstance();

  protected:
    /// Before Qt destroys the window's surface, the swapchain on it goes (after the frame being drawn) and the
    /// window reports no surface until Qt has made the next one.
    bool event(QEvent* event) override;

  private:
    void ensureVulkanSurfaceType();
    void recover();

    /// Set, under the window's write lock, once Qt is about to destroy the surface; cleared when it made a new one.
    std::atomic<bool> m_surface_going{false};
};
} // namespace KALTO
