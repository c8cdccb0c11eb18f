/*
 * Turns Qt's rectangle, line, ellipse, point and polygon paint calls into geometry for the scene.
 * The integer overloads convert their shapes to floating point and forward them, except integer
 * polygons, which go with the floating-point ones into drawPolygonPoints. Each drawing routine
 * opens a shape with beginShape, sets the geometry type, fills vertices and, for lines and
 * polygons, index rows, has the SOLID indices calculated, and closes with finishShape. A call with
 * a count of zero or less returns before any shape is begun.
 */
#include "KALTO/Painting/ScenePaintPrimitives.h"

#include "Base/Time/Time.h"
#include "KALTO/Painting/ScenePaintEngine.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Geometry/ShapeConstructors.h"
#include "Outside/Design/Types/VertexProperty.h"

#include <cmath>
#include <vector>

namespace KALTO
{
namespace
{
using PaintPoint = Vector<2, double>;

// Scales first and moves second, so the centre is not scaled. For a rectangle at (10, 20) of 30 by
// 40 the centre is (25, 40) and the half sizes are 15 and 20, and the base point (1, 1) lands at
// (40, 60).
Matrix<double, 4, 4> PaintPlacement(double cx, double cy, double half_width, double half_height)
{
    return Matrix<double, 4, 4>::Translation(Vector<3, double>(cx, cy, 0.0))
        .scale(Vector<3, double>(half_width, half_height, 1.0));
}

// Writes as many components as the column has, up to three: a two-component column gets x and y, a
// three-component one also z = 0, and a fourth component is left untouched.
void PaintWritePosition(TableColumn& column, std::uint32_t row, double x, double y)
{
    std::uint32_t const components = column.type().componentCount;
    double const xyz[3] = {x, y, 0.0};
    for (std::uint32_t c = 0; c < components && c < 3; ++c)
        column.set(row, c, xyz[c]);
}

/// Qt's integer shapes as their floating-point forms, for the overloads that draw those.
template <class Exact, class Whole> std::vector<Exact> PaintExactShapes(Whole const* shapes, int count)
{
    std::vector<Exact> exact;
    // The count must not be negative, as the cast would turn -1 into an enormous size; the callers
    // return early for such counts.
    exact.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        exact.push_back(Exact(shapes[i]));
    return exact;
}
} // namespace

// --- The engine's primitives ------------------------------------------------------------------------------

void ScenePaintEngine::drawRects(QRect const* rects, int count)
{
    if (count <= 0)
        return;
    std::vector<QRectF> exact;
    exact.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        // Integer rectangles keep their integer centre and their inclusive size.
        QRect const& r = rects[i];
        QPoint const centre = r.center();
        // QRect's centre is rounded to whole numbers, so even sizes shift by half a unit more than
        // odd ones. From x = 0, a width of 3 has centre 1 and spans -0.5 to 2.5, while a width of
        // 4 also has centre 1 and spans -1 to 3.
        exact.push_back(QRectF(centre.x() - r.width() / 2.0, centre.y() - r.height() / 2.0, r.width(), r.height()));
    }
    drawRects(exact.data(), count);
}

void ScenePaintEngine::drawRects(QRectF const* rects, int count)
{
    if (count <= 0)
        return;
    Model child;
    Geometry const geometry = beginShape("RectsT", true, child);
    geometry.setGeometryType(GeometryType::CONVEX_POLYGONS);
    geometry.setupVertexTable(0, 5, 0, 0, 0, 0, 0, 0);
    for (int i = 0; i < count; ++i)
    {
        QRectF const& r = rects[i];
        ShapeConstructors::Rectangle(geometry,
                                     PaintPlacement(r.center().x(), r.center().y(), r.width() / 2.0, r.height() / 2.0),
                                     2, 2, 2, 2, 0, 0);
    }
    // Runs once after the loop, so that one pass covers the rectangles of the whole call, which
    // share a single geometry.
    geometry.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, Matrix<double, 4, 4>::Identity());
    geometry.updateModifiedTime(Time::SystemTime());
    finishShape(true);
}

