/*
 * Extracts polylines from a geometry's line primitives, spaces points along a line, and extrudes a
 * profile along the polylines into solid triangles. ExtrudeGeometry() drives the main path:
 * GeometryPolylines() reads the lines through a bounds-checked reader, RemoveRedundantVertices()
 * thins them, SweepProfile() collects vertices and triangles, and the result goes back into the
 * same geometry as its solid block. NaN stands for "no value" throughout: a NaN vertex interrupts
 * a path, and a direction that cannot be found is a NaN vector. Vertex numbers are local to the
 * geometry while reading and become absolute rows again when written.
 */
#include "KALTO/Editors/SymbolGeometry.h"

#include "Base/Time/Time.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Geometry/GeometryData.h"
#include "Outside/Design/Objects/Geometry.h"

#include <algorithm>
#include <cmath>

namespace KALTO
{
namespace
{
using SymbolLine = SymbolGeometry::Line;
using SymbolPoint = SymbolGeometry::Point;

// Infinite components pass this test; code that cannot take them asks SymbolAllFinite() instead.
bool SymbolHasNaN(Vector<3, double> const& v)
{
    return std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]);
}

bool SymbolAllFinite(Vector<3, double> const& v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// A NaN result carries on through sums and cross products, so a caller can test once at the end of
// a calculation instead of after each step.
Vector<3, double> SymbolUnit(Vector<3, double> const& v)
{
    // A zero or non-finite length gives NaN components.
    double const length = v.length();
    if (!(length > 0.0) || !std::isfinite(length))
        return Vector<3, double>(std::nan(""), std::nan(""), std::nan(""));
    return v / length;
}

// A NaN component makes the answer false, as comparisons with NaN do.
bool SymbolAllBelow(Vector<3, double> const& v, double limit)
{
    return std::fabs(v[0]) < limit && std::fabs(v[1]) < limit && std::fabs(v[2]) < limit;
}

// Opposite directions count as parallel too: (1, 0, 0) and (-2, 0, 0) have unit vectors whose sum
// is zero. A vector without a direction is parallel to nothing.
bool SymbolParallel(Vector<3, double> const& a, Vector<3, double> const& b)
{
    Vector<3, double> const ua = SymbolUnit(a);
    Vector<3, double> const ub = SymbolUnit(b);
    if (SymbolHasNaN(ua) || SymbolHasNaN(ub))
        return false;
    return SymbolAllBelow(ua - ub, 1e-5) || SymbolAllBelow(ua + ub, 1e-5);
}

/// Reads the geometry's vertex rows and index entries with every access checked against the columns.
class SymbolGeometryReader
{
  public:
    // Keeps a reference to the geometry and raw pointers to its columns. Use it for reading only,
    // and let it go before the vertices or columns are changed.
    explicit SymbolGeometryReader(Geometry const& geometry)
        : m_geometry(geometry), m_offset(geometry.vertexOffset()), m_count(geometry.vertexCount())
    {
        GeometryData& data = geometry.data();
        m_positions = data.find(VertexProperty::POSITION);
        m_indices = data.table()->findIndexColumn();
        m_index_start = geometry.indexOffset(PrimitiveProperty::LINES);
    }

    [[nodiscard]] bool hasPositions() const { return m_positions != nullptr; }

    /// The vertex of the geometry; NaN for no vertex or a row past the column.
    [[nodiscard]] SymbolPoint vertex(std::uint32_t local) const
    {
        SymbolPoint p(std::nan(""), std::nan(""), std::nan(""));
        if (local >= m_count || m_positions == nullptr)
            return p;
        // Added in 64 bits, so a large offset cannot wrap round to a low row and pass the size
        // check.
        std::uint64_t const row = std::uint64_t(m_offset) + local;
        if (row >= m_positions->size())
            return p;
        for (std::uint32_t c = 0; c < 3; ++c)
        {
            double value = std::nan("");
            // One unreadable component becomes NaN, which makes callers treat the whole vertex as
            // missing.
            if (!m_positions->get(static_cast<std::uint32_t>(row), c, value))
                value = std::nan("");
            p[c] = value;
        }
        return p;
    }

    /// Entry i of primitive property 0 as a vertex of the geometry; NoIndex outside the vertex rows.
    [[nodiscard]] std::uint32_t entry(std::uint64_t i) const
    {
        if (m_indices == nullptr)
            return SymbolGeometry::NoIndex;
        std::uint64_t const row = std::uint64_t(m_index_start) + i;
        if (row >= m_indices->size())
            return SymbolGeometry::NoIndex;
        std::uint32_t value = SymbolGeometry::NoIndex;
        if (!m_indices->get(static_cast<std::uint32_t>(row), 0, value))
            return SymbolGeometry::NoIndex;
        // The column stores absolute rows. With offset 100 and 20 vertices, 105 becomes 5, while
        // 99 and 120 give NoIndex. The lower bound is tested first because the unsigned
        // subtraction would wrap. A stored NoIndex stays NoIndex, which the strip case uses as a
        // break.
        if (value == SymbolGeometry::NoIndex || value < m_offset || value - m_offset >= m_count)
            return SymbolGeometry::NoIndex;
        return value - m_offset;
    }

    /// The lengths of the strips or fans of primitive property 0; one run of every entry without them.
    [[nodiscard]] Buffer<std::uint32_t> runs(std::uint32_t entries) const
    {
        Buffer<std::uint32_t> lengths;
        GeometryData& data = m_geometry.data();
        SceneVertexTable const& table = *data.table();
        std::uint32_t const fans = data.fanCount();
        if (fans == 0 || !table.hasFanColumn())
        {
            lengths.add(entries);
            return lengths;
        }
        // The cast is needed only to reach the accessor; the column is read and not changed.
        TableColumn& column = const_cast<SceneVertexTable&>(table).fanColumn();
        std::uint64_t used = 0;
        for (std::uint32_t f = 0; f < fans && used < entries; ++f)
        {
            std::uint64_t const row = std::uint64_t(data.fanOffset()) + f;
            std::uint32_t length = 0;
            if (row >= column.size() || !column.get(static_cast<std::uint32_t>(row), 0, length))
                break;
            // The last run is cut so that the runs never add up to more than the entries: 10
            // entries with stored lengths 4, 4, 4 give 4, 4, 2.
            length = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, entries - used));
            lengths.add(length);
            used += length;
        }
        return lengths;
    }

  private:
    Geometry const& m_geometry;
    std::uint32_t m_offset;
    std::uint32_t m_count;
    TableColumn const* m_positions = nullptr;
    TableColumn const* m_indices = nullptr;
    std::uint32_t m_index_start = 0;
};

