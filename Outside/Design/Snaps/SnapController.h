#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Matrix.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Snaps/SnapPoint.h"
#include "Outside/Design/Snaps/SnapsManager.h"

#include <cstdint>
#include <mutex>

namespace KALTO
{
class Camera;
class DesignObjectLookup;

/// Where the pointer of a view snaps to and the points placed so far by clicks or typed points.
///
/// The pointer snaps within SnapPixels to, in this order of preference, a vertex (ENDPOINT, or POINT on
/// point geometry), a segment midpoint (MIDPOINT), a model's bounds centre (CENTER), an edge (EDGE), a
/// face under the pointer (FACE), else a crossing of the camera's grid on the ground plane z = 0 (GRID), the
/// last only while the camera shows its grid; only kinds the snaps manager enables count (the custom one,
/// else the camera manager's). Without any, the point is where the pointer's ray meets the ground, under
/// the pointer; a ray that meets the ground only behind the camera gives no location.
///
/// Thread safety: the state is guarded by the controller's own lock; snap_resource is told after it is
/// released, on each new snap kind or location.
class SnapController
{
  public:
    static constexpr double SnapPixels = 10.0;

    explicit SnapController(DesignObjectLookup* lookup);
    SnapController(SnapController const&) = delete;
    SnapController& operator=(SnapController const&) = delete;
    virtual ~SnapController();

    // --- Snapping -------------------------------------------------------------------------------------
    /// Replaces the snaps manager of the camera manager for this controller; null goes back to it.
    void setCustomSnapManager(DynamicPointer<SnapsManager> const& manager);
    [[nodiscard]] DynamicPointer<SnapsManager> snapsManager() const;
    /// Snaps the window pixel (x right, y down) of the camera and makes it the current location.
    SnapPoint snapPixel(Vector<2, double> const& pixel, Camera const& camera);
    /// Makes a typed point the current location; with place, places it as a click would.
    void setLocation(Vector<3, double> const& point, bool place, Camera* camera);
    [[nodiscard]] SnapPoint currentLocation() const;
    /// The kind of the current snap (SnapPoint::SnapLocationType).
    [[nodiscard]] std::uint8_t snapKind() const;
    /// Told after each change of the current snap.
    Resource<std::uint8_t> snap_resource{0};

    // --- Placed points --------------------------------------------------------------------------------
    [[nodiscard]] std::uint32_t pointCount() const;
    [[nodiscard]] Buffer<SnapPoint> placedPoints() const;
    virtual void clearPoints();

    /// The world point seen at the pixel on the plane through origin with that normal; NaN when the ray
    /// runs parallel to it, meets it only behind the camera (above the horizon of a level plane) or the
    /// camera has no window.
    [[nodiscard]] static Vector<3, double> PixelOnPlane(Camera const& camera, Vector<2, double> const& pixel,
                                                        Vector<3, double> const& origin,
                                                        Vector<3, double> const& normal);
    /// The crossing of the camera's grid nearest to the point, on the level plane through it, when the camera
    /// shows its grid and the crossing is seen within SnapPixels of the pixel: then the point becomes the
    /// crossing and distance its distance in pixels from the pixel. Otherwise false, the point left as it is.
    [[nodiscard]] static bool SnapToGrid(Camera const& camera, Vector<2, double> const& pixel, Vector<3, double>& point,
                                         double& distance);
    /// The pixel of a world point; false behind the camera or without a window.
    [[nodiscard]] static bool WorldToPixel(Matrix<double, 4, 4> const& world_to_clip, Vector<2, double> const& window,
                                           Vector<3, double> const& world, Vector<2, double>& pixel);

  protected:
    /// Adds the point to the placed points, then calls onPointPlaced.
    void placePoint(SnapPoint const& point);
    /// A click or typed point was placed; nothing here.
    virtual void onPointPlaced(SnapPoint const& point);
    /// Models (with what is below them) the pointer does not snap to, such as those an edit is moving.
    void setSnapExclusions(Buffer<UUID> const& ids);
    /// Replaces the placed points without telling onPointPlaced.
    void setPlacedPoints(Buffer<SnapPoint> const& points);
    /// Sets the current location and tells snap_resource.
    void setCurrent(SnapPoint const& point);

    DesignObjectLookup* m_lookup;
    mutable std::recursive_mutex m_mutex;

  private:
    DynamicPointer<SnapsManager> m_custom;
    SnapPoint m_current;
    Buffer<SnapPoint> m_placed;
    Buffer<UUID> m_excluded;
};
} // namespace KALTO
