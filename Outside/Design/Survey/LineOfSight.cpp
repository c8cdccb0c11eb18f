/*
 * Casts a grid of rays from a point in the parent's frame at the visible triangles of a scene and
 * stores the points they hit as a point geometry of the model. createLineOfSite lists the
 * geometries under a read lock, copies their triangles in world coordinates, builds a SightTree
 * from them and casts the rays without a lock, since it then works on copies only. The inputs and
 * the hits are written at the end under the write lock, and currentArgs reads the inputs back from
 * the same cells.
 */
#include "Outside/Design/Survey/LineOfSight.h"

#include "Base/Logging/InfoPipe.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Survey/SurveyCells.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_set>
#include <utility>
#include <vector>

namespace KALTO
{
namespace
{
// Stands for a miss throughout. Comparisons with NaN are false, so a missed triangle fails the
// range test in cast without a check of its own.
constexpr double SightNaN = std::numeric_limits<double>::quiet_NaN();
constexpr TypeInfo SightDouble3{24, 8, 3, true, false, true};

using SightPoint = std::array<double, 3>;
/// The colour and the size in pixels the seen points are drawn with.
constexpr RGBColor sight_colour{30, 150, 60};
char const* const sight_point_size = "4";

/// Gives the line of sight a material of its own for its points when it has none; one it has is kept with
/// the colour the user gave it.
void SightMaterial(Model const& sight)
{
    Material const own = sight.getMaterial(PrimitiveProperty::SOLID);
    // A material whose parent is another object does not count as the model's own, so the model
    // still gets one in that case.
    if (own.isValid() && own.record()->parent() == sight.record())
        return;
    Material const material = sight.createChildMaterial(PrimitiveProperty::SOLID, true);
    material.setupAsDefault();
    material.setShadingModel(Material::ShadingModel::CONSTANT);
    material.setUVColor(UVType::DIFFUSE, sight_colour);
    material.setPropertyText(Material::PIXEL_THICKNESS, String(sight_point_size));
    sight.setMaterialMode(PrimitiveProperty::SOLID, MaterialMode::CUSTOM);
    material.updateModifiedTime(Time::SystemTime());
}

struct SightTriangle
{
    SightPoint a, b, c;
};

struct SightBox
{
    // Starts inside out, so that the first point added sets both corners.
    SightPoint low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::infinity()};
    SightPoint high{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity()};
    void add(SightPoint const& p)
    {
        for (int i = 0; i < 3; ++i)
        {
            low[i] = std::min(low[i], p[i]);
            high[i] = std::max(high[i], p[i]);
        }
    }
    void add(SightBox const& b)
    {
        add(b.low);
        add(b.high);
    }
};

/// A bounding volume tree over the triangles: leaves of at most four triangles, split at the median of the
/// centroids along the box's longest side.
class SightTree
{
  public:
    // Takes over the triangles and sorts only their indices. Without triangles no node is made,
    // which is what cast tests for first.
    explicit SightTree(std::vector<SightTriangle> triangles) : m_triangles(std::move(triangles))
    {
        m_order.resize(m_triangles.size());
        for (std::uint32_t i = 0; i < m_order.size(); ++i)
            m_order[i] = i;
        if (!m_triangles.empty())
            build(0, std::uint32_t(m_order.size()));
    }

    /// The nearest distance along the unit direction within [near, far]; NaN when nothing is hit.
    double cast(SightPoint const& origin, SightPoint const& direction, double near, double far) const
    {
        if (m_nodes.empty())
            return SightNaN;
        // Worked out once for the box tests of the whole walk. A direction component of 0 gives an
        // infinity, which enters() copes with.
        SightPoint inverse;
        for (int i = 0; i < 3; ++i)
            inverse[i] = 1.0 / direction[i];
        double best = std::numeric_limits<double>::infinity();
        std::vector<std::uint32_t> stack{0};
        while (!stack.empty())
        {
            Node const& node = m_nodes[stack.back()];
            stack.pop_back();
            // The best hit so far shortens the range: after a hit at 12, a box the ray enters at
            // 15 is skipped with everything below it.
            if (!enters(node.box, origin, inverse, near, std::min(far, best)))
                continue;
            if (node.count > 0)
            {
                for (std::uint32_t k = node.first; k < node.first + node.count; ++k)
                {
                    double const t = hit(m_triangles[m_order[k]], origin, direction);
                    // Both ends of the range count as hits. This also drops triangles behind the
                    // origin, for which hit() returns a negative distance, as long as near is not
                    // negative.
                    if (t >= near && t <= far && t < best)
                        best = t;
                }
            }
            else
            {
                // The left child is pushed last and so visited first. The order is not by
                // distance, so the walk goes on after a hit until the stack is empty.
                stack.push_back(node.second);
                stack.push_back(node.first);
            }
        }
        return std::isinf(best) ? SightNaN : best;
    }

