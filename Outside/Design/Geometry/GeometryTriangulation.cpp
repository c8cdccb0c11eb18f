/*
 * Gives a polygon or triangle geometry a triangle list for one primitive property. The source is
 * chosen first, from the caller's outline, the entries of LINES or the vertices in order, and ends
 * up either as rings or as a ready triangle list. Rings go to PolygonTriangulator, while a ready
 * list only loses incomplete or broken triangles. The property's range is rewritten last, after
 * the indices are checked and the triangles are complete.
 */
#include "Base/Errors/Exception.h"
#include "Base/Logging/LogPtr.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Outside/Design/Geometry/PolygonTriangulator.h"
#include "Outside/Design/Objects/Geometry.h"

#include <cstdint>

namespace KALTO
{
namespace
{
[[noreturn]] void ThrowTriangulationError(char const* english)
{
    throw Exception(TranslatedString(Translator::DefaultLabel("Geometry Error"), "Geometry Error"),
                    TranslatedString(Translator::DefaultLabel(english), english), false);
}

// An empty list, or one of breaks alone, names no vertex and must not pass as an outline; the
// caller then falls back to the vertices in order.
bool HasRingEntries(Buffer<std::uint32_t> const& entries)
{
    for (std::uint32_t const entry : entries)
    {
        if (entry != PolygonTriangulator::ring_break)
            return true;
    }
    return false;
}
} // namespace

// Points and linework return without a change, while a property above 2 throws. The matrix reaches
// only the points given to the concave triangulation, not the stored positions. An outline from
// the caller is read as rings even for a triangle geometry.
void Geometry::autoCalculateIndices(PrimitiveProperty p, Buffer<std::uint32_t> const* outline, ProgressInfo* log,
                                    Matrix<double, 4, 4> const& matrix) const
{
    if (!isValid())
        return;
    GeometryType const type = getGeometryType();
    if (type == GeometryType::POINTS || type == GeometryType::LINEWORK)
        return;
    if (static_cast<std::uint32_t>(p) > 2)
        ThrowTriangulationError("The geometry has no such primitive property");
    if (log != nullptr)
        log->setProgress(0.0f);

    GeometryData& view = data();
    std::uint32_t const count = view.vertexCount();
    Buffer<std::uint32_t> rings;
    Buffer<std::uint32_t> triangles;
    bool have_triangles = false;
    if (outline != nullptr)
        rings = *outline;
    else
    {
        // LINES is the source here whatever p is; p only says where the result goes.
        PrimitiveMode const outline_mode = view.mode(PrimitiveProperty::LINES);
        Buffer<std::uint32_t> entries = view.localIndices(PrimitiveProperty::LINES);
        // Entries without a mode read in the form of the geometry's type: a triangle list for triangles.
        bool const triangle_list = outline_mode == PrimitiveMode::TRIANGLES ||
                                   (outline_mode == PrimitiveMode::NO_PRIMITIVES && type == GeometryType::TRIANGLES);
        if (triangle_list && !entries.isEmpty())
        {
            triangles = std::move(entries);
            have_triangles = true;
        }
        else if ((outline_mode == PrimitiveMode::NO_PRIMITIVES || outline_mode == PrimitiveMode::LINE_STRIP ||
                  outline_mode == PrimitiveMode::LINE_STRIP_RESTART) &&
                 HasRingEntries(entries))
            rings = std::move(entries);
        else if (type == GeometryType::CONVEX_POLYGONS || type == GeometryType::CONCAVE_POLYGONS)
        {
            // Without usable entries the whole vertex list is one ring: 4 vertices give 0 1 2 3.
            rings.setSize(count);
            for (std::uint32_t i = 0; i < count; ++i)
                rings[i] = i;
        }
        else
        {
            // Vertices are taken three by three and the remainder is left out, so 8 vertices give
            // 6 entries, two triangles.
            triangles.setSize(count - count % 3);
            for (std::uint32_t i = 0; i < triangles.size(); ++i)
                triangles[i] = i;
            have_triangles = true;
        }
    }
    // Checked before anything changes: a bad entry leaves the geometry as it was.
    for (std::uint32_t const entry : have_triangles ? triangles : rings)
    {
        if (entry != PolygonTriangulator::ring_break && entry >= count)
            ThrowTriangulationError("An index is past the vertices of the geometry");
    }
    if (have_triangles)
    {
        // Breaks have no place in a triangle list: triangles naming one are dropped.
        Buffer<std::uint32_t> kept;
        // A tail of fewer than three entries goes too. With B for a break, 0 1 2 3 B 4 keeps only
        // 0 1 2.
        for (std::uint32_t t = 0; t + 2 < triangles.size(); t += 3)
        {
            if (triangles[t] == PolygonTriangulator::ring_break ||
                triangles[t + 1] == PolygonTriangulator::ring_break ||
                triangles[t + 2] == PolygonTriangulator::ring_break)
                continue;
            kept.add(triangles[t]);
            kept.add(triangles[t + 1]);
            kept.add(triangles[t + 2]);
        }
        triangles = std::move(kept);
    }
    else if (type == GeometryType::CONCAVE_POLYGONS)
    {
        Buffer<Vector<3, double>> points;
        if (TableColumn const* positions = view.find(VertexProperty::POSITION))
        {
            std::uint32_t const offset = view.vertexOffset();
            std::uint32_t const components = positions->type().componentCount;
            points.setSize(count);
            for (std::uint32_t i = 0; i < count; ++i)
            {
                Vertex<3, double> position(Vector<3, double>(0.0, 0.0, 0.0));
                // Missing components stay 0, so positions with two components lie in the plane z =
                // 0.
                for (std::uint32_t c = 0; c < 3 && c < components; ++c)
                {
                    double value = 0;
                    positions->get(offset + i, c, value);
                    position[c] = value;
                }
                points[i] = matrix * position;
            }
        }
        triangles = PolygonTriangulator::Triangulate(points, rings);
    }
    else
        triangles = PolygonTriangulator::Fan(rings);

    // Emptied before the new primitives are added, so old entries do not count among them. If p is
    // LINES this drops the source itself, which has been read by now. Without triangles the
    // property stays empty in TRIANGLES mode.
    view.setPrimitiveRange(p, view.indexOffset(p), 0);
    view.setPrimitiveMode(p, PrimitiveMode::TRIANGLES);
    std::uint32_t const entries = triangles.size();
    if (entries > 0)
    {
        std::uint32_t const first = view.addPrimitives(p, entries / 3);
        TableColumn& column = view.table()->indexColumn();
        // Fetched after addPrimitives(), since adding rows may move the column's storage.
        auto* rows = static_cast<std::uint32_t*>(column.rawData()) + first;
        std::uint32_t const offset = view.vertexOffset();
        // The column counts rows of the table, the triangles count from this geometry's first
        // vertex: with offset 100, entry 2 is stored as 102.
        for (std::uint32_t i = 0; i < entries; ++i)
            rows[i] = triangles[i] + offset;
        // Writing through the raw pointer bypasses the column's own set(), so the changed rows are
        // reported here.
        column.updateRows(first, entries);
    }
    if (log != nullptr)
        log->setProgress(1.0f);
}
} // namespace KALTO
