#include "Outside/Design/Controllers/GeometryMaker.h"

#include "Base/Settings/KeyEvent.h"
#include "Outside/Design/Commands/CommandLockObject.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Controllers/CallOutsideLock.h"
#include "Outside/Design/Controllers/ControllerCommands.h"
#include "Outside/Design/Controllers/ControllerGeometry.h"
#include "Outside/Design/Geometry/PolygonTriangulator.h"
#include "Outside/Design/Input/MouseEvent.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Types/VertexProperty.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

namespace KALTO
{
namespace
{
using Point3 = Vector<3, double>;
constexpr double maker_eps = 1e-12;

void MakerLoop(Buffer<Point3>& vertices, Buffer<std::uint32_t>& indices, Buffer<Point3> const& ring)
{
    std::uint32_t const first = vertices.size();
    for (std::uint32_t i = 0; i < ring.size(); ++i)
    {
        vertices.add(ring[i]);
        indices.add(first + i);
        indices.add(first + (i + 1) % ring.size());
    }
}

Buffer<Point3> MakerEllipse(Point3 const& centre, double rx, double ry, std::uint32_t segments)
{
    Buffer<Point3> ring;
    for (std::uint32_t i = 0; i < segments; ++i)
    {
        double const a = 2.0 * std::numbers::pi * i / segments;
        ring.add(Point3(centre[0] + rx * std::cos(a), centre[1] + ry * std::sin(a), centre[2]));
    }
    return ring;
}

/// The centre and radius in the plane z = A.z of a two-point circle by the first step's mode.
void MakerCircle(GeometryMaker::GeometrySpecMode first, Point3 const& a, Point3 const& b, Point3& centre, double& r)
{
    double const dx = b[0] - a[0], dy = b[1] - a[1];
    if (first == GeometryMaker::CENTER_POINT)
    {
        centre = a;
        r = std::sqrt(dx * dx + dy * dy);
    }
    else
    {
        centre = Point3(a[0] + dx * 0.5, a[1] + dy * 0.5, a[2]);
        r = std::sqrt(dx * dx + dy * dy) * 0.5;
    }
}

/// The axis box in the plane z = A.z of a two-point rectangle: minimum and maximum corner.
void MakerRectangle(GeometryMaker::GeometrySpecMode first, bool square, Point3 const& a, Point3 const& b, Point3& low,
                    Point3& high)
{
    double dx = b[0] - a[0], dy = b[1] - a[1];
    if (square)
    {
        double const side = std::max(std::fabs(dx), std::fabs(dy));
        dx = std::copysign(side, dx);
        dy = std::copysign(side, dy);
    }
    if (first == GeometryMaker::CENTER_POINT)
    {
        low = Point3(a[0] - std::fabs(dx), a[1] - std::fabs(dy), a[2]);
        high = Point3(a[0] + std::fabs(dx), a[1] + std::fabs(dy), a[2]);
    }
    else
    {
        low = Point3(std::min(a[0], a[0] + dx), std::min(a[1], a[1] + dy), a[2]);
        high = Point3(std::max(a[0], a[0] + dx), std::max(a[1], a[1] + dy), a[2]);
    }
}

/// The height of a solid: the third point's rise above the base, else (a point on the base plane) its
/// distance from the second point.
double MakerHeight(Point3 const& a, Point3 const& b, Point3 const& c)
{
    double const rise = c[2] - a[2];
    if (std::fabs(rise) > maker_eps)
        return rise;
    return std::sqrt((c[0] - b[0]) * (c[0] - b[0]) + (c[1] - b[1]) * (c[1] - b[1]));
}

/// Turns every triangle the other way round, so that its front side is the one that was its back.
void MakerTurnFaces(Buffer<std::uint32_t>& indices)
{
    for (std::uint32_t t = 0; t + 2 < indices.size(); t += 3)
        std::swap(indices[t + 1], indices[t + 2]);
}

/// Turns the triangles of a flat shape so that their front sides look up, the way the shape is seen from
/// above, whichever way round its outline was clicked; an upright shape keeps its turn.
void MakerFaceUp(Buffer<Point3> const& vertices, Buffer<std::uint32_t>& indices)
{
    double up = 0.0;
    for (std::uint32_t t = 0; t + 2 < indices.size(); t += 3)
    {
        Point3 const& a = vertices[indices[t]];
        up += (vertices[indices[t + 1]] - a).cross(vertices[indices[t + 2]] - a)[2];
    }
    if (up < 0.0)
        MakerTurnFaces(indices);
}

/// Closes a prism or pyramid: the side triangles between the rings (or to the apex) and both caps.
void MakerSolid(Buffer<Point3>& vertices, Buffer<std::uint32_t>& indices, Buffer<Point3> const& base, double height,
                bool apex, Point3 const& centre)
{
    std::uint32_t const n = base.size();
    for (Point3 const& p : base)
        vertices.add(p);
    std::uint32_t const top = vertices.size();
    if (apex)
        vertices.add(Point3(centre[0], centre[1], centre[2] + height));
    else
        for (Point3 const& p : base)
            vertices.add(Point3(p[0], p[1], p[2] + height));
    std::uint32_t const bottom_centre = vertices.size();
    vertices.add(centre);
    std::uint32_t const top_centre = vertices.size();
    if (!apex)
        vertices.add(Point3(centre[0], centre[1], centre[2] + height));
    for (std::uint32_t i = 0; i < n; ++i)
    {
        std::uint32_t const j = (i + 1) % n;
        indices.addAll(Buffer<std::uint32_t>{bottom_centre, j, i});
        if (apex)
            indices.addAll(Buffer<std::uint32_t>{i, j, top});
        else
            indices.addAll(Buffer<std::uint32_t>{i, j, top + j, i, top + j, top + i, top_centre, top + i, top + j});
    }
    // Built for a rise; a solid reaching down from its base is the mirror image, whose faces turn the other way.
    if (height < 0.0)
        MakerTurnFaces(indices);
}

/// The colour of what is drawn, dark enough to stand out on the views' light background.
constexpr RGBColor drawn_colour{20, 90, 200};
/// The size in pixels of a drawn point.
char const* const drawn_point_size = "6";

/// Gives the model a material of its own in the slot its primitives are drawn through (lines through the
/// lines slot, points and triangles through the solid one) unless its layer or parent already draws it there:
/// a model whose slot leads to no material is not drawn at all. A flat shape's material draws both sides of
/// its faces, so that it is seen from below as well as from above.
void MakerDrawnMaterial(Model const& model, GeometryType type, bool two_sided)
{
    PrimitiveProperty const slot = type == GeometryType::LINEWORK ? PrimitiveProperty::LINES : PrimitiveProperty::SOLID;
    Material const drawn = model.getRootMaterial(slot);
    if (drawn.isValid() && drawn.defaultRenderProperty() == slot)
        return;
    Material const material = model.createChildMaterial(slot, true);
    material.setupAsDefault();
    material.setShadingModel(type == GeometryType::TRIANGLES ? Material::ShadingModel::GOURAUD
                                                             : Material::ShadingModel::CONSTANT);
    material.setUVColor(UVType::DIFFUSE, drawn_colour);
    if (type == GeometryType::POINTS)
        material.setPropertyText(Material::PIXEL_THICKNESS, String(drawn_point_size));
    if (two_sided)
        material.setProperty(Material::PropertyCell(Material::TWO_SIDED), true);
    model.setMaterialMode(slot, MaterialMode::CUSTOM);
}

/// Tools whose sides an orientation step turns; elsewhere such a step places an ordinary point.
bool MakerOrientable(GeometryMaker::GeometryCreateMode mode)
{
    switch (mode)
    {
    case GeometryMaker::CIRCLE:
    case GeometryMaker::OVAL:
    case GeometryMaker::SQUARE:
    case GeometryMaker::RECTANGLE:
    case GeometryMaker::SPHERE:
    case GeometryMaker::CYLINDER:
    case GeometryMaker::CONE:
    case GeometryMaker::BOX:
        return true;
    default:
        return false;
    }
}

/// The point turned by the angle (radians) about the vertical through the centre.
Point3 MakerTurn(Point3 const& p, Point3 const& centre, double angle)
{
    if (angle == 0.0)
        return p;
    double const c = std::cos(angle), s = std::sin(angle);
    double const dx = p[0] - centre[0], dy = p[1] - centre[1];
    return Point3(centre[0] + c * dx - s * dy, centre[1] + s * dx + c * dy, p[2]);
}

/// The vertices the clicked steps stand for, by their step modes: orientation steps of orientable tools
/// give the turn of the sides and no point; a point on the normal keeps the point before but its height;
/// a point on the plane takes the first point's level.
Buffer<Point3> MakerResolveSteps(GeometryMaker::GeometryCreateMode mode,
                                 Buffer<GeometryMaker::GeometrySpecMode> const& specs, Buffer<Point3> const& steps,
                                 double& turn)
{
    turn = 0.0;
    Buffer<Point3> points;
    for (std::uint32_t i = 0; i < steps.size(); ++i)
    {
        GeometryMaker::GeometrySpecMode const spec = i < specs.size() ? specs[i] : GeometryMaker::EDGE_POINT;
        Point3 p = steps[i];
        if (points.isEmpty())
        {
            points.add(p);
            continue;
        }
        Point3 const& first = points[0];
        if (spec == GeometryMaker::ORIENTATION && MakerOrientable(mode))
        {
            double const dx = p[0] - first[0], dy = p[1] - first[1];
            if (std::hypot(dx, dy) > maker_eps)
                turn = std::atan2(dy, dx);
            continue;
        }
        if (spec == GeometryMaker::POINT_ON_NORMAL)
        {
            Point3 const& before = points[points.size() - 1];
            p = Point3(before[0], before[1], p[2]);
        }
        else if (spec == GeometryMaker::POINT_ON_PLANE)
            p = Point3(p[0], p[1], first[2]);
        points.add(p);
    }
    return points;
}
} // namespace

GeometryMaker::GeometryMaker(DesignObjectLookup* lookup)
    : SnapController(lookup), m_mode_listener(
                                  [this]()
                                  {
                                      if (mode() == NO_TOOL)
                                          dropBlankShape();
                                      else
                                          openBlankShape();
                                  })
{
    create_mode.addListener(&m_mode_listener, true);
}

GeometryMaker::~GeometryMaker()
{
    releaseCommandLock();
}

GeometryMaker::GeometryCreateMode GeometryMaker::mode() const
{
    std::lock_guard lock(m_mutex);
    return create_mode.value;
}

void GeometryMaker::setMode(GeometryCreateMode mode)
{
    {
        std::lock_guard lock(m_mutex);
        if (create_mode.value == mode)
            return;
        create_mode.value = mode;
    }
    create_mode.refreshListeners();
}

Buffer<GeometryMaker::GeometrySpecMode> GeometryMaker::specModes() const
{
    std::lock_guard lock(m_mutex);
    return m_specs;
}

void GeometryMaker::setSpecMode(Buffer<GeometrySpecMode> const& modes)
{
    std::lock_guard lock(m_mutex);
    m_specs = modes;
}

void GeometryMaker::setIsTouch(bool touch)
{
    std::lock_guard lock(m_mutex);
    m_touch = touch;
}

bool GeometryMaker::isTouch() const
{
    std::lock_guard lock(m_mutex);
    return m_touch;
}

UUID GeometryMaker::modelUnderConstruction() const
{
    std::lock_guard lock(m_mutex);
    return m_model;
}

Buffer<UUID> GeometryMaker::createdModels() const
{
    std::lock_guard lock(m_mutex);
    return m_created;
}

void GeometryMaker::deleteAllCreatedModels()
{
    {
        std::lock_guard action(m_action);
        Buffer<UUID> created;
        {
            std::lock_guard lock(m_mutex);
            created = m_created;
            m_created.clear();
            m_session.clear();
        }
        Buffer<UUID> held;
        if (m_lookup && !created.isEmpty())
        {
            RLock const guard = m_lookup->readLock();
            for (UUID const& id : created)
                if (m_lookup->hasModelID(id, false) && !held.contains(id))
                    held.add(id);
        }
        if (!held.isEmpty())
        {
            // The models go as the user's other deletes do: one undo step brings them all back.
            DynamicPointer<DesignCommand> command = ManagedDesignCommand::Delete();
            command->target_ids = held;
            command->time_stamp = Time::SystemTime();
            m_lookup->runCommand(command);
        }
    }
    tellUpdate();
}

bool GeometryMaker::hasCommandLock() const
{
    std::lock_guard lock(m_mutex);
    return m_command_lock && m_command_lock->isLocked();
}

void GeometryMaker::setUpdateCallback(std::function<void()> callback)
{
    std::lock_guard lock(m_mutex);
    m_update = std::move(callback);
}

void GeometryMaker::setPropertiesCallback(std::function<void(bool)> callback)
{
    std::lock_guard lock(m_mutex);
    m_properties = std::move(callback);
}

bool GeometryMaker::isActive() const
{
    return mode() != NO_TOOL;
}

std::uint32_t GeometryMaker::PointsPerShape(GeometryCreateMode mode)
{
    switch (mode)
    {
    case CIRCLE:
    case OVAL:
    case SQUARE:
    case RECTANGLE:
    case SPHERE:
        return 2;
    case TRIANGLE:
    case ARC:
    case CYLINDER:
    case CONE:
    case BOX:
        return 3;
    default:
        return 0;
    }
}

std::uint32_t GeometryMaker::PointsPerShape(GeometryCreateMode mode, Buffer<GeometrySpecMode> const& specs)
{
    std::uint32_t const needed = PointsPerShape(mode);
    if (needed == 0 || !MakerOrientable(mode))
        return needed;
    std::uint32_t steps = 0;
    for (std::uint32_t placed = 0; placed < needed; ++steps)
        if (steps == 0 || steps >= specs.size() || specs[steps] != ORIENTATION)
            ++placed;
    return steps;
}

bool GeometryMaker::BuildShape(GeometryCreateMode mode, Buffer<GeometrySpecMode> const& specs,
                               Buffer<Point3> const& steps, bool filled, Buffer<Point3>& vertices,
                               Buffer<std::uint32_t>& indices, bool& triangles)
{
    vertices.clear();
    indices.clear();
    triangles = false;
    double turn = 0.0;
    Buffer<Point3> const resolved = MakerResolveSteps(mode, specs, steps, turn);
    // The shape is built with its sides along the axes and then turned about its first point.
    Buffer<Point3> points;
    for (Point3 const& p : resolved)
        points.add(MakerTurn(p, resolved[0], -turn));
    std::uint32_t const n = points.size();
    GeometrySpecMode const first = specs.isEmpty() ? EDGE_POINT : specs[0];
    bool const made = [&]
    {
        switch (mode)
        {
        case POINT:
            vertices = points;
            return n >= 1;
        case LINES:
            // Segments of their own, each from the point before to the next one.
            for (std::uint32_t i = 0; i + 1 < n; ++i)
            {
                indices.add(vertices.size());
                vertices.add(points[i]);
                indices.add(vertices.size());
                vertices.add(points[i + 1]);
            }
            return !vertices.isEmpty();
        case POLYLINE:
            if (n < 2)
                return false;
            vertices = points;
            for (std::uint32_t i = 0; i + 1 < n; ++i)
            {
                indices.add(i);
                indices.add(i + 1);
            }
            return true;
        case SPLINE:
        {
            if (n < 2)
                return false;
            // Catmull-Rom through the points; the end spans repeat their end point as the outer control.
            for (std::uint32_t span = 0; span + 1 < n; ++span)
            {
                Point3 const& p0 = points[span == 0 ? 0 : span - 1];
                Point3 const& p1 = points[span];
                Point3 const& p2 = points[span + 1];
                Point3 const& p3 = points[span + 2 < n ? span + 2 : n - 1];
                for (std::uint32_t k = 0; k < SplineSamples; ++k)
                {
                    double const t = double(k) / SplineSamples, t2 = t * t, t3 = t2 * t;
                    vertices.add((p1 * 2.0 + (p2 - p0) * t + (p0 * 2.0 - p1 * 5.0 + p2 * 4.0 - p3) * t2 +
                                  (p1 * 3.0 - p0 - p2 * 3.0 + p3) * t3) *
                                 0.5);
                }
            }
            vertices.add(points[n - 1]);
            for (std::uint32_t i = 0; i + 1 < vertices.size(); ++i)
            {
                indices.add(i);
                indices.add(i + 1);
            }
            return true;
        }
        case TRIANGLE:
        {
            if (n < 3 || !((points[1] - points[0]).cross(points[2] - points[0]).squaredLength() > maker_eps))
                return false;
            vertices = Buffer<Point3>{points[0], points[1], points[2]};
            indices = Buffer<std::uint32_t>{0, 1, 2};
            MakerFaceUp(vertices, indices);
            triangles = true;
            return true;
        }
        case POLYGON:
        {
            if (n < 3)
                return false;
            double area = 0.0;
            for (std::uint32_t i = 2; i < n; ++i)
                area += (points[i - 1] - points[0]).cross(points[i] - points[0]).length();
            if (!(area > maker_eps))
                return false;
            if (!filled)
            {
                MakerLoop(vertices, indices, points);
                return true;
            }
            // Filled by clipping ears, so that an outline with a notch is covered where it is and nowhere else.
            Buffer<std::uint32_t> outline;
            for (std::uint32_t i = 0; i < n; ++i)
                outline.add(i);
            indices = PolygonTriangulator::Triangulate(points, outline);
            if (indices.isEmpty())
                return false;
            vertices = points;
            MakerFaceUp(vertices, indices);
            triangles = true;
            return true;
        }
        case CIRCLE:
        case SPHERE:
        {
            if (n < 2)
                return false;
            Point3 centre;
            double r = 0;
            MakerCircle(first, points[0], points[1], centre, r);
            if (mode == SPHERE && first == CENTER_POINT)
                r = (points[1] - points[0]).length();
            if (!(r > maker_eps))
                return false;
            if (mode == CIRCLE)
            {
                MakerLoop(vertices, indices, MakerEllipse(centre, r, r, CircleSegments));
                return true;
            }
            std::uint32_t const rings = 8, segments = 16;
            for (std::uint32_t i = 0; i <= rings; ++i)
            {
                double const phi = std::numbers::pi * i / rings;
                for (std::uint32_t j = 0; j < segments; ++j)
                {
                    double const theta = 2.0 * std::numbers::pi * j / segments;
                    vertices.add(
                        centre +
                        Point3(std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi)) * r);
                }
            }
            for (std::uint32_t i = 0; i < rings; ++i)
                for (std::uint32_t j = 0; j < segments; ++j)
                {
                    std::uint32_t const a = i * segments + j, b = i * segments + (j + 1) % segments;
                    indices.addAll(Buffer<std::uint32_t>{a, a + segments, b, b, a + segments, b + segments});
                }
            triangles = true;
            return true;
        }
        case ARC:
        {
            if (n < 3)
                return false;
            Point3 const a = points[0] - points[2], b = points[1] - points[2];
            Point3 const normal = a.cross(b);
            double const nn = normal.squaredLength();
            if (!(nn > maker_eps))
                return false;
            Point3 const centre =
                points[2] + (b * a.squaredLength() - a * b.squaredLength()).cross(normal) / (2.0 * nn);
            Point3 const u0 = points[0] - centre;
            double const r = u0.length();
            Point3 const u = u0 / r, v = (normal / std::sqrt(nn)).cross(u);
            auto const angle = [&](Point3 const& p)
            {
                double t = std::atan2((p - centre).dot(v), (p - centre).dot(u));
                return t < 0 ? t + 2.0 * std::numbers::pi : t;
            };
            double const through = angle(points[1]);
            double end = angle(points[2]);
            if (through > end)
                end -= 2.0 * std::numbers::pi;
            std::uint32_t const steps = std::max<std::uint32_t>(
                2, std::uint32_t(std::ceil(std::fabs(end) / (2.0 * std::numbers::pi) * CircleSegments)));
            for (std::uint32_t i = 0; i <= steps; ++i)
            {
                double const t = end * i / steps;
                vertices.add(centre + (u * std::cos(t) + v * std::sin(t)) * r);
                if (i > 0)
                {
                    indices.add(i - 1);
                    indices.add(i);
                }
            }
            return true;
        }
        case OVAL:
        {
            if (n < 2)
                return false;
            double rx = std::fabs(points[1][0] - points[0][0]), ry = std::fabs(points[1][1] - points[0][1]);
            Point3 centre = points[0];
            if (first != CENTER_POINT)
            {
                rx *= 0.5;
                ry *= 0.5;
                centre = Point3((points[0][0] + points[1][0]) * 0.5, (points[0][1] + points[1][1]) * 0.5, points[0][2]);
            }
            if (!(rx > maker_eps) || !(ry > maker_eps))
                return false;
            MakerLoop(vertices, indices, MakerEllipse(centre, rx, ry, CircleSegments));
            return true;
        }
        case SQUARE:
        case RECTANGLE:
        case BOX:
        {
            if (n < 2)
                return false;
            Point3 low, high;
            MakerRectangle(first, mode == SQUARE, points[0], points[1], low, high);
            if (!(high[0] - low[0] > maker_eps) || !(high[1] - low[1] > maker_eps))
                return false;
            Buffer<Point3> const ring{low, Point3(high[0], low[1], low[2]), Point3(high[0], high[1], low[2]),
                                      Point3(low[0], high[1], low[2])};
            if (mode != BOX)
            {
                MakerLoop(vertices, indices, ring);
                return true;
            }
            if (n < 3)
                return false;
            double const height = MakerHeight(points[0], points[1], points[2]);
            if (!(std::fabs(height) > maker_eps))
                return false;
            MakerSolid(vertices, indices, ring, height, false, (low + high) * 0.5);
            triangles = true;
            return true;
        }
        case CYLINDER:
        case CONE:
        {
            if (n < 3)
                return false;
            Point3 centre;
            double r = 0;
            MakerCircle(first, points[0], points[1], centre, r);
            double const height = MakerHeight(points[0], points[1], points[2]);
            if (!(r > maker_eps) || !(std::fabs(height) > maker_eps))
                return false;
            MakerSolid(vertices, indices, MakerEllipse(centre, r, r, CircleSegments), height, mode == CONE, centre);
            triangles = true;
            return true;
        }
        default:
            return false;
        }
    }();
    if (made && turn != 0.0)
        for (Point3& vertex : vertices)
            vertex = MakerTurn(vertex, points[0], turn);
    return made;
}

