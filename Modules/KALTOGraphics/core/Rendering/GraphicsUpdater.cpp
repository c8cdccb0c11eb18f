/*
 * Runs the updates of one device's pipelines and trades them with the renderers through the
 * checkout table. An update rebuilds or refreshes the pipelines under the table's write lock and
 * ends by setting every entry to true; a renderer that checks out holds the read lock while it
 * draws, and its check-in sets the entry back to false. The scene's periodic call starts the next
 * update only once all entries are false, so the slowest renderer sets the pace. Renderers that
 * wait for an update poll their entry and do not rely on the notifications sent here.
 */
#include "Modules/KALTOGraphics/core/Rendering/GraphicsUpdater.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/ConcurrentOperation.h"
#include "Base/Threads/Thread.h"
#include "Base/Threads/ThreadFunctions.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/TimeSpan.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsDevice.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsPipeline.h"
#include "Modules/KALTOGraphics/core/Rendering/Renderer.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace KALTO
{
namespace
{
/// Failed pipeline creations of every updater of the process; never reset.
std::atomic<std::uint32_t> GraphicsUpdaterFailedCreations{0};

// The pass number is compared before it is raised, so passes 0 to 10 run, eleven in all, and the
// exception comes at the start of a twelfth.
constexpr std::uint32_t GraphicsUpdaterMaxPasses = 10;
// The tenth failure is still tolerated and the eleventh throws. As the counter is shared by all
// updaters and never goes down, every later failure in the process throws at once.
constexpr std::uint32_t GraphicsUpdaterMaxFailedCreations = 10;

/// A manager's entry is read and written by its renderer under the table's read lock while others read
/// theirs: each value is accessed atomically; the table's shape changes only under its write lock.
bool CheckoutValue(bool const& value)
{
    // std::atomic_ref is bound to a non-const object here, hence the cast; the value is only read.
    return std::atomic_ref<bool>(const_cast<bool&>(value)).load(std::memory_order_relaxed);
}

void SetCheckoutValue(bool& value, bool ready)
{
    std::atomic_ref<bool>(value).store(ready, std::memory_order_relaxed);
}

double GraphicsUpdaterFramePeriod()
{
    // In seconds: an option value of 50 gives 0.02. It serves both as the polling interval of a
    // waiting checkout and as the shortest time between two updates.
    return 1.0 / ViewportOptions::default_render_engine_fps.value.get();
}

Dictionary<UUID, GraphicsUpdater*>& GraphicsUpdaterRegistry()
{
    // Updaters live until the process ends; the table stays reachable with them.
    static auto* registry = new Dictionary<UUID, GraphicsUpdater*>();
    return *registry;
}

TranslatedString GraphicsUpdaterText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}
} // namespace

// CheckoutLock ---------------------------------------------------------------------------------------------------

CheckoutLock::CheckoutLock(CheckoutLock&& other) noexcept
    : m_updater(other.m_updater), m_id(other.m_id), m_lock(std::move(other.m_lock))
{
    // The source is emptied so that its destructor does not check the same manager in a second
    // time.
    other.m_updater = nullptr;
    other.m_id = UUID();
}

CheckoutLock& CheckoutLock::operator=(CheckoutLock&& other) noexcept
{
    if (this != &other)
    {
        // The hold this object already has must be checked in before its members are overwritten,
        // or that manager's entry would stay true and hold up the scene's updates.
        release();
        m_updater = other.m_updater;
        m_id = other.m_id;
        m_lock = std::move(other.m_lock);
        other.m_updater = nullptr;
        other.m_id = UUID();
    }
    return *this;
}

CheckoutLock::~CheckoutLock()
{
    release();
}

void CheckoutLock::release()
{
    // The check-in comes while the read lock is still held. Were the lock dropped first, a
    // directly called update could set the entry to true in between, and this late check-in would
    // wipe out an update that nobody has drawn. A second call finds no updater and does nothing.
    if (m_updater && m_id != UUID())
        m_updater->checkin(m_id);
    m_updater = nullptr;
    m_id = UUID();
    m_lock = RLock(static_cast<void const*>(nullptr));
}

