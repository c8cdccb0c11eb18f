/*
 * Creates the lookup's selection and edit controllers on first request and keeps the picked
 * elements of each object. Both live in one shared slots structure behind its own mutex, separate
 * from the lookup's read/write lock. The list of selected ids is the exception: it belongs to the
 * lookup and is read under the lookup's lock.
 */
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Selection/SelectionController.h"

namespace KALTO
{
struct DesignObjectLookup::ControllerSlots
{
    std::mutex mutex;
    DynamicPointer<SelectionController> selection;
    // Declared after selection and therefore destroyed before it, since the edit controller is
    // given a raw pointer to the selection controller.
    DynamicPointer<ModelEditController> edit;
    Dictionary<UUID, DesignSelection> picked;
};

std::shared_ptr<DesignObjectLookup::ControllerSlots> DesignObjectLookup::MakeControllerSlots()
{
    return std::make_shared<ControllerSlots>();
}

DynamicPointer<SelectionController> DesignObjectLookup::selectionController()
{
    // The constructor below runs with this mutex held, so it must not call back into a method that
    // locks the slots.
    std::lock_guard lock(m_controller_slots->mutex);
    if (!m_controller_slots->selection)
        m_controller_slots->selection = DynamicPointer<SelectionController>(new SelectionController(this));
    return m_controller_slots->selection;
}

DynamicPointer<ModelEditController> DesignObjectLookup::editManager()
{
    // Fetched before locking: selectionController locks the same non-recursive mutex, and calling
    // it under the lock would deadlock.
    DynamicPointer<SelectionController> const selection = selectionController();
    std::lock_guard lock(m_controller_slots->mutex);
    if (!m_controller_slots->edit)
        m_controller_slots->edit = DynamicPointer<ModelEditController>(new ModelEditController(this, selection.get()));
    return m_controller_slots->edit;
}

bool DesignObjectLookup::hasSelectionInfo(UUID const& id) const
{
    std::lock_guard lock(m_controller_slots->mutex);
    return m_controller_slots->picked.find(id) != m_controller_slots->picked.end();
}

// An unknown id gives a default selection; hasSelectionInfo tells that apart from a stored one.
DesignSelection DesignObjectLookup::getSelectionInfo(UUID const& id) const
{
    std::lock_guard lock(m_controller_slots->mutex);
    auto const found = m_controller_slots->picked.find(id);
    return found == m_controller_slots->picked.end() ? DesignSelection() : found->second;
}

void DesignObjectLookup::setPickedElements(DesignSelection const& selection)
{
    std::lock_guard lock(m_controller_slots->mutex);
    m_controller_slots->picked.add(selection.object, selection);
}

Buffer<UUID> DesignObjectLookup::selectedIDs() const
{
    RLock const guard = readLock();
    return m_selected;
}

void DesignObjectLookup::clearPickedElements()
{
    std::lock_guard lock(m_controller_slots->mutex);
    m_controller_slots->picked.clear();
}
} // namespace KALTO
