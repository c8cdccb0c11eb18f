#pragma once
#include "Base/Containers/Buffer.h"

namespace KALTO
{
class ResourceListener;

/// The untyped part of an observable value: the listeners that follow it, in the order they were added.
/// A listener that no resource holds any more is deleted by the last resource that held it.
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
    /// re-entered from its own notification.
    void refreshListeners();

  protected:
    mutable Buffer<ResourceListener*> m_listeners;
};
} // namespace KALTO