// GraphicsUpdater ------------------------------------------------------------------------------------------------

GraphicsUpdater::GraphicsUpdater(DesignObjectLookup* lookup, DynamicPointer<GraphicsDevice> const& device,
                                 InfoPipe* log)
    : m_device(device)
{
    m_arguments.log = log;
    m_arguments.lookup = lookup;
    m_arguments.multisample = ViewportOptions::default_multisample.value.get();
}

GraphicsUpdater::~GraphicsUpdater()
{
    if (m_arguments.lookup)
        m_arguments.lookup->removeUpdateTarget(this);
}

GraphicsUpdater* GraphicsUpdater::DefaultUpdater(DesignObjectLookup* lookup, InfoPipe* log,
                                                 DynamicPointer<GraphicsDevice> device)
{
    if (!device)
        return nullptr;
    Dictionary<UUID, GraphicsUpdater*>& registry = GraphicsUpdaterRegistry();
    UUID const id = device->id();
    // Held from the search to the insertion, so that two threads asking for the same device cannot
    // each make an updater.
    WLock lock(&registry);
    auto const found = registry.find(id);
    if (found != registry.end())
        return found->second;
    auto* updater = new GraphicsUpdater(lookup, device, log);
    if (lookup && device->registersUpdater())
        lookup->addUpdateTarget(updater);
    registry.add(id, updater);
    return updater;
}

void GraphicsUpdater::addManager(UUID const& id, Renderer* renderer)
{
    {
        // Taken before the table's lock to keep the lock order given in the class comment.
        WLock arguments(&m_arguments);
        WLock table(&m_checkouts);
        // An id that is already listed keeps its first renderer and its present checkout state.
        if (m_checkouts.find(id) == m_checkouts.end())
        {
            // Starting with false means that there is nothing to draw yet, so a new manager does
            // not hold up the next update but has to wait for it.
            m_checkouts.add(id, false);
            m_managers.add(id, renderer);
        }
    }
    std::lock_guard notify(m_notify_mutex);
    ConcurrentOperation::notifyAll(&m_checkouts);
}

void GraphicsUpdater::removeManager(UUID const& id)
{
    // A renderer holds this table's read lock for its whole frame, so the removal cannot fall into
    // the middle of one. An unknown id changes nothing and notifies nobody, which makes repeated
    // removal harmless.
    WLock table(&m_checkouts);
    if (m_checkouts.erase(id) > 0)
    {
        m_managers.erase(id);
        std::lock_guard notify(m_notify_mutex);
        ConcurrentOperation::notifyAll(this);
    }
}

bool GraphicsUpdater::hasManager(UUID const& id) const
{
    RLock table(&m_checkouts);
    return m_checkouts.find(id) != m_checkouts.end();
}

RLock GraphicsUpdater::_checkout(UUID const& id, bool wait)
{
    RLock lock(&m_checkouts);
    auto found = m_checkouts.find(id);
    // Also returns for an id that is not listed and, without wait, for an entry that is still
    // false; in each case the caller gets the read lock.
    if (found == m_checkouts.end() || CheckoutValue(found->second) || !wait)
        return lock;
    // The read lock must go before the sleep: the update needs the write lock to set the very
    // entry this loop waits for.
    lock = RLock(static_cast<void const*>(nullptr));
    for (;;)
    {
        ThreadFunctions::RequestSleep(TimeSpan(GraphicsUpdaterFramePeriod()));
        lock = RLock(&m_checkouts);
        // Searched again in every round, because managers may have been added or removed while the
        // lock was not held.
        found = m_checkouts.find(id);
        if (found == m_checkouts.end() || !Thread::CurrentThread().isRunning() || CheckoutValue(found->second))
            return lock;
        lock = RLock(static_cast<void const*>(nullptr));
    }
}

CheckoutLock GraphicsUpdater::checkout(UUID const& id, bool wait)
{
    CheckoutLock result;
    // The unset id checks nothing out: its lock is one that nothing else takes.
    if (id == UUID())
        return result;
    result.m_lock = _checkout(id, wait);
    result.m_updater = this;
    result.m_id = id;
    // The id is set even if the manager was not listed or had nothing to draw, so isCheckedOut
    // tells that the lock is held, not that an update is ready.
    return result;
}

