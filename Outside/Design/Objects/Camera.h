#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Math/Bounds.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "Base/Settings/Resource.h"
#include "Base/Time/Time.h"
#include "Base/Time/TimeSpan.h"
#include "Outside/Design/Cameras/AutoZoomFocus.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Cameras/ViewportFormat.h"
#include "Outside/Design/Input/MouseEvent.h"
#include "Outside/Design/Objects/Model.h"

#include <atomic>
#include <memory>

namespace KALTO
{
class DesignObjectLookup;

/// A camera: a model of camera kind with the view state its windows, toolbars and rulers show, shared as
/// DynamicPointer<Camera>.
///
/// The view is a look-at point, an orientation (heading, elevation, roll; 65536 = 360°, heading 0 looking
/// along +y and 16384 along +x, elevation -16384 looking straight down) and a distance; the position follows
/// from them. Copies of a handle share one view state; a handle made from another handle of the same record
/// reads its state from the record's cells (cells 250 to 263), which is also where a project keeps it.
///
/// Thread safety: every getter copies under the state's lock and every setter writes under it; the observable
/// values tell their listeners after the lock is released, and only on a change. Listeners read through the
/// getters, never the resources' values. Derived queries never divide by zero: NaN or huge settings and a zero
/// window size give finite or NaN results.
class Camera : public Model
{
  public:
    /// A new camera record (a user camera with the default view).
    Camera();
    /// Empty unless the object is a camera; the view state is read from the record's cells.
    Camera(DesignObject const& object);

    /// Cells of the kept view state (outside the numbered range).
    enum StateCell : unsigned
    {
        lookat_cell = 250, // three cells: x, y, z
        heading_cell = 253,
        elevation_cell = 254,
        roll_cell = 255,
        distance_cell = 256,
        orthographic_height_cell = 257,
        zoom_cell = 258,
        orthographic_cell = 259,
        grid_cell = 260,
        grid_spacing_cell = 261,
        user_camera_cell = 262,
        background_cell = 263,
    };

    // --- Observables (listen to these; read through the getters) --------------------------------
    [[nodiscard]] Resource<Vector<3, double>>& positionResource() const;
    [[nodiscard]] Resource<Vector<3, double>>& orientationResource() const;
    [[nodiscard]] Resource<double>& zoomResource() const;
    [[nodiscard]] Resource<bool>& orthographicResource() const;
    [[nodiscard]] Resource<bool>& orthographicRequestResource() const;
    [[nodiscard]] Resource<SelectionInfo>& selectionInfoResource() const;

    // --- View state ---------------------------------------------------------------------------------
    [[nodiscard]] Vector<3, double> getPosition() const;
    /// Heading, elevation and roll (65536 = 360°).
    [[nodiscard]] Vector<3, double> getOrientation() const;
    [[nodiscard]] Vector<3, double> getLookat() const;
    [[nodiscard]] double getDistance() const;
    /// Moves the camera keeping its look-at point (the heading stays when it looks straight up or down).
    void setPosition(Vector<3, double> const& position) const;
    /// Turns the camera to look at the point from where it stands.
    void setLookat(Vector<3, double> const& lookat) const;
    /// Turns the camera about its look-at point; the elevation is limited to ±16384.
    void setOrientation(Vector<3, double> const& orientation) const;
    /// The vertical field of view in 65536ths of a turn (60°).
    [[nodiscard]] static constexpr double FieldOfView() noexcept { return 65536.0 / 6.0; }
    [[nodiscard]] double getOrthographicHeight() const;
    void setOrthographicHeight(double height) const;
    [[nodiscard]] double getZoomMultiplier() const;
    void setZoomMultiplier(double zoom) const;
    [[nodiscard]] Vector<2, std::uint32_t> getWindowSize() const;
    void setWindowSize(Vector<2, std::uint32_t> const& size) const;
    [[nodiscard]] double getReferenceSize() const;
    void setReferenceSize(double size) const;