Buffer<Point3> GeometryMaker::placedLocations() const
{
    Buffer<Point3> locations;
    for (SnapPoint const& point : placedPoints())
        locations.add(point.location);
    return locations;
}

bool GeometryMaker::writeShape(Buffer<Point3> const& points, bool filled)
{
    GeometryCreateMode shape_mode;
    Buffer<GeometrySpecMode> specs;
    UUID id;
    {
        std::lock_guard lock(m_mutex);
        shape_mode = m_shape_mode;
        specs = m_specs;
        id = m_model;
    }
    Buffer<Point3> vertices;
    Buffer<std::uint32_t> indices;
    bool triangles = false;
    if (!m_lookup || !BuildShape(shape_mode, specs, points, filled, vertices, indices, triangles))
        return false;
    WLock const guard = m_lookup->writeLock();
    Model model = m_lookup->model(id);
    bool const made = !model.isValid();
    if (made)
    {
        model = m_lookup->createModel();
        Model const layer = m_lookup->layer(m_lookup->active_layer.value);
        if (layer.isValid())
            model.setLayer(layer);
    }
    Geometry geometry = model.getGeometry();
    if (!geometry.isValid())
        geometry = model.createChildGeometry();
    Matrix<double, 4, 4> const to_local = model.getCompleteTransform().invert();
    Buffer<Point3> local;
    for (Point3 const& vertex : vertices)
        local.add(to_local * Vertex<3, double>(vertex));
    GeometryType const type =
        triangles ? GeometryType::TRIANGLES : (indices.isEmpty() ? GeometryType::POINTS : GeometryType::LINEWORK);
    ControllerGeometry::WriteShape(geometry, type, local, indices);
    // A polygon turns from lines into triangles when it is finished: the slot is checked on every write.
    MakerDrawnMaterial(model, type, shape_mode == POLYGON || shape_mode == TRIANGLE);
    geometry.updateModifiedTime(Time::SystemTime());
    model.invalidateBounds();
    UUID const written = model.uuid();
    bool filed = false;
    {
        std::lock_guard lock(m_mutex);
        filed = m_created.contains(written);
    }
    // A model made or opened blank takes its first shape's geometry and material into the lookup with it.
    if (made || !filed)
        m_lookup->addModel(model);
    std::lock_guard lock(m_mutex);
    m_model = written;
    if (!filed)
        m_created.add(written);
    return true;
}

