// Shape edits of geometries: flipping, smoothing with a kept original, closing holes, slicing into polylines
// and polar positions. Rows are read and written through the geometry's own members only.
#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Model.h"

#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

namespace KALTO
{
namespace
{
// Edits geometries in place and extracts cut lines from triangle meshes. Shape edits read a mesh's
// rows into plain point vectors, compute there and write the result back, starting from the
// geometry's vertexOffset() because its rows may begin partway into a shared table. Smoothing and
// hole filling first merge vertices at equal positions into groups, so seams do not tear or count
// as holes. State that must outlast a call lives with the geometry itself: a column with the
// unsmoothed positions, a column marking fill centres, and a closed-solid cell. Undoing an edit
// depends on those columns, so they must be written along with the edit.
constexpr TypeInfo ShapingDouble3{24, 8, 3, true, false, true};

// Puts the message under the shared "Geometry Error" caption. Being noreturn, it lets callers use
// it as a guard without a return after it.
[[noreturn]] void ThrowShapingError(char const* english)
{
    throw Exception(TranslatedString(Translator::DefaultLabel("Geometry Error"), "Geometry Error"),
                    TranslatedString(Translator::DefaultLabel(english), english), false);
}

using ShapingPoint = Vector<3, double>;

/// The geometry's rows of the column start at offset (its first vertex in the tree's table).
std::vector<ShapingPoint> ReadShapingPoints(TableColumn const& column, std::uint32_t offset, std::uint32_t count)
{
    // Points start at zero, so rows beyond the column's end and components the column lacks come
    // back as 0; a two-component column yields z = 0.
    std::vector<ShapingPoint> points(count, ShapingPoint(0.0, 0.0, 0.0));
    std::uint32_t const components = column.type().componentCount == 0 ? 1 : column.type().componentCount;
    for (std::uint32_t v = 0; v < count && offset + v < column.size(); ++v)
        for (std::uint32_t c = 0; c < 3 && c < components; ++c)
            column.get(offset + v, c, points[v][c]);
    return points;
}

// The column needs at least offset + points.size() rows and three components, since nothing is
// clipped here as it is when reading.
void WriteShapingPoints(TableColumn& column, std::uint32_t offset, std::vector<ShapingPoint> const& points)
{
    for (std::uint32_t v = 0; v < points.size(); ++v)
        for (std::uint32_t c = 0; c < 3; ++c)
            column.set(offset + v, c, points[v][c]);
}

/// Vertices at the same position (split for normals or texture seams) move as one: each vertex's group.
std::vector<std::uint32_t> PositionGroups(std::vector<ShapingPoint> const& positions, std::uint32_t& group_count)
{
    // Group numbers are handed out in order of first appearance: positions A, B, A give groups 0,
    // 1, 0 and a group_count of 2.
    std::unordered_map<std::string, std::uint32_t> seen;
    std::vector<std::uint32_t> groups(positions.size());
    for (std::uint32_t v = 0; v < positions.size(); ++v)
    {
        // The key is the raw bytes of the three doubles, so only bitwise equal positions share a
        // group; there is no tolerance for nearly equal ones.
        std::string key(reinterpret_cast<char const*>(&positions[v][0]), 3 * sizeof(double));
        // The map's size is taken before the insertion, which makes it the next free number; for a
        // known key emplace inserts nothing and returns the number already stored.
        groups[v] = seen.emplace(key, static_cast<std::uint32_t>(seen.size())).first->second;
    }
    group_count = static_cast<std::uint32_t>(seen.size());
    return groups;
}

// Computes the cotangent of the corner at "at" as dot over cross length. With at = (0,0,0), a =
// (1,0,0) and b = (1,1,0) both are 1, so the 45 degree corner gives 1; a right angle gives 0.
double Cotangent(ShapingPoint const& at, ShapingPoint const& a, ShapingPoint const& b)
{
    ShapingPoint const u = a - at;
    ShapingPoint const w = b - at;
    double const cross = u.cross(w).length();
    // The negated comparison also catches NaN, so a collapsed corner contributes no weight instead
    // of a division by zero.
    if (!(cross > 1e-300))
        return 0.0;
    double const cot = u.dot(w) / cross;
    // Very obtuse or degenerate corners would pull a vertex across its neighbours.
    return cot < 0.0 ? 0.0 : cot;
}
} // namespace

// --- Row access ------------------------------------------------------------------------------------------

void Geometry::removeVertexProperty(String const& name) const
{
    if (isValid())
        data().removeVertexProperty(name);
}

Buffer<std::uint32_t> Geometry::checkedIndices() const
{
    return isValid() ? data().checkedIndices() : Buffer<std::uint32_t>();
}

// An invalid geometry gives an empty buffer, so loops over the result simply do not run.
Buffer<std::uint32_t> Geometry::triangleIndices() const
{
    return isValid() ? data().triangleIndices() : Buffer<std::uint32_t>();
}

// The geometry type goes along with the indices because the data object receives it as an argument
// rather than this method interpreting the indices.
void Geometry::setIndices(Buffer<std::uint32_t> const& indices) const
{
    if (isValid())
        data().setIndices(indices, getGeometryType());
}

void Geometry::gatherVertices(Buffer<std::uint32_t> const& source) const
{
    if (isValid())
        data().gatherVertices(source);
}

// --- Shape edits -----------------------------------------------------------------------------------------

void Geometry::flipNormals() const
{
    // Only triangle lists have a winding to reverse; other geometry is left untouched without an
    // error.
    if (!isValid() || getGeometryType() != GeometryType::TRIANGLES)
        return;
    Buffer<std::uint32_t> indices = triangleIndices();
    if (indices.size() % 3 != 0)
        ThrowShapingError("The index count of a triangle geometry is not a multiple of three");
    // Swapping the last two corners reverses the winding and keeps the first corner: (0, 1, 2)
    // becomes (0, 2, 1).
    for (std::uint32_t t = 0; t + 2 < indices.size(); t += 3)
        std::swap(indices[t + 1], indices[t + 2]);
    if (hasVertexProperty(VertexProperty::NORMAL))
    {
        TableColumn& normals = column(VertexProperty::NORMAL);
        // Stored normals must be negated together with the winding, or lighting would disagree
        // with the side the faces show. Text columns hold no numbers to negate.
        if (!(normals.type() == ColumnTypes::Text))
        {
            std::uint32_t const components = normals.type().componentCount == 0 ? 1 : normals.type().componentCount;
            std::uint32_t const first = vertexOffset();
            for (std::uint32_t v = first; v < first + vertexCount() && v < normals.size(); ++v)
                for (std::uint32_t c = 0; c < components && c < 3; ++c)
                {
                    double value = 0.0;
                    normals.get(v, c, value);
                    normals.set(v, c, -value);
                }
        }
    }
    setIndices(indices);
}

// The presence of the kept column is itself the smoothed state, so no separate flag can drift from
// it.
bool Geometry::isSmoothed() const
{
    return hasVertexProperty(String(unsmoothed_column));
}

// Moves each position group toward the weighted average of its neighbours, running two passes per
// iteration. Calling it again replaces the earlier result instead of adding to it, and
// removeSmoothing restores the starting positions. Even zero iterations store the original and
// mark the geometry as smoothed.
void Geometry::smoothPositions(bool cotangent, std::uint32_t iterations, double first_weight,
                               double second_weight) const
{
    if (!isValid() || getGeometryType() != GeometryType::TRIANGLES || !hasVertexProperty(VertexProperty::POSITION))
        return;
    // A single infinite or NaN weight would spread through the averages into the neighbouring
    // positions, so it is refused before anything is written.
    if (!std::isfinite(first_weight) || !std::isfinite(second_weight))
        ThrowShapingError("The smoothing weights must be finite numbers");
    std::uint32_t const count = vertexCount();
    Buffer<std::uint32_t> const indices = triangleIndices();
    if (indices.size() % 3 != 0)
        ThrowShapingError("The index count of a triangle geometry is not a multiple of three");
    // Smoothing always starts from the kept original, so a second strength replaces the first.
    bool const kept = isSmoothed();
    std::vector<ShapingPoint> const original = ReadShapingPoints(
        kept ? column(String(unsmoothed_column)) : column(VertexProperty::POSITION), vertexOffset(), count);
    std::uint32_t group_count = 0;
    std::vector<std::uint32_t> const groups = PositionGroups(original, group_count);
    // One working point per group. Which member supplies it does not matter, because members of a
    // group have identical positions.
    std::vector<ShapingPoint> points(group_count, ShapingPoint(0.0, 0.0, 0.0));
    for (std::uint32_t v = 0; v < count; ++v)
        points[groups[v]] = original[v];

    // Edges between position groups, each once, with a weight of 1 (umbrella) or the summed cotangents.
    std::map<std::pair<std::uint32_t, std::uint32_t>, double> edges;
    for (std::uint32_t t = 0; t + 2 < indices.size(); t += 3)
    {
        std::uint32_t const g[3] = {groups[indices[t]], groups[indices[t + 1]], groups[indices[t + 2]]};
        for (unsigned k = 0; k < 3; ++k)
        {
            std::uint32_t const a = g[k], b = g[(k + 1) % 3], opposite = g[(k + 2) % 3];
            // Corners in the same group form an edge of no length, which would make a point its
            // own neighbour.
            if (a == b)
                continue;
            // Ordering the pair gives both triangles beside an edge the same key, whichever way
            // each of them runs along it.
            auto const key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
            double const weight = cotangent ? Cotangent(points[opposite], points[a], points[b]) : 1.0;
            auto const [it, fresh] = edges.emplace(key, weight);
            // An edge shared by two triangles sums the cotangents of its two opposite corners; in
            // umbrella mode it stays at 1, so interior and rim edges pull equally.
            if (!fresh)
                it->second = cotangent ? it->second + weight : 1.0;
        }
    }
    // Cotangent weights follow the shape as it was, so the pass works like a fixed operator.
    std::vector<ShapingPoint> sums(group_count);
    std::vector<double> totals(group_count);
    // One pass moves a point by the fraction weight toward its neighbours' average. A point at 0
    // with neighbours at 2 and 4, each of weight 1, has the average 3 and moves to 1.5 for a
    // weight of 0.5. A negative weight pushes it away, so a positive and a negative pass together
    // can counter shrinkage.
    auto pass = [&](double weight)
    {
        for (std::uint32_t g = 0; g < group_count; ++g)
        {
            sums[g] = ShapingPoint(0.0, 0.0, 0.0);
            totals[g] = 0.0;
        }
        // Sums are gathered for the whole mesh before a point moves, so the result does not depend
        // on the order of the groups.
        for (auto const& [edge, w] : edges)
        {
            sums[edge.first] += points[edge.second] * w;
            sums[edge.second] += points[edge.first] * w;
            totals[edge.first] += w;
            totals[edge.second] += w;
        }
        for (std::uint32_t g = 0; g < group_count; ++g)
        {
            // Groups without edges, or with only zero cotangent weights, have no average and stay
            // where they are.
            if (totals[g] > 0.0)
                points[g] += (sums[g] * (1.0 / totals[g]) - points[g]) * weight;
        }
    };
    for (std::uint32_t i = 0; i < iterations; ++i)
    {
        pass(first_weight);
        pass(second_weight);
    }
    // The original is stored only the first time; storing it again would still be correct data,
    // but the column already holds it. It is written before the positions are overwritten.
    if (!kept)
    {
        TableColumn& keep = createVertexProperty(String(unsmoothed_column), ShapingDouble3);
        WriteShapingPoints(keep, vertexOffset(), original);
    }
    std::vector<ShapingPoint> smoothed(count);
    // Vertices of one group receive the same point, which keeps seams closed.
    for (std::uint32_t v = 0; v < count; ++v)
        smoothed[v] = points[groups[v]];
    WriteShapingPoints(column(VertexProperty::POSITION), vertexOffset(), smoothed);
    invalidateBounds();
}

// Copies the kept positions back and then drops the column, in that order, since the column is the
// only source of the original. Returns false if there was nothing to undo.
bool Geometry::removeSmoothing() const
{
    if (!isSmoothed())
        return false;
    std::uint32_t const count = vertexCount();
    std::vector<ShapingPoint> const original =
        ReadShapingPoints(column(String(unsmoothed_column)), vertexOffset(), count);
    WriteShapingPoints(column(VertexProperty::POSITION), vertexOffset(), original);
    removeVertexProperty(String(unsmoothed_column));
    invalidateBounds();
    return true;
}

bool Geometry::isClosedSolid() const
{
    // Starts as false, so a cell that cannot be read counts as not closed.
    bool on = false;
    return isValid() && m_record->readCell(closed_solid_cell, on) && on;
}

// Closing adds one centre vertex per hole and a fan of triangles around it; opening removes
// exactly the marked centres and the triangles that touch them. The cell records the state, and a
// second closing call returns early instead of adding another fan.
void Geometry::makeClosedSolid(bool on) const
{
    if (!isValid() || getGeometryType() != GeometryType::TRIANGLES)
        return;
    Buffer<std::uint32_t> indices = triangleIndices();
    if (indices.size() % 3 != 0)
        ThrowShapingError("The index count of a triangle geometry is not a multiple of three");
    std::uint32_t const count = vertexCount();
    String const marker(fill_column);
    if (!on)
    {
        // The fill is told apart by its marked centre vertices, so edits of the other rows survive.
        if (hasVertexProperty(marker))
        {
            TableColumn const& marks = column(marker);
            std::vector<std::uint8_t> filled(count, 0);
            std::uint32_t const first = vertexOffset();
            for (std::uint32_t v = 0; v < count && first + v < marks.size(); ++v)
                marks.get(first + v, 0u, filled[v]);
            // Maps old vertex numbers to compacted ones. With marks 0, 0, 1, 0 the survivors 0, 1,
            // 3 become 0, 1, 2, and source lists 0, 1, 3.
            std::vector<std::uint32_t> fresh(count, 0xFFFFFFFFu);
            Buffer<std::uint32_t> source;
            for (std::uint32_t v = 0; v < count; ++v)
            {
                if (!filled[v])
                {
                    fresh[v] = source.size();
                    source.add(v);
                }
            }
            Buffer<std::uint32_t> kept;
            for (std::uint32_t t = 0; t + 2 < indices.size(); t += 3)
            {
                // A fill triangle has the centre as one of its corners, so testing the corners
                // finds the whole fan. It also keeps the placeholder number of a removed vertex
                // out of the new indices.
                if (filled[indices[t]] || filled[indices[t + 1]] || filled[indices[t + 2]])
                    continue;
                for (unsigned k = 0; k < 3; ++k)
                    kept.add(fresh[indices[t + k]]);
            }
            // The kept indices already use the compacted numbering, so the rows are gathered
            // before those indices are set.
            gatherVertices(source);
            removeVertexProperty(marker);
            setIndices(kept);
            invalidateBounds();
        }
        // Cleared even without a marker column, because closing a mesh that had no holes sets the
        // cell but creates no marker.
        m_record->writeCell(closed_solid_cell, false);
        return;
    }
    if (isClosedSolid())
        return;
    if (!hasVertexProperty(VertexProperty::POSITION))
        ThrowShapingError("The geometry has no positions to close");
    std::vector<ShapingPoint> const positions =
        ReadShapingPoints(column(VertexProperty::POSITION), vertexOffset(), count);
    std::uint32_t group_count = 0;
    std::vector<std::uint32_t> const groups = PositionGroups(positions, group_count);
    // Directed edges between position groups, with the summed (area-weighted) normals of the faces that use
    // them; an edge without its reverse lies on a rim.
    std::map<std::pair<std::uint32_t, std::uint32_t>, ShapingPoint> directed;
    for (std::uint32_t t = 0; t + 2 < indices.size(); t += 3)
    {
        ShapingPoint const& p0 = positions[indices[t]];
        // The cross product is left unnormalised: its length is twice the triangle's area, so
        // larger faces weigh more in the sums.
        ShapingPoint const face = (positions[indices[t + 1]] - p0).cross(positions[indices[t + 2]] - p0);
        for (unsigned k = 0; k < 3; ++k)
        {
            std::uint32_t const a = indices[t + k], b = indices[t + (k + 1) % 3];
            if (groups[a] != groups[b])
            {
                auto const [it, fresh] = directed.emplace(std::make_pair(groups[a], groups[b]), face);
                if (!fresh)
                    it->second += face;
            }
        }
    }
    // Rim edge b -> a (reversed, so the fill faces the way its neighbours do), keyed by its start group.
    std::multimap<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> rim;
    std::vector<std::uint32_t> vertex_of_group(group_count, 0);
    // Walking backwards lets the lowest vertex of each group be the last one written, so the
    // choice of representative is predictable.
    for (std::uint32_t v = count; v-- > 0;)
        vertex_of_group[groups[v]] = v;
    for (auto const& [edge, facing] : directed)
    {
        // In a closed mesh neighbouring faces run along their shared edge in opposite directions.
        // An edge whose reverse is absent therefore has a face on one side only.
        if (directed.count({edge.second, edge.first}) == 0)
            rim.emplace(edge.second, edge);
    }
    std::vector<std::vector<std::uint32_t>> loops;
    // Chains rim edges into loops. A lone triangle 0, 1, 2 has the rim edges 0-1, 1-2 and 2-0, and
    // the walk over their reverses gives the loop 0, 2, 1.
    while (!rim.empty())
    {
        std::vector<std::uint32_t> loop;
        ShapingPoint neighbours(0.0, 0.0, 0.0);
        auto it = rim.begin();
        std::uint32_t const start = it->first;
        std::uint32_t at = start;
        while (it != rim.end())
        {
            loop.push_back(at);
            // The edge came out of directed, so this lookup finds an existing entry; it must
            // happen before the erase below invalidates the iterator.
            neighbours += directed[it->second];
            at = it->second.first;
            // Each step consumes an edge, which guarantees that the walk ends even where several
            // rims meet in one group.
            rim.erase(it);
            if (at == start)
                break;
            it = rim.find(at);
        }
        // A chain that never returns to its start, or encloses no area with fewer than three
        // groups, is dropped together with its consumed edges.
        if (loop.size() < 3 || at != start)
            continue;
        // The outer edge of an open surface (a terrain's boundary) is no hole: a cap over it would fold back
        // onto the faces along it, facing against them. A hole's cap carries on from its neighbours.
        ShapingPoint centre(0.0, 0.0, 0.0);
        for (std::uint32_t const g : loop)
            centre += positions[vertex_of_group[g]];
        centre = centre * (1.0 / static_cast<double>(loop.size()));
        ShapingPoint cap(0.0, 0.0, 0.0);
        for (std::uint32_t k = 0; k < loop.size(); ++k)
        {
            ShapingPoint const& pa = positions[vertex_of_group[loop[k]]];
            cap += (positions[vertex_of_group[loop[(k + 1) % loop.size()]]] - pa).cross(centre - pa);
        }
        // Compares directions without normalising: the cap is rejected if it points more than 120
        // degrees away from the summed neighbours. For the lone triangle the cap is exactly
        // opposite and rejected. The walls of an open box cancel out in the sum, so its cap is
        // accepted.
        double const lengths = cap.length() * neighbours.length();
        if (lengths > 0.0 && cap.dot(neighbours) < -0.5 * lengths)
            continue;
        loops.push_back(std::move(loop));
    }
    Buffer<std::uint32_t> added_indices;
    if (loops.empty())
    {
        m_record->writeCell(closed_solid_cell, true);
        return;
    }
    // New vertices go after the existing ones, so current indices stay valid: with 10 vertices and
    // two holes the centres become 10 and 11.
    std::uint32_t const first_new = count;
    setVertexSize(count + static_cast<std::uint32_t>(loops.size()));
    TableColumn& marks = createVertexProperty(marker, ColumnTypes::UInt8);
    TableColumn& position_column = column(VertexProperty::POSITION);
    // Growing may have moved the rows; read the offset after it.
    std::uint32_t const row_offset = vertexOffset();
    for (std::uint32_t l = 0; l < loops.size(); ++l)
    {
        ShapingPoint centre(0.0, 0.0, 0.0);
        for (std::uint32_t const g : loops[l])
            centre += positions[vertex_of_group[g]];
        centre = centre * (1.0 / static_cast<double>(loops[l].size()));
        std::uint32_t const v = first_new + l;
        for (std::uint32_t c = 0; c < 3; ++c)
            position_column.set(row_offset + v, c, centre[c]);
        marks.set(row_offset + v, 0u, std::uint8_t(1));
        ShapingPoint facing(0.0, 0.0, 0.0);
        for (std::uint32_t k = 0; k < loops[l].size(); ++k)
        {
            // The modulo joins the last rim vertex to the first, so a loop of n groups gives n
            // triangles around the centre.
            std::uint32_t const a = loops[l][k], b = loops[l][(k + 1) % loops[l].size()];
            added_indices.add(vertex_of_group[a]);
            added_indices.add(vertex_of_group[b]);
            added_indices.add(v);
            ShapingPoint const& pa = positions[vertex_of_group[a]];
            facing += (positions[vertex_of_group[b]] - pa).cross(centre - pa);
        }
        // The centre is lit as the fill faces; the rim keeps the normals of its walls.
        if (hasVertexProperty(VertexProperty::NORMAL) && facing.length() > 0.0)
        {
            TableColumn& normals = column(VertexProperty::NORMAL);
            if (!(normals.type() == ColumnTypes::Text))
            {
                ShapingPoint const unit = facing * (1.0 / facing.length());
                for (std::uint32_t c = 0; c < 3 && c < normals.type().componentCount; ++c)
                    normals.set(row_offset + v, c, unit[c]);
            }
        }
    }
    for (std::uint32_t const index : added_indices)
        indices.add(index);
    // Set only after the vertices exist, because the added triangles refer to the new centre rows.
    setIndices(indices);
    m_record->writeCell(closed_solid_cell, true);
    invalidateBounds();
}

// Cuts the triangles with evenly spaced planes and returns the cut lines in world space. A
// triangle gives at most one segment per plane, and segments are then chained through the mesh
// edges they end on. Unsuitable geometry or an axis above 2 gives an empty result, whereas a bad
// spacing throws.
std::vector<std::vector<Vector<3, double>>> Geometry::slice(Matrix<double, 4, 4> const& world,
                                                            Matrix<double, 4, 4> const& frame, unsigned axis,
                                                            double spacing) const
{
    std::vector<std::vector<Vector<3, double>>> polylines;
    if (!isValid() || getGeometryType() != GeometryType::TRIANGLES || !hasVertexProperty(VertexProperty::POSITION) ||
        axis > 2)
        return polylines;
    if (!(spacing > 0.0) || !std::isfinite(spacing))
        ThrowShapingError("The slice spacing must be a positive finite distance");
    std::uint32_t const count = vertexCount();
    Buffer<std::uint32_t> const indices = triangleIndices();
    std::vector<ShapingPoint> points = ReadShapingPoints(column(VertexProperty::POSITION), vertexOffset(), count);
    Matrix<double, 4, 4> const into_frame = frame.invert() * world;
    std::vector<double> level(count);
    for (std::uint32_t v = 0; v < count; ++v)
    {
        points[v] = ShapingPoint(world * Vertex<3, double>(points[v][0], points[v][1], points[v][2]));
        Vertex<3, double> const local = into_frame * Vertex<3, double>(points[v][0], points[v][1], points[v][2]);
        level[v] = local[axis] / spacing;
    }
    // Segments per plane; their ends are keyed by the mesh edge they lie on, so pieces join exactly.
    struct Segment
    {
        std::uint64_t ends[2];
        ShapingPoint points[2];
    };
    std::map<long long, std::vector<Segment>> planes;
    // Packs the smaller index into the high half, so edges 5-2 and 2-5 share one key. Joining by
    // key avoids comparing computed coordinates, which may differ by rounding.
    auto edge_key = [](std::uint32_t a, std::uint32_t b)
    { return a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a; };
    for (std::uint32_t t = 0; t + 2 < indices.size(); t += 3)
    {
        std::uint32_t const v[3] = {indices[t], indices[t + 1], indices[t + 2]};
        double low = level[v[0]], high = level[v[0]];
        for (unsigned k = 1; k < 3; ++k)
        {
            low = std::fmin(low, level[v[k]]);
            high = std::fmax(high, level[v[k]]);
        }
        // Bounds the plane loop below: a triangle that spans more than a million planes is skipped
        // as a whole.
        if (!std::isfinite(low) || !std::isfinite(high) || high - low > 1e6)
            continue;
        // Planes lie at whole levels. Corners at 0.4, 1.3 and 2.1 are cut by planes 1 and 2.
        for (double plane = std::ceil(low); plane <= high; plane += 1.0)
        {
            Segment segment{};
            unsigned found = 0;
            for (unsigned k = 0; k < 3 && found < 2; ++k)
            {
                std::uint32_t const a = v[k], b = v[(k + 1) % 3];
                double const la = level[a] - plane, lb = level[b] - plane;
                // Half-open test: a corner on the plane counts for one of its two edges only.
                if ((la < 0.0) == (lb < 0.0))
                    continue;
                // The crossing as a fraction of the way from a to b: for levels 0.4 and 1.3 and
                // plane 1, -0.6 / -0.9 is about 0.67. The signs differ here, so the divisor is not
                // zero.
                double const s = la / (la - lb);
                segment.ends[found] = edge_key(a, b);
                segment.points[found] = points[a] + (points[b] - points[a]) * s;
                ++found;
            }
            // A triangle that repeats a vertex can cross the same edge twice; such a segment would
            // have equal ends and is dropped.
            if (found == 2 && segment.ends[0] != segment.ends[1])
                planes[static_cast<long long>(plane)].push_back(segment);
        }
    }
    for (auto& [plane, segments] : planes)
    {
        std::multimap<std::uint64_t, std::uint32_t> by_end;
        for (std::uint32_t s = 0; s < segments.size(); ++s)
        {
            by_end.emplace(segments[s].ends[0], s);
            by_end.emplace(segments[s].ends[1], s);
        }
        std::vector<std::uint8_t> used(segments.size(), 0);
        // Finds an unused segment sharing the given end, or 0xFFFFFFFF if the line stops there.
        // Where more than two segments meet, the first unused one is taken and the others are left
        // for later lines.
        auto next_of = [&](std::uint64_t end, std::uint32_t from) -> std::uint32_t
        {
            auto const range = by_end.equal_range(end);
            for (auto it = range.first; it != range.second; ++it)
                if (it->second != from && !used[it->second])
                    return it->second;
            return 0xFFFFFFFFu;
        };
        for (std::uint32_t s = 0; s < segments.size(); ++s)
        {
            if (used[s])
                continue;
            // Marked before growing, so a closed outline stops once it comes round to its first
            // segment. Its last point then repeats the first, up to rounding.
            used[s] = 1;
            std::vector<ShapingPoint> line{segments[s].points[0], segments[s].points[1]};
            // Grow forward from the second end, then backward from the first.
            for (int direction = 0; direction < 2; ++direction)
            {
                std::uint64_t end = segments[s].ends[direction == 0 ? 1 : 0];
                std::uint32_t from = s;
                for (std::uint32_t n = next_of(end, from); n != 0xFFFFFFFFu; n = next_of(end, from))
                {
                    used[n] = 1;
                    // Segments are stored without a common direction, so the end that matched
                    // decides which point is new.
                    unsigned const enter = segments[n].ends[0] == end ? 0 : 1;
                    ShapingPoint const point = segments[n].points[1 - enter];
                    if (direction == 0)
                        line.push_back(point);
                    else
                        line.insert(line.begin(), point);
                    end = segments[n].ends[1 - enter];
                    from = n;
                }
            }
            polylines.push_back(std::move(line));
        }
    }
    return polylines;
}

// Treats roll as the angle in the xy plane and pitch as the elevation out of it. A distance of 2
// with roll 16384 and pitch 0 gives about (0, 2, 0); a pitch of 16384 gives about (0, 0, 2).
void Geometry::convertPolarToCartesian(String const& roll, String const& pitch, String const& distance) const
{
    if (!isValid())
        return;
    if (!hasVertexProperty(roll) || !hasVertexProperty(pitch) || !hasVertexProperty(distance))
        ThrowShapingError("The geometry lacks a column of the polar positions");
    TableColumn const& rolls = column(roll);
    TableColumn const& pitches = column(pitch);
    TableColumn const& distances = column(distance);
    std::uint32_t const count = vertexCount();
    TableColumn* positions = hasVertexProperty(VertexProperty::POSITION) ? &column(VertexProperty::POSITION) : nullptr;
    // The result needs three numeric components, so a position column of text or with fewer
    // components is not written to as it is.
    if (positions == nullptr || positions->type() == ColumnTypes::Text || positions->type().componentCount < 3)
        positions = &createVertexProperty(VertexProperty::POSITION, ShapingDouble3);
    // Angles are in the system's units: 32768 to the half turn.
    double const to_radians = std::numbers::pi / 32768.0;
    std::uint32_t const first = vertexOffset();
    for (std::uint32_t row = first; row < first + count; ++row)
    {
        std::uint32_t const v = row;
        // Starting from NaN keeps a value that was not read from passing as a real zero. A missing
        // pitch or distance makes all three coordinates NaN, while a missing roll leaves z intact.
        double r = std::nan(""), p = std::nan(""), d = std::nan("");
        rolls.get(v, 0u, r);
        pitches.get(v, 0u, p);
        distances.get(v, 0u, d);
        r *= to_radians;
        p *= to_radians;
        positions->set(v, 0u, d * std::cos(p) * std::cos(r));
        positions->set(v, 1u, d * std::cos(p) * std::sin(r));
        positions->set(v, 2u, d * std::sin(p));
    }
    invalidateBounds();
}
} // namespace KALTO
