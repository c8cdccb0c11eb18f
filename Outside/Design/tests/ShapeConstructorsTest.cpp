/*
 * Checks how outlines and shapes become triangles. The tests write rings into primitive 0 (LINES),
 * by hand or through the ShapeConstructors, call autoCalculateIndices to fill primitive 1 (SOLID),
 * and compare the resulting indices, areas and turning directions with values worked out by hand.
 * Geometries of one scene share vertex and index rows, so the helpers at the top add a geometry's
 * offsets to get from its own numbering to table rows. The vertex table is set up before indices
 * are written, because stored indices contain the vertex offset. The last test fills outlines
 * again after they were written to a body and read back.
 */
#include "Outside/Design/Geometry/ShapeConstructors.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Base/tests/FileTestSupport.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/tests/DesignBodySupport.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numbers>

using namespace KALTO;

namespace
{
// Ends one ring and starts the next in a LINE_STRIP_RESTART list. It is a marker and not a vertex
// number, so the vertex offset must not be added to it.
constexpr std::uint32_t kShapeBreak = 0xFFFFFFFFu;
Matrix<double, 4, 4> const kShapeIdentity = Matrix<double, 4, 4>::Identity();

// Scale on the diagonal and move in the last column, so a point is scaled first and the move
// itself is not scaled. With (5, 2, 10, 20) the corner (-1, -1) goes to (-5 + 10, -2 + 20) = (5,
// 18).
Matrix<double, 4, 4> ShapeScaleThenMove(double sx, double sy, double tx, double ty)
{
    Matrix<double, 4, 4> m = Matrix<double, 4, 4>::Identity();
    m(0, 0) = sx;
    m(1, 1) = sy;
    m(0, 3) = tx;
    m(1, 3) = ty;
    return m;
}

// Takes a vertex number counted from the geometry's own first vertex and adds vertexOffset() to
// reach its row in the shared table.
Vector<3, double> ReadShapeVector(Geometry const& geometry, VertexProperty property, std::uint32_t vertex)
{
    TableColumn const& column = geometry.column(property);
    // Components the column does not have stay 0, so a column of two components can be read
    // through the same helper. The loop stops at three because the result has no room for a
    // fourth.
    Vector<3, double> value(0.0, 0.0, 0.0);
    for (std::uint32_t c = 0; c < column.type().componentCount && c < 3; ++c)
        column.get(geometry.vertexOffset() + vertex, c, value[c]);
    return value;
}

/// Signed area of triangle (a, b, c) in the x-y plane of the geometry's positions.
double ShapePlaneArea(Geometry const& geometry, std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    Vector<3, double> const p = ReadShapeVector(geometry, VertexProperty::POSITION, a);
    Vector<3, double> const q = ReadShapeVector(geometry, VertexProperty::POSITION, b);
    Vector<3, double> const r = ReadShapeVector(geometry, VertexProperty::POSITION, c);
    // Half the cross product of the edges from a to b and from a to c. It is positive when the
    // corners turn counter-clockwise: (0, 0), (3, 0), (3, 1) gives (3 * 1 - 0 * 3) / 2 = 1.5, and
    // swapping two corners gives -1.5.
    return ((q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])) / 2;
}

/// The scene's index rows of p: the values written, offset included.
Buffer<std::uint32_t> StoredShapeEntries(Geometry const& geometry, PrimitiveProperty p)
{
    Buffer<std::uint32_t> rows;
    TableColumn const& column = geometry.primitiveColumn();
    for (std::uint32_t i = 0; i < geometry.primitiveIndexCount(p); ++i)
    {
        std::uint32_t value = 0;
        // Reads the column directly, because primitiveIndices() hands back numbers with the vertex
        // offset already taken off and so could not show what is really stored.
        column.get(geometry.indexOffset(p) + i, 0, value);
        rows.add(value);
    }
    return rows;
}

/// A geometry of the type in a scene that already holds another geometry's rows, so offsets are not 0.
Geometry SecondShapeGeometry(Scene const& scene, GeometryType type)
{
    // These rows take up the start of the scene's tables. Without them the tested geometry would
    // begin at row 0, and code that forgot to add or subtract an offset would still pass.
    Geometry first = scene.createChild().createChildGeometry();
    first.setupVertexTable(7, 5, 0, 0, 0, 0, 0, 0);
    first.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::LINE_STRIP, {0, 1, 2});
    Geometry geometry = scene.createChild().createChildGeometry();
    geometry.setGeometryType(type);
    return geometry;
}

