/*
 * Cuts triangle meshes along fixed levels of a per-vertex parameter and stores the cuts as
 * polylines in new child models of each target. A run checks the range, lists the levels, gathers
 * values and world-space points for each mesh, has IsoLinesAtLevel join the crossings of one level
 * into lines, and writes those lines in the target's own coordinates. The ids of the containers it
 * creates are kept in the command, and undo works from that list alone, so it must run on the same
 * command object.
 */
#include "Outside/Design/Commands/ParameterSlicerCommand.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Parameters/DesignParameterAccumulator.h"

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace KALTO
{
namespace
{
TranslatedString SlicerText(char const* text)
{
    return TranslatedString(Translator::DefaultLabel(text), text);
}

using IsoPoint = Vector<3, double>;
using IsoLine = std::vector<IsoPoint>;

/// The mesh's triangles in world terms crossed with one level of the per-vertex values, joined into lines.
/// Crossing points are keyed by the edge they lie on, or by the vertex when they fall on one, so the pieces of
/// neighbouring triangles join exactly.
std::vector<IsoLine> IsoLinesAtLevel(std::vector<IsoPoint> const& points, std::vector<double> const& values,
                                     Buffer<std::uint32_t> const& indices, double level)
{
    // The segment in which a level crosses one triangle; ends[i] is the joining key of points[i],
    // so the two arrays must stay in step.
    struct Piece
    {
        std::uint64_t ends[2];
        IsoPoint points[2];
    };
    // The smaller index goes in the high half, so triangles that walk a shared edge in opposite
    // directions get one key: 7 to 3 and 3 to 7 both give (3 << 32) | 7.
    auto edge_key = [](std::uint32_t a, std::uint32_t b)
    { return a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a; };
    // Bit 63 keeps vertex keys apart from edge keys as long as vertex indices stay below 2^31.
    auto vertex_key = [](std::uint32_t a) { return (std::uint64_t(1) << 63) | a; };
    std::vector<Piece> pieces;
    for (std::uint32_t t = 0; t + 2 < indices.size(); t += 3)
    {
        std::uint32_t const v[3] = {indices[t], indices[t + 1], indices[t + 2]};
        Piece piece{};
        unsigned found = 0;
        for (unsigned k = 0; k < 3 && found < 2; ++k)
        {
            std::uint32_t const a = v[k], b = v[(k + 1) % 3];
            double const la = values[a] - level, lb = values[b] - level;
            // A corner exactly on the level counts as the upper side. An edge lying on the level
            // is therefore drawn by the triangle below it and not by the one above. A NaN corner
            // rules out two of the three edges, so that triangle can't reach the two crossings it
            // needs.
            if (std::isnan(la) || std::isnan(lb) || (la < 0.0) == (lb < 0.0))
                continue;
            // The signs differ here, so the divisor isn't zero. Values 2 and 6 at level 3 give la
            // = -1, lb = 3 and s = 0.25, a quarter of the way from a to b.
            double const s = la / (la - lb);
            piece.ends[found] = s == 0.0 ? vertex_key(a) : s == 1.0 ? vertex_key(b) : edge_key(a, b);
            piece.points[found] = points[a] + (points[b] - points[a]) * s;
            ++found;
        }
        // Equal keys mean the level only touches the triangle at one corner, which would give a
        // piece of no length.
        if (found == 2 && piece.ends[0] != piece.ends[1])
            pieces.push_back(piece);
    }
    // Each piece is entered under both its ends. Several pieces can meet at one key, hence a
    // multimap.
    std::multimap<std::uint64_t, std::uint32_t> by_end;
    for (std::uint32_t p = 0; p < pieces.size(); ++p)
    {
        by_end.emplace(pieces[p].ends[0], p);
        by_end.emplace(pieces[p].ends[1], p);
    }
    std::vector<std::uint8_t> used(pieces.size(), 0);
    auto next_of = [&](std::uint64_t end) -> std::uint32_t
    {
        auto const range = by_end.equal_range(end);
        for (auto it = range.first; it != range.second; ++it)
            if (!used[it->second])
                return it->second;
        return 0xFFFFFFFFu;
    };
    std::vector<IsoLine> lines;
    for (std::uint32_t p = 0; p < pieces.size(); ++p)
    {
        if (used[p])
            continue;
        // Marked before the walk, so a closed loop stops when it returns to this piece; its last
        // point then repeats the first one, up to rounding.
        used[p] = 1;
        IsoLine line{pieces[p].points[0], pieces[p].points[1]};
        // The first pass extends the line from the piece's second end by appending, the second
        // from its first end by prepending.
        for (int direction = 0; direction < 2; ++direction)
        {
            std::uint64_t end = pieces[p].ends[direction == 0 ? 1 : 0];
            for (std::uint32_t n = next_of(end); n != 0xFFFFFFFFu; n = next_of(end))
            {
                used[n] = 1;
                // A piece may be stored either way round, so find which end touches the line and
                // add only the opposite point; the shared one is already there.
                unsigned const enter = pieces[n].ends[0] == end ? 0 : 1;
                IsoPoint const point = pieces[n].points[1 - enter];
                if (direction == 0)
                    line.push_back(point);
                else
                    line.insert(line.begin(), point);
                end = pieces[n].ends[1 - enter];
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}
} // namespace

// Nothing is checked here; a bad range or spacing shows up when execute runs.
ParameterSlicerCommand::ParameterSlicerCommand(Bounds<1, double> const& range, double spacing,
                                               DesignParameter const& parameter)
    : m_range(range), m_spacing(spacing), m_parameter(parameter)
{
}

TranslatedString ParameterSlicerCommand::name() const
{
    return SlicerText("Slice by Parameter");
}

void ParameterSlicerCommand::execute(DesignObjectLookup* lookup)
{
    if (lookup == nullptr)
        return;
    WLock guard = lookup->writeLock();
    if (is_undo)
    {
        // Counting down with the decrement inside the test lets the unsigned index reach 0 without
        // wrapping.
        for (std::uint32_t i = m_made.size(); i-- > 0;)
            lookup->deleteObject(m_made[i]);
        m_made.clear();
        return;
    }
    double const low = m_range.minimum()[0];
    double const high = m_range.maximum()[0];
    // The count is worked out in floating point before any level is stored, so a huge ratio is
    // caught early: 0 to 10 by 2.5 gives 5. A maximum clearly below the minimum passes and yields
    // no levels.
    if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(m_spacing) || !(m_spacing > 0.0) ||
        (high - low) / m_spacing + 1.0 > MaxLevels)
        throw Exception(SlicerText("Geometry Error"),
                        SlicerText("The parameter spacing must be positive and give at most 10000 levels"));
    std::vector<double> levels;
    for (std::uint32_t k = 0;; ++k)
    {
        // Multiplying instead of adding up keeps rounding errors from growing with k. From 0 by
        // 0.1 up to 0.3, the last level comes out slightly above 0.3 and is kept by the tolerance.
        double const level = low + k * m_spacing;
        // A level that falls on the maximum but for rounding still counts.
        if (level > high + m_spacing * 1e-9)
            break;
        levels.push_back(level);
    }
    m_made.clear();
    Time const now = Time::SystemTime();
    for (UUID const& id : target_ids)
    {
        Model const target = lookup->modelOrLayer(id);
        if (!target.isValid())
            continue;
        // Crossings are found in world space, but the new models hang below the target, so their
        // points have to be taken back into its space.
        Matrix<double, 4, 4> const into_target = target.getCompleteTransform().invert();
        // Stays invalid until the first line is found, so a target without crossings gets no empty
        // container.
        Model container;
        for (Geometry const& mesh : target.getGeometryDescendents(true, 4294967294u))
        {
            if (mesh.getGeometryType() != GeometryType::TRIANGLES || !mesh.hasVertexProperty(VertexProperty::POSITION))
                continue;
            Model const owner = mesh.getParent();
            std::uint32_t const count = mesh.vertexCount();
            // The parameter's value per vertex, read as the accumulator gives it.
            DesignParameterAccumulator values(m_parameter, BitFlag(DesignParameterAccumulator::numbers_flag));
            values.accumulate(owner, std::numeric_limits<double>::quiet_NaN());
            // Vertices that receive no value stay NaN, which makes IsoLinesAtLevel leave out the
            // triangles around them.
            std::vector<double> by_vertex(count, std::numeric_limits<double>::quiet_NaN());
            bool any = false;
            for (std::uint32_t row = 0; row < values.rowCount() && row < values.numbers().size(); ++row)
            {
                std::uint32_t const vertex = values.vertexIndex(row);
                if (vertex < count)
                {
                    by_vertex[vertex] = values.numbers()[row];
                    any = true;
                }
            }
            if (!any)
                continue;
            Buffer<std::uint32_t> const indices = mesh.checkedIndices();
            Matrix<double, 4, 4> const world = owner.getCompleteTransform();
            TableColumn const& positions = mesh.column(VertexProperty::POSITION);
            std::vector<IsoPoint> points(count);
            for (std::uint32_t v = 0; v < count; ++v)
            {
                double xyz[3] = {0.0, 0.0, 0.0};
                for (std::uint32_t c = 0; c < 3; ++c)
                    positions.get(mesh.vertexOffset() + v, c, xyz[c]);
                Vertex<3, double> const placed = world * Vertex<3, double>(xyz[0], xyz[1], xyz[2]);
                points[v] = IsoPoint(placed[0], placed[1], placed[2]);
            }
            for (double const level : levels)
                for (IsoLine const& line : IsoLinesAtLevel(points, by_vertex, indices, level))
                {
                    if (!container.isValid())
                    {
                        container = target.createChild();
                        container.setType(TypeName());
                        container.setProperty(DesignObjectBase::name_cell, String("Parameter Slices"));
                        m_made.add(container.uuid());
                    }
                    Model const child = container.createChild();
                    child.setProperty(DesignObjectBase::name_cell, String("Parameter Slice"));
                    Geometry const geometry = child.createChildGeometry();
                    geometry.setGeometryType(GeometryType::LINEWORK);
                    geometry.setVertexSize(static_cast<std::uint32_t>(line.size()));
                    TableColumn& written =
                        geometry.createVertexProperty(VertexProperty::POSITION, TypeInfo{24, 8, 3, true, false, true});
                    // Indices count from 0 within this geometry, while writes to the column are
                    // shifted by its vertex offset: four points are written at first to first + 3
                    // but indexed 0 to 3.
                    Buffer<std::uint32_t> order;
                    std::uint32_t const first = geometry.vertexOffset();
                    for (std::uint32_t v = 0; v < line.size(); ++v)
                    {
                        Vertex<3, double> const local =
                            into_target * Vertex<3, double>(line[v][0], line[v][1], line[v][2]);
                        for (std::uint32_t c = 0; c < 3; ++c)
                            written.set(first + v, c, local[c]);
                        order.add(v);
                    }
                    geometry.setIndices(order);
                    child.updateModifiedTime(now);
                }
        }
        if (container.isValid())
        {
            container.invalidateBounds();
            container.updateModifiedTime(now);
        }
    }
}
} // namespace KALTO