  private:
    struct Node
    {
        SightBox box;
        std::uint32_t first = 0;  // first triangle (leaf) or left child
        std::uint32_t second = 0; // right child
        std::uint32_t count = 0;  // triangles of a leaf; 0 for an inner node
    };

    static SightPoint centroid(SightTriangle const& t)
    {
        return {(t.a[0] + t.b[0] + t.c[0]) / 3.0, (t.a[1] + t.b[1] + t.c[1]) / 3.0, (t.a[2] + t.b[2] + t.c[2]) / 3.0};
    }

    // Builds the subtree over m_order[begin, end), which must not be empty, and returns its node
    // index. The node is appended before its children, so the root is node 0, where cast starts.
    std::uint32_t build(std::uint32_t begin, std::uint32_t end)
    {
        std::uint32_t const index = std::uint32_t(m_nodes.size());
        m_nodes.emplace_back();
        SightBox box;
        for (std::uint32_t k = begin; k < end; ++k)
        {
            SightTriangle const& t = m_triangles[m_order[k]];
            box.add(t.a);
            box.add(t.b);
            box.add(t.c);
        }
        // Nodes are reached by index throughout, because the recursive calls below grow the vector
        // and would invalidate a reference held across them.
        m_nodes[index].box = box;
        if (end - begin <= 4)
        {
            m_nodes[index].first = begin;
            // A count above 0 is what marks a leaf; inner nodes keep the default 0.
            m_nodes[index].count = end - begin;
            return index;
        }
        int axis = 0;
        for (int i = 1; i < 3; ++i)
            if (box.high[i] - box.low[i] > box.high[axis] - box.low[axis])
                axis = i;
        // Splitting by count leaves neither half empty, even when all centroids coincide, so the
        // recursion ends: 5 triangles become 2 and 3.
        std::uint32_t const middle = begin + (end - begin) / 2;
        // A full sort is not needed: it is enough that no centroid before the middle lies beyond
        // one after it on this axis.
        std::nth_element(m_order.begin() + begin, m_order.begin() + middle, m_order.begin() + end,
                         [&](std::uint32_t x, std::uint32_t y)
                         { return centroid(m_triangles[x])[axis] < centroid(m_triangles[y])[axis]; });
        std::uint32_t const left = build(begin, middle);
        std::uint32_t const right = build(middle, end);
        m_nodes[index].first = left;
        m_nodes[index].second = right;
        return index;
    }

    static bool enters(SightBox const& box, SightPoint const& origin, SightPoint const& inverse, double near,
                       double far)
    {
        // Narrows the range of distances to the part inside the box on each axis in turn; the ray
        // enters when something is left. With a range of 0 to 100, x slabs at 10 to 20 and y slabs
        // at 25 to 40 leave 25 to 20, so the box is missed.
        double t0 = near, t1 = far;
        for (int i = 0; i < 3; ++i)
        {
            double a = (box.low[i] - origin[i]) * inverse[i];
            double b = (box.high[i] - origin[i]) * inverse[i];
            // A ray running towards negative coordinates meets the high side first.
            if (a > b)
                std::swap(a, b);
            // NaN from 0 × infinity (a ray in the slab's plane) keeps the range as it is.
            if (a > t0)
                t0 = a;
            if (b < t1)
                t1 = b;
            if (t0 > t1)
                return false;
        }
        return true;
    }