// The triangle's outline becomes a line of four points with the first one repeated, so that a path
// along it covers all three edges. One missing corner drops the whole triangle instead of leaving
// an open outline.
void SymbolAddTriangle(SymbolGeometryReader const& reader, Buffer<SymbolLine>& polylines, std::uint32_t a,
                       std::uint32_t b, std::uint32_t c)
{
    if (a == SymbolGeometry::NoIndex || b == SymbolGeometry::NoIndex || c == SymbolGeometry::NoIndex)
        return;
    SymbolPoint const pa = reader.vertex(a), pb = reader.vertex(b), pc = reader.vertex(c);
    if (SymbolHasNaN(pa) || SymbolHasNaN(pb) || SymbolHasNaN(pc))
        return;
    Buffer<SymbolPoint> ring(4);
    ring.add(pa);
    ring.add(pb);
    ring.add(pc);
    ring.add(pa);
    polylines.add(SymbolLine(std::move(ring)));
}

/// Walks the points at spacing s along the line; sink answers false to stop.
template <class Emit> void SymbolWalkSpacing(SymbolLine const& line, double s, Emit&& sink)
{
    std::uint32_t const n = line.size();
    if (n == 0)
        return;
    Vector<3, double> last = line[0];
    if (!sink(last))
        return;
    // Spacing is the straight distance between successive points, not the length along the line.
    // Squares are compared to spare a root at each test.
    double const s2 = s * s;
    for (std::uint32_t k = 1; k < n; ++k)
    {
        Vector<3, double> const a = line[k - 1];
        Vector<3, double> const b = line[k];
        if (!SymbolAllFinite(a) || !SymbolAllFinite(b) || !SymbolAllFinite(last))
            continue;
        // A segment that ends within the spacing yields no point. The last point stays where it
        // is, and the next segment is measured from it.
        if ((b - last).squaredLength() <= s2)
            continue;
        Vector<3, double> const d = b - a;
        double const dd = d.squaredLength();
        Vector<3, double> const u = SymbolUnit(d);
        // A segment without a direction moves nothing.
        if (!(dd > 0.0) || !std::isfinite(dd) || SymbolHasNaN(u))
            continue;
        Vector<3, double> const w = last - a;
        bool const at_start = w[0] == 0.0 && w[1] == 0.0 && w[2] == 0.0;
        if (!at_start && !SymbolAllBelow(d - w, 1e-6) && !SymbolAllBelow(d + w, 1e-6))
        {
            // Finds where a sphere of radius s around the last point leaves the segment's line: q
            // is the foot of the perpendicular and h the way from there. For (0,0), (3,0), (3,10)
            // at spacing 5, the first segment is too short. On the second, q is (3,0) and h is the
            // root of 25 - 9, so the next point is (3,4), followed by (3,9).
            double const t = w.dot(d) / dd;
            Vector<3, double> const q = a + t * d;
            // Rounding can make the radicand slightly negative.
            double const h = std::sqrt(std::max(0.0, s2 - (q - last).squaredLength()));
            last = q + h * u;
            if (!sink(last))
                return;
        }
        // Strictly greater, so an end lying exactly one spacing away is not emitted: a straight
        // line of length 10 at spacing 5 gives the points at 0 and 5.
        while ((b - last).squaredLength() > s2)
        {
            // With a zero spacing next equals last as well, so the check below also keeps that
            // case from looping forever.
            Vector<3, double> const next = last + s * u;
            // Far from the origin a step can be below the coordinates' precision.
            if (next == last)
                break;
            last = next;
            if (!sink(last))
                return;
        }
    }
}
} // namespace

