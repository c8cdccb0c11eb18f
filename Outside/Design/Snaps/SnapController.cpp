/*
 * Finds the world point a pointer pixel snaps to and keeps it as the current location, beside a
 * list of placed points. snapPixel works in stages: vertices, midpoints, edges and box centers of
 * visible models, then the picked face, then the grid, and last the bare point on the plane z = 0.
 * Reach is measured in window pixels, so it does not change with zoom. The controller's mutex
 * guards the custom manager, exclusions, current point and placed list; it is released before the
 * lookup is used and before listeners are told.
 */
#include "Outside/Design/Snaps/SnapController.h"

#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Controllers/ControllerGeometry.h"
#include "Outside/Design/Input/MouseEvent.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Types/GeometryType.h"
#include "Outside/Design/Types/VertexProperty.h"

#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
constexpr double snap_nan = std::numeric_limits<double>::quiet_NaN();

/// The preference of a kind when two snaps lie within reach: lower wins.
int SnapRank(SnapPoint::SnapLocationType type)
{
    // The nearest point of an edge is at least as close as its ends, so by distance alone an edge
    // would hide its own endpoints. With the pointer 1 pixel from an edge and 3 from its end, both
    // within reach, rank 0 beats rank 3 and the end wins.
    switch (type)
    {
    case SnapPoint::ENDPOINT:
    case SnapPoint::POINT:
        return 0;
    case SnapPoint::MIDPOINT:
        return 1;
    case SnapPoint::CENTER:
        return 2;
    case SnapPoint::EDGE:
        return 3;
    default:
        return 4;
    }
}

/// Keeps the candidate when it ranks before the best, or ranks the same and lies nearer the pointer.
void OfferSnap(SnapPoint& best, SnapPoint const& candidate)
{
    // The comparisons are strict, so on a full tie the candidate offered first stays.
    if (!best.snapped || SnapRank(candidate.type) < SnapRank(best.type) ||
        (SnapRank(candidate.type) == SnapRank(best.type) && candidate.distance < best.distance))
        best = candidate;
}

Vector<3, double> ClipToWorld(Matrix<double, 4, 4> const& inverse, double x, double y, double z)
{
    // The inverse of a projection returns the point scaled by p[3]; dividing by it restores world
    // units.
    Vector<4, double> const p = inverse * Vector<4, double>(x, y, z, 1.0);
    return Vector<3, double>(p[0] / p[3], p[1] / p[3], p[2] / p[3]);
}
} // namespace

SnapController::SnapController(DesignObjectLookup* lookup) : m_lookup(lookup) {}

SnapController::~SnapController() = default;

void SnapController::setCustomSnapManager(DynamicPointer<SnapsManager> const& manager)
{
    std::lock_guard lock(m_mutex);
    m_custom = manager;
}

DynamicPointer<SnapsManager> SnapController::snapsManager() const
{
    {
        // The inner scope drops the lock before the lookup's camera manager is asked.
        std::lock_guard lock(m_mutex);
        if (m_custom)
            return m_custom;
    }
    // Without a lookup the result is an empty pointer, which snapPixel takes as every kind being
    // enabled.
    return m_lookup ? m_lookup->cameraManager().snapsManager() : DynamicPointer<SnapsManager>();
}

bool SnapController::SnapToGrid(Camera const& camera, Vector<2, double> const& pixel, Vector<3, double>& point,
                                double& distance)
{
    double const spacing = camera.getGridSpacing();
    // The spacing is a divisor below, so zero, negative, infinite and NaN values all end here.
    if (!camera.showGrid() || !std::isfinite(spacing) || !(spacing > 0))
        return false;
    // Rounds x and y to the nearest multiple of the spacing and keeps z. With spacing 5, (12, 8.9)
    // gives round(2.4)·5 = 10 and round(1.78)·5 = 10.
    Vector<3, double> const crossing(std::round(point[0] / spacing) * spacing, std::round(point[1] / spacing) * spacing,
                                     point[2]);
    Vector<2, std::uint32_t> const window = camera.getWindowSize();
    Vector<2, double> seen;
    if (!WorldToPixel(camera.getLookatTransform(), Vector<2, double>{double(window[0]), double(window[1])}, crossing,
                      seen))
        return false;
    double const d = (seen - pixel).length();
    // Written as a negation so that a NaN distance fails too. The outputs are set only after this
    // test, so a miss leaves the caller's point and distance as they were.
    if (!(d <= SnapPixels))
        return false;
    point = crossing;
    distance = d;
    return true;
}