/// Positions of an outline in the x-y plane, written as primitive 0 rings.
void WriteShapeOutline(Geometry const& geometry, std::vector<std::pair<double, double>> const& points,
                       Buffer<std::uint32_t> const& entries)
{
    // Must come before the entries are written: it makes the vertex rows, and vertexOffset() is
    // used below for both the positions and the indices.
    geometry.setupVertexTable(static_cast<std::uint32_t>(points.size()), 5, 0, 0, 0, 0, 0, 0);
    TableColumn& positions = geometry.column(VertexProperty::POSITION);
    for (std::uint32_t i = 0; i < points.size(); ++i)
    {
        positions.set(geometry.vertexOffset() + i, 0, points[i].first);
        positions.set(geometry.vertexOffset() + i, 1, points[i].second);
        positions.set(geometry.vertexOffset() + i, 2, 0.0);
    }
    geometry.setPrimitiveMode(PrimitiveProperty::LINES, PrimitiveMode::LINE_STRIP_RESTART);
    // The returned value is the first new row in the shared index column, so it already counts the
    // rows of other geometries and needs no further offset.
    std::uint32_t const row = geometry.addPrimitives(PrimitiveProperty::LINES, entries.size());
    // These are raw rows, so the offset is added by hand. The break is written unchanged: with an
    // offset of 7, 0xFFFFFFFF + 7 would wrap around to 6 and look like an ordinary vertex.
    for (std::uint32_t i = 0; i < entries.size(); ++i)
        geometry.primitiveColumn().set(row + i,
                                       entries[i] == kShapeBreak ? kShapeBreak : entries[i] + geometry.vertexOffset());
}
} // namespace

// Proves coverage without fixing a particular triangulation: positive areas rule out flipped or
// empty triangles, the centre test rules out triangles lying over the notch or the hole, and the
// sum then has to match the outline's area.
TEST(AutoCalculateIndices, ConcaveOutlineIsCoveredExactlyWithOffsetIndices)
{
    Scene scene(Model::Create("scene"));
    Geometry geometry = SecondShapeGeometry(scene, GeometryType::CONCAVE_POLYGONS);
    // An L shape (area 5) and, as a second ring turning the other way, a hole in its foot (area 0.25).
    WriteShapeOutline(geometry,
                      {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}, {2, 0.25}, {2, 0.75}, {2.5, 0.75}, {2.5, 0.25}},
                      {0, 1, 2, 3, 4, 5, 0, kShapeBreak, 6, 7, 8, 9, 6});
    // Guards the test itself: at offset 0 the comparison of stored and relative indices further
    // down would prove nothing.
    ASSERT_GT(geometry.vertexOffset(), 0u);
    // Taken before the fill, so that the check near the end can show that filling primitive 1
    // leaves primitive 0 alone.
    Buffer<std::uint32_t> const outline = geometry.primitiveIndices(PrimitiveProperty::LINES);

    geometry.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, kShapeIdentity);
    EXPECT_EQ(geometry.mode(PrimitiveProperty::SOLID), PrimitiveMode::TRIANGLES);
    Buffer<std::uint32_t> const triangles = geometry.primitiveIndices(PrimitiveProperty::SOLID);
    ASSERT_EQ(triangles.size(), 3 * geometry.primitiveCount(PrimitiveProperty::SOLID));
    double sum = 0;
    for (std::uint32_t t = 0; t < triangles.size(); t += 3)
    {
        double const area = ShapePlaneArea(geometry, triangles[t], triangles[t + 1], triangles[t + 2]);
        // The outer ring runs counter-clockwise, and the triangles are expected to turn the same
        // way, also next to the hole, whose ring runs clockwise.
        EXPECT_GT(area, 0);
        sum += area;
        Vector<3, double> centre(0.0, 0.0, 0.0);
        for (std::uint32_t k = 0; k < 3; ++k)
        {
            Vector<3, double> const p = ReadShapeVector(geometry, VertexProperty::POSITION, triangles[t + k]);
            // Adds a third of each corner, which gives the centroid. The centroid lies strictly
            // inside its triangle, so it does not land on a shared edge the way a corner would.
            centre = Vector<3, double>(centre[0] + p[0] / 3, centre[1] + p[1] / 3, 0.0);
        }
        // The L is the union of the foot, 3 wide and 1 high, and the upright, 1 wide and 3 high. A
        // centre such as (2, 2) is in the notch and fails both halves.
        bool const in_l = (centre[0] < 3 && centre[1] < 1) || (centre[0] < 1 && centre[1] < 3);
        bool const in_hole = centre[0] > 2 && centre[0] < 2.5 && centre[1] > 0.25 && centre[1] < 0.75;
        EXPECT_TRUE(in_l && !in_hole) << "triangle " << t / 3 << " at " << centre[0] << ", " << centre[1];
    }
    // The foot gives 3 * 1 and the upright above it 1 * 2, together 5. The hole takes away 0.5 *
    // 0.5 = 0.25, which leaves 4.75.
    EXPECT_NEAR(sum, 4.75, 1e-9);
    // Stored entries include the offset; the outline is kept.
    Buffer<std::uint32_t> const stored = StoredShapeEntries(geometry, PrimitiveProperty::SOLID);
    for (std::uint32_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i], triangles[i] + geometry.vertexOffset());
    EXPECT_EQ(geometry.primitiveIndices(PrimitiveProperty::LINES), outline);

    // Running again rebuilds rather than adds.
    geometry.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, kShapeIdentity);
    EXPECT_EQ(geometry.primitiveIndices(PrimitiveProperty::SOLID), triangles);
}

