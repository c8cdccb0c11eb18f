// Bytes become a line geometry in a tree whose rows start after another geometry's (vertex count, positions
// with NaN and huge values, index entries of any value, a model transform that may be singular). The table's
// segment search runs for every row, the vertex editor's attached segments for every vertex, and the six
// measures and the moves of every segment. Found segments name vertices of the geometry, reads stay inside
// its rows, and a move never writes a non-finite coordinate.
#include "FuzzBytes.h"
#include "KALTO/Editors/SegmentGeometry.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Model.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace KALTO;

namespace
{
void SegmentFuzzCheckSegment(Geometry const& geometry, SegmentGeometry::Segment const& segment)
{
    if (segment[0] == segment[1] || segment[0] >= geometry.vertexCount() || segment[1] >= geometry.vertexCount())
        std::abort();
}

/// A move writes finite coordinates or nothing.
void SegmentFuzzMove(Model const& model, Geometry const& geometry, std::uint32_t vertex,
                     SegmentGeometry::Point const& to)
{
    TableColumn const& positions = geometry.column(VertexProperty::POSITION);
    std::uint32_t const row = geometry.vertexOffset() + vertex;
    double before[3] = {0.0, 0.0, 0.0};
    for (std::uint32_t c = 0; c < 3; ++c)
        positions.get(row, c, before[c]);
    bool const written = SegmentGeometry::MoveVertex(model, geometry, vertex, to);
    for (std::uint32_t c = 0; c < 3; ++c)
    {
        double after = 0.0;
        positions.get(row, c, after);
        if (written ? !std::isfinite(after) : std::memcmp(&after, &before[c], sizeof after) != 0)
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    FuzzBytes in{data, size};
    std::uint32_t const vertices = in.byte() % 24;
    std::uint32_t const entries = in.byte() % 40;
    std::uint32_t const before = in.byte() % 16;
    std::uint8_t const transform_kind = in.byte() % 3;

    Model root = Model::Create();
    if (before > 0)
        root.createChild().createChildGeometry().setupVertexTable(before, 7, 0, 0, 0, 0, 0, 0);
    Model lines = root.createChild();
    Geometry geometry = lines.createChildGeometry();
    geometry.setGeometryType(GeometryType::LINEWORK);
    geometry.setupVertexTable(vertices, 7, 0, 0, 0, 0, 0, 0);
    if (vertices > 0)
    {
        TableColumn& positions = geometry.column(VertexProperty::POSITION);
        for (std::uint32_t i = 0; i < vertices; ++i)
            for (std::uint32_t c = 0; c < 3; ++c)
                positions.set(geometry.vertexOffset() + i, c, in.number());
    }
    if (entries > 0)
    {
        Buffer<std::uint32_t> indices;
        for (std::uint32_t i = 0; i < entries; ++i)
        {
            std::uint8_t const pick = in.byte();
            // Mostly vertices of the geometry; sometimes unset, sometimes any value at all.
            indices.add(pick < 200 ? (vertices != 0 ? pick % vertices : 0) : pick < 230 ? 0xFFFFFFFFu : in.word());
        }
        geometry.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::LINES, indices);
    }
    Matrix<double, 4, 4> transform = Matrix<double, 4, 4>::Identity();
    if (transform_kind == 1)
        for (unsigned r = 0; r < 3; ++r)
        {
            transform(r, r) = in.number();
            transform(r, 3) = in.number();
        }
    else if (transform_kind == 2)
        transform = Matrix<double, 4, 4>();
    lines.setTransform(transform);

    // The table's search for every row, the vertex editor's buttons for every vertex (and one past the end).
    for (std::uint32_t v = 0; v <= vertices; ++v)
    {
        SegmentGeometry::Segment found(0u, 0u);
        if (SegmentGeometry::FindSegment(geometry, v, found))
        {
            SegmentFuzzCheckSegment(geometry, found);
            if (found[0] != v && found[1] != v)
                std::abort();
        }
        else if (v >= vertices && !SegmentGeometry::AttachedSegments(geometry, v).isEmpty())
            std::abort();
        for (SegmentGeometry::Segment const& s : SegmentGeometry::AttachedSegments(geometry, v))
            SegmentFuzzCheckSegment(geometry, s);
        (void)SegmentGeometry::WorldPoint(lines, geometry, v);
    }

    double const values[5] = {in.number(), in.number(), in.number(), in.number(), in.number()};
    for (SegmentGeometry::Segment const& s : SegmentGeometry::Segments(geometry))
    {
        SegmentFuzzCheckSegment(geometry, s);
        SegmentGeometry::Point const r = SegmentGeometry::WorldPoint(lines, geometry, s[0]);
        SegmentGeometry::Point const f = SegmentGeometry::WorldPoint(lines, geometry, s[1]);
        (void)SegmentGeometry::Measure(r, f);
        SegmentFuzzMove(lines, geometry, s[1], SegmentGeometry::WithLength(r, f, values[0]));
        SegmentFuzzMove(lines, geometry, s[1], SegmentGeometry::WithRun(r, f, values[1]));
        SegmentFuzzMove(lines, geometry, s[1], SegmentGeometry::WithRise(r, f, values[2]));
        SegmentFuzzMove(lines, geometry, s[1], SegmentGeometry::WithHeading(r, f, values[3]));
        SegmentFuzzMove(lines, geometry, s[1], SegmentGeometry::WithInclination(r, f, values[4], values[3]));
        SegmentFuzzMove(lines, geometry, s[0], f);
    }
    return 0;
}