bool SnapController::WorldToPixel(Matrix<double, 4, 4> const& world_to_clip, Vector<2, double> const& window,
                                  Vector<3, double> const& world, Vector<2, double>& pixel)
{
    Vector<4, double> const clip = world_to_clip * Vector<4, double>(world[0], world[1], world[2], 1.0);
    // A point with w at or below zero is not in front of the eye; dividing by w would mirror it
    // into the window or give infinity.
    if (!(clip[3] > 0.0))
        return false;
    // Maps -1..1 to the window, with y flipped because pixel rows count downward. In an 800 by 600
    // window, x/w = 0.5 and y/w = 0.5 give pixel (600, 150).
    pixel[0] = (clip[0] / clip[3] + 1.0) * 0.5 * window[0];
    pixel[1] = (1.0 - clip[1] / clip[3]) * 0.5 * window[1];
    return std::isfinite(pixel[0]) && std::isfinite(pixel[1]);
}

Vector<3, double> SnapController::PixelOnPlane(Camera const& camera, Vector<2, double> const& pixel,
                                               Vector<3, double> const& origin, Vector<3, double> const& normal)
{
    Vector<2, std::uint32_t> const window = camera.getWindowSize();
    Vector<3, double> const none(snap_nan, snap_nan, snap_nan);
    if (window[0] == 0 || window[1] == 0)
        return none;
    Matrix<double, 4, 4> const inverse = camera.getLookatTransform().invert();
    // Reverses the mapping of WorldToPixel: pixel (600, 150) in an 800 by 600 window gives x = 0.5
    // and y = 0.5 again.
    double const x = pixel[0] / window[0] * 2.0 - 1.0;
    double const y = 1.0 - pixel[1] / window[1] * 2.0;
    Vector<3, double> const near = ClipToWorld(inverse, x, y, 0.0);
    // Halfway into the depth range: without a far plane depth 1 lies at infinity.
    Vector<3, double> const far = ClipToWorld(inverse, x, y, 0.5);
    Vector<3, double> const direction = far - near;
    double const denominator = direction.dot(normal);
    // A ray parallel to the plane has no single crossing; the negated test sends NaN the same way.
    if (!(std::fabs(denominator) > 1e-15))
        return none;
    // A ray that meets the plane only behind the camera, as one above the horizon does, sees no point of it.
    double const t = (origin - near).dot(normal) / denominator;
    if (!(t >= 0.0))
        return none;
    // The direction is not normalized, so t counts steps from near to far. With near at z = 10,
    // far at z = 6 and the plane z = 0, t = -10 / -4 = 2.5 and the point lands at 10 - 4·2.5 = 0.
    return near + direction * t;
}