// Goes through where the triangles come from: the vertex order, primitive 0, or an outline passed
// as an argument. It then covers the types that get no triangles, and input that cannot be filled.
TEST(AutoCalculateIndices, SourcesByGeometryTypeAndBadIndices)
{
    Scene scene(Model::Create("scene"));
    std::vector<std::pair<double, double>> const square{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {2, 0}, {2, 1}};

    // Convex polygons without an outline: one fan over the vertices in order.
    Geometry fan = SecondShapeGeometry(scene, GeometryType::CONVEX_POLYGONS);
    fan.setupVertexTable(5, 5, 0, 0, 0, 0, 0, 0);
    fan.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, kShapeIdentity);
    // A fan over n vertices has n - 2 triangles, all starting at the first vertex, so five
    // vertices give three triangles and nine entries.
    EXPECT_EQ(fan.primitiveIndices(PrimitiveProperty::SOLID), (Buffer<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));

    // Triangles: primitive 0's triangles are copied; without any, the vertices in threes.
    Geometry mesh = SecondShapeGeometry(scene, GeometryType::TRIANGLES);
    // Seven vertices on purpose: they make two whole triangles, and the seventh vertex, number 6,
    // is left over and must not appear.
    mesh.setupVertexTable(7, 5, 0, 0, 0, 0, 0, 0);
    mesh.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, kShapeIdentity);
    EXPECT_EQ(mesh.primitiveIndices(PrimitiveProperty::SOLID), (Buffer<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    mesh.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::TRIANGLES, {6, 5, 4});
    mesh.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, kShapeIdentity);
    // The order 6, 5, 4 has to survive the copy, since sorting or rotating the corners could
    // change which way the triangle faces.
    EXPECT_EQ(mesh.primitiveIndices(PrimitiveProperty::SOLID), (Buffer<std::uint32_t>{6, 5, 4}));
    EXPECT_EQ(mesh.primitiveIndices(PrimitiveProperty::LINES), (Buffer<std::uint32_t>{6, 5, 4}));
    // Entries without a mode are the type's own form: triangles.
    mesh.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::NO_PRIMITIVES, {1, 2, 3, 4, 5, 6});
    mesh.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, kShapeIdentity);
    EXPECT_EQ(mesh.primitiveIndices(PrimitiveProperty::SOLID), (Buffer<std::uint32_t>{1, 2, 3, 4, 5, 6}));

    // An outline handed in takes the place of primitive 0's.
    Buffer<std::uint32_t> const given{3, 2, 1, 0};
    mesh.autoCalculateIndices(PrimitiveProperty::SOLID, &given, nullptr, kShapeIdentity);
    // The four entries are relative to the geometry and form one ring without a closing entry. The
    // fan starts at the ring's first entry, 3, and not at vertex 0: (3, 2, 1) and then (3, 1, 0).
    EXPECT_EQ(mesh.primitiveIndices(PrimitiveProperty::SOLID), (Buffer<std::uint32_t>{3, 2, 1, 3, 1, 0}));

    // Points and linework get none: primitive 1 stays as it was.
    for (GeometryType const type : {GeometryType::POINTS, GeometryType::LINEWORK})
    {
        Geometry lines = SecondShapeGeometry(scene, type);
        WriteShapeOutline(lines, square, {0, 1, 2, 3, 0});
        // Sets a mode that a fill would replace with TRIANGLES, so the checks below notice a fill
        // that writes the mode even if it adds no entries.
        lines.setPrimitiveMode(PrimitiveProperty::SOLID, PrimitiveMode::LINES);
        lines.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, kShapeIdentity);
        EXPECT_EQ(lines.mode(PrimitiveProperty::SOLID), PrimitiveMode::LINES);
        EXPECT_EQ(lines.primitiveCount(PrimitiveProperty::SOLID), 0u);
    }

    // An entry past the vertices: "Geometry Error", and the triangles made before stay.
    Geometry broken = SecondShapeGeometry(scene, GeometryType::CONCAVE_POLYGONS);
    WriteShapeOutline(broken, square, {0, 1, 2, 3, 0});
    broken.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, kShapeIdentity);
    Buffer<std::uint32_t> const before = broken.primitiveIndices(PrimitiveProperty::SOLID);
    // The ring uses four of the six points, and a four-cornered ring makes two triangles, hence
    // six entries.
    ASSERT_EQ(before.size(), 6u);
    // The outline has six vertices, numbered 0 to 5, so 6 is the first number out of range.
    Buffer<std::uint32_t> const past{0, 1, 6, 3};
    try
    {
        broken.autoCalculateIndices(PrimitiveProperty::SOLID, &past, nullptr, kShapeIdentity);
        // Reached when the call does not throw. Without it a missing exception would skip the
        // catch block and go unnoticed.
        ADD_FAILURE() << "no exception";
    }
    catch (Exception const& error)
    {
        EXPECT_EQ(error.title().translation(), "Geometry Error");
    }
    // The failed call must not have cleared primitive 1 first, so the outline has to be checked
    // before the old triangles are dropped.
    EXPECT_EQ(broken.primitiveIndices(PrimitiveProperty::SOLID), before);
    EXPECT_EQ(broken.mode(PrimitiveProperty::SOLID), PrimitiveMode::TRIANGLES);

    // NaN positions (a hostile transform) give no triangles rather than wrong ones.
    Matrix<double, 4, 4> nan = kShapeIdentity;
    // A NaN factor makes x NaN for all points, even those with x = 0, because NaN times 0 is still
    // NaN.
    nan(0, 0) = std::numeric_limits<double>::quiet_NaN();
    broken.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, nan);
    // This call succeeds with an empty result and replaces the six earlier entries, unlike the
    // call above that threw and kept them.
    EXPECT_EQ(broken.primitiveCount(PrimitiveProperty::SOLID), 0u);
}

