// The lookup's commands, selection effect and camera requests.
#include "Outside/Design/Lookup/DesignObjectLookup.h"

namespace KALTO
{
void DesignObjectLookup::postCommand(DynamicPointer<DesignCommand> const& command)
{
    m_command_manager.postCommand(command);
}

void DesignObjectLookup::runCommand(DynamicPointer<DesignCommand> const& command)
{
    m_command_manager.runCommand(command);
}

void DesignObjectLookup::finishCommand(DynamicPointer<DesignCommand> const&) {}

// Takes ownership and destroys the effect held before. A null effect turns selection effects off,
// because tellSelectionEffect then returns at once.
void DesignObjectLookup::setSelectionEffect(std::unique_ptr<SelectionEffect> effect)
{
    m_selection_effect = std::move(effect);
}

// An id without a valid model is dropped silently, so the effect is handed valid models only.
void DesignObjectLookup::tellSelectionEffect(UUID const& id, bool selected)
{
    if (!m_selection_effect)
        return;
    Model const picked = model(id, true);
    if (!picked.isValid())
        return;
    if (selected)
        m_selection_effect->select(picked, this);
    else
        m_selection_effect->deselect(picked, this);
}

void DesignObjectLookup::setViewportFocus(AutoZoomFocus const& focus)
{
    m_camera_manager.setViewportFocus(focus);
    // Cameras are gathered under the read lock and told after it is released, so setAutoZoomFocus
    // does not run while this method holds the lookup's lock.
    Buffer<DynamicPointer<Camera>> cameras;
    {
        RLock guard = readLock();
        for (auto const& [id, camera] : cameraTable())
        {
            if (camera && camera->isUserCamera())
                cameras.add(camera);
        }
    }
    for (DynamicPointer<Camera> const& camera : cameras)
        camera->setAutoZoomFocus(focus);
}

// The camera is only handed back to the caller; nothing here enters it in the camera table.
DynamicPointer<Camera> DesignObjectLookup::createCamera(ViewportFormat const& format)
{
    DynamicPointer<Camera> camera(new Camera());
    // A copy, because its camera id is overwritten with the new camera's own; the caller's format
    // stays as it was.
    ViewportFormat settings = format;
    settings.camera = camera->uuid();
    camera->applyFormat(settings);
    Material const material = camera->createChildMaterial(false);
    camera->setMaterial(PrimitiveProperty::SOLID, material);
    return camera;
}

Buffer<Model> DesignObjectLookup::getRootObjects() const
{
    Buffer<Model> models;
    RLock guard = readLock();
    for (UUID const& id : getRootObjectIDs(false))
    {
        Model const root = model(id);
        if (root.isValid())
            models.add(root);
    }
    return models;
}

void DesignObjectLookup::processSelection(SelectionInfo& info) const
{
    // Held across collecting and parsing, so both work on the same state. getRootObjects takes the
    // read lock again, so read locks must be able to nest on one thread.
    RLock guard = readLock();
    info.parseAll(getRootObjects());
}

void DesignObjectLookup::moveCameras(Time const& time)
{
    // Cleared first: a camera that starts animating meanwhile raises it again.
    if (!m_camera_motion->exchange(false, std::memory_order_acq_rel))
        return;
    Buffer<DynamicPointer<Camera>> moving;
    {
        RLock guard = readLock();
        for (auto const& [id, camera] : cameraTable())
        {
            if (camera && camera->isAnimating())
                moving.add(camera);
        }
    }
    bool still = false;
    for (DynamicPointer<Camera> const& camera : moving)
    {
        camera->refreshMovement(time, this, TimeSpan());
        still = still || camera->isAnimating();
    }
    // Keeps the next call from returning early. If one of two moving cameras arrives, the flag is
    // raised for the other; once both have arrived it stays clear and later calls skip the table
    // walk.
    if (still)
        m_camera_motion->store(true, std::memory_order_release);
}
} // namespace KALTO
