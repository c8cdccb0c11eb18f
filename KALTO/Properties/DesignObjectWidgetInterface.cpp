/*
 * Keeps the set of design objects a widget works on by passing single additions and removals to a
 * relay that holds the table. The bulk setters compare the wanted set with that table and call the
 * virtual addTarget and removeTarget for the differences, so a widget's overrides see each change.
 * The id-based setters find handles through the manager of the first current target, so they need
 * a non-empty table.
 */
#include "KALTO/Properties/DesignObjectWidgetInterface.h"

#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectInterface.h"

namespace KALTO
{
DesignObjectWidgetInterface::DesignObjectWidgetInterface() : m_relay(std::make_unique<DesignObjectInterface>(this)) {}

// Defaulted here, where the relay's type is complete; the header only forward-declares it, and
// unique_ptr cannot delete an incomplete type.
DesignObjectWidgetInterface::~DesignObjectWidgetInterface() = default;

void DesignObjectWidgetInterface::removeTarget(DynamicPointer<QTDesignObject> const& target)
{
    m_relay->removeTarget(target);
}

void DesignObjectWidgetInterface::addTarget(DynamicPointer<QTDesignObject> const& target)
{
    m_relay->addTarget(target);
}

Bounds<3, double, Vertex<3, double>> DesignObjectWidgetInterface::bounds() const
{
    return m_relay->bounds();
}

void DesignObjectWidgetInterface::onTargetUpdated(UUID) {}

void DesignObjectWidgetInterface::setTarget(DynamicPointer<QTDesignObject> const& target)
{
    if (!target)
    {
        clearTargets();
        return;
    }
    UUID const id = target->id();
    bool held = false;
    // Walks a copy because removeTarget changes the relay's table, which would upset a loop
    // running over it.
    Dictionary<UUID, DynamicPointer<QTDesignObject>> const copy = m_relay->targets();
    for (auto const& [key, entry] : copy)
    {
        if (key == id)
            held = true;
        else
            removeTarget(entry);
    }
    if (!held)
        addTarget(target);
}

void DesignObjectWidgetInterface::setTargets(Buffer<DynamicPointer<QTDesignObject>> const& list)
{
    // Starts as all current targets and loses those the list names. With A and B held and B and C
    // listed, A remains to be removed and C is added.
    Dictionary<UUID, DynamicPointer<QTDesignObject>> remaining = m_relay->targets();
    Buffer<std::uint32_t> added;
    for (std::uint32_t i = 0; i < list.size(); ++i)
    {
        if (!list[i])
            continue;
        auto const found = remaining.find(list[i]->id());
        if (found != remaining.end())
            remaining.erase(found);
        else
            added.add(i);
    }
    for (auto const& [key, entry] : remaining)
        removeTarget(entry);
    for (std::uint32_t const index : added)
        addTarget(list[index]);
}

void DesignObjectWidgetInterface::setTargetID(UUID const& id)
{
    QTModelManager* const current = manager();
    if (current == nullptr)
        return;
    setTarget(current->getQTObject(id));
}

void DesignObjectWidgetInterface::setTargetIDs(Buffer<UUID> const& ids)
{
    QTModelManager* const current = manager();
    if (current == nullptr)
        return;
    setTargets(current->getQTObjectsByID(ids));
}

void DesignObjectWidgetInterface::clearTargets()
{
    Dictionary<UUID, DynamicPointer<QTDesignObject>> const copy = m_relay->targets();
    for (auto const& [key, entry] : copy)
        removeTarget(entry);
}

Buffer<UUID> DesignObjectWidgetInterface::targetIDs() const
{
    Buffer<UUID> ids;
    for (auto const& [key, entry] : m_relay->targets())
        ids.add(key);
    return ids;
}

Buffer<Model> DesignObjectWidgetInterface::models() const
{
    Buffer<Model> result;
    for (auto const& [key, entry] : m_relay->targets())
    {
        // Each handle's own manager is asked, not that of the first target.
        Model const model = entry->manager()->modelOrLayer(key, false);
        if (model.isValid())
            result.add(model);
    }
    return result;
}

QTModelManager* DesignObjectWidgetInterface::manager() const
{
    auto const& table = m_relay->targets();
    if (table.empty())
        return nullptr;
    return table.begin()->second->manager();
}

Dictionary<UUID, DynamicPointer<QTDesignObject>> const& DesignObjectWidgetInterface::targets() const
{
    return m_relay->targets();
}
} // namespace KALTO