    /// Both sides of a triangle are hit; NaN when the ray misses it.
    static double hit(SightTriangle const& t, SightPoint const& o, SightPoint const& d)
    {
        // Solves o + t·d = a + u·e1 + v·e2, where u and v are the weights of corners b and c. For
        // a (0, 0, 5), b (1, 0, 5), c (0, 1, 5) and a ray from (0.25, 0.25, 0) along +z, det is
        // -1, u and v are 0.25 and t is 5. Dividing by the signed det is what makes both sides
        // count.
        SightPoint const e1{t.b[0] - t.a[0], t.b[1] - t.a[1], t.b[2] - t.a[2]};
        SightPoint const e2{t.c[0] - t.a[0], t.c[1] - t.a[1], t.c[2] - t.a[2]};
        SightPoint const p{d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
        double const det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
        // Near 0 the ray runs along the triangle's plane or the triangle has almost no area, and
        // the division below would be meaningless.
        if (std::fabs(det) < 1e-15)
            return SightNaN;
        double const inv = 1.0 / det;
        SightPoint const s{o[0] - t.a[0], o[1] - t.a[1], o[2] - t.a[2]};
        double const u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inv;
        if (u < 0.0 || u > 1.0)
            return SightNaN;
        SightPoint const q{s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
        double const v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inv;
        if (v < 0.0 || u + v > 1.0)
            return SightNaN;
        // The distance along d, in world units because cast is given a unit direction; negative
        // when the triangle lies behind the origin.
        return (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
    }

    std::vector<SightTriangle> m_triangles;
    // A permutation of the triangle indices; each leaf covers an unbroken run of it.
    std::vector<std::uint32_t> m_order;
    std::vector<Node> m_nodes;
};

/// The world triangles of one live, visible triangle geometry; nothing for any other.
void CollectSightTriangles(Geometry const& geometry, std::vector<SightTriangle>& out)
{
    if (!geometry.isValid() || geometry.record()->isDeleted() ||
        geometry.getGeometryType() != GeometryType::TRIANGLES || !geometry.hasVertexProperty(VertexProperty::POSITION))
        return;
    Model const owner = geometry.getParent();
    if (!owner.isValid() || owner.isDeleted() || (owner.inheritedPersonalFlagsNoCache() & 3u) != 0 ||
        !owner.isVisible())
        return;
    // The geometry's own transform is applied first: readers keep far-off points about their mean there.
    Matrix<double, 4, 4> const transform = owner.getCompleteTransform() * geometry.getTransform();
    TableColumn const& positions = geometry.column(VertexProperty::POSITION);
    std::uint32_t const first = geometry.vertexOffset();
    // Limits the vertices to the rows the column really holds after the offset: 100 rows, offset
    // 90 and a count of 20 give 10. The comparison comes first because the unsigned subtraction
    // would wrap for an offset past the end.
    std::uint32_t const vertices =
        positions.size() > first ? std::min(geometry.vertexCount(), positions.size() - first) : 0u;
    auto point = [&](std::uint32_t v)
    {
        Vertex<3, double> p;
        for (std::uint32_t c = 0; c < 3; ++c)
        {
            double value = SightNaN;
            positions.get(first + v, c, value);
            p[c] = value;
        }
        Vertex<3, double> const w = transform * p;
        return SightPoint{w[0], w[1], w[2]};
    };
    auto add = [&](std::uint32_t i, std::uint32_t j, std::uint32_t k)
    {
        // One index out of range drops the whole triangle.
        if (i < vertices && j < vertices && k < vertices)
            out.push_back({point(i), point(j), point(k)});
    };
    if (geometry.hasIndexColumn())
    {
        // Entries are this geometry's own (without the offset); ones past its vertices are skipped.
        Buffer<std::uint32_t> const indices = geometry.primitiveIndices(PrimitiveProperty::SOLID);
        // Rounded down to whole triangles, so 11 indices use the first 9.
        std::uint32_t const count = indices.size() / 3 * 3;
        for (std::uint32_t n = 0; n < count; n += 3)
            add(indices[n], indices[n + 1], indices[n + 2]);
    }
    else
    {
        // Without indices, each three vertices in a row form a triangle: 7 vertices give two and
        // leave the last unused. Written as n + 2 because vertices - 2 would wrap for fewer than
        // 2.
        for (std::uint32_t n = 0; n + 2 < vertices; n += 3)
            add(n, n + 1, n + 2);
    }
}

void SightMessage(InfoPipe* log, char const* text, unsigned char level)
{
    if (log != nullptr)
        log->addMessage(TranslatedString(Translator::DefaultLabel(text), text), level);
}
} // namespace

// The result buffers are swapped, so the source ends up with this object's former results and not
// with empty buffers. The other fields are copied and stay set in the source.
LineOfSightArgs& LineOfSightArgs::operator=(LineOfSightArgs&& other) noexcept
{
    if (this == &other)
        return *this;
    offset = other.offset;
    min_distance = other.min_distance;
    max_distance = other.max_distance;
    min_horizontal = other.min_horizontal;
    min_vertical = other.min_vertical;
    max_horizontal = other.max_horizontal;
    max_vertical = other.max_vertical;
    horizontal_count = other.horizontal_count;
    vertical_count = other.vertical_count;
    std::swap(hit_points, other.hit_points);
    std::swap(hit_distances, other.hit_distances);
    std::swap(hits, other.hits);
    lookup = other.lookup;
    log = other.log;
    return *this;
}

LineOfSight::LineOfSight(Model const& model) : Model(model)
{
    if (isValid() && !isOfType(TypeName()))
        setType(TypeName());
}

// Gives back the inputs of the last calculation. The results, the lookup and the log are not in
// the cells, so a caller must set a lookup before passing these to createLineOfSite.
LineOfSightArgs LineOfSight::currentArgs() const
{
    LineOfSightArgs args;
    if (!isValid())
        return args;
    DesignObjectBase const& cells = *record();
    for (unsigned c = 0; c < 3; ++c)
        cells.readCell(SurveyCells::sight_offset_cell + c, args.offset[c]);
    cells.readCell(SurveyCells::sight_distance_cell, args.min_distance);
    cells.readCell(SurveyCells::sight_distance_cell + 1, args.max_distance);
    // The four angles lie in consecutive cells, both minimums before both maximums;
    // createLineOfSite must write them in this same order.
    cells.readCell(SurveyCells::sight_angle_cell, args.min_horizontal);
    cells.readCell(SurveyCells::sight_angle_cell + 1, args.min_vertical);
    cells.readCell(SurveyCells::sight_angle_cell + 2, args.max_horizontal);
    cells.readCell(SurveyCells::sight_angle_cell + 3, args.max_vertical);
    cells.readCell(SurveyCells::sight_count_cell, args.horizontal_count);
    cells.readCell(SurveyCells::sight_count_cell + 1, args.vertical_count);
    return args;
}

// Returns the number of rays that hit. The three result buffers get one entry per ray, row by row,
// so ray c of row r is at r × horizontal_count + c.
std::uint32_t LineOfSight::createLineOfSite(LineOfSightArgs& args) const
{
    // Emptied before the checks, so a call that gives up leaves no results of an earlier one
    // behind.
    args.hit_points.clear();
    args.hit_distances.clear();
    args.hits.clear();
    DesignObjectLookup* const lookup = args.lookup;
    if (!isValid() || lookup == nullptr)
    {
        SightMessage(args.log, "Line of sight: no scene to look at", 100);
        return 0;
    }

    // Which geometries to read, and from where: taken under the read lock.
    Buffer<Geometry, std::uint32_t, ObjectAllocator<0, std::uint32_t>> geometries;
    Matrix<double, 4, 4> station_frame = Matrix<double, 4, 4>::Identity();
    Matrix<double, 4, 4> own_frame = Matrix<double, 4, 4>::Identity();
    {
        RLock const guard = lookup->readLock();
        std::unordered_set<UUID> own;
        // Geometry below this model is left out, so that it cannot block its own view.
        for (Geometry const& geometry : getGeometryDescendents(true, 4294967294u))
            own.insert(geometry.uuid());
        for (Model const& root : lookup->getRootObjects())
            for (Geometry const& geometry : root.getGeometryDescendents(true, 4294967294u))
                if (own.count(geometry.uuid()) == 0)
                    geometries.add(geometry);
        Model const station = getParent();
        // Without a parent the frame stays the identity, and the offset and the angles are taken
        // in world coordinates.
        if (station.isValid())
            station_frame = station.getCompleteTransform();
        own_frame = getCompleteTransform();
    }

    // Each geometry is read in a slice of its own: one deleted between slices is skipped.
    std::vector<SightTriangle> triangles;
    for (Geometry const& geometry : geometries)
    {
        // Locking per geometry lets writers in between two of them, hence the check that the
        // geometry is still in the lookup before it is read.
        RLock const guard = lookup->readLock();
        if (lookup->hasGeometryID(geometry.uuid(), false))
            CollectSightTriangles(geometry, triangles);
    }
    SightTree const tree(std::move(triangles));

    Vertex<3, double> const origin = station_frame * args.offset;
    SightPoint const from{origin[0], origin[1], origin[2]};
    std::uint32_t const columns = args.horizontal_count;
    std::uint32_t const rows = args.vertical_count;
    // Angles are stored with 32768 units to a half turn, so 16384 becomes π/2.
    double const units = std::numbers::pi / 32768.0;
    // Spaces the angles evenly with both limits included: -8192 to 8192 in 5 steps gives -8192,
    // -4096, 0, 4096 and 8192. A single ray takes the low limit, not the middle, which also avoids
    // dividing by 0.
    auto spread = [](std::int32_t low, std::int32_t high, std::uint32_t count, std::uint32_t i)
    { return count > 1 ? double(low) + double(high - low) * double(i) / double(count - 1) : double(low); };
    // A NaN, infinite or negative minimum counts as 0, so nothing behind the origin is hit; a NaN
    // maximum means no limit.
    double const near = std::isfinite(args.min_distance) ? std::max(0.0, args.min_distance) : 0.0;
    double const far = std::isnan(args.max_distance) ? std::numeric_limits<double>::infinity() : args.max_distance;
    std::uint32_t hit_count = 0;
    for (std::uint32_t r = 0; r < rows; ++r)
    {
        double const vertical = spread(args.min_vertical, args.max_vertical, rows, r) * units;
        for (std::uint32_t c = 0; c < columns; ++c)
        {
            double const horizontal = spread(args.min_horizontal, args.max_horizontal, columns, c) * units;
            // The vertical angle is measured from the frame's +z axis: 0 looks up, 16384 looks
            // level and 32768 down. The horizontal angle turns from +x towards +y, so vertical
            // 16384 with horizontal 0 is (1, 0, 0).
            Ray<3, double> const local(std::sin(vertical) * std::cos(horizontal),
                                       std::sin(vertical) * std::sin(horizontal), std::cos(vertical));
            Ray<3, double> const turned = station_frame * local;
            // The frame may scale, so the direction is brought back to length 1; otherwise t would
            // not be a distance in world units and the limits would not fit it.
            double const length = std::sqrt(turned[0] * turned[0] + turned[1] * turned[1] + turned[2] * turned[2]);
            SightPoint const direction{turned[0] / length, turned[1] / length, turned[2] / length};
            // When the minimum exceeds the maximum, each ray is a miss.
            double const t = near <= far ? tree.cast(from, direction, near, far) : SightNaN;
            bool const seen = !std::isnan(t);
            // A miss also adds its entries, NaN for distance and point, which keeps the three
            // buffers in step.
            args.hits.add(seen ? 1 : 0);
            args.hit_distances.add(t);
            args.hit_points.add(seen ? Vertex<3, double>(from[0] + direction[0] * t, from[1] + direction[1] * t,
                                                         from[2] + direction[2] * t)
                                     : Vertex<3, double>(SightNaN, SightNaN, SightNaN));
            hit_count += seen ? 1 : 0;
        }
    }

    // The inputs and the hits are stored under the write lock.
    {
        WLock const guard = lookup->writeLock();
        DesignObjectBase& cells = *record();
        for (unsigned c = 0; c < 3; ++c)
            cells.writeCell(SurveyCells::sight_offset_cell + c, args.offset[c]);
        cells.writeCell(SurveyCells::sight_distance_cell, args.min_distance);
        cells.writeCell(SurveyCells::sight_distance_cell + 1, args.max_distance);
        cells.writeCell(SurveyCells::sight_angle_cell, args.min_horizontal);
        cells.writeCell(SurveyCells::sight_angle_cell + 1, args.min_vertical);
        cells.writeCell(SurveyCells::sight_angle_cell + 2, args.max_horizontal);
        cells.writeCell(SurveyCells::sight_angle_cell + 3, args.max_vertical);
        cells.writeCell(SurveyCells::sight_count_cell, args.horizontal_count);
        cells.writeCell(SurveyCells::sight_count_cell + 1, args.vertical_count);
        Geometry geometry = getGeometry();
        // A geometry the model already has is reused, so a new calculation replaces its points
        // instead of adding a second set.
        if (!geometry.isValid())
            geometry = createChildGeometry();
        geometry.setGeometryType(GeometryType::POINTS);
        // Room for the hits only. The loop below writes one row per nonzero entry of hits, which
        // is the number counted in hit_count.
        geometry.setVertexSize(hit_count);
        TableColumn& positions = geometry.hasVertexProperty(VertexProperty::POSITION)
                                     ? geometry.column(VertexProperty::POSITION)
                                     : geometry.createVertexProperty(VertexProperty::POSITION, SightDouble3);
        // The hits are in world coordinates, while the geometry belongs to this model and is
        // placed by its frame, so they are turned back into that frame.
        Matrix<double, 4, 4> const to_own = own_frame.invert();
        // The geometry's rows begin at its offset in the column, as they do when triangles are
        // read.
        std::uint32_t row = geometry.vertexOffset();
        for (std::uint32_t i = 0; i < args.hits.size(); ++i)
        {
            if (args.hits[i] == 0)
                continue;
            Vertex<3, double> const p = to_own * args.hit_points[i];
            for (std::uint32_t c = 0; c < 3; ++c)
                positions.set(row, c, p[c]);
            // Moves on only after a hit, which packs the points: hits of 1, 0, 1 fill the first
            // two rows.
            ++row;
        }
        geometry.invalidateBounds();
        SightMaterial(*this);
        // Taken once, so that the geometry and the model carry the same time.
        Time const now = Time::SystemTime();
        geometry.updateModifiedTime(now);
        updateModifiedTime(now);
    }
    SightMessage(args.log, "Line of sight calculated", 10);
    return hit_count;
}
} // namespace KALTO