CheckoutLock GraphicsUpdater::tryCheckout(UUID const& id, bool wait)
{
    bool ready;
    {
        RLock table(&m_checkouts);
        // at throws for an unknown id, so callers that are not sure ask hasManager first.
        ready = CheckoutValue(m_checkouts.at(id));
    }
    // The table is unlocked between the test and this call, so checkout looks the entry up afresh.
    if (ready)
        return checkout(id, wait);
    {
        std::lock_guard notify(m_notify_mutex);
        ConcurrentOperation::notifyAll(this);
    }
    return CheckoutLock();
}

void GraphicsUpdater::checkin(UUID const& id)
{
    // A read lock is enough, since only the value changes and not the table's shape. An id removed
    // in the meantime is ignored.
    RLock table(&m_checkouts);
    auto const found = m_checkouts.find(id);
    if (found != m_checkouts.end())
        SetCheckoutValue(found.value(), false);
}

void GraphicsUpdater::addPipeline(GraphicsPipeline* pipeline)
{
    WLock lock(&m_pipelines);
    m_pipelines.add(pipeline);
}

void GraphicsUpdater::removePipeline(GraphicsPipeline* pipeline)
{
    WLock lock(&m_pipelines);
    // Counts from size down to 1 and uses i - 1 as the index, so the unsigned counter never has to
    // pass below zero.
    for (std::uint32_t i = m_pipelines.size(); i > 0; --i)
        if (m_pipelines[i - 1] == pipeline)
        {
            m_pipelines.removeAt(i - 1);
            return;
        }
}

bool GraphicsUpdater::createPipeline(GraphicsUpdateArguments& args)
{
    // Cleared before the pipelines run, so that a request one of them makes through the arguments
    // survives and leads to another pass. The first failure ends the walk; the pipelines after it
    // are not tried in this pass.
    args.finishPipelineRecreation();
    for (GraphicsPipeline* pipeline : m_pipelines)
        if (!pipeline->createPipeline(args))
            return false;
    return true;
}

void GraphicsUpdater::updateUniformBuffer(GraphicsUpdateArguments& args)
{
    for (GraphicsPipeline* pipeline : m_pipelines)
        pipeline->updateUniformBuffer(args);
}

bool GraphicsUpdater::renderNeedsUpdate() const
{
    // True means that the scene's update must not run yet: either no renderer is listed or at
    // least one has not drawn the last update. With two managers at true and false the result is
    // true, and the update waits for the first.
    RLock table(&m_checkouts);
    if (m_checkouts.empty())
        return true;
    for (auto const& entry : m_checkouts)
        if (CheckoutValue(entry.second))
            return true;
    return false;
}

void GraphicsUpdater::update()
{
    update(m_arguments);
}