TEST(ShapeConstructors, RectanglesAreQuadsOfTwoTriangles)
{
    Scene scene(Model::Create("scene"));
    // Two rectangles as a paint engine draws them: 2 by 2 under a scale and a move, tiles of 2.
    Geometry rects = SecondShapeGeometry(scene, GeometryType::CONVEX_POLYGONS);
    // Starts with no vertices, because the constructors append their own. Two rectangles therefore
    // end up as eight vertices in one geometry.
    rects.setupVertexTable(0, 5, 0, 0, 4, 0, 0, 0);
    ShapeConstructors::Rectangle(rects, ShapeScaleThenMove(5, 2, 10, 20), 2, 2, 2, 2, 0, 0);
    ShapeConstructors::Rectangle(rects, ShapeScaleThenMove(1, 1, -3, 0), 2, 2, 2, 2, 0, 0);
    ASSERT_EQ(rects.vertexCount(), 8u);
    EXPECT_EQ(rects.mode(PrimitiveProperty::LINES), PrimitiveMode::LINE_STRIP_RESTART);
    // Four corners and a closing entry that repeats the first one. The second call puts a break
    // before its ring and numbers on from 4.
    EXPECT_EQ(rects.primitiveIndices(PrimitiveProperty::LINES),
              (Buffer<std::uint32_t>{0, 1, 2, 3, 0, kShapeBreak, 4, 5, 6, 7, 4}));
    Buffer<std::uint32_t> const stored = StoredShapeEntries(rects, PrimitiveProperty::LINES);
    EXPECT_EQ(stored[0], rects.vertexOffset());
    // Position x, y and texture u, v for each corner. The 2 by 2 rectangle reaches from -1 to 1
    // around the origin, so x runs from -5 + 10 = 5 to 5 + 10 = 15 and y from 18 to 22. Texture
    // coordinates are size over tile, 2 / 2 = 1.
    double const corners[4][4] = {{5, 18, 0, 0}, {5, 22, 0, 1}, {15, 22, 1, 1}, {15, 18, 1, 0}};
    for (std::uint32_t i = 0; i < 4; ++i)
    {
        Vector<3, double> const p = ReadShapeVector(rects, VertexProperty::POSITION, i);
        Vector<3, double> const t = ReadShapeVector(rects, VertexProperty::TEXTURE, i);
        EXPECT_DOUBLE_EQ(p[0], corners[i][0]);
        EXPECT_DOUBLE_EQ(p[1], corners[i][1]);
        EXPECT_DOUBLE_EQ(t[0], corners[i][2]);
        EXPECT_DOUBLE_EQ(t[1], corners[i][3]);
    }
    rects.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, kShapeIdentity);
    // The break keeps the rings apart: the second fan starts again at 4, and no triangle joins
    // corners of both rectangles.
    EXPECT_EQ(rects.primitiveIndices(PrimitiveProperty::SOLID),
              (Buffer<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));

    // A widget's unit square: positions, normals and texture coordinates from (0, 0) to (1, 1).
    Geometry square = SecondShapeGeometry(scene, GeometryType::TRIANGLES);
    square.setupVertexTable(0, 5, 5, 0, 4, 0, 0, 0);
    // The rectangle is built around the origin, so a move by half its size puts its corners at 0
    // and 1. With a tile of 1 the positions then equal the texture coordinates, which the loop
    // below relies on.
    ShapeConstructors::Rectangle(square, Matrix<double, 4, 4>::Translation(Vector<3, double>(0.5, 0.5, 0.0)), 1, 1, 1,
                                 1, 0, 0);
    square.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, kShapeIdentity);
    // The type is TRIANGLES, yet the ring in primitive 0 is filled as an outline and not copied in
    // threes.
    EXPECT_EQ(square.primitiveCount(PrimitiveProperty::SOLID), 2u);
    for (std::uint32_t i = 0; i < 4; ++i)
    {
        Vector<3, double> const p = ReadShapeVector(square, VertexProperty::POSITION, i);
        Vector<3, double> const t = ReadShapeVector(square, VertexProperty::TEXTURE, i);
        Vector<3, double> const n = ReadShapeVector(square, VertexProperty::NORMAL, i);
        EXPECT_DOUBLE_EQ(p[0], t[0]);
        EXPECT_DOUBLE_EQ(p[1], t[1]);
        EXPECT_EQ(n, (Vector<3, double>(0.0, 0.0, 1.0)));
    }
}

