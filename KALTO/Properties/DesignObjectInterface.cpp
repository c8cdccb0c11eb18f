/*
 * Holds design objects in a table keyed by id and passes their signals on to the owning widget. An
 * object's three signals are connected when it enters the table and disconnected when it leaves,
 * so addTarget and removeTarget must stay mirror images. A deletion signal does not erase the
 * entry directly: it goes to the owner's removeTarget first. The same table feeds bounds(), which
 * merges the boxes of the held objects.
 */
#include "KALTO/Properties/DesignObjectInterface.h"

#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectWidgetInterface.h"

#include <limits>

namespace KALTO
{
DesignObjectInterface::DesignObjectInterface(DesignObjectWidgetInterface* owner) : QObject(nullptr), m_owner(owner) {}

DesignObjectInterface::~DesignObjectInterface() = default;

void DesignObjectInterface::addTarget(DynamicPointer<QTDesignObject> const& target)
{
    // A null target returns before the owner is told anything.
    if (!target)
        return;
    UUID const id = target->id();
    if (m_targets.find(id) == m_targets.end())
    {
        m_targets.add(id, target);
        QTDesignObject* const handle = target.get();
        connect(handle, &QTDesignObject::updatedSignal, this, &DesignObjectInterface::onTargetUpdatedSlot);
        connect(handle, &QTDesignObject::descendentUpdatedSignal, this, &DesignObjectInterface::onTargetUpdatedSlot);
        connect(handle, &QTDesignObject::deletedSignal, this, &DesignObjectInterface::onTargetDeletedSlot);
    }
    m_owner->onTargetUpdated(id);
}

void DesignObjectInterface::removeTarget(DynamicPointer<QTDesignObject> const& target)
{
    if (!target)
        return;
    auto const found = m_targets.find(target->id());
    if (found == m_targets.end())
        return;
    // The held pointer keeps the handle alive while its connections go, even when the caller's reference
    // is this very entry.
    DynamicPointer<QTDesignObject> const held = found->second;
    QTDesignObject* const handle = held.get();
    disconnect(handle, &QTDesignObject::updatedSignal, this, &DesignObjectInterface::onTargetUpdatedSlot);
    disconnect(handle, &QTDesignObject::descendentUpdatedSignal, this, &DesignObjectInterface::onTargetUpdatedSlot);
    disconnect(handle, &QTDesignObject::deletedSignal, this, &DesignObjectInterface::onTargetDeletedSlot);
    m_targets.erase(found);
}

Bounds<3, double, Vertex<3, double>> DesignObjectInterface::bounds() const
{
    // The box starts inside out, so the first number on an axis replaces both limits. Boxes
    // spanning 1 to 3 and 2 to 5 on one axis merge to 1 to 5.
    constexpr double infinity = std::numeric_limits<double>::infinity();
    Vertex<3, double> minimum;
    Vertex<3, double> maximum;
    for (unsigned i = 0; i < 3; ++i)
    {
        minimum[i] = infinity;
        maximum[i] = -infinity;
    }
    if (!m_targets.empty())
    {
        // Only the first target's manager is locked, while objects are looked up through their own
        // managers; the lock covers the whole loop only if the targets share one manager.
        QTModelManager* const first = m_targets.begin()->second->manager();
        RLock const guard = first->readLock();
        for (auto const& [id, target] : m_targets)
        {
            Model const model(target->manager()->object(id));
            Bounds<3, double, Vertex<3, double>> const box = model.globalSelectionBounds();
            for (unsigned i = 0; i < 3; ++i)
            {
                // A NaN component loses every comparison and so changes nothing.
                if (box.maximum()[i] > maximum[i])
                    maximum[i] = box.maximum()[i];
                if (box.minimum()[i] < minimum[i])
                    minimum[i] = box.minimum()[i];
            }
        }
    }
    // Limits still infinite on all three axes mean that no box gave a number. One changed limit is
    // enough to return the merged box, and untouched axes then keep their infinities.
    for (unsigned i = 0; i < 3; ++i)
    {
        if (minimum[i] != infinity || maximum[i] != -infinity)
            return Bounds<3, double, Vertex<3, double>>(minimum, maximum);
    }
    return Bounds<3, double, Vertex<3, double>>();
}

void DesignObjectInterface::onTargetUpdatedSlot(UUID id)
{
    m_owner->onTargetUpdated(id);
}

void DesignObjectInterface::onTargetDeletedSlot(UUID id)
{
    auto const found = m_targets.find(id);
    if (found == m_targets.end())
        return;
    // A copy, not a reference into the table: removing the target erases the entry that found
    // points to while the argument is still in use.
    DynamicPointer<QTDesignObject> const target = found->second;
    m_owner->removeTarget(target);
}
} // namespace KALTO
