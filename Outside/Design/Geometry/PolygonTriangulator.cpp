/*
 * Fills index outlines with triangles by ear clipping, in the plane or in space, and offers a
 * plain fan that reads no positions. Both Triangulate overloads copy the points into a working
 * plane and hand it to an EarClipper, which splits the outline into rings, tells regions from
 * holes by the sign of their area and clips one region at a time. Holes are first spliced into
 * their region's boundary through corridors, so the clipping loop walks a single cycle of nodes.
 * Point numbers pass unchanged from outline to result, whatever is done to the coordinates in
 * between.
 */
#include "Outside/Design/Geometry/PolygonTriangulator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace KALTO
{
namespace
{
struct EarPoint
{
    double x = 0;
    double y = 0;
};

bool operator==(EarPoint const& a, EarPoint const& b)
{
    return a.x == b.x && a.y == b.y;
}

/// Twice the signed area of the triangle o, a, b: positive when it turns counter-clockwise.
double EarCross(EarPoint const& o, EarPoint const& a, EarPoint const& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

/// Collinear within rounding: the cross product is tiny against the two edge lengths.
bool EarCollinear(EarPoint const& a, EarPoint const& b, EarPoint const& c)
{
    // The bound grows with both lengths, so it limits the sine of the turning angle and does not
    // depend on the scale of the points. A zero-length edge makes both sides 0 and therefore
    // counts as collinear.
    double const ab = std::hypot(b.x - a.x, b.y - a.y);
    double const bc = std::hypot(c.x - b.x, c.y - b.y);
    return std::abs(EarCross(a, b, c)) <= 1e-12 * ab * bc;
}

/// One node of the ring being clipped: a doubly linked list inside a vector.
struct EarNode
{
    std::uint32_t index = 0;
    EarPoint p;
    // Links are positions in the node vector, not pointers: adding nodes may move the vector's
    // storage, and positions survive that.
    std::uint32_t prev = 0;
    std::uint32_t next = 0;
};

struct EarRing
{
    std::vector<std::uint32_t> indices;
    double area = 0; ///< signed, in the working plane
};

class EarClipper
{
  public:
    EarClipper(std::vector<EarPoint> const& points, Buffer<std::uint32_t>& out) : m_points(points), m_out(out) {}

    void run(Buffer<std::uint32_t> const& outline)
    {
        std::vector<EarRing> rings = splitRings(outline);
        if (rings.empty())
            return;
        // The ring of largest area bounds a region whatever way it turns: the others are read against it.
        std::size_t largest = 0;
        // The comparison is strict, so among rings of equal size the first one listed sets the
        // direction in which regions turn.
        for (std::size_t i = 1; i < rings.size(); ++i)
        {
            if (std::abs(rings[i].area) > std::abs(rings[largest].area))
                largest = i;
        }
        if (rings[largest].area < 0)
        {
            // Mirror the working plane: regions then turn counter-clockwise. A triangle clipped
            // counter-clockwise in the mirror turns like the largest ring in the caller's plane.
            for (EarPoint& point : m_points)
                point.y = -point.y;
            for (EarRing& ring : rings)
                ring.area = -ring.area;
        }

        // The largest ring now has a positive area and splitRings lets no zero area through, so
        // the sign alone sorts the rings.
        std::vector<std::size_t> outers;
        std::vector<std::size_t> holes;
        for (std::size_t i = 0; i < rings.size(); ++i)
            (rings[i].area > 0 ? outers : holes).push_back(i);

        std::vector<std::vector<std::size_t>> holes_of(rings.size());
        for (std::size_t const hole : holes)
        {
            // The value rings.size() stands for no region found, as it is one past the last valid
            // ring number.
            std::size_t best = rings.size();
            for (std::size_t const outer : outers)
            {
                // The smallest region around the hole gets it. With nested regions of area 100 and
                // 9 both containing the hole, it is cut from the one of 9.
                if (containsRing(rings[outer], rings[hole]) &&
                    (best == rings.size() || rings[outer].area < rings[best].area))
                    best = outer;
            }
            if (best == rings.size())
            {
                // A hole of nothing: filled on its own, turned like the regions.
                std::reverse(rings[hole].indices.begin(), rings[hole].indices.end());
                // Reversing the points flips the sign of the shoelace sum, so the stored area has
                // to follow: the size comparison above relies on outers having positive areas.
                // Being an outer from here on, the ring can also receive holes read after it.
                rings[hole].area = -rings[hole].area;
                outers.push_back(hole);
            }
            else
                holes_of[best].push_back(hole);
        }

        for (std::size_t const outer : outers)
            clipRegion(rings[outer], holes_of[outer], rings);
    }

  private:
    // A copy of the caller's points, because run() may mirror them. The mirroring is not undone,
    // so a clipper is meant for one run.
    std::vector<EarPoint> m_points;
    Buffer<std::uint32_t>& m_out;
    std::vector<EarNode> m_nodes;

    // Guards the access to m_points: an outline index enters a ring only after passing this test,
    // so later code reads ring points without checking again.
    [[nodiscard]] bool usable(std::uint32_t index) const
    {
        return index < m_points.size() && std::isfinite(m_points[index].x) && std::isfinite(m_points[index].y);
    }

    [[nodiscard]] std::vector<EarRing> splitRings(Buffer<std::uint32_t> const& outline) const
    {
        std::vector<EarRing> rings;
        EarRing ring;
        auto finish = [&]()
        {
            std::vector<std::uint32_t>& indices = ring.indices;
            // Positions are compared, not indices, so a ring also closes when its last point is a
            // different index on the same spot.
            while (indices.size() > 1 && m_points[indices.back()] == m_points[indices.front()])
                indices.pop_back();
            if (indices.size() >= 3)
            {
                // Shoelace sum, positive for counter-clockwise rings. The unit square (0,0),
                // (1,0), (1,1), (0,1) adds 0 + 1 + 1 + 0 = 2, which gives an area of 1.
                double twice = 0;
                for (std::size_t i = 0; i < indices.size(); ++i)
                {
                    EarPoint const& a = m_points[indices[i]];
                    EarPoint const& b = m_points[indices[(i + 1) % indices.size()]];
                    twice += a.x * b.y - b.x * a.y;
                }
                ring.area = twice / 2;
                // A ring of zero area has no direction to sort it by, and a sum that overflowed
                // cannot be compared with the others.
                if (ring.area != 0 && std::isfinite(ring.area))
                    rings.push_back(std::move(ring));
            }
            // Needed on both paths: a rejected ring still holds its points, and one that was moved
            // from is in an unspecified state.
            ring = EarRing();
        };
        for (std::uint32_t const index : outline)
        {
            // Tested ahead of usable(), which would take the break for an index past the end and
            // run two rings together.
            if (index == PolygonTriangulator::ring_break)
            {
                finish();
                continue;
            }
            if (!usable(index))
                continue;
            // The comparison is with the last point kept, so repeats separated by skipped points
            // are dropped as well. The edges built later therefore start out with a nonzero
            // length.
            if (!ring.indices.empty() && m_points[ring.indices.back()] == m_points[index])
                continue;
            ring.indices.push_back(index);
        }
        finish();
        return rings;
    }

    /// 1 strictly inside, 0 on the boundary, -1 outside (crossing count of a ray towards +x).
    [[nodiscard]] int pointInRing(EarPoint const& p, EarRing const& ring) const
    {
        bool inside = false;
        std::size_t const n = ring.indices.size();
        // j trails i by one and starts at the last point, so the closing edge is tested too. Rings
        // hold at least three points, which keeps n - 1 from wrapping.
        for (std::size_t i = 0, j = n - 1; i < n; j = i++)
        {
            EarPoint const& a = m_points[ring.indices[i]];
            EarPoint const& b = m_points[ring.indices[j]];
            if (EarCross(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
                std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y))
                return 0;
            // An end exactly at the height of p counts as below it, so a ray through a vertex is
            // not counted twice where the ring passes through. The first condition also rules out
            // horizontal edges, which keeps the division away from zero.
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
        return inside ? 1 : -1;
    }

    /// The hole's first point off the outer boundary decides; a hole lying on it everywhere counts as inside.
    [[nodiscard]] bool containsRing(EarRing const& outer, EarRing const& hole) const
    {
        for (std::uint32_t const index : hole.indices)
        {
            int const where = pointInRing(m_points[index], outer);
            if (where != 0)
                return where > 0;
        }
        return true;
    }

    // Growing the vector may move its storage: references into m_nodes must not be held across
    // this call. The new node has no links yet, its prev and next both being 0 until the caller
    // sets them.
    std::uint32_t addNode(std::uint32_t index)
    {
        EarNode node;
        node.index = index;
        node.p = m_points[index];
        m_nodes.push_back(node);
        return static_cast<std::uint32_t>(m_nodes.size() - 1);
    }

    /// Links the ring's points into a cycle and returns its first node.
    std::uint32_t linkRing(EarRing const& ring)
    {
        // The new nodes lie side by side from here on, so neighbours follow from the position and
        // just the two ends need wrapping. An empty ring would break this; splitRings keeps none.
        std::uint32_t const first = static_cast<std::uint32_t>(m_nodes.size());
        for (std::uint32_t const index : ring.indices)
            addNode(index);
        std::uint32_t const last = static_cast<std::uint32_t>(m_nodes.size() - 1);
        for (std::uint32_t i = first; i <= last; ++i)
        {
            m_nodes[i].prev = i == first ? last : i - 1;
            m_nodes[i].next = i == last ? first : i + 1;
        }
        return first;
    }

    /// Whether the point lies inside the corner at node a (counter-clockwise boundary).
    [[nodiscard]] bool locallyInside(std::uint32_t a, EarPoint const& m) const
    {
        EarNode const& node = m_nodes[a];
        EarPoint const& prev = m_nodes[node.prev].p;
        EarPoint const& next = m_nodes[node.next].p;
        bool const left_of_in = EarCross(prev, node.p, m) >= 0;
        bool const left_of_out = EarCross(node.p, next, m) >= 0;
        // At a convex corner the point must be left of both edges. At a reflex corner the outside
        // is just the wedge right of both, so being left of either one is enough.
        return EarCross(prev, node.p, next) >= 0 ? (left_of_in && left_of_out) : (left_of_in || left_of_out);
    }

    /// Joins a hole (clockwise) to the region's boundary by a corridor from its rightmost point to a boundary
    /// point it sees; false when no boundary lies to its right.
    bool bridgeHole(std::uint32_t outer, std::uint32_t hole)
    {
        // From the rightmost point a ray towards +x leaves the hole at once, so the hole's own
        // edges cannot block it. Among points equally far right the lowest is taken.
        std::uint32_t m = hole;
        for (std::uint32_t n = m_nodes[hole].next; n != hole; n = m_nodes[n].next)
        {
            if (m_nodes[n].p.x > m_nodes[m].p.x ||
                (m_nodes[n].p.x == m_nodes[m].p.x && m_nodes[n].p.y < m_nodes[m].p.y))
                m = n;
        }
        EarPoint const mp = m_nodes[m].p;

        // The nearest boundary edge that a ray from m towards +x meets from the inside.
        double best_x = std::numeric_limits<double>::infinity();
        std::uint32_t candidate = 0xFFFFFFFFu;
        std::uint32_t a = outer;
        do
        {
            std::uint32_t const b = m_nodes[a].next;
            EarPoint const& pa = m_nodes[a].p;
            EarPoint const& pb = m_nodes[b].p;
            // On a counter-clockwise boundary the inside lies left of an upward edge, so downward
            // edges would be met from outside and are passed over. Requiring pa.y < pb.y also
            // skips horizontal edges and keeps the division below away from zero.
            if (pa.y <= mp.y && mp.y <= pb.y && pa.y < pb.y)
            {
                // For the edge (4,0) to (6,2) and m at (0,1) this gives 4 + 1 * 2 / 2 = 5. The hit
                // is (5,1), and the candidate becomes the edge's end further right, (6,2).
                double const x = pa.x + (mp.y - pa.y) * (pb.x - pa.x) / (pb.y - pa.y);
                if (x >= mp.x && x < best_x)
                {
                    best_x = x;
                    if (x == pa.x && mp.y == pa.y)
                        candidate = a;
                    else if (x == pb.x && mp.y == pb.y)
                        candidate = b;
                    else
                        candidate = pa.x > pb.x ? a : b;
                }
            }
            a = b;
        } while (a != outer);
        if (candidate == 0xFFFFFFFFu)
            return false;

        // A boundary point inside the triangle m, hit, candidate would block the view: the one nearest in
        // angle to the ray is seen from m.
        EarPoint const hit{best_x, mp.y};
        EarPoint const cp = m_nodes[candidate].p;
        // When the ray ends exactly on a boundary point, nothing nearer was met on the way and
        // that point is taken as it is.
        if (!(cp == hit))
        {
            // The side decides the order of the corners below: the three cross products mean
            // inside only when the triangle is walked counter-clockwise, which is m, hit,
            // candidate above the ray and m, candidate, hit below it.
            bool const up = cp.y > mp.y;
            double best_tan = std::abs(cp.y - mp.y) / (cp.x - mp.x);
            double best_distance = std::hypot(cp.x - mp.x, cp.y - mp.y);
            std::uint32_t n = outer;
            do
            {
                EarPoint const& p = m_nodes[n].p;
                bool const in_triangle =
                    p.x >= mp.x && p.x <= std::max(best_x, cp.x) && !(p == cp) &&
                    (up ? (EarCross(mp, hit, p) >= 0 && EarCross(hit, cp, p) >= 0 && EarCross(cp, mp, p) >= 0)
                        : (EarCross(mp, cp, p) >= 0 && EarCross(cp, hit, p) >= 0 && EarCross(hit, mp, p) >= 0));
                // Points straight above or below m are left out, since the slope would divide by
                // zero.
                if (in_triangle && p.x > mp.x)
                {
                    // Continuing the example, (6,2) has the slope 1 / 6. A boundary point at
                    // (4,1.5) lies in the triangle with 0.5 / 4 = 0.125, so it replaces the
                    // candidate. On equal slopes the nearer point wins, as it hides the other.
                    double const tan = std::abs(p.y - mp.y) / (p.x - mp.x);
                    double const distance = std::hypot(p.x - mp.x, p.y - mp.y);
                    if (tan < best_tan || (tan == best_tan && distance < best_distance))
                    {
                        best_tan = tan;
                        best_distance = distance;
                        candidate = n;
                    }
                }
                n = m_nodes[n].next;
            } while (n != outer);
        }
        // Earlier corridors leave several nodes on one point: take the one whose corner opens towards m.
        std::uint32_t target = candidate;
        std::uint32_t n = outer;
        do
        {
            if (m_nodes[n].p == m_nodes[candidate].p && locallyInside(n, mp))
            {
                target = n;
                break;
            }
            n = m_nodes[n].next;
        } while (n != outer);

        // The corridor is walked twice, so both of its ends need a second node. Afterwards the
        // cycle runs target, m, round the hole to m_prev, m2, t2, t_next. The old neighbours
        // m_prev and t_next are read before the links to them are overwritten.
        std::uint32_t const m2 = addNode(m_nodes[m].index);
        std::uint32_t const t2 = addNode(m_nodes[target].index);
        std::uint32_t const m_prev = m_nodes[m].prev;
        std::uint32_t const t_next = m_nodes[target].next;
        m_nodes[target].next = m;
        m_nodes[m].prev = target;
        m_nodes[m_prev].next = m2;
        m_nodes[m2].prev = m_prev;
        m_nodes[m2].next = t2;
        m_nodes[t2].prev = m2;
        m_nodes[t2].next = t_next;
        m_nodes[t_next].prev = t2;
        return true;
    }

    // An ear is a strictly convex corner whose triangle holds no other node of the cycle, not even
    // on its border. The count must match the cycle's present length, because it bounds the walk.
    [[nodiscard]] bool isEar(std::uint32_t b, std::uint32_t count) const
    {
        EarNode const& node = m_nodes[b];
        EarPoint const& pa = m_nodes[node.prev].p;
        EarPoint const& pb = node.p;
        EarPoint const& pc = m_nodes[node.next].p;
        if (EarCross(pa, pb, pc) <= 0 || EarCollinear(pa, pb, pc))
            return false;
        double const min_x = std::min({pa.x, pb.x, pc.x});
        double const max_x = std::max({pa.x, pb.x, pc.x});
        double const min_y = std::min({pa.y, pb.y, pc.y});
        double const max_y = std::max({pa.y, pb.y, pc.y});
        std::uint32_t n = m_nodes[node.next].next;
        // The corner's own three nodes are left out by starting past the next one and making count
        // - 3 steps.
        for (std::uint32_t i = 3; i < count; ++i, n = m_nodes[n].next)
        {
            EarPoint const& p = m_nodes[n].p;
            // The box test spares most distant points the cross products. Nodes on the corner's
            // own points must not block it: corridors put two nodes on one spot, and the twin
            // would otherwise reject good ears.
            if (p.x < min_x || p.x > max_x || p.y < min_y || p.y > max_y || p == pa || p == pb || p == pc)
                continue;
            if (EarCross(pa, pb, p) >= 0 && EarCross(pb, pc, p) >= 0 && EarCross(pc, pa, p) >= 0)
                return false;
        }
        return true;
    }

    // The node keeps its place in m_nodes and its own links, so the positions of the others stay
    // valid.
    void unlink(std::uint32_t n)
    {
        m_nodes[m_nodes[n].prev].next = m_nodes[n].next;
        m_nodes[m_nodes[n].next].prev = m_nodes[n].prev;
    }

    void emitTriangle(std::uint32_t b)
    {
        m_out.add(m_nodes[m_nodes[b].prev].index);
        m_out.add(m_nodes[b].index);
        m_out.add(m_nodes[m_nodes[b].next].index);
    }

    // Clips one region into m_out. The holes come by value because they are sorted here, and the
    // node list is rebuilt from scratch for each region.
    void clipRegion(EarRing const& outer, std::vector<std::size_t> holes, std::vector<EarRing> const& rings)
    {
        m_nodes.clear();
        std::uint32_t start = linkRing(outer);
        std::uint32_t count = static_cast<std::uint32_t>(outer.indices.size());

        // Holes are joined from right to left, so that no later corridor crosses an earlier one.
        auto right_of = [&](std::size_t ring)
        {
            double x = -std::numeric_limits<double>::infinity();
            for (std::uint32_t const index : rings[ring].indices)
                x = std::max(x, m_points[index].x);
            return x;
        };
        std::sort(holes.begin(), holes.end(), [&](std::size_t a, std::size_t b) { return right_of(a) > right_of(b); });
        for (std::size_t const hole : holes)
        {
            std::uint32_t const first = linkRing(rings[hole]);
            // A corridor adds two nodes to those of the hole: a square with a square hole makes 4
            // + 4 + 2 = 10. If no bridge is found, the hole's nodes stay unlinked and the count
            // must not include them.
            if (bridgeHole(start, first))
                count += static_cast<std::uint32_t>(rings[hole].indices.size()) + 2;
        }

        std::uint32_t node = start;
        // Counts the nodes tried in a row without success. Reaching count means that a whole turn
        // changed nothing, so any removal has to reset it.
        std::uint32_t stalled = 0;
        while (count > 3)
        {
            std::uint32_t const next = m_nodes[node].next;
            if (m_nodes[node].p == m_nodes[next].p)
            {
                // A zero-length edge adds nothing to fill.
                unlink(node);
                --count;
                node = next;
                stalled = 0;
                continue;
            }
            if (isEar(node, count))
            {
                emitTriangle(node);
                unlink(node);
                --count;
                node = next;
                stalled = 0;
                continue;
            }
            node = next;
            if (++stalled < count)
                continue;

            // A whole turn without an ear: drop straight and backtracking points first, then, for rings that
            // cross themselves, clip any convex corner so that the work ends.
            bool dropped = false;
            // Moving node along with each removal keeps it on a linked node, from which the main
            // loop resumes.
            for (std::uint32_t i = 0, n = node; i < count && count > 3; ++i)
            {
                std::uint32_t const after = m_nodes[n].next;
                if (EarCollinear(m_nodes[m_nodes[n].prev].p, m_nodes[n].p, m_nodes[after].p))
                {
                    unlink(n);
                    --count;
                    dropped = true;
                    node = after;
                }
                n = after;
            }
            if (!dropped)
            {
                std::uint32_t i = 0;
                for (; i < count; ++i, node = m_nodes[node].next)
                {
                    EarNode const& corner = m_nodes[node];
                    if (EarCross(m_nodes[corner.prev].p, corner.p, m_nodes[corner.next].p) > 0)
                        break;
                }
                // No corner turns counter-clockwise any more, so no triangle could have the right
                // direction; the rest is left unfilled.
                if (i == count)
                    return;
                std::uint32_t const after = m_nodes[node].next;
                emitTriangle(node);
                unlink(node);
                --count;
                node = after;
            }
            stalled = 0;
        }
        // The last three nodes need no search for an ear, just the check that they form a real
        // triangle in the right direction. A square thus ends with 4 - 2 = 2 triangles.
        if (count == 3)
        {
            EarNode const& corner = m_nodes[node];
            if (EarCross(m_nodes[corner.prev].p, corner.p, m_nodes[corner.next].p) > 0 &&
                !EarCollinear(m_nodes[corner.prev].p, corner.p, m_nodes[corner.next].p))
                emitTriangle(node);
        }
    }
};
} // namespace

Buffer<std::uint32_t> PolygonTriangulator::Triangulate(Buffer<Vector<2, double>> const& points,
                                                       Buffer<std::uint32_t> const& outline)
{
    std::vector<EarPoint> plane(points.size());
    // Points are copied one for one, unusable ones included, so that outline indices address the
    // plane directly.
    for (std::size_t i = 0; i < plane.size(); ++i)
        plane[i] = EarPoint{points[i][0], points[i][1]};
    Buffer<std::uint32_t> triangles;
    EarClipper(plane, triangles).run(outline);
    return triangles;
}

Buffer<std::uint32_t> PolygonTriangulator::Triangulate(Buffer<Vector<3, double>> const& points,
                                                       Buffer<std::uint32_t> const& outline)
{
    // Newell's normal over every ring: its largest component names the axis the rings are seen along.
    double normal[3] = {0, 0, 0};
    // The break value doubles as the mark for a ring without points so far. No usable index can be
    // confused with it, since breaks are handled before the points.
    std::uint32_t first = ring_break;
    std::uint32_t previous = ring_break;
    auto usable = [&](std::uint32_t index)
    {
        return index < points.size() && std::isfinite(points[index][0]) && std::isfinite(points[index][1]) &&
               std::isfinite(points[index][2]);
    };
    auto add_edge = [&](std::uint32_t a, std::uint32_t b)
    {
        Vector<3, double> const& p = points[a];
        Vector<3, double> const& q = points[b];
        // Summed over a closed ring, each component is twice the signed area seen along that axis.
        // For (0,0,0), (1,0,0), (1,1,0) the closing edge alone adds (1 - 0) * (1 + 0) = 1 to
        // normal[2], twice the area of 0.5.
        normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
        normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
        normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
    };
    for (std::uint32_t const index : outline)
    {
        if (index == ring_break)
        {
            if (first != ring_break)
                add_edge(previous, first);
            first = previous = ring_break;
            continue;
        }
        if (!usable(index))
            continue;
        if (first == ring_break)
            first = index;
        else
            add_edge(previous, index);
        previous = index;
    }
    if (first != ring_break)
        add_edge(previous, first);

    // Looking along the largest component flattens the rings least. Ties keep the axis chosen
    // earlier, z first of all.
    unsigned axis = 2;
    if (std::abs(normal[0]) > std::abs(normal[axis]))
        axis = 0;
    if (std::abs(normal[1]) > std::abs(normal[axis]))
        axis = 1;
    // Written as a negation so that a NaN, which fails every comparison, also ends here.
    if (!(std::abs(normal[axis]) > 0))
        return {};
    // Taking the axes in cyclic order (z gives x, y; x gives y, z; y gives z, x) keeps a ring that
    // turns counter-clockwise about the positive axis counter-clockwise in the plane.
    unsigned const u = (axis + 1) % 3;
    unsigned const v = (axis + 2) % 3;
    std::vector<EarPoint> plane(points.size());
    for (std::size_t i = 0; i < plane.size(); ++i)
        plane[i] = EarPoint{points[i][u], points[i][v]};
    Buffer<std::uint32_t> triangles;
    EarClipper(plane, triangles).run(outline);
    return triangles;
}

Buffer<std::uint32_t> PolygonTriangulator::Fan(Buffer<std::uint32_t> const& outline)
{
    Buffer<std::uint32_t> triangles;
    std::vector<std::uint32_t> ring;
    auto finish = [&]()
    {
        while (ring.size() > 1 && ring.back() == ring.front())
            ring.pop_back();
        // The ring 4, 5, 6, 7 gives 4, 5, 6 and 4, 6, 7. Writing the bound as i + 1 keeps rings of
        // fewer than three indices, even an empty one, out of the loop without an unsigned wrap.
        for (std::size_t i = 1; i + 1 < ring.size(); ++i)
        {
            triangles.add(ring[0]);
            triangles.add(ring[i]);
            triangles.add(ring[i + 1]);
        }
        ring.clear();
    };
    for (std::uint32_t const index : outline)
    {
        if (index == ring_break)
            finish();
        else if (ring.empty() || ring.back() != index)
            ring.push_back(index);
    }
    finish();
    return triangles;
}
} // namespace KALTO