// Uses angles in which 65536 is a full turn, so 16384 is a quarter and 32768 a half.
TEST(ShapeConstructors, CirclesArcsAndSpheres)
{
    Scene scene(Model::Create("scene"));
    // An ellipse as a paint engine draws it: 128 segments of a full turn, closed.
    Geometry ellipse = SecondShapeGeometry(scene, GeometryType::CONVEX_POLYGONS);
    ellipse.setupVertexTable(0, 5, 0, 0, 0, 0, 0, 0);
    ShapeConstructors::Circle(ellipse, ShapeScaleThenMove(4, 2, 1, 1), 128, Angle<double>(0.0), Angle<double>(65536.0),
                              true);
    ASSERT_EQ(ellipse.vertexCount(), 128u);
    Buffer<std::uint32_t> const ring = ellipse.primitiveIndices(PrimitiveProperty::LINES);
    // A closed circle repeats the index of its first vertex and adds no second vertex at the same
    // place: 128 vertices, 129 entries.
    ASSERT_EQ(ring.size(), 129u);
    EXPECT_EQ(ring.first(), ring.last());
    ellipse.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, kShapeIdentity);
    Buffer<std::uint32_t> const triangles = ellipse.primitiveIndices(PrimitiveProperty::SOLID);
    // The closing entry is not a corner of its own, so the fan has 128 - 2 = 126 triangles.
    ASSERT_EQ(triangles.size(), 3u * 126u);
    double area = 0;
    for (std::uint32_t t = 0; t < triangles.size(); t += 3)
        area += ShapePlaneArea(ellipse, triangles[t], triangles[t + 1], triangles[t + 2]);
    // A regular n-gon in the unit circle has area n / 2 * sin(2 pi / n), and the scale by 4 and 2
    // multiplies it by 8. That is about 25.1226, while the true ellipse has 25.1327, so the
    // tolerance tells the two apart.
    EXPECT_NEAR(area, 128.0 / 2 * std::sin(2 * std::numbers::pi / 128) * 8, 1e-4); // the inscribed polygon

    // A quarter arc left open: five vertices, no closing entry; nothing for no segments or a NaN angle.
    Geometry arc = SecondShapeGeometry(scene, GeometryType::LINEWORK);
    arc.setupVertexTable(0, 5, 0, 0, 0, 0, 0, 0);
    ShapeConstructors::Circle(arc, kShapeIdentity, 4, Angle<double>(0.0), Angle<double>(16384.0), false);
    EXPECT_EQ(arc.primitiveIndices(PrimitiveProperty::LINES), (Buffer<std::uint32_t>{0, 1, 2, 3, 4}));
    // Four segments need five points, 22.5 degrees apart. The last stands at the end angle itself,
    // a quarter turn from +x, which is (0, 1).
    Vector<3, double> const end = ReadShapeVector(arc, VertexProperty::POSITION, 4);
    EXPECT_NEAR(end[0], 0, 1e-7);
    EXPECT_NEAR(end[1], 1, 1e-7);
    ShapeConstructors::Circle(arc, kShapeIdentity, 0, Angle<double>(0.0), Angle<double>(16384.0), false);
    ShapeConstructors::Circle(arc, kShapeIdentity, 4, Angle<double>::Invalid(), Angle<double>(16384.0), false);
    // Still the five vertices of the first arc: the two calls above must return without adding
    // rows.
    EXPECT_EQ(arc.vertexCount(), 5u);

    // The capture sphere: 44 slices, 32 stacks, the whole sphere.
    Geometry sphere = SecondShapeGeometry(scene, GeometryType::CONVEX_POLYGONS);
    sphere.setupVertexTable(0, 5, 5, 0, 4, 5, 5, 0);
    ShapeConstructors::Sphere(sphere, 44, 32, Angle<double>(0.0), Angle<double>(65536.0), Angle<double>(0.0),
                              Angle<double>(32768.0));
    // One more vertex than there are slices and stacks in both directions, 45 * 33 = 1485, so the
    // seam and the poles hold several vertices at the same place.
    ASSERT_EQ(sphere.vertexCount(), 45u * 33u);
    sphere.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, kShapeIdentity);
    Buffer<std::uint32_t> const faces = sphere.primitiveIndices(PrimitiveProperty::SOLID);
    // The 30 inner stacks give two triangles per slice. In the two stacks at the poles one edge of
    // the quad shrinks to a point, so they give one per slice: 2640 + 88 = 2728 triangles.
    ASSERT_EQ(faces.size(), 3u * (2u * 44u * 30u + 2u * 44u));
    double surface = 0;
    for (std::uint32_t t = 0; t < faces.size(); t += 3)
    {
        Vector<3, double> const a = ReadShapeVector(sphere, VertexProperty::POSITION, faces[t]);
        Vector<3, double> const b = ReadShapeVector(sphere, VertexProperty::POSITION, faces[t + 1]);
        Vector<3, double> const c = ReadShapeVector(sphere, VertexProperty::POSITION, faces[t + 2]);
        Vector<3, double> const u(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
        Vector<3, double> const v(c[0] - a[0], c[1] - a[1], c[2] - a[2]);
        Vector<3, double> const n(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]);
        // The triangle's normal times the sum of its corners, which is three times its centre. The
        // sphere stands around the origin, so that sum points outward, and a negative result means
        // clockwise seen from outside. A triangle without area would give 0 and fail as well.
        double const outward = n[0] * (a[0] + b[0] + c[0]) + n[1] * (a[1] + b[1] + c[1]) + n[2] * (a[2] + b[2] + c[2]);
        EXPECT_LT(outward, 0) << "triangle " << t / 3 << " turns counter-clockwise seen from outside";
        surface += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
    }
    // Flat triangles inside the unit sphere cover slightly less than its 4 pi, about 12.566, hence
    // the wide tolerance.
    EXPECT_NEAR(surface, 4 * std::numbers::pi, 0.05);
    for (std::uint32_t v : {0u, 100u, 45u * 33u - 1u})
    {
        Vector<3, double> const p = ReadShapeVector(sphere, VertexProperty::POSITION, v);
        Vector<3, double> const n = ReadShapeVector(sphere, VertexProperty::NORMAL, v);
        Vector<3, double> const t = ReadShapeVector(sphere, VertexProperty::TANGENT, v);
        EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1, 1e-6);
        // On a unit sphere around the origin the normal equals the position. The tangent must be
        // at right angles to it, so their product is 0.
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_NEAR(n[c], p[c], 1e-6);
        EXPECT_NEAR(t[0] * n[0] + t[1] * n[1] + t[2] * n[2], 0, 1e-6);
    }
}

