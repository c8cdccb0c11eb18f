#pragma once
#include "Base/Containers/DynamicPointer.h"

namespace KALTO
{
class GraphicsDevice;
class GraphicsUpdateArguments;
class WindowInstance;

/// Something that draws the scene on a device: a renderer module's session or its render pipeline for one
/// window. The updater calls updateUniformBuffer and createPipeline on every update; a renderer calls
/// render for every frame. Errors are thrown as GraphicsException, DeviceLostException for a lost device.
///
/// The virtual operations stand in this order on purpose: the renderer module is built against it.
class GraphicsPipeline
{
  public:
    GraphicsPipeline() = default;
    /// No data: copying copies nothing.
    GraphicsPipeline(GraphicsPipeline const&) = default;
    GraphicsPipeline& operator=(GraphicsPipeline const&) = default;
    virtual ~GraphicsPipeline();

    /// Records the drawing of the camera named in the arguments.
    virtual bool drawCamera(GraphicsUpdateArguments& args) = 0;
    /// Uploads the uniform of the camera named in the arguments when it changed.
    virtual void updateCameraUniform(GraphicsUpdateArguments& args) = 0;
    /// The per-update work: scene set-up when needed, uniforms.
    virtual void updateUniformBuffer(GraphicsUpdateArguments& args) = 0;
    /// Creates or recreates the pipeline objects; false: not possible yet, to be tried again.
    virtual bool createPipeline(GraphicsUpdateArguments& args) = 0;
    [[nodiscard]] virtual DynamicPointer<GraphicsDevice> const& device() = 0;
    [[nodiscard]] virtual DynamicPointer<GraphicsDevice> const& device() const = 0;
    [[nodiscard]] virtual bool hasPendingWork() = 0;
    /// Draws one frame.
    virtual void render(GraphicsUpdateArguments& args) = 0;
    /// Waits until the frames in flight are finished.
    virtual void ensureLastRenderComplete() = 0;
    /// Releases the device resources when the render loop ends.
    virtual void cleanup() = 0;
    /// Attaches the pipeline to a window; null detaches.
    virtual void setupSurface(WindowInstance* window) = 0;
    /// Releases the window-bound resources when a renderer deactivates.
    virtual void releaseSurface() = 0;
    /// First set-up with the arguments of the renderer.
    virtual void init(GraphicsUpdateArguments& args) = 0;
};
} // namespace KALTO
