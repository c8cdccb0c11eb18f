// Bytes become a line geometry (mode, counts, index entries and vertices, NaN and out-of-range entries
// included) and a profile; the polylines, their clean-up, the points at a spacing and the sweep into the
// geometry's solid part must stay inside the geometry's rows. Consecutive points are never more than the
// spacing apart (within rounding), and finite input gives finite points.
#include "FuzzBytes.h"
#include "KALTO/Editors/SymbolGeometry.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Model.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace KALTO;

namespace
{
bool FuzzFinite(Vector<3, double> const& v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

void FuzzCheckSpacing(SymbolGeometry::Line const& line, double spacing)
{
    bool finite = true;
    for (auto const& v : line.vertices())
        finite = finite && FuzzFinite(v) && std::fabs(v[0]) < 1e6 && std::fabs(v[1]) < 1e6 && std::fabs(v[2]) < 1e6;
    std::uint64_t const count = SymbolGeometry::CountPointsAtSpacing(line, spacing, 20001);
    if (count > 20000)
        return;
    SymbolGeometry::Line const points = SymbolGeometry::PointsAtSpacing(line, spacing);
    if (points.size() != count)
        std::abort();
    if (!finite)
        return;
    for (std::uint32_t i = 0; i < points.size(); ++i)
    {
        if (!FuzzFinite(points[i]))
            std::abort();
        if (i > 0 && (points[i] - points[i - 1]).length() > spacing * (1.0 + 1e-9) + 1e-9)
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    FuzzBytes in{data, size};
    std::uint8_t const mode = 2 + in.byte() % 5;
    std::uint32_t const vertices = in.byte() % 24;
    std::uint32_t const entries = in.byte() % 40;
    std::uint8_t const flags = in.byte();

    Model holder = Model::Create();
    Geometry geometry = holder.createChildGeometry();
    geometry.setGeometryType(GeometryType::LINEWORK);
    geometry.setupVertexTable(vertices, 7, 0, 0, 0, 0, 0, 0);
    TableColumn& positions = geometry.column(VertexProperty::POSITION);
    for (std::uint32_t i = 0; i < vertices; ++i)
        for (std::uint32_t c = 0; c < 3; ++c)
            positions.set(geometry.vertexOffset() + i, c, in.number());
    if (entries > 0)
    {
        Buffer<std::uint32_t> indices;
        for (std::uint32_t i = 0; i < entries; ++i)
        {
            std::uint8_t const pick = in.byte();
            // Mostly vertices of the geometry; sometimes a break or an entry past its rows.
            indices.add(pick < 220 ? (vertices != 0 ? pick % vertices : 0) : pick < 240 ? 0xFFFFFFFFu : pick);
        }
        geometry.setPrimitiveIndices(PrimitiveProperty::LINES, static_cast<PrimitiveMode>(mode), indices);
    }
    if (flags & 1)
        geometry.setUpVector(Vector<3, double>(in.number(), in.number(), in.number()));
    geometry.setClosedLoop((flags & 2) != 0);

    std::uint32_t const primitives = geometry.primitiveCount(PrimitiveProperty::LINES);
    Buffer<SymbolGeometry::Line> polylines;
    SymbolGeometry::GeometryPolylines(geometry, polylines, primitives != 0 ? primitives : geometry.vertexCount());
    double const spacing = 0.25 + (in.byte() % 32) / 4.0;
    for (SymbolGeometry::Line& line : polylines)
    {
        for (auto const& v : line.vertices())
            if (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]))
                std::abort();
        FuzzCheckSpacing(line, spacing);
        SymbolGeometry::RemoveRedundantVertices(line);
        FuzzCheckSpacing(line, spacing);
    }

    SymbolGeometry::Line profile;
    std::uint32_t const profile_size = in.byte() % 6;
    for (std::uint32_t i = 0; i < profile_size; ++i)
        profile.add(Vertex<3, double>(in.number(), in.number(), in.number()));
    SymbolGeometry::ExtrudeGeometry(geometry, profile, Matrix<double, 4, 4>::Identity());
    // The solid entries name the geometry's own rows.
    Buffer<std::uint32_t> const solid = geometry.primitiveIndices(PrimitiveProperty::SOLID);
    for (std::uint32_t index : solid)
        if (index != 0xFFFFFFFFu && index >= geometry.vertexCount())
            std::abort();
    return 0;
}