// The fill depends on the geometry type, the positions and the rings, so equal triangles after
// reading show that these came back well enough to rebuild them.
TEST(AutoCalculateIndices, OutlinesKeptInABodyFillAlikeAfterReading)
{
    // Declared first and so destroyed last, after the file that is opened inside the folder.
    Testing::ScratchFolder folder;
    Scene scene(Model::Create("scene"));
    Geometry concave = SecondShapeGeometry(scene, GeometryType::CONCAVE_POLYGONS);
    WriteShapeOutline(concave,
                      {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}, {2, 0.25}, {2, 0.75}, {2.5, 0.75}, {2.5, 0.25}},
                      {0, 1, 2, 3, 4, 5, 0, kShapeBreak, 6, 7, 8, 9, 6});
    Geometry convex = scene.createChild().createChildGeometry();
    convex.setGeometryType(GeometryType::CONVEX_POLYGONS);
    convex.setupVertexTable(0, 5, 0, 0, 4, 0, 0, 0);
    ShapeConstructors::Rectangle(convex, kShapeIdentity, 2, 2, 2, 2, 0, 0);
    // Adds a second ring to the rectangle's geometry, so the convex fill is also tested over a
    // break.
    ShapeConstructors::Circle(convex, kShapeIdentity, 16, Angle<double>(0.0), Angle<double>(65536.0), true);
    // The loop works on copies, while the comparisons at the end read through concave and convex.
    // Copies of a Geometry must therefore refer to the same rows.
    for (Geometry const& geometry : {concave, convex})
        geometry.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, kShapeIdentity);

    std::string const bytes =
        Testing::WriteBodies(folder / "scratch.bin", {scene.record()}, CompressionMode::NO_COMPRESSION);
    // A normal run leaves the source tree alone; setting the variable rewrites the stored sample
    // from the bytes just made.
    if (std::getenv("KALTO_WRITE_GOLDEN") != nullptr)
    {
        // A seed of the body fuzz target (a string table comes first: option 2) holding outlines to fill.
        Testing::WriteText(std::string(KALTO_TEST_DATA_DIR) + "/../../../../fuzz/corpus/design_body/outline_polygons",
                           "\x02" + bytes);
    }
    Testing::WriteText(folder / "body.bin", bytes);
    BinaryFile file{File((folder / "body.bin").c_str())};
    file.cachedOpen(true);
    Buffer<DesignObjectBase::Pointer> const roots = Testing::ReadBodies(file);
    ASSERT_EQ(roots.size(), 1u);
    std::uint32_t compared = 0;
    for (Geometry const& read : Scene(Model(roots[0])).getSceneGeometries())
    {
        GeometryType const type = read.getGeometryType();
        // The scene also holds the filler geometry from SecondShapeGeometry, which has no polygon
        // outline to compare.
        if (type != GeometryType::CONCAVE_POLYGONS && type != GeometryType::CONVEX_POLYGONS)
            continue;
        // There is one geometry of each polygon type, so the type alone is enough to find the
        // counterpart.
        Geometry const& written = type == GeometryType::CONCAVE_POLYGONS ? concave : convex;
        EXPECT_EQ(read.primitiveIndices(PrimitiveProperty::LINES), written.primitiveIndices(PrimitiveProperty::LINES));
        read.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, kShapeIdentity);
        EXPECT_EQ(read.primitiveIndices(PrimitiveProperty::SOLID), written.primitiveIndices(PrimitiveProperty::SOLID));
        ++compared;
    }
    // Without this count the test would pass even if reading lost both geometries and the loop
    // compared nothing.
    EXPECT_EQ(compared, 2u);
}
