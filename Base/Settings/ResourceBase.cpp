#include "Base/Settings/ResourceBase.h"

#include "Base/Settings/ResourceListener.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"

namespace KALTO
{
namespace
{
// A notification pass in progress on this thread. Only the thread that holds every read lock of a list
// can change it, so a removal only ever has to correct the passes of its own thread.
struct Pass
{
    ResourceBase const* resource;
    unsigned int next;
    Pass* outer;
};

thread_local Pass* t_passes = nullptr;

class PassScope
{
  public:
    explicit PassScope(ResourceBase const* resource) : m_pass{resource, 0, t_passes} { t_passes = &m_pass; }
    ~PassScope() { t_passes = m_pass.outer; }
    PassScope(PassScope const&) = delete;
    PassScope& operator=(PassScope const&) = delete;

    Pass& pass() { return m_pass; }

  private:
    Pass m_pass;
};
} // namespace

ResourceBase::ResourceBase() = default;

ResourceBase::ResourceBase(ResourceBase const& other)
    : m_listeners(other.m_listeners), m_listener_count(other.m_listeners.size())
{
    for (ResourceListener* listener : m_listeners)
        listener->addInfoParent(this);
}

ResourceBase::~ResourceBase()
{
    // No lock: a resource is destroyed only when no other thread uses it. The count is read again on
    // every step because a listener may detach itself from this list inside removeInfoParent.
    for (unsigned int i = 0; i < m_listeners.size();)
    {
        ResourceListener* listener = m_listeners[i];
        listener->removeInfoParent(this);
        bool const removedItself = i >= m_listeners.size() || m_listeners[i] != listener;
        if (listener->getInfoParentSize() == 0 && !listener->ownedByHolder())
            delete listener;
        if (!removedItself)
            ++i;
    }
}

ResourceListener* ResourceBase::addListener(ResourceListener* listener) const
{
    addListener(listener, false);
    return listener;
}

void ResourceBase::addListener(ResourceListener* listener, bool silent) const
{
    {
        WLock lock(&m_listeners);
        m_listeners.add(listener);
        m_listener_count.store(m_listeners.size(), std::memory_order_release);
    }
    listener->addInfoParent(this);
    if (!silent)
        listener->changeValue();
}

void ResourceBase::removeListener(ResourceListener* listener) const
{
    {
        WLock lock(&m_listeners);
        for (unsigned int i = m_listeners.size(); i-- > 0;)
        {
            if (m_listeners[i] != listener)
                continue;
            m_listeners.removeAt(i);
            m_listener_count.store(m_listeners.size(), std::memory_order_release);
            // Passes of this thread over this list keep their place: the entries behind moved down.
            for (Pass* pass = t_passes; pass; pass = pass->outer)
                if (pass->resource == this && i < pass->next)
                    --pass->next;
            break;
        }
    }
    listener->removeInfoParent(this);
}

void ResourceBase::refreshListeners()
{
    if (m_listener_count.load(std::memory_order_acquire) == 0)
        return;
    RLock lock(&m_listeners);
    PassScope scope(this);
    Pass& pass = scope.pass();
    // Size and storage are read again on every step: a listener added during the pass is reached too.
    while (pass.next < m_listeners.size())
        m_listeners[pass.next++]->changeValue();
}
} // namespace KALTO