// Appends to polylines without clearing it. The role of count depends on the mode: strips walk
// that many entries and unindexed segments use at most that many vertices, while indexed segments
// and triangles take their number from the geometry itself.
void SymbolGeometry::GeometryPolylines(Geometry const& geometry, Buffer<Line>& polylines, std::uint32_t count)
{
    if (!geometry.isValid())
        return;
    SymbolGeometryReader const reader(geometry);
    if (!reader.hasPositions())
        return;
    // The reserve is capped at 65,536 lines, so a huge count does not claim memory before any
    // vertex has been read.
    polylines.setCapacity(std::max(polylines.capacity(), std::min<std::uint32_t>(count, 1u << 16)));
    std::uint32_t const primitives = geometry.primitiveCount(PrimitiveProperty::LINES);
    bool const indexed = primitives != 0;
    std::uint32_t const vertices = geometry.vertexCount();
    PrimitiveMode const mode = geometry.mode(PrimitiveProperty::LINES);
    switch (mode)
    {
    case PrimitiveMode::LINES:
    {
        auto const segment = [&](std::uint32_t a, std::uint32_t b)
        {
            if (a == NoIndex || b == NoIndex)
                return;
            Point const pa = reader.vertex(a), pb = reader.vertex(b);
            if (SymbolHasNaN(pa) || SymbolHasNaN(pb))
                return;
            Buffer<Point> pair(2);
            pair.add(pa);
            pair.add(pb);
            polylines.add(Line(std::move(pair)));
        };
        if (indexed)
        {
            // The counter has 64 bits because doubling a large 32-bit primitive number would wrap.
            for (std::uint64_t k = 0; k < primitives; ++k)
                segment(reader.entry(2 * k), reader.entry(2 * k + 1));
        }
        else
        {
            std::uint32_t const rows = std::min(count, vertices);
            for (std::uint32_t k = 1; k < rows; ++k)
                segment(k - 1, k);
        }
        break;
    }
    case PrimitiveMode::LINE_STRIP:
    case PrimitiveMode::LINE_STRIP_RESTART:
    {
        Line current;
        auto const close = [&]()
        {
            // The test keeps two breaks in a row, or a break at the start, from adding an empty
            // line.
            if (!current.isEmpty())
                polylines.add(std::move(current));
            current = Line();
        };
        for (std::uint32_t i = 0; i < count; ++i)
        {
            // Entries 0, 1, NoIndex, 2, 3 give two lines of two vertices each. An unreadable
            // vertex breaks the line in the same way.
            std::uint32_t const index = indexed ? reader.entry(i) : (i < vertices ? i : NoIndex);
            Point const p = index == NoIndex ? Point() : reader.vertex(index);
            if (index == NoIndex || SymbolHasNaN(p))
            {
                close();
                continue;
            }
            current.add(p);
        }
        // The last line has no break after it, so it has to be added here.
        close();
        break;
    }
    case PrimitiveMode::TRIANGLES:
        if (indexed)
            for (std::uint64_t t = 0; t < primitives; ++t)
                SymbolAddTriangle(reader, polylines, reader.entry(3 * t), reader.entry(3 * t + 1),
                                  reader.entry(3 * t + 2));
        break;
    case PrimitiveMode::TRIANGLE_STRIP:
    case PrimitiveMode::TRIANGLE_FAN:
    {
        if (!indexed)
            break;
        std::uint32_t const entries = geometry.primitiveIndexCount(PrimitiveProperty::LINES);
        std::uint64_t start = 0;
        for (std::uint32_t const length : reader.runs(entries))
        {
            // Written as i + 2 < length because length - 2 would wrap for runs shorter than two. A
            // run of 5 gives three triangles: 0-1-2, 1-2-3, 2-3-4 as a strip and 0-1-2, 0-2-3,
            // 0-3-4 as a fan.
            for (std::uint32_t i = 0; i + 2 < length; ++i)
            {
                if (mode == PrimitiveMode::TRIANGLE_STRIP)
                    SymbolAddTriangle(reader, polylines, reader.entry(start + i), reader.entry(start + i + 1),
                                      reader.entry(start + i + 2));
                else
                    SymbolAddTriangle(reader, polylines, reader.entry(start), reader.entry(start + i + 1),
                                      reader.entry(start + i + 2));
            }
            // Moves past the whole run, so no triangle joins the end of one run to the start of
            // the next.
            start += length;
        }
        break;
    }
    default:
        break;
    }
}