void GeometryMaker::openBlankShape()
{
    {
        std::lock_guard action(m_action);
        {
            std::lock_guard lock(m_mutex);
            if (!m_lookup || create_mode.value == NO_TOOL || m_model != UUID())
                return;
        }
        WLock const guard = m_lookup->writeLock();
        // An empty model is no edit of the user's: only its first shape marks the project changed.
        QuietDesignChanges const quiet;
        Model model = m_lookup->createModel();
        Model const layer = m_lookup->layer(m_lookup->active_layer.value);
        if (layer.isValid())
            model.setLayer(layer);
        m_lookup->addModel(model);
        std::lock_guard lock(m_mutex);
        m_model = model.uuid();
    }
    tellUpdate();
}

void GeometryMaker::dropBlankShape()
{
    {
        std::lock_guard action(m_action);
        UUID id;
        {
            std::lock_guard lock(m_mutex);
            if (m_model == UUID() || m_created.contains(m_model))
                return;
            id = m_model;
            m_model = UUID();
        }
        // Only the model goes: points placed meanwhile are the mouse thread's.
        if (m_lookup)
        {
            QuietDesignChanges const quiet;
            m_lookup->eraseModel(id);
        }
    }
    tellUpdate();
}

void GeometryMaker::onPointPlaced(SnapPoint const&)
{
    bool switched = false;
    SnapPoint carried;
    GeometryCreateMode current;
    GeometryCreateMode shape_mode;
    {
        std::lock_guard action(m_action);
        current = mode();
        {
            std::lock_guard lock(m_mutex);
            shape_mode = m_shape_mode;
        }
        if (current == NO_TOOL)
        {
            SnapController::clearPoints();
            return;
        }
        if (shape_mode != current)
        {
            Buffer<SnapPoint> const placed = placedPoints();
            SnapController::clearPoints();
            carried = placed[placed.size() - 1];
            switched = true;
        }
        else
        {
            takeCommandLock();
            Buffer<Point3> const points = placedLocations();
            std::uint32_t const per = PointsPerShape(current, specModes());
            bool const made = writeShape(points, false);
            if (per != 0 && points.size() >= per)
            {
                if (made)
                {
                    closeShape();
                    openBlankShape();
                }
                else
                {
                    // A degenerate shape: the point that closed it goes and the tool stays open.
                    Buffer<SnapPoint> placed = placedPoints();
                    placed.removeAt(placed.size() - 1);
                    setPlacedPoints(placed);
                }
            }
        }
    }
    // The callbacks run with the action lock released: one that waits for a thread taking it cannot block.
    if (switched)
    {
        // Another tool was chosen: the shapes of the one before are done, and the point starts the new one.
        if (shape_mode != NO_TOOL)
            finish();
        {
            std::lock_guard lock(m_mutex);
            m_shape_mode = current;
        }
        placePoint(carried);
        return;
    }
    tellUpdate();
}