void ScenePaintEngine::drawLines(QLine const* lines, int count)
{
    if (count <= 0)
        return;
    std::vector<QLineF> const exact = PaintExactShapes<QLineF>(lines, count);
    drawLines(exact.data(), count);
}

void ScenePaintEngine::drawLines(QLineF const* lines, int count)
{
    if (count <= 0)
        return;
    auto const n = static_cast<std::uint32_t>(count);
    Model child;
    Geometry const geometry = beginShape("LinesT", true, child);
    geometry.setGeometryType(GeometryType::LINEWORK);
    geometry.setPrimitiveMode(PrimitiveProperty::LINES, PrimitiveMode::LINES);
    // SOLID is put in line mode as well, because autoCalculateIndices below works on SOLID while
    // the rows written by hand belong to LINES.
    geometry.setPrimitiveMode(PrimitiveProperty::SOLID, PrimitiveMode::LINES);
    geometry.setupVertexTable(0, 5, 0, 0, 0, 0, 0, 0);
    std::uint32_t row = geometry.addPrimitives(PrimitiveProperty::LINES, n);
    geometry.setVertexSize(2 * n);
    std::uint32_t const offset = geometry.vertexOffset();
    TableColumn& positions = geometry.column(VertexProperty::POSITION);
    // The raw pointer is taken after addPrimitives has made the rows it writes to; adding rows
    // later could leave it pointing at old storage.
    auto* indices = static_cast<std::uint32_t*>(geometry.primitiveColumn().rawData());
    for (std::uint32_t i = 0; i < n; ++i)
    {
        PaintWritePosition(positions, offset + 2 * i, lines[i].x1(), lines[i].y1());
        PaintWritePosition(positions, offset + 2 * i + 1, lines[i].x2(), lines[i].y2());
        // Segments share no vertices, so each one takes two index rows of its own: with offset 4,
        // segment 1 uses vertices 6 and 7.
        indices[row++] = offset + 2 * i;
        indices[row++] = offset + 2 * i + 1;
    }
    geometry.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, Matrix<double, 4, 4>::Identity());
    geometry.updateModifiedTime(Time::SystemTime());
    finishShape(false);
}

void ScenePaintEngine::drawEllipse(QRect const& rect)
{
    QPoint const centre = rect.center();
    drawEllipse(QRectF(centre.x() - rect.width() / 2.0, centre.y() - rect.height() / 2.0, rect.width(), rect.height()));
}

void ScenePaintEngine::drawEllipse(QRectF const& rect)
{
    double const w = rect.width();
    double const h = rect.height();
    double const cx = rect.center().x();
    double const cy = rect.center().y();
    // A box without area would scale the circle flat, so it is drawn as a simpler shape: a point
    // when both sides are 0, otherwise a line along the remaining side. With w = 0, h = 6 and
    // centre (5, 10) the line runs from (5, 7) to (5, 13).
    if (w == 0 && h == 0)
    {
        QPointF const centre(cx, cy);
        drawPoints(&centre, 1);
        return;
    }
    if (w == 0 || h == 0)
    {
        QLineF const line = w == 0 ? QLineF(cx, cy - h / 2, cx, cy + h / 2) : QLineF(cx - w / 2, cy, cx + w / 2, cy);
        drawLines(&line, 1);
        return;
    }
    Model child;
    Geometry const geometry = beginShape("EllipseT", true, child);
    geometry.setGeometryType(GeometryType::CONVEX_POLYGONS);
    geometry.setupVertexTable(0, 5, 0, 0, 0, 0, 0, 0);
    // A circle placed by unequal half sizes becomes the ellipse. The angles run from 0 to 65536, a
    // full turn in units where 16384 is 90 degrees.
    ShapeConstructors::Circle(geometry, PaintPlacement(cx, cy, w / 2.0, h / 2.0), 128, Angle<double>(0.0),
                              Angle<double>(65536.0), true);
    geometry.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, Matrix<double, 4, 4>::Identity());
    geometry.updateModifiedTime(Time::SystemTime());
    finishShape(true);
}