void SymbolGeometry::RemoveRedundantVertices(Line& line)
{
    if (line.size() < 2)
        return;
    Buffer<Point> v = line.vertices();
    std::uint32_t i = 0;
    while (i + 1 < v.size())
    {
        // Only exact duplicates go. NaN vertices are kept because they mark the gaps in the path.
        if (!SymbolHasNaN(v[i]) && v[i + 1][0] == v[i][0] && v[i + 1][1] == v[i][1] && v[i + 1][2] == v[i][2])
        {
            v.removeAt(i + 1);
            continue;
        }
        // After a removal i stays, so the new neighbour is tested against the same predecessor: 0,
        // 1, 2, 3 along one axis shrinks to 0, 2, 3 and then to 0, 3.
        if (i > 0 && SymbolParallel(v[i] - v[i - 1], v[i + 1] - v[i]))
        {
            v.removeAt(i);
            continue;
        }
        ++i;
    }
    // Vertices are only ever removed, so an equal size means that nothing changed and the line can
    // be left alone.
    if (v.size() != line.size())
        line.setVertices(std::move(v));
}

SymbolGeometry::Line SymbolGeometry::PointsAtSpacing(Line const& line, double spacing, std::uint64_t limit)
{
    Buffer<Point> points;
    // Needs its own test, because the walk hands over the first point before it asks whether to
    // stop.
    if (limit == 0)
        return Line();
    SymbolWalkSpacing(line, spacing,
                      [&](Vector<3, double> const& p)
                      {
                          points.add(Point(p));
                          return points.size() < limit;
                      });
    return Line(std::move(points));
}

