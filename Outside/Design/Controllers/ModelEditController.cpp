/*
 * Turns clicks, drags and keys into changes of the models in a lookup: moves, scales, turns,
 * flips, stamped copies, erasures, line widths and selection masks. A press records the models'
 * transforms in beginEdit(), each pointer move writes a preview straight onto the models, and the
 * release goes through commit(), which puts the recorded transforms back and runs the change as
 * commands. Drags start from an edit mode or from one of the handles that updateGrips() keeps as
 * points in the scene; a handle's edit lives in m_grip_edit while edit_mode stays as it was.
 * m_action keeps mouse events, finish() and cancel() from overlapping, and m_mutex guards the
 * fields for short spells and is let go before listeners and callbacks run.
 */
#include "Outside/Design/Controllers/ModelEditController.h"

#include "Base/Settings/KeyEvent.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Commands/CommandLockObject.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Controllers/CallOutsideLock.h"
#include "Outside/Design/Controllers/ControllerCommands.h"
#include "Outside/Design/Controllers/ControllerGeometry.h"
#include "Outside/Design/Input/MouseEvent.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Selection/DefaultSelectionEffect.h"

#include <cmath>
#include <optional>

namespace KALTO
{
namespace
{
using EditPoint = Vector<3, double>;
/// Vertex handles beyond this many are not shown.
constexpr std::uint32_t MaxVertexGrips = 10000;

// A point with NaN or infinity in a coordinate stands for no point at all, so this is the test for
// whether a centre, a start or an end is known.
bool EditFinite(EditPoint const& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

/// The commands of the panel's buttons, whose drags and clicks would otherwise compete with the handles'.
bool HandlesGiveWay(ModelEditController::ModelEditMode mode)
{
    switch (mode)
    {
    // These four leave the handles as they are. A mode added later falls to the default and so
    // counts as a command that turns the handles off.
    case ModelEditController::NO_EDIT:
    case ModelEditController::GRIP_EDIT:
    case ModelEditController::PLACE:
    case ModelEditController::RUBBER_STAMP:
        return false;
    default:
        return true;
    }
}

/// Where the pointer at that pixel is on the level plane through the centre of a turn; the angle it sweeps there
/// about the centre is the one seen in the view.
EditPoint TurnPoint(Camera const& camera, Vector<2, double> const& pixel, EditPoint const& centre)
{
    // A number compared with itself is unequal just when it is NaN, as for a pointer without a
    // position. The NaN point returned then makes processMouseEvent() keep the start and end it
    // already had.
    if (!EditFinite(centre) || !(pixel[0] == pixel[0]) || !(pixel[1] == pixel[1]))
        return EditPoint::Filled(__builtin_nan(""));
    return SnapController::PixelOnPlane(camera, pixel, centre, EditPoint(0.0, 0.0, 1.0));
}

// Carries out a change about a point that stays where it is. Read from the right: the centre goes
// to the origin, the change acts, and the centre goes back. With a centre at x = 10 and a factor
// of 2, a point at x = 12 goes to 2, then 4, then 14.
Matrix<double, 4, 4> EditAbout(EditPoint const& centre, Matrix<double, 4, 4> const& change)
{
    return Matrix<double, 4, 4>::Translation(centre) * change * Matrix<double, 4, 4>::Translation(-centre);
}

Matrix<double, 4, 4> EditScale(EditPoint const& factors)
{
    return Matrix<double, 4, 4>::Identity().scale(factors);
}

/// Where a pointer over nothing to snap to is during a drag: on the level plane through the point grabbed, so
/// that point stays under the pointer (seen edge-on, the plane through it facing the camera). A grid snap takes
/// the grid's crossing on that plane, when it is seen within the snap reach of the pointer.
EditPoint DragPointOverNothing(Camera const& camera, Vector<2, double> const& pixel, EditPoint const& grabbed,
                               SnapPoint const& snapped)
{
    EditPoint on = SnapController::PixelOnPlane(camera, pixel, grabbed, EditPoint(0.0, 0.0, 1.0));
    EditPoint const seen_from = camera.getPosition() - grabbed;
    // The level plane counts as edge-on when the camera's height over the point is below a
    // thousandth of its distance. At a distance of 100 the limit is 0.1, so a camera 0.05 above
    // takes the facing plane, where a small pointer move would otherwise throw the point far away.
    if (!EditFinite(on) || (seen_from.length() > 0.0 && std::fabs(seen_from[2]) < 1e-3 * seen_from.length()))
        on = SnapController::PixelOnPlane(camera, pixel, grabbed, seen_from);
    double distance = 0.0;
    if (snapped.type == SnapPoint::GRID && EditFinite(on))
        (void)SnapController::SnapToGrid(camera, pixel, on, distance);
    return on;
}
} // namespace

// The selection controller may be null as far as this class's own uses go: each tests it first.
// beginEdit() and clickEdit() count on a lookup, which processMouseEvent() checks before calling
// them.
ModelEditController::ModelEditController(DesignObjectLookup* lookup, SelectionController* selection)
    : SnapController(lookup), m_selection(selection)
{
}

// Gives back the command lock in case the controller goes away in the middle of a drag.
ModelEditController::~ModelEditController()
{
    releaseCommandLock();
}

// During a drag of a handle this still gives NO_EDIT or GRIP_EDIT; the edit that runs then is in
// m_grip_edit.
ModelEditController::ModelEditMode ModelEditController::mode() const
{
    std::lock_guard lock(m_mutex);
    return edit_mode.value;
}

// Changes the fields under m_mutex and tells the listeners after letting go of it, so they can
// call back in. A running drag, the placed points and the command lock are left as they are;
// setGripFlags() therefore calls finish() first.
void ModelEditController::setMode(ModelEditMode mode)
{
    bool handles_off = false;
    {
        std::lock_guard lock(m_mutex);
        // Setting the mode already held tells no one, so a listener that sets it again causes no
        // loop.
        if (edit_mode.value == mode)
            return;
        edit_mode.value = mode;
        m_mouse_finished = false;
        m_mask_outline.clear();
        // A command the user starts takes the drags from the handles: they go, and their buttons with them.
        handles_off = HandlesGiveWay(mode) && grip_flags.value != 0;
        if (handles_off)
            grip_flags.value = 0;
    }
    edit_mode.refreshListeners();
    if (!handles_off)
        return;
    // With the flags at zero gripsShown() is false in these modes, so updateGrips() gathers no
    // handles and empties the shape in the scene.
    grip_flags.refreshListeners();
    updateGrips();
}

std::uint8_t ModelEditController::gripFlags() const
{
    std::lock_guard lock(m_mutex);
    return grip_flags.value;
}

// Bit n of the flags stands for the GripsModel mode with value n. What counts for ending a command
// is the bits newly turned on: from 0b0011 to 0b0110 that is 0b0100, which ends it, while from
// 0b0110 to 0b0010 it is none, so turning a handle off lets the command go on.
void ModelEditController::setGripFlags(std::uint8_t flags)
{
    bool ends_command = false;
    {
        std::lock_guard lock(m_mutex);
        if (grip_flags.value == flags)
            return;
        // A handle turned on while a command runs ends the command: the drags are the handles' again.
        ends_command = (flags & ~grip_flags.value) != 0 && HandlesGiveWay(edit_mode.value);
    }
    if (ends_command)
    {
        // finish() has to come before the mode changes, because it commits a running drag by the
        // mode it finds in edit_mode.
        finish();
        setMode(NO_EDIT);
    }
    {
        // m_mutex was free while finish() and setMode() told their callbacks and listeners, and
        // one of them may have set the flags, so they are compared again.
        std::lock_guard lock(m_mutex);
        if (grip_flags.value == flags)
            return;
        grip_flags.value = flags;
    }
    grip_flags.refreshListeners();
    // The handles show (and go) as their button is clicked, not only on the pointer's next move.
    updateGrips();
}

UUID ModelEditController::activeModel() const
{
    std::lock_guard lock(m_mutex);
    return m_active;
}

// Also remembers the model's present transform as the one its next edit starts from. An id the
// lookup doesn't know is stored all the same, but without an original: originalTransform() then
// gives the identity.
void ModelEditController::setActiveModel(UUID const& id)
{
    Matrix<double, 4, 4> original = Matrix<double, 4, 4>::Identity();
    bool known = false;
    if (m_lookup)
    {
        Model const model = m_lookup->model(id);
        known = model.isValid();
        if (known)
            original = model.getTransform();
    }
    {
        std::lock_guard lock(m_mutex);
        m_active = id;
        m_active_original = original;
        m_has_active_original = known;
    }
    tellUpdate();
}

// Sets the transform, relative to the parent, that the active model's next edit builds on;
// beginEdit() takes it in place of the model's own. commit() replaces it with the transform the
// model ends up with.
void ModelEditController::setOriginalTransform(Matrix<double, 4, 4> const& transform)
{
    std::lock_guard lock(m_mutex);
    m_active_original = transform;
    m_has_active_original = true;
}

Matrix<double, 4, 4> ModelEditController::originalTransform() const
{
    std::lock_guard lock(m_mutex);
    return m_has_active_original ? m_active_original : Matrix<double, 4, 4>::Identity();
}

// The point's location, when it has one, replaces the pressed point as the start of a drag, and
// its pivot, when finite, becomes the centre of the edit. commit(), finish(), cancel() and reset()
// clear it, so it serves one edit.
void ModelEditController::setReferencePoint(SnapPoint const& point)
{
    std::lock_guard lock(m_mutex);
    m_reference = point;
}

SnapPoint ModelEditController::referencePoint() const
{
    std::lock_guard lock(m_mutex);
    return m_reference;
}

// When on, the release that ends a drag also calls finish(), which then puts the mode back to
// NO_EDIT.
void ModelEditController::setAutoFinish(bool auto_finish)
{
    std::lock_guard lock(m_mutex);
    m_auto_finish = auto_finish;
}

Dictionary<UUID, DynamicPointer<ModelFunction>> ModelEditController::modelFunctions() const
{
    std::lock_guard lock(m_mutex);
    return m_functions;
}

void ModelEditController::addEditFunction(DynamicPointer<ModelFunction> const& function)
{
    if (!function)
        return;
    // The function learns its controller before it is stored, so no other thread can find it in
    // m_functions without one.
    function->setController(this);
    {
        std::lock_guard lock(m_mutex);
        m_functions.add(function->id(), function);
    }
    tellUpdate();
}

// While a function is active, processMouseEvent() hands it the mouse events and the modes get
// none. An id that was not added, such as the unset one, gives the events back to the modes.
void ModelEditController::setActiveEditFunction(UUID const& id)
{
    DynamicPointer<ModelFunction> function;
    {
        std::lock_guard lock(m_mutex);
        auto const found = m_functions.find(id);
        m_function = found == m_functions.end() ? UUID() : id;
        if (found != m_functions.end())
            function = found->second;
    }
    if (function)
    {
        // Called with m_mutex free, since the function may ask the controller for its state. The
        // filters are set up before the command begins.
        function->setupFilters(m_selection);
        function->beginCommand();
    }
    tellUpdate();
}

UUID ModelEditController::activeModelFunction() const
{
    std::lock_guard lock(m_mutex);
    return m_function;
}

// Becomes true once an edit's mouse work has been carried out, for instance by commit(), and false
// again when setMode() changes the mode or reset() runs.
bool ModelEditController::hasFinishedMouseActions() const
{
    std::lock_guard lock(m_mutex);
    return m_mouse_finished;
}

bool ModelEditController::hasCommandLock() const
{
    std::lock_guard lock(m_mutex);
    return m_command_lock && m_command_lock->isLocked();
}

bool ModelEditController::selectionModeAllowed(SelectionController::SubSelectionMode selection_mode) const
{
    if (selection_mode == SelectionController::ENTITY)
        return true;
    switch (mode())
    {
    case PLACE:
    case RUBBER_STAMP:
    case VERTEX_OFFSET:
        return false;
    default:
        return true;
    }
}

// The active function's hint comes before that of the mode, and without a command the selection
// controller's is shown. The switch has no default, so a mode without a case of its own gives an
// empty text.
TranslatedString ModelEditController::expandedHint() const
{
    DynamicPointer<ModelFunction> function;
    {
        std::lock_guard lock(m_mutex);
        auto const found = m_functions.find(m_function);
        if (found != m_functions.end())
            function = found->second;
    }
    if (function)
        return function->expandedHint();
    switch (mode())
    {
    case NO_EDIT:
        return m_selection ? m_selection->hint() : TranslatedString();
    case SCALE:
    case RESIZE:
        return TranslatedString("Drag from the selection to scale it");
    case SCALE_TWO_LENGTHS:
        return TranslatedString("Pick two points of a length, then two of the length it should have");
    case TRANSLATE:
        return TranslatedString("Drag from a point to where it should go");
    case VERTEX_OFFSET:
        return TranslatedString("Pick a vertex, then where it should go");
    case ROTATE:
        return TranslatedString("Drag around the centre to rotate");
    case GRIP_EDIT:
        return TranslatedString("Drag a handle of the model to edit it");
    case PLACE:
        return TranslatedString("Click where the model should go");
    case FLIP_X:
    case FLIP_Y:
    case FLIP_Z:
        return TranslatedString("Click to flip the selection");
    case LINE_WIDTH:
        return TranslatedString("Drag to change the line width");
    case RUBBER_STAMP:
        return TranslatedString("Click to place copies of the model");
    case ERASE:
        return TranslatedString("Click the models to erase");
    case SELECTION_MASK:
        return TranslatedString("Click the outline of the mask; double click closes it");
    }
    return TranslatedString();
}

bool ModelEditController::shouldShowInterface() const
{
    return mode() != NO_EDIT;
}

void ModelEditController::setUpdateCallback(std::function<void()> callback)
{
    std::lock_guard lock(m_mutex);
    m_update = std::move(callback);
}

void ModelEditController::setFinishCallback(std::function<void(bool, UUID)> callback)
{
    std::lock_guard lock(m_mutex);
    m_finish = std::move(callback);
}

// False while a handle is dragged in NO_EDIT; acceptsMouseEvent() is what lets those events
// through.
bool ModelEditController::isActive() const
{
    return mode() != NO_EDIT;
}

// Gives the change in world space that a drag from start to end means, from its arguments alone.
// Points that define no change give the identity, which commit() takes as nothing to do. The
// corner matters to RESIZE alone; SCALE, ROTATE and the flips go by the centre.
Matrix<double, 4, 4> ModelEditController::EditTransform(ModelEditMode mode, EditPoint const& start,
                                                        EditPoint const& end, EditPoint const& centre,
                                                        EditPoint const& corner)
{
    Matrix<double, 4, 4> const identity = Matrix<double, 4, 4>::Identity();
    switch (mode)
    {
    case TRANSLATE:
        return EditFinite(start) && EditFinite(end) ? Matrix<double, 4, 4>::Translation(end - start) : identity;
    case SCALE:
    {
        // One factor for the three axes: the end's distance from the centre over the start's. From
        // 2 units away to 3 gives 1.5.
        double const from = (start - centre).length(), to = (end - centre).length();
        // Written as negations so that NaN fails them too. A start on the centre would divide by
        // zero, and an end on it would flatten the model to a point, which no later scale could
        // open again.
        if (!(from > 1e-12) || !std::isfinite(to) || !(to > 1e-12))
            return identity;
        return EditAbout(centre, EditScale(EditPoint(to / from, to / from, to / from)));
    }
    case RESIZE:
    {
        EditPoint factors(1, 1, 1);
        // Each axis has its own factor, measured from the fixed corner. With the corner at the
        // origin, a start of (4, 2, 0) and an end of (6, 1, 0) give 1.5, 0.5 and 1: the third
        // stays 1 because the start has no distance to divide by. An end beyond the corner gives a
        // negative factor, which mirrors the model.
        for (unsigned axis = 0; axis < 3; ++axis)
        {
            double const from = start[axis] - corner[axis], to = end[axis] - corner[axis];
            if (std::fabs(from) > 1e-12 && std::isfinite(to) && std::fabs(to) > 1e-12)
                factors[axis] = to / from;
        }
        return EditAbout(corner, EditScale(factors));
    }
    case ROTATE:
    {
        // The turn is about the vertical through the centre, so heights don't count. From (1, 0)
        // to (0, 1) about the origin, a is 0 and b a quarter turn, so c is 0 and s is 1. The
        // difference needs no wrapping at half a turn, as sine and cosine repeat.
        double const a = std::atan2(start[1] - centre[1], start[0] - centre[0]);
        double const b = std::atan2(end[1] - centre[1], end[0] - centre[0]);
        if (!std::isfinite(a) || !std::isfinite(b))
            return identity;
        double const c = std::cos(b - a), s = std::sin(b - a);
        Matrix<double, 4, 4> turn = identity;
        turn(0, 0) = c;
        turn(0, 1) = -s;
        turn(1, 0) = s;
        turn(1, 1) = c;
        return EditAbout(centre, turn);
    }
    // The flips use neither start nor end, and the same flip twice gives back the model as it was.
    case FLIP_X:
        return EditAbout(centre, EditScale(EditPoint(-1, 1, 1)));
    case FLIP_Y:
        return EditAbout(centre, EditScale(EditPoint(1, -1, 1)));
    case FLIP_Z:
        return EditAbout(centre, EditScale(EditPoint(1, 1, -1)));
    default:
        return identity;
    }
}

// The models an edit acts on: those selected that the lookup holds, or the active model when there
// are none. The result may be empty, for instance without a lookup.
Buffer<UUID> ModelEditController::targets() const
{
    UUID const active = activeModel();
    if (!m_lookup)
        return Buffer<UUID>();
    RLock const guard = m_lookup->readLock();
    Buffer<UUID> ids;
    // A handle edit and a placement act on the active model alone, whatever else is selected.
    ModelEditMode const current = mode();
    if (current == GRIP_EDIT || current == PLACE)
    {
        if (m_lookup->hasModelID(active, false))
            ids.add(active);
        return ids;
    }
    for (UUID const& id : m_lookup->selectedIDs())
        if (m_lookup->hasModelID(id, false))
            ids.add(id);
    if (ids.isEmpty() && m_lookup->hasModelID(active, false))
        ids.add(active);
    return ids;
}

// Records what an edit needs: each target's transforms, the centre and the fixed corner. m_start
// has to be set before a re-size, because the corner is derived from it. The centre is the
// reference's pivot if finite, else for a turn the centre of rotation of one model, else the
// middle of the targets' common box.
void ModelEditController::beginEdit(ModelEditMode edit)
{
    Buffer<UUID> const ids = targets();
    SnapPoint const reference = referencePoint();
    UUID const active = activeModel();
    Buffer<Original> originals;
    EditPoint centre = reference.pivot;
    Bounds<3, double> box;
    {
        RLock const guard = m_lookup->readLock();
        for (UUID const& id : ids)
        {
            Model const model = m_lookup->model(id);
            Matrix<double, 4, 4> local = model.getTransform();
            {
                // m_mutex is taken here while the lookup's read lock is held, the same order as in
                // updateGrips(). Taking the two the other way round elsewhere could make two
                // threads wait for each other.
                std::lock_guard lock(m_mutex);
                if (id == m_active && m_has_active_original)
                    local = m_active_original;
            }
            // The parent's transform is kept beside the local one, so each preview can turn a
            // world change into a local one from the same starting values.
            originals.add(Original{id, local, model.getParentTransform()});
            auto const bounds = model.globalBounds();
            // A model without bounds is still edited; it just adds nothing to the box.
            if (!bounds.isValid())
                continue;
            for (unsigned axis = 0; axis < 3; ++axis)
            {
                double const low = bounds.minimum()[axis], high = bounds.maximum()[axis];
                // A side of the box that is still NaN takes the first value as it is. std::min
                // would hold on to the NaN, as no comparison with it is true.
                box.minimum()[axis] = std::isnan(box.minimum()[axis]) ? low : std::min(box.minimum()[axis], low);
                box.maximum()[axis] = std::isnan(box.maximum()[axis]) ? high : std::max(box.maximum()[axis], high);
            }
        }
        // A turn prefers the active model's centre of rotation even when that model isn't among
        // the targets, and takes the first target's when the lookup doesn't hold the active one.
        if (!EditFinite(centre) && edit == ROTATE && !ids.isEmpty())
        {
            Model const pivot = m_lookup->model(m_lookup->hasModelID(active, false) ? active : ids[0]);
            centre = pivot.globalCenterOfRotation();
        }
    }
    if (!EditFinite(centre) && box.isValid())
        centre = (EditPoint(box.minimum()) + EditPoint(box.maximum())) * 0.5;
    // What the edit moves is no place to snap to while it moves.
    setSnapExclusions(ids);
    std::lock_guard lock(m_mutex);
    m_originals = originals;
    m_centre = centre;
    // The fallback when there is no box or no start: the edit is then about the centre.
    m_corner = centre;
    // On each axis the side away from the grabbed point stays put. For a box from 0 to 4 with its
    // centre at 2, a start at 4 keeps 0 and a start at 1 keeps 4.
    if (box.isValid() && EditFinite(m_start))
    {
        // Re-size keeps the corner opposite to the one grabbed.
        for (unsigned axis = 0; axis < 3; ++axis)
            m_corner[axis] = m_start[axis] > centre[axis] ? box.minimum()[axis] : box.maximum()[axis];
    }
}

// Shows a change on the models without running a command. Each call starts from the recorded
// transforms and not from the preview before, so a drag doesn't pile up its moves. commit() and
// cancel() put the models back.
void ModelEditController::preview(Matrix<double, 4, 4> const& world_change)
{
    Buffer<Original> originals;
    {
        std::lock_guard lock(m_mutex);
        originals = m_originals;
    }
    if (!m_lookup || originals.isEmpty())
        return;
    WLock const guard = m_lookup->writeLock();
    for (Original const& original : originals)
    {
        Model const model = m_lookup->model(original.id);
        if (model.isValid())
        {
            // The new local transform has to satisfy parent * new = change * parent * local, hence
            // the parent's inverse in front. Under a parent that scales by 2, a world move of 4
            // becomes a local move of 2.
            model.setTransform(original.parent.invert() * world_change * original.parent * original.local);
            // The views draw a model again when its time is newer than their last look.
            model.updateModifiedTime(Time::SystemTime());
        }
    }
}

// Undoes what preview() wrote. The records stay in m_originals, so the caller clears them once it
// needs them no more.
void ModelEditController::restoreOriginals()
{
    Buffer<Original> originals;
    {
        std::lock_guard lock(m_mutex);
        originals = m_originals;
    }
    if (!m_lookup || originals.isEmpty())
        return;
    WLock const guard = m_lookup->writeLock();
    for (Original const& original : originals)
    {
        Model const model = m_lookup->model(original.id);
        if (model.isValid())
        {
            model.setTransform(original.local);
            model.updateModifiedTime(Time::SystemTime());
        }
    }
}

// Ends an edit by running its change as commands. The previews are taken back first, so the
// commands find the models as they were before the drag and not at its last preview.
void ModelEditController::commit(Matrix<double, 4, 4> const& world_change)
{
    restoreOriginals();
    setSnapExclusions(Buffer<UUID>());
    Buffer<Original> originals;
    {
        std::lock_guard lock(m_mutex);
        originals.addAll(m_originals);
        // The records are taken out before the commands run, so a later restoreOriginals() can't
        // set the models back over the committed change.
        m_originals.clear();
        m_reference = SnapPoint();
        m_mouse_finished = true;
    }
    // A change that is exactly the identity, such as a press and release on one spot, runs no
    // command and so leaves no undo step.
    if (m_lookup && !(world_change == Matrix<double, 4, 4>::Identity()))
    {
        // Read once, before the loop, so the commands of one edit carry the same time, however
        // many models it has.
        Time const stamp = Time::SystemTime();
        for (Original const& original : originals)
        {
            DynamicPointer<DesignCommand> command = ManagedDesignCommand::SetTransform(
                original.parent.invert() * world_change * original.parent * original.local);
            command->target_ids.add(original.id);
            command->time_stamp = stamp;
            m_lookup->runCommand(command);
        }
    }
    // The active model's next edit starts from where this one left it.
    UUID const active = activeModel();
    // beginEdit() prefers m_active_original to the model's own transform, so with the old value
    // kept the next edit would make the active model jump back to where this one began.
    if (m_lookup && m_lookup->hasModelID(active, false))
    {
        Matrix<double, 4, 4> const now = m_lookup->model(active).getTransform();
        std::lock_guard lock(m_mutex);
        m_active_original = now;
    }
    // The command lock is held until the commands have run, and the callback comes last, when the
    // controller's state is settled.
    releaseCommandLock();
    tellUpdate();
}

// Carries out what a left click means in the current mode. Modes that act on a place use the
// snapped point, while erasing, the mask and the selecting go by the event's pixel.
void ModelEditController::clickEdit(SnapPoint const& point, Camera const& camera, MouseEvent const& event)
{
    ModelEditMode const current = mode();
    switch (current)
    {
    case FLIP_X:
    case FLIP_Y:
    case FLIP_Z:
    {
        beginEdit(current);
        EditPoint centre;
        {
            std::lock_guard lock(m_mutex);
            centre = m_centre;
        }
        // A flip needs no points, so the centre fills the places of start, end and corner. Without
        // a finite centre, as when no target has bounds and no pivot is set, no flip is committed.
        if (EditFinite(centre))
            commit(EditTransform(current, centre, centre, centre, centre));
        return;
    }
    case PLACE:
    {
        UUID const active = activeModel();
        if (!m_lookup->hasModelID(active, false))
            return;
        {
            std::lock_guard lock(m_mutex);
            m_start = point.location;
        }
        beginEdit(current);
        // Placing brings the model's own origin to the clicked point, not the middle of its box.
        // With the origin at (1, 0, 0) and a click at (5, 2, 0) the model moves by (4, 2, 0).
        EditPoint const origin = m_lookup->model(active).getCompleteTransform() * Vertex<3, double>(EditPoint(0, 0, 0));
        {
            // Only the active model moves, whatever else is selected.
            std::lock_guard lock(m_mutex);
            Buffer<Original> kept;
            for (Original const& original : m_originals)
                if (original.id == active)
                    kept.add(original);
            m_originals = kept;
        }
        commit(Matrix<double, 4, 4>::Translation(point.location - origin));
        // The placement ends before the finish callback runs, so it may go on with another mode.
        setMode(NO_EDIT);
        finish();
        return;
    }
    case RUBBER_STAMP:
    {
        // The copy is put into the lookup directly, under the write lock, and handed to
        // MadeModelsCommand once that lock is released. The mode stays on, so the next click makes
        // another copy.
        UUID const active = activeModel();
        Buffer<UUID> made;
        {
            WLock const guard = m_lookup->writeLock();
            Model const source = m_lookup->model(active);
            if (!source.isValid())
                return;
            Model copy = m_lookup->createModel();
            copy.copyFrom(source, true, true, true);
            // The source's world transform is recast under the copy's own parent. The copy so
            // keeps the source's turn and scale in the world, and its origin lands on the clicked
            // point.
            Matrix<double, 4, 4> const parent = copy.getParentTransform();
            Matrix<double, 4, 4> const world = source.getCompleteTransform();
            EditPoint const origin = world * Vertex<3, double>(EditPoint(0, 0, 0));
            copy.setTransform(parent.invert() * Matrix<double, 4, 4>::Translation(point.location - origin) * world);
            m_lookup->addModel(copy);
            made.add(copy.uuid());
        }
        MadeModelsCommand::Record(m_lookup, made, TranslatedString("Rubber Stamp"));
        {
            std::lock_guard lock(m_mutex);
            m_mouse_finished = true;
        }
        tellUpdate();
        return;
    }
    case ERASE:
    {
        SelectionInfo info = camera.createSelectionInfo(event);
        m_lookup->processSelection(info);
        // A click that meets no model runs no command.
        if (info.nearestModel() == UUID())
            return;
        DynamicPointer<DesignCommand> command = ManagedDesignCommand::Delete();
        command->target_ids.add(info.nearestModel());
        command->time_stamp = Time::SystemTime();
        m_lookup->runCommand(command);
        tellUpdate();
        return;
    }
    case SCALE_TWO_LENGTHS:
    case VERTEX_OFFSET:
    {
        // The clicks gather in the snap controller's list until there are enough: two for a vertex
        // move, four for the two lengths. Clicks before that just add a point.
        placePoint(point);
        Buffer<SnapPoint> const points = placedPoints();
        if (current == VERTEX_OFFSET && points.size() >= 2)
        {
            SnapPoint const& from = points[0];
            // The points go before the move, so the next click starts a new pair even when
            // moveVertex() turns this one down.
            SnapController::clearPoints();
            moveVertex(from.model_id, from.vertex_index, points[1].location - from.location);
            std::lock_guard lock(m_mutex);
            m_mouse_finished = true;
        }
        if (current == SCALE_TWO_LENGTHS && points.size() >= 4)
        {
            // Cleared before the lengths are tested, so a pair of points on one spot starts the
            // picking over.
            SnapController::clearPoints();
            double const first = (points[1].location - points[0].location).length();
            double const second = (points[3].location - points[2].location).length();
            if (first > 1e-12 && second > 1e-12)
            {
                beginEdit(current);
                EditPoint centre;
                {
                    std::lock_guard lock(m_mutex);
                    centre = m_centre;
                }
                // The first two points measure the length as it is, the last two the length it
                // should have. From 2 to 5 gives a factor of 2.5 on each axis.
                double const f = second / first;
                if (EditFinite(centre))
                    commit(EditAbout(centre, EditScale(EditPoint(f, f, f))));
            }
        }
        tellUpdate();
        return;
    }
    case SELECTION_MASK:
    {
        Buffer<Vector<2, double>> outline;
        {
            std::lock_guard lock(m_mutex);
            // The outline is kept in window pixels. The comparison below is with a squared
            // distance of 1.0, so a click within one pixel of the last point adds none.
            Vector<2, double> const at(event.position[0], event.position[1]);
            // The double click's own point closes the outline unless the click before it placed it.
            if (m_mask_outline.isEmpty() || (m_mask_outline[m_mask_outline.size() - 1] - at).squaredLength() > 1.0)
                m_mask_outline.add(at);
            if (event.click_count != 2)
                return;
            outline = m_mask_outline;
            m_mask_outline.clear();
        }
        // Fewer than three points enclose no area and are dropped. The outline has been cleared by
        // then in both cases, so the next click starts a new one.
        if (m_selection && outline.size() >= 3)
            m_selection->addMask(SelectionController::MaskFromOutline(outline, camera));
        tellUpdate();
        return;
    }
    default:
        // A click in a drag mode picks what the drag acts on.
        if (m_selection)
            m_selection->selectAt(Vector<2, double>(event.position[0], event.position[1]), camera);
        return;
    }
}

// Takes an event through the possible users in turn: the active function, then the handles when no
// command runs, then the line width, then clicks, and last the press, moves and release of a drag.
// It works on the controller's own lookup, not on the one passed in.
void ModelEditController::processMouseEvent(MouseEvent const& event, DesignObjectLookup*, Camera* camera)
{
    if (!camera || !m_lookup)
        return;
    DynamicPointer<ModelFunction> function;
    {
        std::lock_guard lock(m_mutex);
        auto const found = m_functions.find(m_function);
        if (found != m_functions.end())
            function = found->second;
    }
    if (function)
    {
        function->processMouseEvent(event, m_lookup, camera);
        return;
    }
    // Held to the end, so finish() or cancel() on another thread waits for the whole event.
    // clickEdit() and an automatic finish call finish() from in here, so this has to be a mutex
    // that one thread can lock twice.
    std::lock_guard action(m_action);
    ModelEditMode current = mode();
    bool dragging;
    {
        std::lock_guard lock(m_mutex);
        dragging = m_dragging;
        // In these two modes the edit is the one of the handle being dragged, or NO_EDIT when none
        // is held. GRIP_EDIT without a held handle therefore takes the branch below as well.
        if (current == NO_EDIT || current == GRIP_EDIT)
            current = m_grip_edit;
    }
    if (current == NO_EDIT)
    {
        // No edit runs: the handles follow the selection, and a press on one starts its edit.
        if (event.type == MouseEvent::MOVE)
        {
            updateGrips();
            return;
        }
        if (event.type != MouseEvent::PRESS || !acceptsMouseEvent(event, camera))
            return;
        Vector<2, double> const at(event.position[0], event.position[1]);
        Matrix<double, 4, 4> const world_to_clip = camera->getLookatTransform();
        Vector<2, std::uint32_t> const size = camera->getWindowSize();
        GripPoint nearest;
        // Squared distances are compared, so the reach is squared too. In GRIP_EDIT
        // acceptsMouseEvent() lets a press anywhere through, which is why the reach is tested
        // again here. Of handles equally near, the later in the list wins, so the turning handle
        // goes before the one at the centre.
        double best = SnapPixels * SnapPixels;
        for (GripPoint const& grip : grips())
        {
            Vector<2, double> pixel;
            if (WorldToPixel(world_to_clip, Vector<2, double>{double(size[0]), double(size[1])}, grip.location,
                             pixel) &&
                (pixel - at).squaredLength() <= best)
            {
                best = (pixel - at).squaredLength();
                nearest = grip;
            }
        }
        switch (nearest.mode)
        {
        case GripsModel::SCALE:
            current = SCALE;
            break;
        case GripsModel::OFFSET:
        case GripsModel::OFFSET_AXIS:
            current = TRANSLATE;
            break;
        case GripsModel::ROTATE:
            current = ROTATE;
            break;
        case GripsModel::VERTEX:
            current = VERTEX_OFFSET;
            break;
        default:
            return;
        }
        // The edit goes into m_grip_edit, not edit_mode, so no listener hears of a new mode. The
        // same press then runs on into the code below, which starts the drag from the handle's
        // location.
        std::lock_guard lock(m_mutex);
        m_grip_edit = current;
        m_grip = nearest;
        // The drag starts at the handle itself; a turn goes about the centre its handle circles.
        m_reference.location = nearest.location;
        if (current == ROTATE)
            m_reference.pivot = m_ring_centre;
    }
    // Line widths follow the pixel alone, so this branch is done before anything is snapped.
    if (current == LINE_WIDTH)
    {
        Vector<2, double> const at(event.position[0], event.position[1]);
        if (event.type == MouseEvent::PRESS && event.button == MouseEvent::LEFT && at[0] == at[0])
        {
            Buffer<UUID> geometries;
            Buffer<double> widths;
            {
                RLock const guard = m_lookup->readLock();
                for (UUID const& id : targets())
                {
                    Geometry const geometry = m_lookup->model(id).shownGeometry();
                    // The uuid and the width of a geometry are added together, because
                    // applyWidths() pairs the two lists by index. Geometry that isn't linework is
                    // passed over.
                    if (geometry.isValid() && geometry.getGeometryType() == GeometryType::LINEWORK)
                    {
                        geometries.add(geometry.uuid());
                        widths.add(geometry.thickness());
                    }
                }
            }
            takeCommandLock();
            std::lock_guard lock(m_mutex);
            m_press_pixel = at;
            m_width_geometries = geometries;
            m_widths = widths;
            m_dragging = true;
            return;
        }
        // Leaving the window counts as letting go, so a drag doesn't stay open when the release
        // happens outside.
        bool const ends = event.type == MouseEvent::RELEASE || event.type == MouseEvent::LEAVE;
        if (!dragging || !(ends || event.type == MouseEvent::DRAG || event.type == MouseEvent::MOVE))
            return;
        applyWidths(at, ends);
        return;
    }
    // True when a handle drives the edit. A vertex is dragged in that case only; as a command of
    // its own, VERTEX_OFFSET takes two clicks in clickEdit().
    bool const grip_drag = mode() == NO_EDIT || mode() == GRIP_EDIT;
    bool const drag_mode = current == SCALE || current == RESIZE || current == TRANSLATE || current == ROTATE ||
                           (grip_drag && current == VERTEX_OFFSET);
    bool const ends = event.type == MouseEvent::RELEASE || event.type == MouseEvent::LEAVE;
    // A release or leave without a drag has nothing to end, so it returns before the work of
    // snapping.
    if (ends && !dragging)
        return;
    Vector<2, double> const pixel(event.position[0], event.position[1]);
    SnapPoint point;
    if (pixel[0] == pixel[0] && pixel[1] == pixel[1])
        point = snapPixel(pixel, *camera);
    if (event.type == MouseEvent::CLICK && event.button == MouseEvent::LEFT && !dragging)
    {
        // Erasing and the mask go by the pixel, and a click in a drag mode selects by it, so these
        // pass without a snapped place. The other clicks need one.
        if (point.hasLocation() || current == ERASE || current == SELECTION_MASK || drag_mode)
            clickEdit(point, *camera, event);
        return;
    }
    if (!drag_mode)
        return;
    if (event.type == MouseEvent::PRESS && event.button == MouseEvent::LEFT && point.hasLocation())
    {
        SnapPoint const reference = referencePoint();
        {
            std::lock_guard lock(m_mutex);
            // A reference location takes the place of the pressed point. A drag of a handle thus
            // starts at the handle itself, even when it was pressed some pixels beside it.
            m_start = reference.hasLocation() ? reference.location : point.location;
            m_drag_end = m_start;
            m_dragging = true;
            m_turn_press = pixel;
            m_turn_last = pixel;
        }
        // m_start is set by now, as beginEdit() needs it for the corner. The command lock comes
        // first, so the transforms are recorded with it already held.
        takeCommandLock();
        beginEdit(current);
        return;
    }
    if (!dragging)
        return;
    EditPoint start, centre, corner;
    Vector<2, double> turn_press, turn_at = pixel;
    {
        std::lock_guard lock(m_mutex);
        start = m_start;
        centre = m_centre;
        corner = m_corner;
        turn_press = m_turn_press;
        // Remembers the last pixel that was a number. An event without a position, as when the
        // pointer leaves, then ends the turn at the angle last seen.
        if (turn_at[0] == turn_at[0] && turn_at[1] == turn_at[1])
            m_turn_last = turn_at;
        else
            turn_at = m_turn_last;
    }
    // A pointer that left the window ends the drag where it was last seen.
    EditPoint end = point.hasLocation() ? point.location : currentLocation().location;
    // A place on no model is taken again on the plane through the start, so the drag keeps the
    // grabbed point's height as the pointer passes from a model to empty space.
    if (point.hasLocation() && point.model_id == UUID() && EditFinite(start))
        end = DragPointOverNothing(*camera, pixel, start, point);
    {
        // A pointer whose ray meets no ground in front of the camera leaves the drag where it last went.
        std::lock_guard lock(m_mutex);
        if (EditFinite(end))
            m_drag_end = end;
        else
            end = m_drag_end;
    }
    if (current == ROTATE)
    {
        // A turn goes by the angle the pointer swept about the centre, neither snapped nor rounded to the grid.
        EditPoint const from = TurnPoint(*camera, turn_press, centre);
        EditPoint const to = TurnPoint(*camera, turn_at, centre);
        // When either ray misses the level plane, start and end stay the drag's own points and the
        // angle comes from those.
        if (EditFinite(from) && EditFinite(to))
        {
            start = from;
            end = to;
        }
    }
    Matrix<double, 4, 4> const change = EditTransform(current, start, end, centre, corner);
    if (ends)
    {
        GripPoint grip;
        {
            std::lock_guard lock(m_mutex);
            // The drag is over before commit() calls back, so a callback doesn't find it still
            // running. The handle is copied first, because the code below needs it after m_grip is
            // cleared.
            m_dragging = false;
            grip = m_grip;
            m_grip_edit = NO_EDIT;
            m_grip = GripPoint();
        }
        // A vertex move changes the shape and not a transform, so commit() is left out: the
        // records are dropped, the move runs as its own command, and the snap exclusions and the
        // command lock are released here.
        if (grip_drag && current == VERTEX_OFFSET)
        {
            setSnapExclusions(Buffer<UUID>());
            {
                std::lock_guard lock(m_mutex);
                m_originals.clear();
            }
            moveVertex(grip.model, grip.vertex, end - start);
            releaseCommandLock();
        }
        else
            commit(change);
        if (grip_drag && current == ROTATE)
        {
            // The handle turns with the selection, so it stays under the pointer that turned it.
            Turned turned;
            turned.centre = centre;
            // The handle is turned by the same change as the models: a quarter turn about the
            // origin takes one at (5, 0, 0) to (0, 5, 0).
            turned.handle = EditPoint(change * Vertex<3, double>(grip.location));
            {
                // Read after commit(), so these are the transforms the command left. updateGrips()
                // keeps the turned handle while the same models still have them; a later move or
                // undo makes them differ, and the handle returns to its usual side.
                RLock const guard = m_lookup->readLock();
                turned.ids = targets();
                for (UUID const& id : turned.ids)
                    turned.placed.add(m_lookup->model(id).getCompleteTransform());
            }
            std::lock_guard lock(m_mutex);
            m_turned = turned;
        }
        if (grip_drag)
            updateGrips();
        bool auto_finish;
        {
            std::lock_guard lock(m_mutex);
            auto_finish = m_auto_finish;
        }
        if (auto_finish)
            finish();
        return;
    }
    // A vertex drag has no preview; its shape changes on release.
    if ((event.type == MouseEvent::DRAG || event.type == MouseEvent::MOVE) && current != VERTEX_OFFSET)
        preview(change);
}

// The GRIP_EDIT mode shows handles without a flag. Otherwise it takes both a flag and a selection
// effect that asks for them.
bool ModelEditController::gripsShown() const
{
    if (m_lookup && mode() == GRIP_EDIT)
        return true;
    if (!m_lookup || gripFlags() == 0)
        return false;
    // The cast gives null for no effect as well as for one of another kind, and either means no
    // handles.
    auto const* effect = dynamic_cast<DefaultSelectionEffect const*>(m_lookup->selectionEffect());
    return effect && effect->useGrips();
}

// Works out the handles for the current targets and writes them into one points model in the
// scene. When no handles are to be shown the list stays empty, and writing it is what removes the
// old ones. The press in processMouseEvent() picks from the list stored here.
void ModelEditController::updateGrips()
{
    Buffer<GripPoint> grips;
    ModelEditMode const current = mode();
    std::uint8_t flags = gripFlags();
    // GRIP_EDIT without flags falls back to the default set: the corners, the centre and the
    // turning handle.
    if (current == GRIP_EDIT && flags == 0)
        flags = std::uint8_t(1u << GripsModel::DEFAULT);
    if (gripsShown() && (current == NO_EDIT || current == GRIP_EDIT))
    {
        bool const defaults = (flags & (1u << GripsModel::DEFAULT)) != 0;
        Bounds<3, double> box;
        // This lock ends with the block, before the write lock is asked for further down. Holding
        // it until then would make the thread wait for itself.
        RLock const guard = m_lookup->readLock();
        Buffer<UUID> const ids = targets();
        Buffer<Matrix<double, 4, 4>> placed;
        for (UUID const& id : ids)
        {
            Model const model = m_lookup->model(id);
            placed.add(model.getCompleteTransform());
            auto const bounds = model.globalBounds();
            if (bounds.isValid())
                for (unsigned axis = 0; axis < 3; ++axis)
                {
                    double const low = bounds.minimum()[axis], high = bounds.maximum()[axis];
                    box.minimum()[axis] = std::isnan(box.minimum()[axis]) ? low : std::min(box.minimum()[axis], low);
                    box.maximum()[axis] = std::isnan(box.maximum()[axis]) ? high : std::max(box.maximum()[axis], high);
                }
            // The handle keeps the model and the vertex's index in the read positions, which
            // moveVertex() gets on release. The limit counts over the targets together, and as the
            // vertex handles come first in the list, the other kinds don't use it up.
            if (flags & (1u << GripsModel::VERTEX))
            {
                Buffer<EditPoint> world;
                ControllerGeometry::ReadPositions(model.shownGeometry(), model.getCompleteTransform(), world);
                for (std::uint32_t v = 0; v < world.size() && grips.size() < MaxVertexGrips; ++v)
                    grips.add(GripPoint{world[v], GripsModel::VERTEX, id, v});
            }
        }
        if (box.isValid())
        {
            EditPoint const low(box.minimum()), high(box.maximum());
            EditPoint const centre = (low + high) * 0.5;
            // The three low bits of the number choose the side on each axis: 5, binary 101, is the
            // corner at high x, low y and high z.
            if (defaults || (flags & (1u << GripsModel::SCALE)))
                for (std::uint32_t corner = 0; corner < 8; ++corner)
                    grips.add(GripPoint{EditPoint((corner & 1) ? high[0] : low[0], (corner & 2) ? high[1] : low[1],
                                                  (corner & 4) ? high[2] : low[2]),
                                        GripsModel::SCALE, UUID(), -1});
            // Either of the two flags gives the one handle at the centre, which moves freely.
            if (defaults || (flags & ((1u << GripsModel::OFFSET) | (1u << GripsModel::OFFSET_AXIS))))
                grips.add(GripPoint{centre, GripsModel::OFFSET, UUID(), -1});
            if (defaults || (flags & (1u << GripsModel::ROTATE)))
            {
                // A quarter more than half the box's diagonal in plan, so the handle stands clear
                // of the corners: a box of 8 by 6 has a diagonal of 10 and puts it 6.25 from the
                // centre. A box without width or depth gives 0, and 1.0 is used instead.
                double const radius = 0.5 * std::hypot(high[0] - low[0], high[1] - low[1]) * 1.25;
                EditPoint pivot = centre, ring = centre + EditPoint(radius > 0 ? radius : 1.0, 0, 0);
                {
                    // Turned by its handle and not changed since, the selection keeps the handle where the
                    // pointer left it, and the centre it turned about.
                    std::lock_guard lock(m_mutex);
                    if (m_turned.ids == ids && m_turned.placed == placed)
                    {
                        pivot = m_turned.centre;
                        ring = m_turned.handle;
                    }
                    // A press on the turning handle takes its pivot from here, so the turn is
                    // about the centre the handle was drawn for.
                    m_ring_centre = pivot;
                }
                grips.add(GripPoint{ring, GripsModel::ROTATE, UUID(), -1});
            }
        }
    }
    Buffer<EditPoint> locations;
    for (GripPoint const& grip : grips)
        locations.add(grip.location);
    Model handles;
    bool same = false;
    {
        std::lock_guard lock(m_mutex);
        // With unequal counts the loop doesn't start, so the index stays within both lists.
        // Locations alone are compared, but the list is replaced either way, because kinds, models
        // and vertices may differ at equal places.
        same = m_grips.size() == grips.size();
        for (std::uint32_t i = 0; same && i < grips.size(); ++i)
            same = m_grips[i].location == grips[i].location;
        m_grips = grips;
        // Made once and then reused. Its uuid has to stay the same for the lookup to recognise it
        // below.
        if (!m_grips_model.isValid())
        {
            m_grips_model = Model::Create(GripsModel::TypeName());
            // Its own material draws the handles: the model has no parent or layer to take one from.
            Material const material = m_grips_model.createChildMaterial(PrimitiveProperty::SOLID, true);
            material.setupAsDefault();
            material.setShadingModel(Material::ShadingModel::CONSTANT);
            // Each handle in the colour of its kind, as the grip buttons show it.
            material.setUVMode(UVType::DIFFUSE, Material::UVMode::VERTEX_COLORS);
            material.setUVColor(UVType::DIFFUSE, GripsModel::GripColor(GripsModel::OFFSET));
            material.setPropertyText(Material::PIXEL_THICKNESS, String("9"));
            m_grips_model.setMaterialMode(PrimitiveProperty::SOLID, MaterialMode::CUSTOM);
        }
        handles = m_grips_model;
    }
    // The handles are an application-owned top-level model of the lookup, so the views draw them while
    // picks, snaps and exports (which go over the user's roots) pass them by.
    bool const held = m_lookup && m_lookup->hasModelID(handles.uuid());
    // Nothing to write when the scene already shows these places, or when there are no handles and
    // the model was not added yet. This spares the write lock and the redrawing on most pointer
    // moves over an unchanged selection.
    if (held ? same : grips.isEmpty())
        return;
    // Optional because without a lookup there is nothing to lock. Once taken, it covers the
    // writing of the shape and the adding of the model.
    std::optional<WLock> guard;
    if (m_lookup)
        guard.emplace(m_lookup->writeLock());
    Geometry geometry = handles.getGeometry();
    if (!geometry.isValid())
        geometry = handles.createChildGeometry();
    ControllerGeometry::WriteShape(geometry, GeometryType::POINTS, locations, Buffer<std::uint32_t>());
    TableColumn& colours = geometry.hasVertexProperty(VertexProperty::COLOR)
                               ? geometry.column(VertexProperty::COLOR)
                               : geometry.createVertexProperty(VertexProperty::COLOR, ColumnTypes::Color);
    // The colour rows of this geometry start at its vertex offset and not at zero: with an offset
    // of 10, handle 2 has row 12.
    std::uint32_t const first = geometry.vertexOffset();
    for (std::uint32_t v = 0; v < grips.size(); ++v)
        colours.set(first + v, GripsModel::GripColor(grips[v].mode));
    geometry.updateVertexColumns(true, true);
    geometry.updateModifiedTime(Time::SystemTime());
    // Bounds computed for the former places would no longer fit the handles.
    handles.invalidateBounds();
    // Added after the shape is written, so the model enters the scene with its points in place,
    // and only when the lookup doesn't hold it yet.
    if (m_lookup && !held)
        m_lookup->addScene(Scene(handles), true);
}

// Gives a copy, so the caller can go through the handles without holding m_mutex.
Buffer<ModelEditController::GripPoint> ModelEditController::grips() const
{
    std::lock_guard lock(m_mutex);
    return m_grips;
}

Model ModelEditController::gripsModel() const
{
    std::lock_guard lock(m_mutex);
    return m_grips_model;
}

// A running command or handle drag takes each event. Otherwise moves are taken while handles can
// show, so that they follow the selection, and a left press is taken when it lies on a handle.
bool ModelEditController::acceptsMouseEvent(MouseEvent const& event, Camera const* camera) const
{
    {
        std::lock_guard lock(m_mutex);
        if (edit_mode.value != NO_EDIT || m_grip_edit != NO_EDIT)
            return true;
    }
    // Asked with m_mutex free, because gripsShown() locks it itself through mode() and
    // gripFlags().
    if (event.type == MouseEvent::MOVE)
        return gripsShown();
    std::lock_guard lock(m_mutex);
    if (m_grips.isEmpty())
        return false;
    if (event.type != MouseEvent::PRESS || event.button != MouseEvent::LEFT || !camera)
        return false;
    Matrix<double, 4, 4> const world_to_clip = camera->getLookatTransform();
    Vector<2, std::uint32_t> const size = camera->getWindowSize();
    Vector<2, double> const window{double(size[0]), double(size[1])};
    Vector<2, double> const pixel(event.position[0], event.position[1]);
    for (GripPoint const& grip : m_grips)
    {
        Vector<2, double> at;
        // One handle within reach is enough for an answer; which of them is nearest is settled in
        // processMouseEvent().
        if (WorldToPixel(world_to_clip, window, grip.location, at) &&
            (at - pixel).squaredLength() <= SnapPixels * SnapPixels)
            return true;
    }
    return false;
}

// Ten pixels towards smaller y add one unit of width. A width of 2 pressed at y = 200 becomes 7 at
// y = 150, while at y = 230 it would be -1 and is held at 0. A result that isn't finite also gives
// 0.
double ModelEditController::DraggedWidth(double original, Vector<2, double> const& press,
                                         Vector<2, double> const& pixel)
{
    double const width = original + (press[1] - pixel[1]) * 0.1;
    return std::isfinite(width) && width > 0.0 ? width : 0.0;
}

// Sets the widths for the pointer's place. While the drag goes on they are written straight to the
// geometries; with commit true the recorded widths are put back and the new ones run as commands.
void ModelEditController::applyWidths(Vector<2, double> const& pixel, bool commit)
{
    Vector<2, double> press, at = pixel;
    Buffer<UUID> geometries;
    Buffer<double> widths;
    {
        std::lock_guard lock(m_mutex);
        press = m_press_pixel;
        geometries = m_width_geometries;
        widths = m_widths;
        if (!(at[0] == at[0]))
            at = m_last_width_pixel;
        else
            m_last_width_pixel = at;
        // The records go under the same lock in which they were copied, so a second end of the
        // drag finds none to apply.
        if (commit)
        {
            m_dragging = false;
            m_width_geometries.clear();
            m_widths.clear();
            m_mouse_finished = true;
        }
    }
    // With no usable pixel at all the press itself serves, which leaves the widths unchanged.
    if (!(at[0] == at[0]))
        at = press;
    {
        WLock const guard = m_lookup->writeLock();
        for (std::uint32_t i = 0; i < geometries.size(); ++i)
        {
            Geometry const geometry = m_lookup->geometry(geometries[i]);
            // Before the commands run the recorded width is put back, so they find the geometry as
            // it was before the drag.
            if (geometry.isValid())
                geometry.setThickness(commit ? widths[i] : DraggedWidth(widths[i], press, at));
        }
    }
    if (!commit)
        return;
    Time const stamp = Time::SystemTime();
    for (std::uint32_t i = 0; i < geometries.size(); ++i)
    {
        double const width = DraggedWidth(widths[i], press, at);
        // A line whose width comes out the same gets no command, and so no undo step.
        if (width == widths[i])
            continue;
        DynamicPointer<DesignCommand> command(new LineWidthCommand(geometries[i], width));
        command->time_stamp = stamp;
        m_lookup->runCommand(command);
    }
    releaseCommandLock();
    tellUpdate();
}

// The offset is the difference of two places in the world. A negative index, an offset that isn't
// finite or a model the lookup doesn't hold is passed over in silence, so callers needn't check
// what was picked.
void ModelEditController::moveVertex(UUID const& id, std::int64_t vertex, EditPoint const& offset)
{
    if (!m_lookup || vertex < 0 || !EditFinite(offset) || !m_lookup->hasModelID(id, false))
        return;
    DynamicPointer<DesignCommand> command(new MovedVertexCommand(id, std::uint32_t(vertex), offset));
    command->time_stamp = Time::SystemTime();
    m_lookup->runCommand(command);
}

// Ends the command and keeps its result: a drag still under way is committed at the pointer's last
// known place. Without a drag it still clears the placed points and tells the finish callback.
void ModelEditController::finish()
{
    UUID active;
    bool auto_finish = false;
    {
        std::lock_guard action(m_action);
        bool dragging;
        {
            std::lock_guard lock(m_mutex);
            dragging = m_dragging;
            // Cleared first, so the callback that commit() runs doesn't find the drag still open.
            m_dragging = false;
        }
        if (dragging)
        {
            EditPoint start, centre, corner, end = currentLocation().location;
            ModelEditMode edit;
            {
                std::lock_guard lock(m_mutex);
                start = m_start;
                centre = m_centre;
                corner = m_corner;
                // When there is no current location, the drag ends where it last had a finite
                // place.
                if (!EditFinite(end))
                    end = m_drag_end;
                edit = edit_mode.value != NO_EDIT ? edit_mode.value : m_grip_edit;
                m_grip_edit = NO_EDIT;
            }
            commit(EditTransform(edit, start, end, centre, corner));
        }
        SnapController::clearPoints();
        releaseCommandLock();
        std::lock_guard lock(m_mutex);
        m_reference = SnapPoint();
        m_mask_outline.clear();
        active = m_active;
        auto_finish = m_auto_finish;
    }
    // The callbacks come after this method has let go of its locks. The mode is reset after the
    // finish callback, which therefore still sees the command that ended.
    tellFinish(false);
    if (auto_finish)
        setMode(NO_EDIT);
    (void)active;
    tellUpdate();
}

// Ends the command and drops its result, by writing the recorded transforms and widths back
// without running commands. The mode stays; processKeyEvent() resets it separately for Escape.
void ModelEditController::cancel()
{
    {
        std::lock_guard action(m_action);
        // Has to come before m_originals is cleared further down, since it reads the transforms
        // from there.
        restoreOriginals();
        setSnapExclusions(Buffer<UUID>());
        Buffer<UUID> geometries;
        Buffer<double> widths;
        {
            std::lock_guard lock(m_mutex);
            geometries = m_width_geometries;
            widths = m_widths;
            m_width_geometries.clear();
            m_widths.clear();
        }
        if (m_lookup && !geometries.isEmpty())
        {
            WLock const guard = m_lookup->writeLock();
            for (std::uint32_t i = 0; i < geometries.size(); ++i)
                if (Geometry const geometry = m_lookup->geometry(geometries[i]); geometry.isValid())
                    geometry.setThickness(widths[i]);
        }
        {
            std::lock_guard lock(m_mutex);
            m_originals.clear();
            m_dragging = false;
            m_grip_edit = NO_EDIT;
            m_reference = SnapPoint();
            m_mask_outline.clear();
        }
        SnapController::clearPoints();
        releaseCommandLock();
    }
    tellFinish(true);
    tellUpdate();
}

// Forgets the active model, the active function and the edit's state, but writes nothing to the
// models and tells no finish callback; to take back a preview, call cancel() first. The mode, the
// handle flags and the added functions stay.
void ModelEditController::reset()
{
    {
        std::lock_guard lock(m_mutex);
        m_active = UUID();
        m_has_active_original = false;
        m_function = UUID();
        m_reference = SnapPoint();
        m_originals.clear();
        m_dragging = false;
        m_mouse_finished = false;
        m_mask_outline.clear();
        m_grip_edit = NO_EDIT;
        m_grip = GripPoint();
    }
    setSnapExclusions(Buffer<UUID>());
    SnapController::clearPoints();
    releaseCommandLock();
    tellUpdate();
}

void ModelEditController::takeCommandLock()
{
    if (!m_lookup)
        return;
    std::lock_guard lock(m_mutex);
    // Made at the first edit and used again for later ones.
    if (!m_command_lock)
        m_command_lock = std::make_unique<CommandLockObject>(m_lookup->commandManager(), TranslatedString("Editing"));
    m_command_lock->lock();
}

// May be called when nothing is locked: finish() calls it again after commit() has done so, and
// also without a drag. The lock object stays for the next edit.
void ModelEditController::releaseCommandLock()
{
    std::lock_guard lock(m_mutex);
    if (m_command_lock)
        m_command_lock->unlock();
}

void ModelEditController::tellUpdate()
{
    CallOutsideLock(m_mutex, m_update);
}

// The callback and the id are copied under the lock and used outside it, so the callback can call
// the controller or replace itself.
void ModelEditController::tellFinish(bool abandoned)
{
    std::function<void(bool, UUID)> callback;
    UUID active;
    {
        std::lock_guard lock(m_mutex);
        callback = m_finish;
        active = m_active;
    }
    if (callback)
        callback(abandoned, active);
}
} // namespace KALTO

namespace KALTO
{
// Returns whether the key was used up. Keys let go and keys pressed in NO_EDIT are left to others.
bool ModelEditController::processKeyEvent(KeyEvent const& event, DesignObjectLookup* lookup, Camera* camera)
{
    if (event.eventType == KeyEvent::RELEASED || mode() == NO_EDIT)
        return false;
    // Return and Escape end the command whatever runs it; the other keys belong to the active function.
    if (event.key == 257)
    {
        // The mode ends with this only when automatic finishing is on; otherwise the tool stays
        // ready for another edit.
        finish();
        return true;
    }
    if (event.key == 256)
    {
        // Escape also ends the tool, as it ends a drawing: nothing waits for its next click.
        cancel();
        setMode(NO_EDIT);
        return true;
    }
    DynamicPointer<ModelFunction> function;
    {
        std::lock_guard lock(m_mutex);
        auto const found = m_functions.find(m_function);
        if (found != m_functions.end())
            function = found->second;
    }
    // The function is called with m_mutex free and gets the controller's lookup when the caller
    // passes none.
    return function ? function->processKeyEvent(event, lookup != nullptr ? lookup : m_lookup, camera) : false;
}
} // namespace KALTO