    [[nodiscard]] bool isOrthographic() const;
    /// Sets the state and the factor (1 or 0) at once.
    void setIsOrthographic(bool orthographic) const;
    [[nodiscard]] bool orthographicRequest() const;
    void setOrthographicRequest(bool orthographic) const;
    /// 0 perspective to 1 orthographic; between while switching.
    [[nodiscard]] double getOrthographicFactor() const;

    [[nodiscard]] bool showGrid() const;
    void setShowGrid(bool show) const;
    /// NaN while the spacing follows the view.
    [[nodiscard]] double lockedGridSpacing() const;
    void setLockedGridSpacing(double spacing) const;
    /// The locked spacing, else the power of ten giving about ten lines across the visible height; NaN when
    /// the view has no finite size.
    [[nodiscard]] double getGridSpacing() const;
    [[nodiscard]] RGBColor backgroundColor() const;
    void setBackgroundColor(RGBColor const& color) const;

    [[nodiscard]] SelectionInfo selectionInfo() const;
    void setSelectionInfo(SelectionInfo const& info) const;

    [[nodiscard]] bool isUserCamera() const;
    /// The camera's settings as a format of its id, with the input mode of the format it last took.
    [[nodiscard]] ViewportFormat format() const;
    /// Takes the format's non-NaN position and orientation components, its name (when not empty), its flags
    /// and its input mode.
    void applyFormat(ViewportFormat const& format) const;

    // --- Derived ------------------------------------------------------------------------------------
    /// World to clip: the view (x right, y up, looking along -z), then the perspective and orthographic
    /// projections blended by the orthographic factor; depth 0 at the near plane to 1 at the far one; column
    /// order. The look-at point lands at clip (0, 0).
    [[nodiscard]] Matrix<double, 4, 4> getLookatTransform() const;
    /// A pick through the event's pixel of this camera's window (see SelectionInfo).
    [[nodiscard]] SelectionInfo createSelectionInfo(MouseEvent const& event) const;
    /// The world box around the visible rectangle at the look-at point; the NaN box when it has no finite size.
    [[nodiscard]] Bounds<3, double> getOrthographicBounds() const;
    /// Heading (x) and elevation (y) ± half the horizontal and vertical fields of view (32768 = 180°).
    [[nodiscard]] Bounds<2, double> getPerspectiveBounds() const;

    // --- Animations ---------------------------------------------------------------------------------
    /// Each kind runs linearly over its span (from the span's start, else from the next movement) to exact end
    /// values. A zero or invalid span applies within the call; replace drops a running and queued animation of
    /// the kind, else the new one runs after them.
    void addZoomMultiplierAnimation(double target, TimeSpan const& span, bool replace) const;
    /// The factor runs to 1 or 0; the state takes the value on arrival. The request takes it at once.
    void addIsOrthographicAnimation(bool orthographic, TimeSpan const& span, bool replace) const;
    /// Turns to the focus's direction (unless NO_DIRECTION) and fits the named objects' global bounds with the
    /// focus's margin, over the focus's time.
    void setAutoZoomFocus(AutoZoomFocus const& focus) const;
    [[nodiscard]] bool isAnimating() const noexcept;
    /// Advances the running animations to the time; the lookup resolves the objects of a focus (null: the one
    /// holding the camera).
    void refreshMovement(Time const& time, DesignObjectLookup* lookup, TimeSpan const& frame) const;
    /// The direction of the focus that last set it while the camera still looks so, else NO_DIRECTION.
    [[nodiscard]] SnapLocation currentSnapLocation() const;
    /// The orientation a direction looks from (heading and roll of the current one where it leaves them free);
    /// false for NO_DIRECTION and values without a direction.
    [[nodiscard]] static bool SnapOrientation(SnapLocation location, Vector<3, double>& orientation);

    /// The flag a lookup raises its update on when this camera starts animating (null: none).
    void setMotionFlag(std::shared_ptr<std::atomic<bool>> const& flag) const;

  private:
    struct State;
    std::shared_ptr<State> m_state;
};
KALTO_RELOCATABLE(Camera);
} // namespace KALTO
