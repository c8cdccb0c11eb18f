#include "Base/Settings/ResourceBase.h"

#include "Base/Settings/ResourceListener.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"

namespace KALTO
{
ResourceBase::ResourceBase() = default;

ResourceBase::ResourceBase(ResourceBase const& other) : m_listeners(other.m_listeners)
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
        if (listener->getInfoParentSize() == 0)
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
    }
    listener->addInfoParent(this);
    if (!silent)
        listener->changeValue();
}

void ResourceBase::removeListener(ResourceListener* listener) const
{
    {
        WLock lock(&m_listeners);
        m_listeners.removeElement(listener);
    }
    listener->removeInfoParent(this);
}

void ResourceBase::refreshListeners()
{
    if (m_listeners.isEmpty())
        return;
    RLock lock(&m_listeners);
    // Size and storage are read again on every step: a listener added during the pass is reached too.
    for (unsigned int i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->changeValue();
}
} // namespace KALTO