// Uses the same walk as PointsAtSpacing(), so equal arguments give exactly the number of points
// that function would return, without storing them.
std::uint64_t SymbolGeometry::CountPointsAtSpacing(Line const& line, double spacing, std::uint64_t limit)
{
    std::uint64_t count = 0;
    if (limit == 0)
        return 0;
    SymbolWalkSpacing(line, spacing,
                      [&](Vector<3, double> const&)
                      {
                          ++count;
                          return count < limit;
                      });
    return count;
}

// Picks an axis across the path's main extent, so that the cross product with the tangent rarely
// vanishes. Extents (10, 5, 3) give z, since 125 > 9; (2, 1, 20) give y and (1, 2, 20) give x.
// Without valid bounds the extents stay zero and x is returned.
Vector<3, double> SymbolGeometry::ChooseUpVector(Line const& path)
{
    Bounds<3, double> const& box = path.getBounds();
    Vector<3, double> e(0.0, 0.0, 0.0);
    if (box.isValid())
        e = box.maximum() - box.minimum();
    if (e[0] * e[0] + e[1] * e[1] > e[2] * e[2])
        return Vector<3, double>(0.0, 0.0, 1.0);
    if (e[0] * e[0] > e[1] * e[1])
        return Vector<3, double>(0.0, 1.0, 0.0);
    return Vector<3, double>(1.0, 0.0, 0.0);
}

