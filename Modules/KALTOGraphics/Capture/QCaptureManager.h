#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/UUID.h"
#include "Base/Threads/Thread.h"
#include "Base/Time/Time.h"
#include "KALTO/Graphics/CaptureInfo.h"
#include "Modules/KALTOGraphics/Capture/QCustomImage.h"
#include "Outside/Design/Input/WindowInstance.h"

#include <QImage>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace KALTO
{
class GraphicsDevice;
class QModelViewCapture;
class QTModelManager;
class Renderer;

/// A finished capture: its settings, the time of the frame that made it and the image. The info's result
/// function is cleared, so that a cached entry never keeps a caller's function alive.
struct CaptureCache
{
    CaptureInfo info;
    Time time;
    QImage image;
};

/// The thread that works one capture view's queue.
class QModelViewCaptureThread : public Thread
{
  public:
    explicit QModelViewCaptureThread(QModelViewCapture* view);
    ~QModelViewCaptureThread() override;
    /// The view's active flag.
    bool shouldExitThread() const override;

  protected:
    void run() override;

  private:
    QModelViewCapture* m_view;
};

/// An off-screen view with its own camera in the scene, its own renderer on the capture device, a queue of
/// requests and the thread that works it. Images come back through finishFrame on the rendering thread.
class QModelViewCapture : public WindowInstance
{
  public:
    QModelViewCapture(DynamicPointer<GraphicsDevice> const& device, QTModelManager* modelManager);
    /// Stops and joins the thread before the renderer, the camera and the sphere go.
    ~QModelViewCapture() override;

    bool shouldExit() const override;
    void* surface() const override;
    std::uint32_t getGrabImageSize() const override;
    void finishFrame(GraphicsUpdateArguments& arguments) override;
    void setCamera(UUID const& camera) override;
    virtual void initRenderer();

    /// Appends the request; initialises the renderer when needed and activates the view unless that failed.
    void enqueue(DynamicPointer<CaptureRequest> const& request);
    /// Takes the next request into work, or deactivates the view when there is none.
    void processNext();
    /// Renders the request now on the calling thread (the queue is set aside meanwhile).
    void renderNow(DynamicPointer<CaptureRequest> const& request);
    /// The image of the capture, rendered now.
    QImage getModelImage(CaptureInfo const& info);
    /// Removes every queued request with that id.
    void cancel(UUID const& id);
    /// Starts the thread unless it runs.
    void startThread();

    [[nodiscard]] std::uint32_t queueSize() const;
    [[nodiscard]] bool isActive() const { return m_active_flag.load(); }
    [[nodiscard]] Resource<bool>& activeResource() { return m_active; }
    [[nodiscard]] bool initFailed() const noexcept { return m_init_failed.load(); }
    void setInitFailed(bool failed) noexcept { m_init_failed.store(failed); }
    [[nodiscard]] Renderer* renderer() const noexcept { return m_renderer; }
    [[nodiscard]] UUID const& sphereModel() const noexcept { return m_sphere_model; }
    [[nodiscard]] QTModelManager* modelManager() const noexcept { return m_model_manager; }
    void setCacheCallback(std::function<void(CaptureCache const&)> callback) { m_cache_callback = std::move(callback); }

    /// Called by the thread before each request: false ends it (nothing to do, or stopping).
    bool continueThread(bool running);
    /// The thread ends after a failure.
    void threadEnded();

  private:
    void setActive(bool active);
    /// Under the scene's write lock.
    void createSphereModel();
    void addSceneOrModel(UUID const& id);
    void registerCamera(UUID const& camera);

    Resource<bool> m_active{false};
    /// The active flag as the rendering thread reads it.
    std::atomic<bool> m_active_flag{false};
    UUID m_sphere_model;
    DynamicPointer<GraphicsDevice> m_device;
    Buffer<DynamicPointer<CaptureRequest>> m_queue;
    std::function<void(CaptureCache const&)> m_cache_callback;
    QCustomImage m_image;
    QTModelManager* m_model_manager = nullptr;
    Renderer* m_renderer = nullptr;
    QModelViewCaptureThread* m_thread = nullptr;
    std::atomic<bool> m_init_failed{false};
    /// The thread works the queue; it clears this under the mutex when it decides to end, so that a request
    /// arriving meanwhile starts it again.
    std::mutex m_thread_mutex;
    bool m_thread_live = false;
    bool m_auto_crop = false;
    DynamicPointer<CaptureRequest> m_current;
    std::function<void(QImage const&)> m_current_callback;
};

/// The capture service of one scene: its capture views and the cache of finished images.
class QCaptureManager
{
  public:
    QCaptureManager(DynamicPointer<GraphicsDevice> const& device, QTModelManager* modelManager, std::uint32_t count);
    QCaptureManager(QCaptureManager const&) = delete;
    QCaptureManager& operator=(QCaptureManager const&) = delete;
    /// Deletes its views.
    virtual ~QCaptureManager();

    /// Answers from the cache at once, else queues the request on the least busy view.
    virtual void requestCapture(DynamicPointer<CaptureRequest> const& request);
    /// Drops the queued requests with the request's id; one in work still answers.
    virtual void cancelCapture(DynamicPointer<CaptureRequest> const& request);
    /// Renders at once in a temporary view; the cache is left alone.
    virtual void captureNow(DynamicPointer<CaptureRequest> const& request);
    [[nodiscard]] virtual bool isCached(CaptureInfo const& info);

    [[nodiscard]] Buffer<QModelViewCapture*> const& views() const noexcept { return m_views; }
    [[nodiscard]] std::uint32_t cacheSize();
    /// The views' cache callback: overwrites the entry of the same capture, else appends.
    void storeCached(CaptureCache const& entry);

  private:
    /// The index of the entry that answers the capture; a stale entry is removed.
    std::optional<std::uint32_t> findCached(CaptureInfo const& info);

    DynamicPointer<GraphicsDevice> m_device;
    Buffer<QModelViewCapture*> m_views;
    std::vector<CaptureCache> m_cache;
    QTModelManager* m_model_manager = nullptr;
};
} // namespace KALTO
