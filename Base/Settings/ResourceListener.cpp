/*
 * Keeps the listener's end of its links to resources: m_parents has one entry for each attachment,
 * so a resource that holds the listener twice appears twice. Detaching is asked of the resource,
 * which calls back removeInfoParent to drop the entry.
 */
#include "Base/Settings/ResourceListener.h"

#include "Base/Settings/ResourceBase.h"

namespace KALTO
{
ResourceListener::ResourceListener() = default;

ResourceListener::~ResourceListener()
{
    // The derived part is already destroyed here, so the removeInfoParent that this reaches is the
    // one of this class, not an override.
    disconnectListener();
}

void ResourceListener::addInfoParent(ResourceBase const* parent)
{
    m_parents.add(parent);
}

void ResourceListener::removeInfoParent(ResourceBase const* parent)
{
    m_parents.removeElement(parent);
}

void ResourceListener::changeValue()
{
    if (!m_enabled.load(std::memory_order_relaxed))
        return;
    m_enabled.store(false, std::memory_order_relaxed);
    struct Reenable
    {
        std::atomic<bool>& flag;
        ~Reenable() { flag.store(true, std::memory_order_relaxed); }
    } reenable{m_enabled};
    onValueChanged();
}

void ResourceListener::disconnectListener()
{
    while (!m_parents.isEmpty())
    {
        unsigned int const before = m_parents.size();
        m_parents.last()->removeListener(this);
        // removeListener reaches removeInfoParent, which a derived class may have overridden without
        // calling the base; never loop forever on that.
        if (m_parents.size() == before)
            m_parents.removeLast();
    }
}

unsigned int ResourceListener::getInfoParentSize() const
{
    return m_parents.size();
}
} // namespace KALTO
