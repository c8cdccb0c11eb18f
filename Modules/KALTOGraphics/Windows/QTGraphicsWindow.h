#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Vector.h"
#include "Base/Text/UUID.h"
#include "Base/Threads/Thread.h"
#include "Base/Time/TimeSpan.h"
#include "Modules/KALTOGraphics/Capture/QCustomImage.h"
#include "Outside/Design/Input/WindowInstance.h"

#include <QImage>
#include <QRect>
#include <QWindow>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

class QBackingStore;

namespace KALTO
{
class GraphicsDevice;
class QTGraphicsWindow;
class QTModelManager;
class QTResourceListener;
class Renderer;

/// The thread that runs one window's render loop.
class RenderThread : public Thread
{
  public:
    RenderThread(String const& name, QTGraphicsWindow* window);
    ~RenderThread() override;
    bool shouldExitThread() const override { return false; }

  protected:
    void run() override;

  private:
    QTGraphicsWindow* m_window;
};

/// The native window of one 3D view and its WindowInstance: it makes the view's renderer when first
/// needed, renders on its own render thread (multithreaded mode) or on the user-interface thread, routes
/// input to the mouse-event manager, and keeps the scene's focus and selection in step with the camera's
/// mouse controller. The renderer module supplies the surface.
class QTGraphicsWindow : public QWindow, public WindowInstance
{
    Q_OBJECT

  public:
    QTGraphicsWindow(DynamicPointer<GraphicsDevice> const& device, QWindow* parent = nullptr,
                     QFlags<Qt::WindowType> flags = Qt::WindowFlags());
    ~QTGraphicsWindow() override;

    virtual void initialize();
    virtual void setModelManager(QTModelManager* manager, bool follow);

    // WindowInstance (setSize is a slot below)
    bool visible() const override;
    bool shouldExit() const override;
    void finishFrame(GraphicsUpdateArguments& arguments) override;
    void setCamera(UUID const& camera) override;
    /// The renderer module's window supplies its surface.
    void* surface() const override = 0;

    /// The renderer, made when the model manager has a graphics manager with a session for the device;
    /// null otherwise.
    Renderer* getRenderer();
    void setAnimating(bool animating);
    void updateSize();
    void setExposed(bool exposed) { m_exposed.store(exposed); }
    void pause(TimeSpan const& span);
    /// The next frame as an image: drawn now, or from the render thread within a second (else empty).
    QImage getImage();
    [[nodiscard]] DynamicPointer<GraphicsDevice> const& device() const { return m_device; }
    void flushBackingStore() { updateFallbackStore(); }

    [[nodiscard]] bool isMultithreaded() const noexcept { return m_render_thread != nullptr; }
    [[nodiscard]] bool isInitialized() const noexcept { return m_initialized.load(); }
    [[nodiscard]] bool initializationFailed() const noexcept { return m_initialization_failed.load(); }
    [[nodiscard]] bool isAnimating() const noexcept { return m_animating.load(); }
    [[nodiscard]] bool hasSize() const noexcept { return m_has_size.load(); }
    [[nodiscard]] bool isInstanceReady() const noexcept { return m_instance_ready.load(); }
    [[nodiscard]] Buffer<UUID> const& pendingIDs() const noexcept { return m_pending_ids; }
    [[nodiscard]] QTModelManager* modelManager() const noexcept { return m_model_manager; }
    /// The window's own grab image (what the last grab wrote).
    [[nodiscard]] QImage grabbedImage() const;

  signals:
    void onSelectedSignal(Buffer<UUID> selected);
    void requestContextMenu(QPoint const& position);
    void renderShowing();
    void mouseInScreenSignal(bool mouse_in_screen);

  public slots:
    void contextMenu(QPoint const& position);
    /// has size = both components non-zero; stores the size and the larger side as the reference size.
    void setSize(Vector<2, std::uint32_t> const& size) override;
    void addCameraObjectSlot(UUID camera_id, UUID model);
    void addScene(Buffer<UUID> ids);
    void addModel(Buffer<UUID> ids);
    void clearModels();
    void onSelectionChanged(Buffer<UUID> selection, bool selected);
    void onFocusChanged(UUID focus, bool focussed);
    void removeModel(UUID id);
    void updateFallbackStore();
    void setOverrideMaterial(UUID material);

  protected:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    /// Set by the renderer module's window once its graphics instance exists.
    void setInstanceReady(bool ready) { m_instance_ready.store(ready); }
    /// Stops animating and waits for the render thread to end: a derived window calls it in its destructor,
    /// so that no frame reaches its overrides once they are gone.
    void stopRendering();

  private:
    friend class RenderThread;
    void addRootModels();
    void mouseControllerChanged();
    void setShownInWindow(UUID const& camera, bool shown);
    void disconnectModelManager();

    Renderer* m_renderer = nullptr;
    RenderThread* m_render_thread = nullptr;
    QTModelManager* m_model_manager = nullptr;
    Buffer<UUID> m_pending_ids;
    QTResourceListener* m_mouse_listener = nullptr;
    QBackingStore* m_fallback_store = nullptr;
    std::atomic<bool> m_initialized{false};
    // Read by the render thread between frames.
    std::atomic<bool> m_has_size{false};
    std::atomic<bool> m_animating{false};
    std::atomic<bool> m_surface_exists{false};
    std::atomic<bool> m_exposed{false};
    std::atomic<bool> m_initialization_failed{false};
    bool m_follow_scene = true;
    std::atomic<bool> m_instance_ready{false};
    QRect m_last_frame_rect;
    DynamicPointer<GraphicsDevice> m_device;
    std::vector<QMetaObject::Connection> m_connections;

    // The grab target: owned here, so that a frame that fills it late never writes freed memory.
    QCustomImage m_grab_image;
    mutable std::mutex m_grab_mutex;
    std::condition_variable m_grab_done;
    bool m_grab_pending = false;
};
} // namespace KALTO