void GeometryMaker::closeShape()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_model != UUID())
            m_session.add(m_model);
        m_model = UUID();
    }
    SnapController::clearPoints();
}

void GeometryMaker::dropShape()
{
    UUID id;
    bool blank = false;
    {
        std::lock_guard lock(m_mutex);
        id = m_model;
        m_model = UUID();
        blank = id != UUID() && !m_created.contains(id);
        if (id != UUID() && !blank)
            m_created.removeAt(m_created.indexOf(id));
    }
    SnapController::clearPoints();
    if (m_lookup && id != UUID())
    {
        // A model never drawn in goes as it came, without marking the project changed.
        std::optional<QuietDesignChanges> quiet;
        if (blank)
            quiet.emplace();
        m_lookup->eraseModel(id);
    }
}

void GeometryMaker::commitShapes()
{
    Buffer<UUID> session;
    {
        std::lock_guard lock(m_mutex);
        session = m_session;
        m_session.clear();
        m_shape_mode = NO_TOOL;
    }
    releaseCommandLock();
    MadeModelsCommand::Record(m_lookup, session, TranslatedString("Draw"));
}

void GeometryMaker::finish()
{
    {
        std::lock_guard action(m_action);
        Buffer<Point3> const points = placedLocations();
        bool open = false;
        {
            std::lock_guard lock(m_mutex);
            open = m_model != UUID();
        }
        if (open)
        {
            GeometryCreateMode shape_mode;
            {
                std::lock_guard lock(m_mutex);
                shape_mode = m_shape_mode;
            }
            // Shapes that go on until finish are done now (a polygon gets filled); a shape still short of
            // its points is not.
            if (PointsPerShape(shape_mode) == 0 && writeShape(points, true))
                closeShape();
            else
                dropShape();
        }
        SnapController::clearPoints();
        commitShapes();
    }
    tellProperties(false);
    // A tool still on starts its next shape.
    openBlankShape();
    tellUpdate();
}

