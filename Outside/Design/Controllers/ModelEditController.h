#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Matrix.h"
#include "Base/Settings/KeyControllerBase.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Controllers/ModelFunction.h"
#include "Outside/Design/Input/MouseControllerBase.h"
#include "Outside/Design/Models/GripsModel.h"
#include "Outside/Design/Selection/SelectionController.h"
#include "Outside/Design/Snaps/SnapController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace KALTO
{
class CommandLockObject;

/// A handle of the selection: where it is, what dragging it does, and for vertex handles whose vertex.
struct ModelGripPoint
{
    Vector<3, double> location;
    GripsModel::GripMode mode = GripsModel::NO_GRIP;
    UUID model;
    std::int64_t vertex = -1;
};
KALTO_RELOCATABLE(ModelGripPoint);

/// The interactive edits of models in the views, by its edit mode; the targets are the lookup's selection,
/// else the active model.
///
/// Mode 4 edits the active model alone through its handles (by the grip flags, else its corners, centre and ring
/// point), whatever the selection and the selection effect, until finish or cancel. Mode 9 too places the active
/// model alone, whatever is selected.
///
/// Drags (press, move, release; a pointer leaving the window ends a drag like a release): 1 scale about the
/// targets' centre, 2 re-size by a bounds corner (about the opposite one), 6 translate by the snapped
/// offset, 8 rotate about z through the active model's (else the first target's) centre of rotation, 13
/// line width of the targets' line geometries (a tenth per pixel up, never below 0). Clicks: 5 two-length scale (four
/// points: the ratio of the second length to the first), 7 vertex offset (the picked vertex moves from the first point
/// to the second, one undo step), 9 place the active model's origin at the point (and finish), 10 to 12 flip about the
/// centre along x, y or z, 14 stamp a copy of the active model at each point, 15 erase the picked model, 16 draw a
/// selection mask (a double click closes it). With the active function set, that function gets the events instead.
///
/// Previews write the targets' transforms under the lookup's write lock, never across two events. Each
/// finished edit (the end of a drag, a click edit, or finish) is one undo step: the original transforms go
/// back and one SetTransform per target runs with a shared time stamp. Cancel restores the original
/// transforms. The command lock is held while an edit is under way.
///
/// Thread safety: the state is guarded by the controller's lock, taken only briefly and never while the
/// lookup's lock is waited for; so its setters may be called under the lookup's write lock. Callbacks run
/// after it is released, on the thread of the change.
class ModelEditController : public SnapController, public MouseControllerBase, public KeyControllerBase
{
  public:
    enum ModelEditMode : std::uint32_t
    {
        NO_EDIT = 0,
        SCALE = 1,
        RESIZE = 2,
        GRIP_EDIT = 4,
        SCALE_TWO_LENGTHS = 5,
        TRANSLATE = 6,
        VERTEX_OFFSET = 7,
        ROTATE = 8,
        PLACE = 9,
        FLIP_X = 10,
        FLIP_Y = 11,
        FLIP_Z = 12,
        LINE_WIDTH = 13,
        RUBBER_STAMP = 14,
        ERASE = 15,
        SELECTION_MASK = 16
    };

    ModelEditController(DesignObjectLookup* lookup, SelectionController* selection);
    ~ModelEditController() override;

    // --- Observables (write through the setters; listeners are told outside the lock) -------------------
    Resource<ModelEditMode> edit_mode{NO_EDIT};
    Resource<std::uint8_t> grip_flags{0};
    [[nodiscard]] ModelEditMode mode() const;
    void setMode(ModelEditMode mode);
    [[nodiscard]] std::uint8_t gripFlags() const;
    void setGripFlags(std::uint8_t flags);

    // --- Targets ------------------------------------------------------------------------------------------
    /// The unset id while none is active.
    [[nodiscard]] UUID activeModel() const;
    void setActiveModel(UUID const& id);
    /// The transform the active model goes back to on cancel (taken when it becomes active otherwise).
    void setOriginalTransform(Matrix<double, 4, 4> const& transform);
    /// What setOriginalTransform stored, else the active model's transform taken when it became active;
    /// the identity while neither is known.
    [[nodiscard]] Matrix<double, 4, 4> originalTransform() const;
    /// The reference of the next edit: its location replaces the press point, its pivot the centre.
    void setReferencePoint(SnapPoint const& point);
    [[nodiscard]] SnapPoint referencePoint() const;
    void setAutoFinish(bool auto_finish);

    // --- Model functions ----------------------------------------------------------------------------------
    Dictionary<UUID, DynamicPointer<ModelFunction>> modelFunctions() const;
    void addEditFunction(DynamicPointer<ModelFunction> const& function);
    /// An id the controller does not hold makes none active.
    void setActiveEditFunction(UUID const& id);
    [[nodiscard]] UUID activeModelFunction() const;

    // --- State --------------------------------------------------------------------------------------------
    [[nodiscard]] bool hasFinishedMouseActions() const;
    [[nodiscard]] bool hasCommandLock() const;
    [[nodiscard]] bool selectionModeAllowed(SelectionController::SubSelectionMode mode) const;
    [[nodiscard]] TranslatedString expandedHint() const;
    [[nodiscard]] bool shouldShowInterface() const;
    void setUpdateCallback(std::function<void()> callback);
    /// Called with (abandoned, active model) when an edit ends: false on finish, true on cancel. A placement
    /// (mode 9) has left its mode when the callback runs, so the callback may choose the next one.
    void setFinishCallback(std::function<void(bool, UUID)> callback);

    // --- Steps --------------------------------------------------------------------------------------------
    /// Commits an edit under way, clears the points and the reference, tells the finish callback; with auto
    /// finish also ends the mode.
    virtual void finish();
    /// Puts the original transforms back and forgets the edit.
    virtual void cancel();
    /// Forgets the active model, the function, the points and the reference without touching the scene.
    virtual void reset();

    // --- Grips --------------------------------------------------------------------------------------------
    using GripPoint = ModelGripPoint;
    /// While no edit runs, the lookup's selection effect is a DefaultSelectionEffect with grips on and grip
    /// flags are set, the selection gets handles by the flags: bit 1 its vertices, bit 2 its bounds corners
    /// (scale), bits 3 and 4 its centre (translate), bit 5 a ring point east of the centre (rotate), bit 6
    /// the corners, centre and ring point. Recomputed on each change of the grip flags and on each pointer
    /// move without an edit (the panel also asks for it when the selection changes); dragging a
    /// handle runs its edit (a vertex handle moves its vertex).
    void updateGrips();
    [[nodiscard]] Buffer<GripPoint> grips() const;
    /// A "grips_model" of point geometry at the handles, for the views to draw: an application-owned top-level
    /// model of the lookup once handles were shown.
    [[nodiscard]] Model gripsModel() const;

    // --- Input --------------------------------------------------------------------------------------------
    [[nodiscard]] bool isActive() const override;
    /// While no edit runs: moves while handles are shown, presses on a handle and the drag of one.
    [[nodiscard]] bool acceptsMouseEvent(MouseEvent const& event, Camera const* camera) const override;
    void processMouseEvent(MouseEvent const& event, DesignObjectLookup* lookup, Camera* camera) override;
    /// While an edit mode is set: Return finishes, Escape cancels and ends the mode; other keys go to the active
    /// function.
    bool processKeyEvent(KeyEvent const& event, DesignObjectLookup* lookup, Camera* camera) override;

    /// The change a mode makes from the start point to the end point about the centre (world frame).
    [[nodiscard]] static Matrix<double, 4, 4> EditTransform(ModelEditMode mode, Vector<3, double> const& start,
                                                            Vector<3, double> const& end,
                                                            Vector<3, double> const& centre,
                                                            Vector<3, double> const& corner);

  private:
    struct Original
    {
        UUID id;
        Matrix<double, 4, 4> local;
        Matrix<double, 4, 4> parent;
    };
    [[nodiscard]] Buffer<UUID> targets() const;
    /// Keeps the targets' transforms as the originals of an edit of that mode.
    void beginEdit(ModelEditMode edit);
    /// Writes world change × original for every target.
    void preview(Matrix<double, 4, 4> const& world_change);
    /// Puts the originals back and runs the edit as one undo step.
    void commit(Matrix<double, 4, 4> const& world_change);
    void restoreOriginals();
    void clickEdit(SnapPoint const& point, Camera const& camera, MouseEvent const& event);
    void takeCommandLock();
    void releaseCommandLock();
    void tellUpdate();
    void tellFinish(bool abandoned);

    [[nodiscard]] bool gripsShown() const;
    /// The width of the lines a line-width drag gives for the pointer at that pixel.
    [[nodiscard]] static double DraggedWidth(double original, Vector<2, double> const& press,
                                             Vector<2, double> const& pixel);
    /// Writes the widths (a preview) or runs them as one undo step.
    void applyWidths(Vector<2, double> const& pixel, bool commit);
    /// Moves a vertex of a model by the offset, as one undo step.
    void moveVertex(UUID const& model, std::int64_t vertex, Vector<3, double> const& offset);

    /// A selection turned by its rotate handle: its models, where they were left, and the handle's centre and
    /// place after the turn.
    struct Turned
    {
        Buffer<UUID> ids;
        Buffer<Matrix<double, 4, 4>> placed;
        Vector<3, double> centre;
        Vector<3, double> handle;
    };

    SelectionController* m_selection;
    Turned m_turned;
    Vector<3, double> m_ring_centre = Vector<3, double>::Filled(__builtin_nan(""));
    Buffer<GripPoint> m_grips;
    Model m_grips_model;
    ModelEditMode m_grip_edit = NO_EDIT;
    GripPoint m_grip;
    mutable std::recursive_mutex m_action;
    UUID m_active;
    Matrix<double, 4, 4> m_active_original = Matrix<double, 4, 4>::Identity();
    bool m_has_active_original = false;
    SnapPoint m_reference;
    bool m_auto_finish = false;
    Dictionary<UUID, DynamicPointer<ModelFunction>> m_functions;
    UUID m_function;
    Buffer<Original> m_originals;
    Vector<3, double> m_start = Vector<3, double>::Filled(__builtin_nan(""));
    Vector<3, double> m_centre = Vector<3, double>::Filled(__builtin_nan(""));
    Vector<3, double> m_corner = Vector<3, double>::Filled(__builtin_nan(""));
    // Where the running drag's pointer last met a place to go.
    Vector<3, double> m_drag_end = Vector<3, double>::Filled(__builtin_nan(""));
    bool m_dragging = false;
    // Set while a drag runs the edit of a handle.
    bool m_mouse_finished = false;
    Buffer<Vector<2, double>> m_mask_outline;
    // A turn: where its drag started on screen and where the pointer was last seen.
    Vector<2, double> m_turn_press = Vector<2, double>::Filled(__builtin_nan(""));
    Vector<2, double> m_turn_last = Vector<2, double>::Filled(__builtin_nan(""));
    // A line-width drag: where it started on screen and the widths of the line geometries it changes.
    Vector<2, double> m_press_pixel = Vector<2, double>::Filled(__builtin_nan(""));
    Buffer<UUID> m_width_geometries;
    Buffer<double> m_widths;
    Vector<2, double> m_last_width_pixel = Vector<2, double>::Filled(__builtin_nan(""));
    std::unique_ptr<CommandLockObject> m_command_lock;
    std::function<void()> m_update;
    std::function<void(bool, UUID)> m_finish;
};
} // namespace KALTO
