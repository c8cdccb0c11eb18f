#pragma once

#include "Base/Settings/Resource.h"
#include "Base/Settings/ResourceListener.h"

namespace KALTO
{
/// Keeps two observable values equal in both directions: a change of either is copied to the other,
/// whose listeners are then told. The last mirrored value (T{} at first) decides which side changed,
/// and with the listener guard it stops the two sides from notifying each other in a loop.
///
/// The first value is copied to the second at construction unless it equals T{}; then a second value
/// other than T{} is copied to the first. The mirror belongs to the values it follows, not to a holder:
/// when either drops it (removeListener or its destruction) the mirror leaves the other as well, and
/// the last resource to hold it deletes it. User-interface thread, like the values it follows.
template <class T> class ResourceMirror : public ResourceListener
{
  public:
    ResourceMirror(Resource<T>* first, Resource<T>* second) : m_first(first), m_second(second), m_last{}
    {
        m_first->addListener(this);
        m_second->addListener(this, true);
    }

    void removeInfoParent(ResourceBase const* parent) override
    {
        ResourceListener::removeInfoParent(parent);
        disconnectListener();
    }

    void onValueChanged() override
    {
        T const first = m_first->get();
        if (!(first == m_last))
        {
            m_last = first;
            m_second->set(m_last); // tells its listeners only on a change
            return;
        }
        T const second = m_second->get();
        if (!(second == m_last))
        {
            m_last = second;
            m_first->set(m_last); // tells its listeners only on a change
        }
    }

    /// The value both sides held after the last mirror step.
    [[nodiscard]] T const& lastValue() const { return m_last; }

  private:
    Resource<T>* m_first;
    Resource<T>* m_second;
    T m_last;
};
} // namespace KALTO