// Sets a copy of the profile, the ring, at each usable path vertex and joins it to the previous
// ring with two triangles per profile edge. It appends to both buffers and numbers the triangles
// from the start of vertices, so several paths can share one mesh.
void SymbolGeometry::SweepProfile(Buffer<Triangle>& triangles, Buffer<Point>& vertices, Line const& profile,
                                  Line const& path, Vector<3, double> const& up, bool closed_loop,
                                  Matrix<double, 4, 4> const& inverse_world)
{
    std::uint32_t const n = path.size();
    if (n < 2)
        return;
    Buffer<Point> previous;
    Vector<3, double> side;
    bool side_set = false;
    // The offsets turn with the geometry's own frame: rotation and scale of the inverse, no translation.
    auto const local = [&inverse_world](Vector<3, double> const& v)
    {
        // The matrix is read column by column; entries 12 to 14, the translation, are left out
        // because offsets are directions and not positions.
        Matrix<double, 4, 4> const& m = inverse_world;
        return Vector<3, double>(m[0] * v[0] + m[4] * v[1] + m[8] * v[2], m[1] * v[0] + m[5] * v[1] + m[9] * v[2],
                                 m[2] * v[0] + m[6] * v[1] + m[10] * v[2]);
    };
    for (std::uint32_t j = 0; j < n; ++j)
    {
        Vector<3, double> const p = path[j];
        if (SymbolHasNaN(p))
        {
            // An empty previous ring means there is nothing to join to, so no faces bridge the
            // gap.
            previous.clear();
            continue;
        }
        Vector<3, double> tangent, incoming;
        bool sharp = false;
        // In a closed loop the last vertex repeats the first. Both ends take the tangent between
        // the last and the first segment, so their rings coincide and the seam closes.
        if (closed_loop && (j == 0 || j == n - 1))
        {
            Vector<3, double> const a = SymbolUnit(path[n - 1] - path[n - 2]);
            Vector<3, double> const b = SymbolUnit(path[1] - path[0]);
            tangent = SymbolUnit(a + b);
            sharp = a.dot(b) < 0.0;
            incoming = a;
        }
        else if (!previous.isEmpty() && j > 0)
        {
            Vector<3, double> const in = SymbolUnit(p - path[j - 1]);
            // A vertex before a gap (a NaN vertex) ends its piece of the path like the last vertex does.
            if (j < n - 1 && !SymbolHasNaN(path[j + 1]))
            {
                Vector<3, double> const out = SymbolUnit(path[j + 1] - p);
                tangent = SymbolUnit(in + out);
                sharp = in.dot(out) < 0.0;
            }
            else
                tangent = in;
            incoming = in;
        }
        else
        {
            // The last vertex without a ring before it has no vertex after it: it uses its incoming segment.
            tangent = j + 1 < n ? SymbolUnit(path[j + 1] - p) : SymbolUnit(p - path[j - 1]);
            // Makes the cosine below 1 and so the factor m 1: an open start is not widened.
            incoming = tangent;
        }
        // Happens for a segment without length or an exact reversal, where the two directions
        // cancel out. The previous ring is kept, so the next ring joins across this vertex.
        if (SymbolHasNaN(tangent))
            continue;

        Vector<3, double> s = SymbolUnit(tangent.cross(up));
        // The tangent runs along up here. Reusing the last side keeps the ring from twisting;
        // without one, up's components are rotated, so (0, 0, 1) gives (0, 1, 0).
        if (SymbolHasNaN(s))
            s = side_set ? side : Vector<3, double>(up[1], up[2], up[0]);
        // For a path along y with up along z, s is x and u is -z.
        Vector<3, double> const u = SymbolUnit(tangent.cross(s));
        side = s;
        side_set = true;

        // c is the cosine of half the turn. Widening the ring keeps the profile's width through a
        // bend: a straight path gives m = 1, and a right angle, with c * c = 0.5, gives 1.414, the
        // exact mitre.
        double const c = incoming.dot(tangent);
        double m = std::sqrt(4.0 * (1.0 - c * c) * (1.0 - c * c) + 1.0);
        // Beyond a right angle the factor falls again, from 1.414 towards 0.894 near a reversal,
        // so sharp corners do not grow into spikes. Both formulas agree at 90 degrees.
        if (sharp)
            m = 2.0 / m;

        Buffer<Point> ring(profile.size());
        for (Point const& q : profile.vertices())
        {
            Vector<3, double> const o = q[0] * s + q[1] * u + q[2] * tangent;
            ring.add(Point(p + (m * q.length()) * local(SymbolUnit(o))));
        }
        if (!previous.isEmpty() && profile.size() > 1)
        {
            for (std::uint32_t k = 0; k + 1 < ring.size(); ++k)
            {
                // Each face gets four vertices of its own, shared with no other face: a profile of
                // 5 points adds 16 vertices and 8 triangles per path step.
                std::uint32_t const base = vertices.size();
                vertices.add(previous[k]);
                vertices.add(ring[k]);
                vertices.add(ring[k + 1]);
                vertices.add(previous[k + 1]);
                triangles.add(Triangle(base, base + 1, base + 2));
                triangles.add(Triangle(base, base + 2, base + 3));
            }
        }
        previous = std::move(ring);
    }
}