SnapPoint SnapController::snapPixel(Vector<2, double> const& pixel, Camera const& camera)
{
    DynamicPointer<SnapsManager> const snaps = snapsManager();
    auto const enabled = [&](SnapPoint::SnapLocationType kind) { return !snaps || snaps->isSnapEnabled(kind); };
    Matrix<double, 4, 4> const world_to_clip = camera.getLookatTransform();
    Vector<2, std::uint32_t> const window_size = camera.getWindowSize();
    Vector<2, double> const window{double(window_size[0]), double(window_size[1])};
    double const reach = SnapPixels * SnapPixels;
    SnapPoint best;
    // Each candidate of the model loop passes through here: it is projected, dropped when behind
    // the camera or out of reach, then ranked against the best so far. Callers pass -1 as the
    // vertex when the point is not a vertex.
    auto const consider =
        [&](Model const& model, Vector<3, double> const& world, SnapPoint::SnapLocationType type, std::int64_t vertex)
    {
        Vector<2, double> at;
        if (!WorldToPixel(world_to_clip, window, world, at))
            return;
        // Squared lengths are compared with the squared reach, so the root is taken only for
        // candidates that pass.
        double const d = (at - pixel).squaredLength();
        if (d > reach)
            return;
        SnapPoint candidate;
        candidate.model_id = model.uuid();
        candidate.vertex_index = vertex;
        candidate.location = world;
        candidate.distance = std::sqrt(d);
        candidate.snapped = true;
        candidate.type = type;
        OfferSnap(best, candidate);
    };
    Buffer<UUID> excluded;
    {
        // The exclusions are copied so that this mutex is not held while the lookup's read lock is
        // taken below.
        std::lock_guard lock(m_mutex);
        excluded = m_excluded;
    }
    auto const is_excluded = [&](Model const& model)
    {
        // Climbs from the model through its parents, so excluding a group also excludes what lies
        // under it. An empty list ends the loop before the first step.
        for (Model at = model; !excluded.isEmpty() && at.isValid(); at = at.getParent())
            if (excluded.contains(at.uuid()))
                return true;
        return false;
    };
    if (m_lookup && window[0] > 0 && window[1] > 0)
    {
        // Held for the whole model loop, so the models and geometries stay readable together; it
        // ends with this block, before the face pick.
        RLock const guard = m_lookup->readLock();
        Buffer<UUID> const roots = m_lookup->getRootObjectIDs(false);
        for (Model const& model : m_lookup->getDescendentsOf(roots, true))
        {
            if (!model.isVisible() || is_excluded(model))
                continue;
            Geometry const geometry = model.shownGeometry();
            if (!geometry.isValid() || !geometry.hasVertexProperty(VertexProperty::POSITION))
                continue;
            // A model whose box on screen lies farther than the reach from the pointer has nothing to offer.
            auto const bounds = model.globalBounds();
            if (bounds.isValid())
            {
                // The limits start reversed, so the first projected corner replaces both.
                Vector<2, double> low{1e300, 1e300}, high{-1e300, -1e300};
                bool all_seen = true;
                for (std::uint32_t corner = 0; corner < 8 && all_seen; ++corner)
                {
                    // Each bit of the corner number picks the maximum on one axis: corner 5,
                    // binary 101, takes maximum x, minimum y and maximum z.
                    Vector<3, double> const p((corner & 1) ? bounds.maximum()[0] : bounds.minimum()[0],
                                              (corner & 2) ? bounds.maximum()[1] : bounds.minimum()[1],
                                              (corner & 4) ? bounds.maximum()[2] : bounds.minimum()[2]);
                    Vector<2, double> at;
                    // One corner behind the camera leaves the box without a usable outline on
                    // screen, so the loop stops and the model is tested in full instead of being
                    // skipped.
                    all_seen = WorldToPixel(world_to_clip, window, p, at);
                    for (unsigned axis = 0; axis < 2 && all_seen; ++axis)
                    {
                        low[axis] = std::min(low[axis], at[axis]);
                        high[axis] = std::max(high[axis], at[axis]);
                    }
                }
                // The box is widened by the reach on every side, because a pointer just outside it
                // can still snap to a vertex on its border.
                if (all_seen && (pixel[0] < low[0] - SnapPixels || pixel[0] > high[0] + SnapPixels ||
                                 pixel[1] < low[1] - SnapPixels || pixel[1] > high[1] + SnapPixels))
                    continue;
            }
            bool const points = geometry.getGeometryType() == GeometryType::POINTS;
            SnapPoint::SnapLocationType const vertex_kind = points ? SnapPoint::POINT : SnapPoint::ENDPOINT;
            bool const vertex_snaps = enabled(vertex_kind);
            if (points && !vertex_snaps)
                continue;
            // The geometry's own placement comes after the model's, as the views draw it.
            Matrix<double, 4, 4> const transform = model.getCompleteTransform() * geometry.getTransform();
            // The vertices go to the screen in one step and without a division: for w > 0 the pixel offset
            // times w is (x + w)·width/2 − pointer·w across and (w − y)·height/2 − pointer·w down, with x and y
            // in clip space. Only those within reach are placed in the world.
            Matrix<double, 4, 4> const local_to_clip = world_to_clip * transform;
            double const half_width = 0.5 * window[0], half_height = 0.5 * window[1];
            auto const within = [&](double x, double y, double z)
            {
                double const w =
                    local_to_clip(3, 0) * x + local_to_clip(3, 1) * y + local_to_clip(3, 2) * z + local_to_clip(3, 3);
                // Besides dropping points behind the camera, this keeps w positive, which the
                // scaled comparison below relies on.
                if (!(w > 0.0))
                    return false;
                double const cx =
                    local_to_clip(0, 0) * x + local_to_clip(0, 1) * y + local_to_clip(0, 2) * z + local_to_clip(0, 3);
                double const cy =
                    local_to_clip(1, 0) * x + local_to_clip(1, 1) * y + local_to_clip(1, 2) * z + local_to_clip(1, 3);
                // With width 800, x = 1, w = 2 and the pointer at 600, dx = (1 + 2)·400 - 600·2 =
                // 0: the vertex is exactly under the pointer across. Both offsets carry the factor
                // w, so the squared reach is scaled by w·w.
                double const dx = (cx + w) * half_width - pixel[0] * w;
                double const dy = (w - cy) * half_height - pixel[1] * w;
                return dx * dx + dy * dy <= reach * w * w;
            };
            // Points need no copy of their vertices: they are read where the column keeps them.
            double const* packed = points ? ControllerGeometry::PackedPositions(geometry) : nullptr;
            Buffer<Vector<3, double>> world;
            // Positions are read untransformed because the test above starts from local
            // coordinates.
            if (!packed)
                ControllerGeometry::ReadPositions(geometry, Matrix<double, 4, 4>::Identity(), world);
            std::uint32_t const count = packed ? geometry.vertexCount() : world.size();
            for (std::uint32_t v = 0; v < count; ++v)
            {
                // Packed positions hold three doubles per vertex; the index is widened first,
                // since 3·v can exceed 32 bits.
                Vertex<3, double> const p =
                    packed ? Vertex<3, double>{packed[3 * std::size_t(v)], packed[3 * std::size_t(v) + 1],
                                               packed[3 * std::size_t(v) + 2]}
                           : Vertex<3, double>(world[v]);
                if (vertex_snaps && within(p[0], p[1], p[2]))
                    consider(model, transform * p, vertex_kind, v);
                // The copy becomes world coordinates only after its local form was tested. This
                // must happen for every vertex, even with vertex snaps off, because the segments
                // below read it as world points.
                if (!points)
                    world[v] = transform * p;
            }
            if (!points && (enabled(SnapPoint::MIDPOINT) || enabled(SnapPoint::EDGE)))
            {
                Buffer<std::uint32_t> const indices = ControllerGeometry::ElementIndices(geometry);
                std::uint32_t const corners = geometry.getGeometryType() == GeometryType::TRIANGLES ? 3 : 2;
                auto const segment = [&](std::uint32_t a, std::uint32_t b)
                {
                    // Indices beyond the vertices are skipped, as they would read past the buffer.
                    if (a >= count || b >= count)
                        return;
                    // The middle is taken in the world, since under perspective the middle of the
                    // projected edge is a different point.
                    if (enabled(SnapPoint::MIDPOINT))
                        consider(model, (world[a] + world[b]) * 0.5, SnapPoint::MIDPOINT, -1);
                    if (!enabled(SnapPoint::EDGE))
                        return;
                    Vector<2, double> pa, pb;
                    if (!WorldToPixel(world_to_clip, window, world[a], pa) ||
                        !WorldToPixel(world_to_clip, window, world[b], pb))
                        return;
                    Vector<2, double> const along = pb - pa;
                    double const length = along.squaredLength();
                    // An edge seen end-on projects to a single pixel and would divide by zero.
                    if (!(length > 0))
                        return;
                    // The pointer's foot on the projected edge, clamped to its ends. For an edge
                    // from (100, 100) to (200, 100) and the pointer at (130, 104), t = 30·100 /
                    // 10000 = 0.3.
                    double const t = std::clamp((pixel - pa).dot(along) / length, 0.0, 1.0);
                    consider(model, world[a] + (world[b] - world[a]) * t, SnapPoint::EDGE, -1);
                };
                // An incomplete element at the end is ignored. For a triangle the modulo closes
                // the outline with corner 2 to corner 0; any other type is read as index pairs
                // with one segment each. An edge shared by two triangles is offered twice, which
                // changes nothing.
                for (std::uint32_t i = 0; i + corners <= indices.size(); i += corners)
                    for (std::uint32_t k = 0; k < (corners == 3 ? 3u : 1u); ++k)
                        segment(indices[i + k], indices[i + (k + 1) % corners]);
            }
            if (enabled(SnapPoint::CENTER))
            {
                if (bounds.isValid())
                    consider(model, (bounds.minimum() + bounds.maximum()) * 0.5, SnapPoint::CENTER, -1);
            }
        }
    }
    // The face is tried only when nothing above snapped, so a vertex or edge within reach wins
    // over the surface under the pointer.
    if (!best.snapped && m_lookup && enabled(SnapPoint::FACE))
    {
        MouseEvent event;
        event.position = Vector<2, float>(float(pixel[0]), float(pixel[1]));
        SelectionInfo info = camera.createSelectionInfo(event);
        m_lookup->processSelection(info);
        Vector<3, double> const hit = info.nearestWorldLocation();
        // Comparing hit[0] with itself is false for NaN, which rules out a pick without a
        // location.
        if (info.nearestModel() != UUID() && hit[0] == hit[0] && !is_excluded(m_lookup->model(info.nearestModel())))
        {
            best.model_id = info.nearestModel();
            best.location = hit;
            // The hit lies under the pointer itself, so there is no offset to report.
            best.distance = 0.0;
            best.snapped = true;
            best.type = SnapPoint::FACE;
        }
    }
    if (!best.snapped)
    {
        // Even without a snap the caller gets a location on z = 0, or NaN when the view ray misses
        // that plane. A grid crossing replaces it only when SnapToGrid succeeds.
        best.location = PixelOnPlane(camera, pixel, Vector<3, double>(0, 0, 0), Vector<3, double>(0, 0, 1));
        if (enabled(SnapPoint::GRID) && best.hasLocation() && SnapToGrid(camera, pixel, best.location, best.distance))
        {
            best.type = SnapPoint::GRID;
            best.snapped = true;
        }
    }
    // Published even when nothing snapped, so listeners also learn that a snap has ended.
    setCurrent(best);
    return best;
}