void ScenePaintEngine::drawPoints(QPoint const* points, int count)
{
    if (count <= 0)
        return;
    std::vector<QPointF> const exact = PaintExactShapes<QPointF>(points, count);
    drawPoints(exact.data(), count);
}

void ScenePaintEngine::drawPoints(QPointF const* points, int count)
{
    if (count <= 0)
        return;
    auto const n = static_cast<std::uint32_t>(count);
    Model child;
    Geometry const geometry = beginShape("PointsT", false, child);
    geometry.setGeometryType(GeometryType::POINTS);
    geometry.setupVertexTable(n, 5, 0, 0, 0, 0, 0, 0);
    std::uint32_t const offset = geometry.vertexOffset();
    TableColumn& positions = geometry.column(VertexProperty::POSITION);
    for (std::uint32_t i = 0; i < n; ++i)
        PaintWritePosition(positions, offset + i, points[i].x(), points[i].y());
    geometry.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, Matrix<double, 4, 4>::Identity());
    finishShape(false);
}

void ScenePaintEngine::drawPolygon(QPoint const* points, int count, PolygonDrawMode mode)
{
    if (count <= 0)
        return;
    ScenePolygonPoints polygon(static_cast<std::uint32_t>(count));
    for (int i = 0; i < count; ++i)
        polygon.add(PaintPoint(points[i].x(), points[i].y()));
    drawPolygonPoints(polygon, mode);
}

void ScenePaintEngine::drawPolygon(QPointF const* points, int count, PolygonDrawMode mode)
{
    if (count <= 0)
        return;
    ScenePolygonPoints polygon(static_cast<std::uint32_t>(count));
    for (int i = 0; i < count; ++i)
        polygon.add(PaintPoint(points[i].x(), points[i].y()));
    drawPolygonPoints(polygon, mode);
}

void ScenePaintEngine::drawPolygonPoints(ScenePolygonPoints const& points, PolygonDrawMode mode)
{
    // Sizes below must come from the cleaned polygon, which can be shorter than the input: (0, 0),
    // (5, 0), (10, 0), (10, 10) loses the middle point (5, 0) and leaves n = 3.
    ScenePolygonPoints const cleaned = CleanScenePolygon(points);
    // All points equal: nothing is left to outline.
    if (cleaned.isEmpty())
        return;
    std::uint32_t const n = cleaned.size();
    Model child;
    Geometry const geometry = beginShape("PolygonT", mode != PolylineMode, child);
    // Both of Qt's fill rules, odd-even and winding, end up as concave polygons here.
    geometry.setGeometryType(mode == ConvexMode     ? GeometryType::CONVEX_POLYGONS
                             : mode == PolylineMode ? GeometryType::LINEWORK
                                                    : GeometryType::CONCAVE_POLYGONS);
    geometry.setupVertexTable(n, 5, 0, 0, 0, 0, 0, 0);
    // One row more than there are points, because the last row names the first vertex again: four
    // points at offset 0 give 0, 1, 2, 3, 0.
    std::uint32_t row = geometry.addPrimitives(PrimitiveProperty::LINES, n + 1);
    std::uint32_t const offset = geometry.vertexOffset();
    TableColumn& positions = geometry.column(VertexProperty::POSITION);
    auto* indices = static_cast<std::uint32_t*>(geometry.primitiveColumn().rawData());
    for (std::uint32_t i = 0; i < n; ++i)
    {
        PaintWritePosition(positions, offset + i, cleaned[i][0], cleaned[i][1]);
        indices[row++] = offset + i;
    }
    indices[row] = offset;
    geometry.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, Matrix<double, 4, 4>::Identity());
    finishShape(true);
}
} // namespace KALTO
