#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/UUID.h"
#include "Base/Threads/RLock.h"
#include "Base/Time/Time.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"
#include "Outside/Design/Lookup/DesignObjectUpdateTarget.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace KALTO
{
class DesignObjectLookup;
class Exception;
class GraphicsDevice;
class GraphicsPipeline;
class GraphicsUpdater;
class InfoPipe;
class Renderer;

/// A renderer's hold on its updater for one frame: while it lives no update runs. Destroying it checks the
/// manager in (unless it holds the unset id) and then releases the read lock.
class CheckoutLock
{
  public:
    CheckoutLock() = default;
    CheckoutLock(CheckoutLock&& other) noexcept;
    CheckoutLock& operator=(CheckoutLock&& other) noexcept;
    CheckoutLock(CheckoutLock const&) = delete;
    CheckoutLock& operator=(CheckoutLock const&) = delete;
    ~CheckoutLock();

    /// The manager checked out; unset when nothing is held.
    [[nodiscard]] UUID const& id() const noexcept { return m_id; }
    [[nodiscard]] bool isCheckedOut() const noexcept { return m_id != UUID(); }
    /// Checks in and releases now.
    void release();

  private:
    friend class GraphicsUpdater;

    GraphicsUpdater* m_updater = nullptr;
    UUID m_id;
    RLock m_lock{static_cast<void const*>(nullptr)};
};

/// Keeps the pipelines of one graphics device in step with the scene and hands frames to the renderers of
/// that device. One updater per device, kept in a process-wide registry for the life of the process.
///
/// Each renderer (manager) has an entry in the checkout table: true when an update is ready and not yet
/// drawn by it. An update runs only when every manager has drawn the last one; a renderer holds the table's
/// read lock for a whole frame, so no update runs while a frame is drawn.
///
/// Lock order: the arguments' write lock, then the checkout table's, then the scene's read lock. The scene
/// calls update targets with none of its own locks held.
class GraphicsUpdater : public DesignObjectUpdateTarget
{
  public:
    /// Shares the device; the arguments get the log, the lookup and the multisample option.
    GraphicsUpdater(DesignObjectLookup* lookup, DynamicPointer<GraphicsDevice> const& device, InfoPipe* log);
    GraphicsUpdater(GraphicsUpdater const&) = delete;
    GraphicsUpdater& operator=(GraphicsUpdater const&) = delete;
    /// Unregisters from the lookup of the arguments.
    ~GraphicsUpdater() override;

    /// The device's updater: made on first demand (registered with the lookup when the device registers
    /// updaters); later calls ignore lookup and log.
    static GraphicsUpdater* DefaultUpdater(DesignObjectLookup* lookup, InfoPipe* log,
                                           DynamicPointer<GraphicsDevice> device);

    // --- Managers and checkouts --------------------------------------------------------------------------
    void addManager(UUID const& id, Renderer* renderer);
    void removeManager(UUID const& id);
    [[nodiscard]] bool hasManager(UUID const& id) const;
    /// Holds the checkout table's read lock for the manager; with wait, first waits (polling at the frame
    /// period) until the manager has an undrawn update, is removed, or the calling thread stops running.
    [[nodiscard]] CheckoutLock checkout(UUID const& id, bool wait);
    /// checkout when the manager has an undrawn update; else a lock holding nothing. Throws the out-of-range
    /// error "Couldn't find key." for an id that is no manager.
    [[nodiscard]] CheckoutLock tryCheckout(UUID const& id, bool wait);

    // --- Pipelines ---------------------------------------------------------------------------------------
    void addPipeline(GraphicsPipeline* pipeline);
    /// Removes the last entry equal to it.
    void removePipeline(GraphicsPipeline* pipeline);

    // --- Updates -----------------------------------------------------------------------------------------
    /// One update of every pipeline with the arguments; throws GraphicsException when pipelines cannot be
    /// created.
    void update(GraphicsUpdateArguments& args);
    /// update with the updater's own arguments.
    void update();
    /// The scene's periodic update: runs update() when every manager has drawn the last one. Errors go to
    /// the exception callback (thrown on without one); a lost device is swallowed.
    void update(DesignObjectLookup* lookup, Time const& time) override;
    /// Nothing.
    void recreate();

    // --- Accessors ---------------------------------------------------------------------------------------
    [[nodiscard]] GraphicsUpdateArguments& args() noexcept { return m_arguments; }
    [[nodiscard]] DynamicPointer<GraphicsDevice> const& device() const noexcept { return m_device; }
    [[nodiscard]] Time lastUpdateTime() const noexcept
    {
        return Time(m_last_update_time.load(std::memory_order_relaxed));
    }
    void setIsGrabSetup(bool setup) noexcept { m_is_grab_setup.store(setup, std::memory_order_relaxed); }
    void setExceptionCallback(std::function<void(Exception const&)> const& callback);
    void setLog(InfoPipe* log) noexcept { m_arguments.log = log; }
    void setLookup(DesignObjectLookup* lookup) noexcept { m_arguments.lookup = lookup; }

  private:
    friend class CheckoutLock;

    void checkin(UUID const& id);
    RLock _checkout(UUID const& id, bool wait);
    bool createPipeline(GraphicsUpdateArguments& args);
    void updateUniformBuffer(GraphicsUpdateArguments& args);
    [[nodiscard]] bool renderNeedsUpdate() const;

    DynamicPointer<GraphicsDevice> m_device;
    std::function<void(Exception const&)> m_exception_callback;
    /// Per manager: an update is ready and not yet drawn.
    Dictionary<UUID, bool> m_checkouts;
    Dictionary<UUID, Renderer*> m_managers;
    /// Nanoseconds; written by updates on any thread.
    std::atomic<std::uint64_t> m_last_update_time{0};
    GraphicsUpdateArguments m_arguments;
    Buffer<GraphicsPipeline*> m_pipelines;
    std::mutex m_notify_mutex;
    std::atomic<bool> m_is_grab_setup{false};
};
} // namespace KALTO