void SnapController::setLocation(Vector<3, double> const& point, bool place, Camera*)
{
    SnapPoint typed;
    typed.location = point;
    typed.snapped = true;
    typed.distance = 0.0;
    // The current location is set before the point is placed, so code run by onPointPlaced already
    // finds it there.
    setCurrent(typed);
    if (place)
        placePoint(typed);
}

SnapPoint SnapController::currentLocation() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

std::uint8_t SnapController::snapKind() const
{
    std::lock_guard lock(m_mutex);
    return m_current.type;
}

std::uint32_t SnapController::pointCount() const
{
    std::lock_guard lock(m_mutex);
    return m_placed.size();
}

Buffer<SnapPoint> SnapController::placedPoints() const
{
    std::lock_guard lock(m_mutex);
    return m_placed;
}

void SnapController::clearPoints()
{
    std::lock_guard lock(m_mutex);
    m_placed.clear();
}

void SnapController::placePoint(SnapPoint const& point)
{
    {
        // The point is in the list and the lock released before onPointPlaced runs, so that hook
        // can query the controller.
        std::lock_guard lock(m_mutex);
        m_placed.add(point);
    }
    onPointPlaced(point);
}

void SnapController::setSnapExclusions(Buffer<UUID> const& ids)
{
    std::lock_guard lock(m_mutex);
    m_excluded = ids;
}

void SnapController::setPlacedPoints(Buffer<SnapPoint> const& points)
{
    std::lock_guard lock(m_mutex);
    // Replaces the whole list without calling onPointPlaced for its points.
    m_placed = points;
}

void SnapController::onPointPlaced(SnapPoint const&) {}

void SnapController::setCurrent(SnapPoint const& point)
{
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        // Only a new kind or location counts as a change; a different distance or model alone is
        // stored without telling listeners.
        changed = m_current.type != point.type || !(m_current.location == point.location);
        m_current = point;
        snap_resource.value = point.type;
    }
    // Listeners run after the lock is released, so they may read the current location.
    if (changed)
        snap_resource.refreshListeners();
}
} // namespace KALTO
