#pragma once
#include "Base/Containers/Buffer.h"

#include <atomic>
#include <cstdint>

namespace KALTO
{
class ResourceListener;

/// The untyped part of an observable value: the listeners that follow it, in the order they were added.
/// A listener that no resource holds any more is deleted by the last resource that held it.
///
/// The list is guarded by the registry lock of its address: changes take the write lock, a notification
/// pass holds the read lock, so a listener may add or remove listeners of the same resource from inside
/// its own notification.
class ResourceBase
{
  public:
    ResourceBase();
    /// The copy notifies the same listeners, which then have both resources as parents.
    ResourceBase(ResourceBase const& other);
    ResourceBase& operator=(ResourceBase const&) = delete;
    virtual ~ResourceBase();

    /// Attaches the listener and calls it once at once (unless it is being called right now).
    ResourceListener* addListener(ResourceListener* listener) const;
    /// Attaches the listener; calls it once at once only when silent is false.
    void addListener(ResourceListener* listener, bool silent) const;
    /// Removes the most recent attachment of the listener; its removeInfoParent is called in any case.
    void removeListener(ResourceListener* listener) const;

    /// Calls every enabled listener once, in list order, under the list's read lock. A listener is never
    /// re-entered from its own notification. A listener removed during the pass is not called any more;
    /// every other one still is. An exception of a listener ends the pass and reaches the caller.
    void refreshListeners();

    /// The number of attachments.
    unsigned int listenerCount() const { return m_listener_count.load(std::memory_order_acquire); }

  protected:
    mutable Buffer<ResourceListener*> m_listeners;
    // Mirrors the list size so that a change without listeners is decided without a lock.
    mutable std::atomic<std::uint32_t> m_listener_count{0};
};
} // namespace KALTO
