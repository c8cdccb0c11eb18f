#pragma once
#include "Outside/Design/Maps/MercatorImage.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class QImage;

namespace KALTO
{
/// Composes map images on request. A tile module installs its manager in s_manager; none is installed by
/// default, and callers then show that no imagery is available.
///
/// Requests queue under their UUID: a newer request with the same UUID replaces the pending one together
/// with its function, which is then never called. One thread ("Mercator Images"), started on demand,
/// composes the requests in order and calls each function on that thread.
///
/// A derived class must call stopProcessing() first in its destructor, so that no compose() runs on a
/// half-destroyed object.
class MercatorImageManager
{
  public:
    using ResultFunction = std::function<void(MercatorImage const&)>;

    MercatorImageManager() = default;
    MercatorImageManager(MercatorImageManager const&) = delete;
    MercatorImageManager& operator=(MercatorImageManager const&) = delete;
    /// Stops the thread, drops what is pending without calling it and deletes the images it stored.
    virtual ~MercatorImageManager();

    /// The installed manager; not owned: whoever installs one clears it again.
    static MercatorImageManager* s_manager;

    void setDevicePixelRatio(double ratio);
    [[nodiscard]] double devicePixelRatio() const noexcept { return m_pixel_ratio.load(); }
    /// A new tile service for the mode; the base offers none.
    [[nodiscard]] virtual DynamicPointer<MercatorTileService> tileService(AerialImageMode mode) const;
    /// Queues the request (replacing a pending one of the same UUID) and starts the thread when needed.
    bool getImage(MercatorImageRequest const& request, ResultFunction function);

  protected:
    /// Composes the image of a request, on the processing thread.
    [[nodiscard]] virtual MercatorImage compose(MercatorImageRequest const& request) = 0;
    /// Writes the image as a PNG under the program's temporary folder with a name never used before and
    /// answers its absolute path; empty when it cannot be written. The file is deleted with the manager.
    String StoreComposedImage(QImage const& image);
    /// Stops the thread and drops pending requests without calling them; waits for a running compose, whose
    /// function is not called either.
    void stopProcessing();
    /// Called by stopProcessing before it waits: a compose that waits on something may end early.
    virtual void processingStopping() {}

  private:
    struct Pending
    {
        MercatorImageRequest request;
        ResultFunction function;
    };

    void processRequests();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<UUID> m_order;
    std::unordered_map<UUID, Pending> m_pending;
    std::thread m_thread;
    bool m_stopping = false;
    std::vector<String> m_files;
    std::atomic<double> m_pixel_ratio{1.0};
};
} // namespace KALTO