void GraphicsUpdater::update(GraphicsUpdateArguments& args)
{
    GraphicsDevice* const device = m_device.get();
    if (!device)
        return;
    if (!device->isReady())
    {
        WLock ready(&device->readyFlag());
        // Tested again under the lock, because another thread may have initialised the device
        // while this one waited for it.
        if (!device->isReady())
            device->initialize();
    }
    Time const now = Time::SystemTime();
    if (ViewportOptions::default_multithreaded_render.value.get() && device->requiresCheckout())
    {
        // With a period of 0.02 s, a call 0.015 s after the last update returns here and leaves
        // the checkout table as it is, so a later call can still do the work. The first call
        // measures from time 0 and passes.
        double const since = TimeSpan(Time(m_last_update_time.load(std::memory_order_relaxed)), now).seconds();
        // A span that is no number lets the update proceed.
        if (GraphicsUpdaterFramePeriod() > since)
            return;
        // Stored before the work starts, so the period runs from start to start and an update that
        // throws still counts.
        m_last_update_time.store(now.time(), std::memory_order_relaxed);
    }
    // Renderers read the shared arguments under the table's read lock: write them only under its write lock.
    WLock table(device->registersUpdater() ? static_cast<void const*>(&m_checkouts) : nullptr);
    args.time = now;
    // The device's limit caps the option: with 8 wanted and at most 4 supported, 4 is used.
    // Comparing the capped value avoids a rebuild on every update when the option lies above the
    // limit.
    std::uint32_t const samples =
        std::min<std::uint32_t>(device->maxSampleCount(), ViewportOptions::default_multisample.value.get());
    if (samples != args.multisample)
    {
        args.multisample = samples;
        args.setModelRecreation(true);
        args.setPipelineRecreationNeeded();
    }
    args.setScreenDrawAll(false);
    RLock scene = args.lookup ? args.lookup->readLock() : RLock(static_cast<void const*>(nullptr));
    // Read again because waiting for the scene's lock may have taken time; from here on the scene
    // cannot change under the update.
    args.time = Time::SystemTime();

    // The pipeline list changes under its own lock; the update walks it under the table's only.
    if (!args.needsPipelineRecreation())
        updateUniformBuffer(args);
    else
        for (auto const& manager : m_managers)
            if (manager.second)
                manager.second->ensureLastRenderComplete();

    std::uint32_t pass = 0;
    // The loop itself clears only the pipeline flag. When model recreation is set, a pipeline must
    // clear it through the arguments, or the passes run out and the exception below ends the
    // update.
    while (args.needsPipelineRecreation())
    {
        args.isGrabSetup = m_is_grab_setup.load(std::memory_order_relaxed);
        if (pass == 5)
            args.sceneChangeTime = args.time;
        if (pass > GraphicsUpdaterMaxPasses)
            throw GraphicsException(GraphicsUpdaterText("Could not create pipeline: individual count timeout"));
        ++pass;
        args.finishPipelineRecreation();
        // A pipeline that cannot be created yet is tried again in the next pass.
        if (!createPipeline(args) && GraphicsUpdaterFailedCreations.fetch_add(1, std::memory_order_relaxed) + 1 >
                                         GraphicsUpdaterMaxFailedCreations)
            throw GraphicsException(GraphicsUpdaterText("Could not create pipeline: Bad create timeout"));
        // One tick ahead of the clock, so that the change time is later than any stamp taken up to
        // now, even one from the same tick. Renderers adopt the shared change time only when it is
        // later than their own.
        args.time = Time(Time::SystemTime().time() + 1);
        args.sceneChangeTime = args.time;
        args.setScreenDrawAll(true);
        updateUniformBuffer(args);
    }

    // Reached only by an update that succeeded. After an exception the entries keep their old
    // values, so waiting renderers go on waiting and the scene's next call can try again.
    for (auto entry = m_checkouts.begin(); entry != m_checkouts.end(); ++entry)
        SetCheckoutValue(entry.value(), true);
    // The scene's read lock goes first, then the table's.
    scene = RLock(static_cast<void const*>(nullptr));
}

void GraphicsUpdater::update(DesignObjectLookup* lookup, Time const&)
{
    try
    {
        WLock arguments(&m_arguments);
        if (m_device && m_device->acceptsUpdates())
        {
            m_arguments.lookup = lookup;
            if (!renderNeedsUpdate())
                update(m_arguments);
        }
    }
    catch (DeviceLostException const&)
    {
        // The window recovers the device.
    }
    catch (Exception const& exception)
    {
        // The arguments' lock was released when the try block was left, so the callback runs
        // without it, on the thread that called the update.
        if (!m_exception_callback)
            throw;
        m_exception_callback(exception);
    }
    catch (...)
    {
        if (!m_exception_callback)
            throw;
        Exception const exception(GraphicsUpdaterText("Graphics Pipeline"),
                                  GraphicsUpdaterText("Unknown error in graphics update pipeline"), true);
        m_exception_callback(exception);
    }
}

void GraphicsUpdater::recreate() {}

void GraphicsUpdater::setExceptionCallback(std::function<void(Exception const&)> const& callback)
{
    // Setting an empty function makes errors reach the caller of the scene's update again.
    m_exception_callback = callback;
}
} // namespace KALTO
