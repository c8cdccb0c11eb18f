#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Files/File.h"
#include "Base/Math/Bounds.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "Base/Settings/Resource.h"
#include "Base/Time/Time.h"
#include "Base/Time/TimeSpan.h"
#include "Outside/Design/Cameras/AutoZoomFocus.h"
#include "Outside/Design/Cameras/CameraAnimation.h"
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
        light_position_cell = 264, // three cells: x, y, z
        light_color_cell = 267,
        field_of_view_cell = 268, // two cells: horizontal, vertical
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
    /// Runs each set field of the animation to its value over its span (the view, zoom and projection
    /// together); replace drops every running and queued animation first, else it runs after them.
    void addAnimation(CameraAnimation const& animation, bool replace) const;
    /// Turns to the focus's direction (unless NO_DIRECTION) and fits the named objects' global bounds with the
    /// focus's margin, over the focus's time.
    void setAutoZoomFocus(AutoZoomFocus const& focus) const;
    [[nodiscard]] bool isAnimating() const noexcept;
    /// Advances the running animations to the time; the lookup resolves the objects of a focus (null: the one
    /// holding the camera).
    /// True when the camera moved, so that a frame is due.
    bool refreshMovement(Time const& time, DesignObjectLookup* lookup, TimeSpan const& frame) const;
    /// Fits the bounds (world) from the snap location's direction over the span; replace drops the running
    /// fits, animate false (or a zero span) applies it within the call.
    void addZoomToExtentsAnimation(SnapLocation location, Bounds<3, double> const& bounds, TimeSpan const& span,
                                   bool replace, bool animate, Vector<3, double> const& orientation) const;
    /// The direction of the focus that last set it while the camera still looks so, else NO_DIRECTION.
    [[nodiscard]] SnapLocation currentSnapLocation() const;
    /// The orientation a direction looks from (heading and roll of the current one where it leaves them free);
    /// false for NO_DIRECTION and values without a direction.
    [[nodiscard]] static bool SnapOrientation(SnapLocation location, Vector<3, double>& orientation);

    // --- Projection, light and drawing settings -----------------------------------------------------
    /// Horizontal and vertical field of view in 65536ths of a turn (60° vertical at first); a horizontal
    /// angle that is not set follows the window's aspect. The projection uses the vertical angle.
    [[nodiscard]] Resource<Vector<2, double>>& fieldOfViewResource() const;
    [[nodiscard]] Vector<2, double> getFieldOfView() const;
    void setFieldOfView(Vector<2, double> const& angles) const;
    /// The range the near and far planes are kept within (an invalid range: none).
    void setNearPlaneBounds(Bounds<1, double> const& bounds) const;
    void setFarPlaneBounds(Bounds<1, double> const& bounds) const;
    [[nodiscard]] Bounds<1, double> nearPlaneBounds() const;
    [[nodiscard]] Bounds<1, double> farPlaneBounds() const;
    /// The distances of the near and far planes the projection uses: a thousandth of the distance to the look-at
    /// point and ten thousand times it (at least 1), each kept within its bounds.
    [[nodiscard]] double nearPlane() const;
    [[nodiscard]] double farPlane() const;
    /// 0 perspective to 1 orthographic; NaN in the resource while the projection follows the factor.
    [[nodiscard]] Resource<double>& orthographicWeightResource() const;
    [[nodiscard]] double orthographicWeight() const;
    void setOrthographicWeight(double weight) const;
    /// The orthographic view's height and width (height × aspect) in world units; NaN without a finite size.
    [[nodiscard]] Vector<2, double> orthographicExtents() const;
    /// NaN: the light sits at the camera. Kept in the record, as the colour is.
    [[nodiscard]] Vector<3, double> lightPosition() const;
    void setLightPosition(Vector<3, double> const& position) const;
    [[nodiscard]] RGBColor lightColor() const;
    void setLightColor(RGBColor const& color) const;
    /// Whether a window shows the camera.
    [[nodiscard]] Resource<bool>& shownInWindowResource() const;
    /// Set while an off-screen capture is wanted; the capture clears it.
    [[nodiscard]] bool captureRequested() const;
    void setCaptureRequested(bool requested) const;
    /// The models and scenes the camera's views draw (null: all). Users edit it under WLock(filter.get()).
    [[nodiscard]] DynamicPointer<Dictionary<UUID, bool>> drawFilter() const;
    void setDrawFilter(DynamicPointer<Dictionary<UUID, bool>> const& filter) const;
    [[nodiscard]] Vector<2, std::uint32_t> windowSize() const;
    /// The reference size when it is a positive number, else the larger side of the window; NaN without one.
    [[nodiscard]] double calculatedReferenceSize() const;
    /// ViewportOptions::pixel_thickness unless the camera sets its own (a positive number).
    [[nodiscard]] double pixelThickness() const;
    void setPixelThickness(double thickness) const;
    /// Whether the camera's material overrides the materials of what it draws.
    [[nodiscard]] bool materialOverride() const;
    void setMaterialOverride(bool override_material) const;
    /// The file the camera shows (empty for a view of the scene).
    [[nodiscard]] File file() const;
    void setFile(File const& file) const;
    /// The camera looks along a world axis (a snap direction it still keeps).
    [[nodiscard]] bool hasWorldGridAlignment() const;
    /// Takes the other camera's view and settings.
    void copyFrom(Camera const& other) const;
    /// Takes what the other camera's record keeps (its view, projection, zoom, grid, background, light and
    /// field of view) and leaves this camera's name, window, planes and drawing settings: how a shown camera
    /// takes the settings of one read with a project.
    void takeKeptSettings(Camera const& other) const;

    /// The flag a lookup raises its update on when this camera starts animating (null: none).
    void setMotionFlag(std::shared_ptr<std::atomic<bool>> const& flag) const;

    // --- General change notification ------------------------------------------------------------------
    /// Told after any of the observables above changed, and by notifyChanged for values without their own
    /// observable (the light, the background).
    [[nodiscard]] ResourceBase& changedResource() const;
    void notifyChanged() const;

  private:
    struct State;
    std::shared_ptr<State> m_state;
};
KALTO_RELOCATABLE(Camera);
} // namespace KALTO
