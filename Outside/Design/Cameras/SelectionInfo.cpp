/*
 * Finds what lies under a pixel by sending a ray into the scene and keeping the nearest hit. The
 * constructor builds the ray, parseModel is then given each model of a traversal, and
 * finishCollected must follow once the traversal is over. Points and lines are tested at once by
 * their distance in pixels, whereas models with triangles are only collected with the distance at
 * which the ray enters their box. finishCollected meets those nearest first and stops when no
 * remaining box can hold a closer hit. Hits pass through offer, and a NaN m_ray_distance means
 * there is none yet.
 */
#include "Outside/Design/Cameras/SelectionInfo.h"

#include "Base/Errors/Exception.h"
#include "Outside/Design/Geometry/GeometryData.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Types/GeometryType.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace KALTO
{
namespace
{
using PickVector = Vector<3, double>;

/// A position column's rows as vectors: read straight from the rows where they are plain floats or doubles.
class PickPositions
{
  public:
    // The direct path needs a row holding at least three components, 24 bytes of doubles or 12 of
    // floats; other columns are read through get. The column is held by reference and must outlive
    // this object.
    PickPositions(TableColumn const& column, std::uint32_t offset)
        : m_offset(offset), m_column(column), m_raw(static_cast<std::uint8_t const*>(column.rawData())),
          m_type(column.type()), m_doubles(m_raw && m_type.isFloat && m_type.componentSize == 8 && m_type.size >= 24),
          m_floats(m_raw && m_type.isFloat && m_type.componentSize == 4 && m_type.size >= 12)
    {
    }

    PickVector operator()(std::uint32_t vertex) const
    {
        // The geometry's vertices start at its offset in the scene's columns.
        std::uint32_t const v = vertex + m_offset;
        // Starts as NaN so that a component left unwritten makes the position non-finite, and the
        // callers skip it.
        PickVector p = PickVector::Filled(std::numeric_limits<double>::quiet_NaN());
        if (m_doubles)
            std::memcpy(&p[0], m_raw + std::size_t(v) * m_type.size, 3 * sizeof(double));
        else if (m_floats)
        {
            // The row size is the stride, so rows with extra components work: with 16-byte rows,
            // vertex 5 at offset 10 is read from byte 240. Copying the bytes puts no demand on
            // alignment.
            float f[3];
            std::memcpy(f, m_raw + std::size_t(v) * m_type.size, sizeof(f));
            p = PickVector(f[0], f[1], f[2]);
        }
        else
            for (unsigned c = 0; c < 3; ++c)
                m_column.get(v, c, p[c]);
        return p;
    }

  private:
    // Members are initialised in this order, and the two flags are computed from m_raw and m_type,
    // so they must stay last.
    std::uint32_t m_offset;
    TableColumn const& m_column;
    std::uint8_t const* m_raw;
    TypeInfo const& m_type;
    bool m_doubles;
    bool m_floats;
};
using PickMatrix = Matrix<double, 4, 4>;

/// m × (p, w) as four components.
void PickTransform(PickMatrix const& m, PickVector const& p, double w, double out[4])
{
    for (unsigned r = 0; r < 4; ++r)
        out[r] = m(r, 0) * p[0] + m(r, 1) * p[1] + m(r, 2) * p[2] + m(r, 3) * w;
}

// Leaves out the fourth component, which is 1 for transforms whose last row is 0, 0, 0, 1. Clip
// matrices need the division and go through PickTransform instead.
PickVector PickPoint(PickMatrix const& m, PickVector const& p)
{
    double h[4];
    PickTransform(m, p, 1.0, h);
    return PickVector(h[0], h[1], h[2]);
}

bool PickFinite(PickVector const& v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

/// The distance along the ray to the triangle (Möller–Trumbore); NaN when it misses.
double RayTriangle(PickVector const& origin, PickVector const& direction, PickVector const& a, PickVector const& b,
                   PickVector const& c)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    PickVector const e1 = b - a;
    PickVector const e2 = c - a;
    PickVector const p = direction.cross(e2);
    double const det = e1.dot(p);
    // The determinant is near zero when the ray runs parallel to the triangle or the triangle has
    // no area. The negated test also catches NaN, and the absolute value lets both sides of a
    // triangle be hit.
    if (!(std::fabs(det) > 1e-300))
        return nan;
    double const inv = 1.0 / det;
    PickVector const s = origin - a;
    double const u = s.dot(p) * inv;
    // The small tolerance keeps a ray along the edge shared by two triangles from slipping between
    // them.
    if (u < -1e-12 || u > 1.0 + 1e-12)
        return nan;
    PickVector const q = s.cross(e1);
    double const v = direction.dot(q) * inv;
    if (v < -1e-12 || u + v > 1.0 + 1e-12)
        return nan;
    double const t = e2.dot(q) * inv;
    // The distance counts in lengths of direction, which need not be a unit vector; a triangle
    // behind the origin is a miss.
    return t >= 0.0 ? t : nan;
}
} // namespace

SelectionInfo::SelectionInfo(PickMatrix const& world_to_clip, Vector<2, double> const& pixel,
                             Vector<2, std::uint32_t> const& window)
    : m_clip(world_to_clip), m_pixel(pixel), m_window(double(window[0]), double(window[1]))
{
    // Leaving early keeps the ray unset, and parseModel passes over everything when the origin is
    // not finite.
    if (window[0] == 0 || window[1] == 0 || !std::isfinite(pixel[0]) || !std::isfinite(pixel[1]))
        return;
    PickMatrix const inverse = world_to_clip.invert();
    // Pixels run from 0 to the window size, device units from -1 to 1 with y upwards. In a window
    // of 800 by 600, pixel (400, 150) becomes x = 0 and y = 0.5.
    double const x = 2.0 * pixel[0] / m_window[0] - 1.0;
    double const y = 1.0 - 2.0 * pixel[1] / m_window[1];
    // The second point halfway into the depth range, not at its far end: a view without a far plane keeps
    // depth 1 at infinity, where no finite point lies.
    double near_h[4], far_h[4];
    PickTransform(inverse, PickVector(x, y, 0.0), 1.0, near_h);
    PickTransform(inverse, PickVector(x, y, 0.5), 1.0, far_h);
    // A zero fourth component stands for a point at infinity and cannot be divided by. NaN passes
    // this test and is caught by the check of the finished vectors.
    if (!(near_h[3] != 0.0) || !(far_h[3] != 0.0))
        return;
    PickVector const near_point(near_h[0] / near_h[3], near_h[1] / near_h[3], near_h[2] / near_h[3]);
    PickVector const far_point(far_h[0] / far_h[3], far_h[1] / far_h[3], far_h[2] / far_h[3]);
    PickVector const direction = (far_point - near_point).normalized();
    if (!PickFinite(near_point) || !PickFinite(direction))
        return;
    m_origin = near_point;
    m_direction = direction;
}

// Takes a hit that is already known together with its line; distances along the ray then count
// from line_first.
SelectionInfo::SelectionInfo(UUID const& model, Vector<3, double> const& location, Vector<3, double> const& line_first,
                             Vector<3, double> const& line_second)
    : m_model(model), m_location(location)
{
    PickVector const direction = (line_second - line_first).normalized();
    if (!PickFinite(line_first) || !PickFinite(direction))
        return;
    m_origin = line_first;
    m_direction = direction;
}

double SelectionInfo::screenClosestDistanceSqr(bool normalized) const
{
    if (!normalized || std::isnan(m_screen_sqr))
        return m_screen_sqr;
    // Pixels to device units: the window spans 2 units each way.
    double const sx = 2.0 / m_window[0];
    double const sy = 2.0 / m_window[1];
    // The larger scale, that of the shorter side, is used for both axes. At 800 by 600 it is 2 /
    // 600, so 9 square pixels become 9 / 90000 = 0.0001.
    return m_screen_sqr * std::max(sx, sy) * std::max(sx, sy);
}

bool SelectionInfo::operator==(SelectionInfo const& other) const noexcept
{
    if (m_model != other.m_model)
        return false;
    for (unsigned i = 0; i < 3; ++i)
    {
        double const a = m_location[i];
        double const b = other.m_location[i];
        // NaN equals NaN here, so two infos without a location compare equal. The ray and the
        // distances take no part in the comparison.
        if (!(a == b) && !(std::isnan(a) && std::isnan(b)))
            return false;
    }
    return true;
}

bool SelectionInfo::project(PickVector const& world, Vector<2, double>& pixel, double& depth) const
{
    double h[4];
    PickTransform(m_clip, world, 1.0, h);
    // A point at or behind the eye has no place on screen; dividing by a negative value would
    // mirror it into view.
    if (!(h[3] > 0.0))
        return false;
    // Reverses the constructor's mapping from pixels to device units. The depth is handed out
    // unchecked, so points beyond the depth range still get a pixel.
    pixel[0] = (h[0] / h[3] + 1.0) / 2.0 * m_window[0];
    pixel[1] = (1.0 - h[1] / h[3]) / 2.0 * m_window[1];
    depth = h[2] / h[3];
    return std::isfinite(pixel[0]) && std::isfinite(pixel[1]);
}

// Keeps the candidate if it lies ahead of the origin and strictly nearer than the one held; on a
// tie the earlier stays. The direction has unit length, so the product is the world distance along
// the ray, even for a point slightly beside it.
void SelectionInfo::offer(Model const& model, PickVector const& location, double screen_sqr)
{
    double const along = (location - m_origin).dot(m_direction);
    if (!std::isfinite(along) || along < 0.0)
        return;
    if (!std::isnan(m_ray_distance) && along >= m_ray_distance)
        return;
    m_ray_distance = along;
    m_model = model.uuid();
    m_location = location;
    m_screen_sqr = screen_sqr;
}

ModelIterator::ParseResult SelectionInfo::parseModel(Model const& model)
{
    // A hidden model or a layer takes its whole subtree out of the search, while the later returns
    // still let the children be visited.
    if (!PickFinite(m_origin) || !model.isVisible() || model.isLayer())
        return skip_children;
    Geometry const geometry = model.shownGeometry();
    if (!geometry.isValid())
        return parse_children;
    GeometryData const& data = geometry.data();
    TableColumn const* column = data.find(VertexProperty::POSITION);
    std::uint32_t const count = data.vertexCount();
    if (!column || count == 0)
        return parse_children;
    // The geometry's own placement comes after the model's, as the views draw it.
    PickMatrix const transform = model.getCompleteTransform() * geometry.getTransform();

    // The bounds on screen first: a model whose box lies wholly beside the pixel is passed over.
    Bounds<3, double> const bounds = geometry.getBounds();
    if (bounds.isValid())
    {
        // Starts inside out, so the first corner sets both limits.
        double low[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
        double high[2] = {-low[0], -low[1]};
        // If a corner lies behind the eye, the box has no usable outline on screen; the model is
        // then kept for the exact tests.
        bool all_in_front = true;
        for (unsigned corner = 0; corner < 8 && all_in_front; ++corner)
        {
            PickVector local;
            // Each bit of the corner number picks one axis: corner 5, binary 101, is maximum x,
            // minimum y and maximum z.
            for (unsigned c = 0; c < 3; ++c)
                local[c] = (corner >> c) & 1 ? bounds.maximum()[c] : bounds.minimum()[c];
            Vector<2, double> pixel;
            double depth;
            if (!project(PickPoint(transform, local), pixel, depth))
                all_in_front = false;
            else
                for (unsigned c = 0; c < 2; ++c)
                {
                    low[c] = std::min(low[c], pixel[c]);
                    high[c] = std::max(high[c], pixel[c]);
                }
        }
        // Widened by PickPixels, since a point or line just outside the box on screen may still be
        // near enough to count.
        if (all_in_front)
            for (unsigned c = 0; c < 2; ++c)
                if (m_pixel[c] < low[c] - PickPixels || m_pixel[c] > high[c] + PickPixels)
                    return parse_children;
    }

    GeometryType const type = geometry.getGeometryType();
    if (type != GeometryType::POINTS && type != GeometryType::LINEWORK)
    {
        // Triangles are met in the model's own frame: the ray goes there once, the vertices stay as stored.
        // A point at t along the local ray is the point at t along the world ray.
        PickMatrix const inverse = transform.invert();
        PickVector const origin = PickPoint(inverse, m_origin);
        // Only the rotation and scale part applies to a direction. It is left unnormalized on
        // purpose: in a model scaled by 2 it becomes half as long, so t = 10 means the same point
        // in both frames.
        PickVector direction;
        for (unsigned r = 0; r < 3; ++r)
            direction[r] =
                inverse(r, 0) * m_direction[0] + inverse(r, 1) * m_direction[1] + inverse(r, 2) * m_direction[2];
        if (!PickFinite(origin) || !PickFinite(direction))
            return parse_children;
        // Stays 0 when the origin is inside the box or the bounds are invalid, so such a model
        // sorts first and is not cut off by an earlier hit.
        double enter = 0.0;
        if (bounds.isValid())
        {
            // The ray against the box in the model's frame: a model it misses has nothing to offer.
            double leave = std::numeric_limits<double>::infinity();
            for (unsigned c = 0; c < 3 && enter <= leave; ++c)
            {
                double const low = bounds.minimum()[c], high = bounds.maximum()[c];
                // Parallel to these two faces there is no crossing to divide for; the origin has
                // to lie between them already.
                if (direction[c] == 0.0)
                {
                    if (origin[c] < low || origin[c] > high)
                        return parse_children;
                    continue;
                }
                double t0 = (low - origin[c]) / direction[c], t1 = (high - origin[c]) / direction[c];
                // A ray running down the axis meets the high face first. From 10 with direction
                // -1, the box 2 to 4 gives 8 and 6, swapped to 6 and 8.
                if (t0 > t1)
                    std::swap(t0, t1);
                enter = std::max(enter, t0);
                leave = std::min(leave, t1);
            }
            // A little slack for rounding at the box's faces.
            double const slack = 1e-9 * (1.0 + std::fabs(enter));
            if (!(enter <= leave + slack))
                return parse_children;
            // Lowered by the slack so that rounding cannot put the box behind a hit on its own
            // face when finishCollected compares the two.
            enter -= slack;
        }
        // Met once every model is seen, nearest box first.
        m_triangle_candidates.push_back(TriangleCandidate{model, enter});
        return parse_children;
    }

    PickPositions const local(*column, data.vertexOffset());
    Buffer<std::uint32_t> indices;
    try
    {
        indices = data.checkedIndices();
    }
    catch (Exception const&)
    {
        // Indices past the vertices: the geometry cannot be drawn, so it cannot be picked either.
        return parse_children;
    }

    // Squared once, so the distances below are compared without taking roots.
    double const limit = PickPixels * PickPixels;
    if (type == GeometryType::POINTS)
    {
        for (std::uint32_t const i : indices)
        {
            PickVector const p = local(i);
            if (!PickFinite(p))
                continue;
            PickVector const world = PickPoint(transform, p);
            Vector<2, double> pixel;
            double depth;
            if (!project(world, pixel, depth))
                continue;
            double const dx = pixel[0] - m_pixel[0], dy = pixel[1] - m_pixel[1];
            if (dx * dx + dy * dy <= limit)
                offer(model, world, dx * dx + dy * dy);
        }
    }
    else if (type == GeometryType::LINEWORK)
    {
        // Consecutive indices form one continuous line. A position that is not finite drops the
        // segments on both sides of it and so leaves a gap.
        for (std::uint32_t k = 1; k < indices.size(); ++k)
        {
            PickVector const la = local(indices[k - 1]);
            PickVector const lb = local(indices[k]);
            if (!PickFinite(la) || !PickFinite(lb))
                continue;
            PickVector const a = PickPoint(transform, la);
            PickVector const b = PickPoint(transform, lb);
            Vector<2, double> pa, pb;
            double da, db;
            if (!project(a, pa, da) || !project(b, pb, db))
                continue;
            double const ex = pb[0] - pa[0], ey = pb[1] - pa[1];
            double const length_sqr = ex * ex + ey * ey;
            // The fraction along the segment nearest to the pixel, 0 when both ends share a pixel.
            // For ends (100, 100) and (200, 100) and pixel (130, 104), t is 0.3 and the squared
            // distance 16.
            double t = length_sqr > 0 ? ((m_pixel[0] - pa[0]) * ex + (m_pixel[1] - pa[1]) * ey) / length_sqr : 0.0;
            // Beyond an end of the segment the nearest point is that end.
            t = std::clamp(t, 0.0, 1.0);
            double const dx = pa[0] + t * ex - m_pixel[0], dy = pa[1] + t * ey - m_pixel[1];
            if (dx * dx + dy * dy <= limit)
                offer(model, a + (b - a) * t, dx * dx + dy * dy);
        }
    }
    return parse_children;
}

void SelectionInfo::finishCollected()
{
    std::vector<TriangleCandidate> candidates;
    // Empties the member list, so a second call without a new traversal finds nothing to do.
    candidates.swap(m_triangle_candidates);
    // Stable, so boxes entered at the same distance keep the order of the traversal and ties come
    // out the same each time.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](TriangleCandidate const& a, TriangleCandidate const& b) { return a.enter < b.enter; });
    for (TriangleCandidate const& candidate : candidates)
    {
        // Every box from here on starts behind the nearest hit.
        if (!std::isnan(m_ray_distance) && candidate.enter > m_ray_distance)
            break;
        meetTriangles(candidate.model);
    }
}

// A candidate holds only the model and its entry distance, so geometry, positions and the local
// ray are fetched again here, with the same transform as in parseModel.
void SelectionInfo::meetTriangles(Model const& model)
{
    Geometry const geometry = model.shownGeometry();
    if (!geometry.isValid())
        return;
    GeometryData const& data = geometry.data();
    TableColumn const* column = data.find(VertexProperty::POSITION);
    if (!column || data.vertexCount() == 0)
        return;
    Buffer<std::uint32_t> indices;
    try
    {
        indices = data.triangleIndices();
    }
    catch (Exception const&)
    {
        // A geometry whose triangle indices cannot be had offers nothing, and the search goes on
        // with the next candidate.
        return;
    }
    PickMatrix const inverse = (model.getCompleteTransform() * geometry.getTransform()).invert();
    PickVector const origin = PickPoint(inverse, m_origin);
    PickVector direction;
    for (unsigned r = 0; r < 3; ++r)
        direction[r] = inverse(r, 0) * m_direction[0] + inverse(r, 1) * m_direction[1] + inverse(r, 2) * m_direction[2];
    if (!PickFinite(origin) || !PickFinite(direction))
        return;
    PickPositions const local(*column, data.vertexOffset());
    // Takes whole triples only: of seven indices, the last one is ignored.
    for (std::uint32_t k = 0; k + 2 < indices.size(); k += 3)
    {
        PickVector const a = local(indices[k]);
        PickVector const b = local(indices[k + 1]);
        PickVector const c = local(indices[k + 2]);
        if (!PickFinite(a) || !PickFinite(b) || !PickFinite(c))
            continue;
        double const t = RayTriangle(origin, direction, a, b, c);
        // The local t is valid on the world ray too, so the location needs no transform back. The
        // screen distance is 0 because the ray passes through the pixel itself.
        if (!std::isnan(t) && (std::isnan(m_ray_distance) || t < m_ray_distance))
            offer(model, m_origin + m_direction * t, 0.0);
    }
}
} // namespace KALTO