void GeometryMaker::cancel()
{
    {
        std::lock_guard action(m_action);
        dropShape();
        commitShapes();
    }
    tellProperties(false);
    openBlankShape();
    tellUpdate();
}

void GeometryMaker::clearPoints()
{
    SnapController::clearPoints();
}

void GeometryMaker::takeCommandLock()
{
    if (!m_lookup)
        return;
    std::lock_guard lock(m_mutex);
    if (!m_command_lock)
        m_command_lock = std::make_unique<CommandLockObject>(m_lookup->commandManager(), TranslatedString("Drawing"));
    m_command_lock->lock();
}

void GeometryMaker::releaseCommandLock()
{
    std::lock_guard lock(m_mutex);
    if (m_command_lock)
        m_command_lock->unlock();
}

void GeometryMaker::tellProperties(bool show)
{
    CallOutsideLock(m_mutex, m_properties, show);
}

void GeometryMaker::tellUpdate()
{
    CallOutsideLock(m_mutex, m_update);
}

void GeometryMaker::processMouseEvent(MouseEvent const& event, DesignObjectLookup*, Camera* camera)
{
    if (!camera || mode() == NO_TOOL)
        return;
    bool const touch = isTouch();
    if (event.type == MouseEvent::LEAVE || event.type == MouseEvent::RELEASE)
    {
        // A lifted finger places its point; a mouse button let go, or the pointer leaving the window, places none.
        SnapPoint lifted;
        {
            std::lock_guard lock(m_mutex);
            lifted = m_touch_point;
            m_touch_point = SnapPoint();
        }
        if (touch && event.type == MouseEvent::LEAVE && event.button == MouseEvent::LEFT && lifted.hasLocation())
            placePoint(lifted);
        return;
    }
    Vector<2, double> const pixel(event.position[0], event.position[1]);
    if (!(pixel[0] == pixel[0]) || !(pixel[1] == pixel[1]))
        return;
    SnapPoint const snap = snapPixel(pixel, *camera);
    if (!snap.hasLocation())
        return;
    if (event.type == MouseEvent::CLICK && event.button == MouseEvent::LEFT)
    {
        placePoint(snap);
        return;
    }
    if (touch && event.type == MouseEvent::DRAG && event.button == MouseEvent::LEFT)
    {
        std::lock_guard lock(m_mutex);
        m_touch_point = snap;
    }
    else if (event.type != MouseEvent::MOVE)
        return;
    {
        std::lock_guard action(m_action);
        Buffer<Point3> points = placedLocations();
        if (points.isEmpty())
            return;
        {
            std::lock_guard lock(m_mutex);
            if (m_shape_mode != create_mode.value)
                return;
        }
        points.add(snap.location);
        writeShape(points, false);
    }
    tellUpdate();
}

bool GeometryMaker::processKeyEvent(KeyEvent const& event, DesignObjectLookup*, Camera*)
{
    if (event.eventType == KeyEvent::RELEASED || mode() == NO_TOOL)
        return false;
    if (event.key == 257)
    {
        finish();
        return true;
    }
    if (event.key == 256)
    {
        // Escape also ends the tool, as clicking it off does: nothing waits for its next click.
        cancel();
        setMode(NO_TOOL);
        return true;
    }
    return false;
}
} // namespace KALTO
