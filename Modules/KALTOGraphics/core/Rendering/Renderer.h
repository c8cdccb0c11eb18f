#pragma once
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace KALTO
{
class Camera;
class DesignObjectLookup;
class GraphicsDevice;
class GraphicsPipeline;
class GraphicsUpdater;
class Image;
class InfoPipe;
class TimeSpan;
class WindowInstance;

/// Drives one graphics pipeline for one view window: fills the window's arguments from the updater, the
/// window and the camera before every frame, draws while it holds the updater's checkout, and paces frames
/// to its frame rate. Frames come from a render thread (renderLoop) or one at a time (render, grabImage).
/// It also edits the camera's draw filter, under the write lock keyed by the filter.
///
/// Before init() there is no updater: frames and argument updates then do nothing. requestRedraw and
/// pause may be called from any thread; a late request costs at most one frame.
class Renderer
{
  public:
    /// Frame rate 60, inactive, no updater, a new id.
    Renderer(DynamicPointer<GraphicsPipeline> const& pipeline, ConstPointer<Camera> const& camera,
             WindowInstance* window, InfoPipe* log);
    /// Copies every member; the pipeline and the camera are shared.
    Renderer(Renderer const& other);
    Renderer& operator=(Renderer const& other);
    /// Detaches the pipeline from the window and unregisters from the updater.
    virtual ~Renderer();

    /// Replaces the camera unless it is the same object.
    virtual void setCamera(ConstPointer<Camera> const& camera);

    /// Attaches the pipeline, fills the arguments and takes the device's updater.
    void init(DesignObjectLookup* lookup);
    /// Registers with the updater and attaches the surface, or releases both; on an invalid device only
    /// the flag changes.
    void setActive(bool active);
    [[nodiscard]] bool isActive() const noexcept { return m_active.load(std::memory_order_relaxed); }

    // --- Frames ------------------------------------------------------------------------------------------
    /// One frame, activating around it when inactive.
    void render(bool wait, bool redraw);
    /// One frame: waits out a pause unless forced (redraw), checks out, draws, checks in, then calls the
    /// post-render function. A lost device ends the frame normally; other errors leave after check-in.
    void _render(bool wait, bool redraw);
    /// The body of a render thread: frames at the frame rate while the thread runs and the window stays. While
    /// the window is not shown no frame is drawn and each update is let go by (see passUpdate).
    void renderLoop();
    /// renderLoop, then the pipeline's cleanup.
    void run();
    void requestRedraw() noexcept { m_redraw_requested.store(true, std::memory_order_relaxed); }
    /// The next frame that is not forced sleeps that long first (whole milliseconds).
    void pause(TimeSpan const& span);
    void setFPS(double fps) noexcept { m_fps = fps; }
    [[nodiscard]] double getFPS() const noexcept { return m_fps; }
    /// The image receives the next frame; an inactive renderer draws that frame now.
    void grabImage(Image* image);
    void grabImageNextRender(Image* image);

    // --- The camera's draw filter ------------------------------------------------------------------------
    /// Shows the model and its descendants.
    void addModel(UUID const& id);
    /// Shows the scene and its models.
    void addScene(UUID const& id);
    /// Hides the id, and the descendants of a model the scene knows.
    void removeModel(UUID const& id);
    void clearModels();

    // --- Pipeline ----------------------------------------------------------------------------------------
    void setupSurface();
    /// Copies the updater's shared parts, the window's size and the camera's id, background and filter into
    /// the arguments; with redraw the camera is marked for drawing.
    void updateArgs(bool redraw);
    /// Updates through the updater on the calling thread (views without a render thread).
    void updateSingleThreaded();
    void updatePipeline();
    void ensureLastRenderComplete();
    void cleanup();
    /// Refreshes the pipeline's surface and the pixel size from the window given at construction.
    void setWindowInstance(WindowInstance* window);

    // --- Accessors ---------------------------------------------------------------------------------------
    /// The pipeline's device, or the default device without a pipeline.
    [[nodiscard]] DynamicPointer<GraphicsDevice> const& device() const;
    [[nodiscard]] DynamicPointer<GraphicsPipeline> pipeline() const { return m_pipeline; }
    [[nodiscard]] GraphicsUpdater* updater() const noexcept { return m_updater; }
    [[nodiscard]] InfoPipe* log() const noexcept { return m_log; }
    [[nodiscard]] GraphicsUpdateArguments& getArguments() noexcept { return m_arguments; }
    [[nodiscard]] Time getFrameStartTime() const noexcept { return m_arguments.time; }
    [[nodiscard]] std::uint32_t multisample() const noexcept { return m_arguments.multisample; }
    [[nodiscard]] UUID const& id() const noexcept { return m_id; }
    void setPostRenderFunction(std::function<void()> const& function);
    /// Accepted and ignored.
    void setOverrideMaterial(UUID id);

  private:
    /// Checks in an undrawn update without drawing it: the updater runs the next update only once every
    /// renderer has had the last one, so a view that is not shown must not keep it waiting.
    void passUpdate();
    /// The camera's draw filter, made and given to the camera when it has none.
    DynamicPointer<Dictionary<UUID, bool>> drawFilterForEdit(bool create) const;
    /// Filter edits come from other threads than the frames: they leave the time here for the next frame.
    void noteSceneChange();

    GraphicsUpdateArguments m_arguments;
    double m_fps = 60.0;
    DynamicPointer<GraphicsPipeline> m_pipeline;
    ConstPointer<Camera> m_camera;
    GraphicsUpdater* m_updater = nullptr;
    WindowInstance* m_window = nullptr;
    UUID m_id;
    InfoPipe* m_log = nullptr;
    std::function<void()> m_post_render;
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_redraw_requested{false};
    /// Milliseconds.
    std::atomic<std::uint64_t> m_pause{0};
    /// The time of the last draw-filter edit (nanoseconds).
    std::atomic<std::uint64_t> m_scene_change_request{0};
};
} // namespace KALTO
