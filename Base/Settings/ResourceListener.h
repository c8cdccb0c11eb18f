#pragma once
#include "Base/Containers/Buffer.h"

#include <atomic>

namespace KALTO
{
class ResourceBase;

/// Follows one or more observable values: onValueChanged() is called after each change.
class ResourceListener
{
  public:
    ResourceListener();
    ResourceListener(ResourceListener const&) = delete;
    ResourceListener& operator=(ResourceListener const&) = delete;
    /// Detaches from every resource, last attachment first.
    virtual ~ResourceListener();

    virtual void addInfoParent(ResourceBase const* parent);
    /// Removes the last occurrence of the parent; nothing when it is absent.
    virtual void removeInfoParent(ResourceBase const* parent);
    virtual void onValueChanged() = 0;

    /// Calls the listener as a notification would: not while it is being called already. The listener
    /// is enabled again afterwards, also when onValueChanged() throws.
    void changeValue();
    /// Detaches from every resource, last attachment first.
    void disconnectListener();
    unsigned int getInfoParentSize() const;
    /// A listener whose holder deletes it: resources then only detach from it, also when they were the
    /// last to hold it.
    void setOwnedByHolder(bool owned) { m_owned_by_holder = owned; }
    bool ownedByHolder() const { return m_owned_by_holder; }

  protected:
    friend class ResourceBase;

    Buffer<ResourceBase const*> m_parents;
    // Cleared while the listener's own onValueChanged() runs. Atomic only so that passes of one
    // resource on several threads do not race on it; it is still a plain on/off mark.
    std::atomic<bool> m_enabled{true};
    bool m_owned_by_holder = false;
};
} // namespace KALTO