void SymbolGeometry::ExtrudeGeometry(Geometry const& geometry, Line const& profile,
                                     Matrix<double, 4, 4> const& model_transform)
{
    if (!geometry.isValid() || !geometry.hasVertexProperty(VertexProperty::POSITION))
        return;
    Vector<3, double> const stored_up = geometry.upVector();
    bool const closed_loop = geometry.isClosedLoop();
    std::uint32_t const primitives = geometry.primitiveCount(PrimitiveProperty::LINES);
    Buffer<Line> polylines;
    GeometryPolylines(geometry, polylines, primitives != 0 ? primitives : geometry.vertexCount());

    Matrix<double, 4, 4> const world = model_transform * geometry.getTransform();
    // The sweep runs in the geometry's own coordinates while the profile has world size. With a
    // uniform world scale of 2 the inverse halves the offsets, so the profile keeps its size once
    // the transform is applied.
    Matrix<double, 4, 4> const inverse = world.invert();
    Buffer<Triangle> triangles;
    Buffer<Point> vertices;
    for (Line& line : polylines)
    {
        RemoveRedundantVertices(line);
        // A NaN up vector counts as unset, and each line then gets one that suits its own extents.
        Vector<3, double> const up = SymbolHasNaN(stored_up) ? ChooseUpVector(line) : stored_up;
        SweepProfile(triangles, vertices, profile, line, up, closed_loop, inverse);
    }

    // The solid block: from its offset on, grown to the output's size, rewritten from its first row.
    std::uint32_t const n = vertices.size();
    std::uint32_t offset = geometry.solidVertexOffset();
    std::uint32_t reserved = geometry.solidVertexReservedCount();
    std::uint32_t const before = geometry.vertexCount();
    if (offset == NoIndex || offset > before)
    {
        // Unset, or past the vertices (a damaged file): the block starts after the vertices.
        offset = before;
        reserved = 0;
        geometry.setSolidVertexOffsetValue(offset);
    }
    // The reserve cannot reach past the existing vertices: with 100 vertices, offset 60 and
    // reserve 50 it becomes 40. An output of 48 vertices then adds 8 rows at 100.
    if (reserved > before - offset)
        reserved = before - offset;
    if (reserved < n)
    {
        geometry.addVertices(offset + reserved, n - reserved);
        reserved = n;
    }
    // A smaller output keeps the larger reserve and lowers only the count, so a later extrusion
    // can use those rows again.
    geometry.setSolidVertexReservedValue(reserved);
    geometry.setSolidVertexCountValue(n);
    TableColumn& positions = geometry.column(VertexProperty::POSITION);
    // Worked out after addVertices(), so that a change of the rows made there is taken into
    // account.
    std::uint64_t const first_row = std::uint64_t(geometry.vertexOffset()) + offset;
    for (std::uint32_t k = 0; k < n; ++k)
    {
        std::uint64_t const row = first_row + k;
        if (row >= positions.size())
            break;
        for (std::uint32_t c = 0; c < 3; ++c)
            positions.set(static_cast<std::uint32_t>(row), c, vertices[k][c]);
    }

    // The solid triangles follow the line entries; the range's rows are made before they are written.
    std::uint32_t const start =
        geometry.indexOffset(PrimitiveProperty::LINES) + geometry.primitiveIndexCount(PrimitiveProperty::LINES);
    geometry.setPrimitiveMode(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES);
    // Set even without triangles: a size of 0 keeps an earlier extrusion's triangles from
    // remaining in the range.
    geometry.setPrimitiveRange(PrimitiveProperty::SOLID, start, triangles.size());
    // The first row is asked for after the range is set and is not assumed to equal start.
    std::uint32_t const s = geometry.optimizedPrimitiveDef(PrimitiveProperty::SOLID);
    // Turns the sweep's own numbering into absolute rows, the reverse of what the reader's entry()
    // does. With block offset 60 and vertex offset 100, triangle 0, 1, 2 is stored as 160, 161,
    // 162.
    std::uint32_t const shift = offset + geometry.vertexOffset();
    if (!triangles.isEmpty())
    {
        TableColumn& indices = geometry.primitiveColumn();
        for (std::uint32_t t = 0; t < triangles.size(); ++t)
        {
            Triangle const& tri = triangles[t];
            // One missing corner voids all three entries. Adding the shift to NoIndex would turn
            // the marker into an ordinary-looking row.
            bool const broken = tri[0] == NoIndex || tri[1] == NoIndex || tri[2] == NoIndex;
            for (std::uint32_t i = 0; i < 3; ++i)
            {
                std::uint64_t const row = std::uint64_t(s) + 3ull * t + i;
                if (row >= indices.size())
                    break;
                std::uint32_t const value = broken ? NoIndex : tri[i] + shift;
                indices.set(static_cast<std::uint32_t>(row), 0, value);
            }
        }
    }
    // The update calls come after the last write to both columns, so they work on finished data.
    geometry.updateVertexColumns(true, true);
    geometry.updateSolidVertexColumns(true, true);
    geometry.updatePrimitiveColumns(true);
    geometry.updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
