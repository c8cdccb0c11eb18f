/*
 * Turns left clicks in a view into a growing list of picked models and leaves the end of the
 * command to the edit controller. A click goes through the camera and the lookup to the nearest
 * model, then to onSelect and, where overrides allow it, to requestFinishSelection. One mutex
 * guards the selection and the controller pointer; it is not recursive, so hooks and controller
 * calls run after it is released.
 */
#include "Outside/Design/Controllers/ModelFunction.h"

#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Input/MouseEvent.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"

namespace KALTO
{
ModelFunction::ModelFunction(TranslatedString const& title, String const& icon, UUID const& id)
    : m_title(title), m_icon(icon), m_id(id)
{
}

ModelFunction::~ModelFunction() = default;

Buffer<UUID> ModelFunction::selection() const
{
    std::lock_guard lock(m_mutex);
    return m_selection;
}

TranslatedString ModelFunction::group() const
{
    return TranslatedString();
}

TranslatedString ModelFunction::hint() const
{
    return m_title;
}

TranslatedString ModelFunction::expandedHint() const
{
    return hint();
}

bool ModelFunction::acceptsSelection() const
{
    return true;
}

void ModelFunction::processMouseEvent(MouseEvent const& event, DesignObjectLookup* lookup, Camera* camera)
{
    if (!lookup || !camera || event.type != MouseEvent::CLICK || event.button != MouseEvent::LEFT ||
        !acceptsSelection())
        return;
    SelectionInfo info = camera->createSelectionInfo(event);
    lookup->processSelection(info);
    if (info.nearestModel() == UUID())
        return;
    Buffer<UUID> selection;
    {
        std::lock_guard lock(m_mutex);
        if (!m_selection.contains(info.nearestModel()))
            m_selection.add(info.nearestModel());
        // The copy lets onSelect run unlocked, so an override may call selection() or
        // clearPoints() without deadlock. Picking a model again adds nothing, yet onSelect still
        // gets the list.
        selection = m_selection;
    }
    onSelect(selection);
    // With a minimum of 2, the first pick gives size 1 and waits; a second, different model
    // finishes.
    if (canAutoFinishNow() && selection.size() >= minimumSelectionCount())
        requestFinishSelection();
}

bool ModelFunction::processKeyEvent(KeyEvent const&, DesignObjectLookup*, Camera*)
{
    return false;
}

void ModelFunction::beginCommand() {}

bool ModelFunction::canAutoFinishNow() const
{
    return false;
}

std::uint32_t ModelFunction::minimumSelectionCount() const
{
    return 1;
}

void ModelFunction::setupFilters(SelectionController*) {}

void ModelFunction::onSelect(Buffer<UUID> const&) {}

bool ModelFunction::needsPlacedPoints() const
{
    return false;
}

void ModelFunction::clearPoints()
{
    std::lock_guard lock(m_mutex);
    m_selection.clear();
}

void ModelFunction::requestCancel()
{
    clearPoints();
    if (ModelEditController* const edit = controller())
        edit->cancel();
}

void ModelFunction::requestFinish()
{
    // The selection is cleared only after finish returns, so code run by it can still read the
    // picks; requestCancel clears first.
    if (ModelEditController* const edit = controller())
        edit->finish();
    clearPoints();
}

void ModelFunction::requestFinishSelection()
{
    requestFinish();
}

void ModelFunction::setController(ModelEditController* controller)
{
    std::lock_guard lock(m_mutex);
    m_controller = controller;
}

ModelEditController* ModelFunction::controller() const
{
    std::lock_guard lock(m_mutex);
    return m_controller;
}
} // namespace KALTO
