// The scene paint engine: painter calls become models, geometries and shared materials of a scene.
#include "KALTO/Painting/ScenePaintEngine.h"

#include "Base/Text/TranslatedString.h"
#include "Base/Time/Time.h"
#include "KALTO/Painting/ScenePaintDevice.h"
#include "KALTO/Painting/ScenePaintPrimitives.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Design/Properties/ModelProperty.h"
#include "Outside/Design/Types/UVType.h"
#include "Outside/Design/Types/VertexProperty.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace KALTO;

namespace
{
// Copies the direct children into a vector so that the tests can count and index them.
// Grandchildren are not included, so a nested model shows up as one entry and has to be opened
// with a second call.
std::vector<Model> PaintChildren(Model const& model)
{
    std::vector<Model> children;
    for (Model const& child : model.getChildren())
        children.push_back(child);
    return children;
}

String PaintGeometryName(Geometry const& geometry)
{
    return geometry.getProperty<String>(DesignProperty::NAME);
}

// Reads the line indices raw. A separator value such as 0xFFFFFFFF comes back as an ordinary
// entry, so an expected list has to spell it out.
std::vector<std::uint32_t> PaintIndices(Geometry const& geometry)
{
    std::vector<std::uint32_t> indices;
    for (std::uint32_t const index : geometry.primitiveIndices(PrimitiveProperty::LINES))
        indices.push_back(index);
    return indices;
}

// The height is the z translation of the geometry's 4 × 4 transform: row 2, column 3. The engine
// stacks shapes through this entry, while the vertices read by PaintPosition hold x and y.
double PaintHeight(Geometry const& geometry)
{
    return geometry.getTransform()(2, 3);
}

// The vertex number counts from the geometry's own first vertex. Column rows are addressed with
// vertexOffset() added, and without it the test would read row 0 of the column instead of this
// geometry's data.
Vector<2, double> PaintPosition(Geometry const& geometry, std::uint32_t vertex)
{
    TableColumn& column = geometry.column(VertexProperty::POSITION);
    double x = 0, y = 0;
    column.get(geometry.vertexOffset() + vertex, 0, x);
    column.get(geometry.vertexOffset() + vertex, 1, y);
    return Vector<2, double>(x, y);
}

/// A scene painted into by one painter; the shapes land below the scene itself.
struct PaintedScene
{
    // Declared before the device because members are built in declaration order and the device's
    // initializer takes the scene.
    Scene scene{TranslatedString(String("Painted"))};
    ScenePaintDevice device{scene};

    explicit PaintedScene(bool flat = false)
    {
        // The ratio is fixed point with 65536 standing for 1.0, so one painter unit stays one
        // scene unit.
        device.setDevicePixelRatioScaled(65536);
        device.setRoot(scene);
        device.scenePaintEngine()->setIsFlat(flat);
    }
    // Runs the callback on an active painter and ends it before returning, so a test looks at the
    // scene only after painting is over. Inside the callback, p.paintEngine() is the device's
    // ScenePaintEngine, which is what the casts in the tests rely on.
    void paint(std::function<void(QPainter&)> const& draw)
    {
        QPainter painter(&device);
        draw(painter);
        painter.end();
    }
    [[nodiscard]] std::vector<Model> shapes() const { return PaintChildren(scene); }
};

// Adds the points exactly as listed. Repeats and closing copies stay in, since they are what the
// cleaner is tested on.
ScenePolygonPoints PolygonOf(std::initializer_list<std::pair<double, double>> list)
{
    ScenePolygonPoints points;
    for (auto const& [x, y] : list)
        points.add(Vector<2, double>(x, y));
    return points;
}
} // namespace

// Table test: each case paints one call into a fresh scene and must leave exactly one model, whose
// geometry is then checked for name, type, vertex count and, where flagged, line indices.
TEST(ScenePaintEngineTest, PainterCallsBecomeNamedGeometries)
{
    struct Case
    {
        char const* what;
        std::function<void(QPainter&)> draw;
        char const* name;
        GeometryType type;
        std::uint32_t vertices;
        std::vector<std::uint32_t> indices; // primitive 0, when checked
        // Tells "not checked" apart from "must be empty". The rectangles have an empty list and
        // false, so their indices are ignored; the points have an empty list and true, so a single
        // line index would fail them.
        bool check_indices;
    };
    // The separator that stands in front of a subpath in the index lists of painter paths, as in
    // {breaks, 0, 1, 2}.
    std::uint32_t const breaks = 0xFFFFFFFFu;
    std::vector<Case> const cases = {
        {"three rectangles in one call",
         [](QPainter& p)
         {
             // One call gives one geometry, not three: 3 rectangles of 4 corners each make the 12
             // expected vertices.
             QRectF const rects[3] = {{0, 0, 10, 10}, {20, 0, 10, 10}, {40, 0, 10, 10}};
             p.drawRects(rects, 3);
         },
         "RectsT",
         GeometryType::CONVEX_POLYGONS,
         12,
         {},
         false},
        {"a line",
         [](QPainter& p) { p.drawLine(QLineF(1, 2, 3, 4)); },
         "LinesT",
         GeometryType::LINEWORK,
         2,
         {0, 1},
         true},
        {"an ellipse",
         [](QPainter& p) { p.drawEllipse(QRectF(0, 0, 20, 10)); },
         "EllipseT",
         GeometryType::CONVEX_POLYGONS,
         128,
         {},
         false},
        {"a 0 × 0 ellipse is its centre",
         [](QPainter& p) { p.drawEllipse(QRectF(5, 5, 0, 0)); },
         "PointsT",
         GeometryType::POINTS,
         1,
         {},
         true},
        {"a 0 × 10 ellipse is a vertical line",
         [](QPainter& p) { p.drawEllipse(QRectF(5, 0, 0, 10)); },
         "LinesT",
         GeometryType::LINEWORK,
         2,
         {0, 1},
         true},
        {"points",
         [](QPainter& p)
         {
             QPointF const points[2] = {{1, 1}, {2, 2}};
             p.drawPoints(points, 2);
         },
         "PointsT",
         GeometryType::POINTS,
         2,
         {},
         true},
        {"a triangle given as A, A, B, C, A",
         [](QPainter& p)
         {
             // Cleaning drops the doubled first point and the closing copy, which leaves A, B, C
             // as vertices 0, 1, 2. The outline is closed through the indices instead, by naming
             // vertex 0 again: 0, 1, 2, 0.
             QPointF const points[5] = {{0, 0}, {0, 0}, {10, 0}, {0, 10}, {0, 0}};
             p.drawPolygon(points, 5, Qt::OddEvenFill);
         },
         "PolygonT",
         GeometryType::CONCAVE_POLYGONS,
         3,
         {0, 1, 2, 0},
         true},
        {"a convex polygon",
         [](QPainter& p)
         {
             // Same triangle as above without the repeats. Here the convex call is what gives
             // CONVEX_POLYGONS, where drawPolygon with a fill rule gave CONCAVE_POLYGONS.
             QPointF const points[3] = {{0, 0}, {10, 0}, {0, 10}};
             p.drawConvexPolygon(points, 3);
         },
         "PolygonT",
         GeometryType::CONVEX_POLYGONS,
         3,
         {0, 1, 2, 0},
         true},
        {"a polyline",
         [](QPainter& p)
         {
             QPointF const points[3] = {{0, 0}, {10, 0}, {10, 10}};
             p.drawPolyline(points, 3);
         },
         "PolygonT",
         GeometryType::LINEWORK,
         3,
         {0, 1, 2, 0},
         true},
        {"a path of a move and two lines",
         [](QPainter& p)
         {
             QPainterPath path;
             path.moveTo(0, 0);
             path.lineTo(10, 0);
             path.lineTo(10, 10);
             p.setBrush(Qt::NoBrush);
             p.drawPath(path);
         },
         "QPainterPath",
         GeometryType::LINEWORK,
         3,
         {breaks, 0, 1, 2},
         true},
        {"a path with a cubic curve joins its first control point only",
         [](QPainter& p)
         {
             QPainterPath path;
             path.moveTo(0, 0);
             // QPainterPath stores a cubic as three elements: two control points and the end
             // point. With the move that makes 4 vertices, although the expected indices join just
             // 0 and 1.
             path.cubicTo(5, 10, 15, 10, 20, 0);
             p.setBrush(Qt::NoBrush);
             p.drawPath(path);
         },
         "QPainterPath",
         GeometryType::LINEWORK,
         4,
         {breaks, 0, 1},
         true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new scene for each case, so that the single shape counted below can only come from
        // this case's call.
        PaintedScene painted;
        painted.paint(c.draw);
        std::vector<Model> const shapes = painted.shapes();
        // The checks below index shapes[0], so a wrong count has to stop here. An ASSERT leaves
        // the whole test function, which means the cases after a failing one are not run.
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_FALSE(shapes[0].getProperty<bool>(ModelProperty::LISTED_IN_TREES));
        Geometry const geometry = shapes[0].getGeometry();
        ASSERT_TRUE(geometry.isValid());
        EXPECT_EQ(PaintGeometryName(geometry), String(c.name));
        EXPECT_EQ(geometry.getGeometryType(), c.type);
        EXPECT_EQ(geometry.vertexCount(), c.vertices);
        if (c.check_indices)
        {
            EXPECT_EQ(PaintIndices(geometry), c.indices);
        }
    }
}

TEST(ScenePaintEngineTest, DegenerateEllipsesAndEmptyCallsAddTheRightShapesOrNone)
{
    PaintedScene painted;
    // Zero width, height 10: the ellipse collapses to the vertical line from its top to its
    // bottom, with vertex 0 at y = 0 and vertex 1 at y = 10.
    painted.paint([](QPainter& p) { p.drawEllipse(QRectF(0, 0, 0, 10)); });
    Geometry const line = painted.shapes()[0].getGeometry();
    EXPECT_TRUE(PaintPosition(line, 0) == (Vector<2, double>(0.0, 0.0)));
    EXPECT_TRUE(PaintPosition(line, 1) == (Vector<2, double>(0.0, 10.0)));

    // No points, a negative count and a polygon of one repeated point add nothing.
    PaintedScene empty;
    empty.paint(
        [](QPainter& p)
        {
            // The calls go straight to the engine because QPainter returns early on counts below
            // one, and the engine's own handling of them would never run.
            ScenePaintEngine* engine = static_cast<ScenePaintEngine*>(p.paintEngine());
            // Cleaning reduces three equal points to none, so this polygon ends up as empty as the
            // ones with a count of 0 or -1.
            QPointF const same[3] = {{4, 4}, {4, 4}, {4, 4}};
            engine->drawPolygon(same, 3, QPaintEngine::OddEvenMode);
            engine->drawPolygon(same, -1, QPaintEngine::OddEvenMode);
            engine->drawPolygon(same, 0, QPaintEngine::ConvexMode);
            // The cast picks the QLineF overload, as a bare nullptr would be ambiguous with the
            // QLine one. The null pointer also demands that the count is checked before the array
            // is read.
            engine->drawLines(static_cast<QLineF const*>(nullptr), -2);
            engine->drawPoints(same, 0);
            engine->drawRects(static_cast<QRectF const*>(nullptr), -1);
        });
    EXPECT_TRUE(empty.shapes().empty());
}

TEST(ScenePaintEngineTest, FilledShapesLiftLaterShapesAndShareMaterials)
{
    PaintedScene painted;
    painted.paint(
        [](QPainter& p)
        {
            p.setBrush(QColor(10, 20, 30));
            p.drawRect(QRectF(0, 0, 10, 10));
            p.drawRect(QRectF(20, 0, 10, 10));
            p.drawLine(QLineF(0, 0, 5, 5));
            QPointF const point(1, 1);
            p.drawPoints(&point, 1);
            p.drawRect(QRectF(40, 0, 10, 10));
        });
    std::vector<Model> const shapes = painted.shapes();
    ASSERT_EQ(shapes.size(), 5u);
    // A filled rectangle is placed at the current height and then raises it by 0.01 for whatever
    // follows; lines and points leave it alone. So the rectangles sit at 0 and 0.01, and the line,
    // the point and the last rectangle share 0.02.
    double const expected[5] = {0.0, 0.01, 0.02, 0.02, 0.02};
    // Heights are sums of 0.01, which has no exact binary form, hence the tolerance instead of
    // equality.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(PaintHeight(shapes[i].getGeometry()), expected[i], 1e-12) << i;
    // Both rectangles were drawn with the same brush, so their solid materials must compare equal.
    // The solid slot comes from the brush and the line slot from the pen, here the painter's
    // default black one.
    Material const first = shapes[0].getMaterial(PrimitiveProperty::SOLID);
    EXPECT_TRUE(first == shapes[1].getMaterial(PrimitiveProperty::SOLID));
    EXPECT_TRUE(first.getUVColor(UVType::DIFFUSE) == RGBColor(10, 20, 30));
    EXPECT_FALSE(first.getProperty<bool>(Material::PropertyCell(Material::WIREFRAME)));
    Material const outline = shapes[0].getMaterial(PrimitiveProperty::LINES);
    EXPECT_TRUE(outline.getProperty<bool>(Material::PropertyCell(Material::WIREFRAME)));
    EXPECT_TRUE(outline.getUVColor(UVType::DIFFUSE) == RGBColor(0, 0, 0));
}

// In flat mode the shapes stay direct children of the scene, even the one drawn between pushModel
// and popModel, which is why four are expected below.
TEST(ScenePaintEngineTest, FlatModeNamesNothingAndLiftsEveryShape)
{
    PaintedScene painted(true);
    painted.paint(
        [](QPainter& p)
        {
            p.setBrush(Qt::red);
            p.drawRect(QRectF(0, 0, 10, 10));
            p.drawLine(QLineF(0, 0, 5, 5));
            p.drawLine(QLineF(0, 0, 5, 5));
            auto* engine = static_cast<ScenePaintEngine*>(p.paintEngine());
            engine->pushModel();
            p.drawLine(QLineF(0, 0, 5, 5));
            engine->popModel();
        });
    std::vector<Model> const shapes = painted.shapes();
    ASSERT_EQ(shapes.size(), 4u);
    // The filled rectangle at 0 lifts by 0.01 for its fill and 0.01 for flat mode, giving 0.02.
    // The first line adds 0.01 for 0.03, the second another for 0.04, and pushModel one more, so
    // the last line lies at 0.05.
    double const expected[4] = {0.0, 0.02, 0.03, 0.05};
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(PaintHeight(shapes[i].getGeometry()), expected[i], 1e-12) << i;
        EXPECT_TRUE(PaintGeometryName(shapes[i].getGeometry()).isEmpty());
    }
}

TEST(ScenePaintEngineTest, NestedModelsAndInvisibleShapes)
{
    PaintedScene painted;
    painted.paint(
        [](QPainter& p)
        {
            auto* engine = static_cast<ScenePaintEngine*>(p.paintEngine());
            // A name goes to the model that is current, not to the next shape. "outer" is set
            // before the push and ends up on the scene; "inner" is set inside and ends up on the
            // nested model.
            engine->setCurrentName("outer");
            engine->pushModel();
            engine->setCurrentName("inner");
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(0, 0, 1, 1));
            // The pixels are left unset because just visibility and height are looked at. The
            // image is hidden like the rectangle, so having neither pen nor brush hides pictures
            // too.
            p.drawImage(QRectF(0, 0, 4, 4), QImage(2, 2, QImage::Format_RGBA8888));
            engine->popModel();
            // A pen is needed again for the line to be visible. It also shows that popModel takes
            // the height back from 0.01 to 0.
            p.setPen(Qt::black);
            p.drawLine(QLineF(0, 0, 1, 1));
        });
    EXPECT_EQ(painted.scene.getProperty<String>(DesignProperty::NAME), String("outer"));
    std::vector<Model> const top = painted.shapes();
    // The nested model and the line. The two hidden shapes belong to the nested model and do not
    // appear at this level.
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].getProperty<String>(DesignProperty::NAME), String("inner"));
    std::vector<Model> const inner = PaintChildren(top[0]);
    ASSERT_EQ(inner.size(), 2u);
    // Drawn with neither pen nor brush: there, but hidden; one nesting level lifts by 0.01.
    for (Model const& shape : inner)
    {
        EXPECT_FALSE(shape.isVisible());
        EXPECT_NEAR(PaintHeight(shape.getGeometry()), 0.01, 1e-12);
    }
    EXPECT_TRUE(top[1].isVisible());
    EXPECT_NEAR(PaintHeight(top[1].getGeometry()), 0.0, 1e-12);
}

TEST(ScenePaintEngineTest, ImagesAreTexturedRectangles)
{
    QImage image(20, 20, QImage::Format_RGBA8888);
    image.fill(Qt::blue);
    PaintedScene painted;
    painted.paint(
        [&](QPainter& p)
        {
            auto* engine = static_cast<ScenePaintEngine*>(p.paintEngine());
            // The source rectangle equals the image, so the texture runs from 0 to 1 across the
            // target, whatever the target's size.
            engine->drawImage(QRectF(0, 0, 40, 20), image, QRectF(0, 0, 20, 20));
            // The source starts at x = 10 in an image 20 wide and is itself 20 wide: u runs from
            // 10 / 20 = 0.5 to 30 / 20 = 1.5, beyond the image's right edge.
            engine->drawImage(QRectF(0, 0, 40, 20), image, QRectF(10, 0, 20, 20));
        });
    std::vector<Model> const shapes = painted.shapes();
    ASSERT_EQ(shapes.size(), 2u);
    // Vertices 0 and 2 are opposite corners of the rectangle, so their u values are the two ends
    // of the range. The expected values 0, 0.5, 1 and 1.5 are exact in a float and can be compared
    // directly.
    auto u_range = [](Geometry const& geometry)
    {
        TableColumn& texture = geometry.column(VertexProperty::TEXTURE);
        float low = 0, high = 0;
        texture.get(geometry.vertexOffset() + 0, 0, low);
        texture.get(geometry.vertexOffset() + 2, 0, high);
        return std::pair<float, float>(low, high);
    };
    EXPECT_TRUE(u_range(shapes[0].getGeometry()) == std::make_pair(0.0f, 1.0f));
    EXPECT_TRUE(u_range(shapes[1].getGeometry()) == std::make_pair(0.5f, 1.5f));
    Geometry const geometry = shapes[0].getGeometry();
    EXPECT_EQ(PaintGeometryName(geometry), String("QImage"));
    EXPECT_EQ(geometry.vertexCount(), 4u);
    Material const solid = shapes[0].getMaterial(PrimitiveProperty::SOLID);
    String const id = solid.getUVImage(UVType::DIFFUSE);
    EXPECT_TRUE(id.beginsWith("ScenePaintEngine_"));
    // The id must be free of hyphens, so anything added after the prefix has to keep to that.
    EXPECT_EQ(id.indexOf('-'), String::npos);
    // The image is blue but the colour is green: it is not taken from the pixels. What is shown is
    // decided by the IMAGE mode checked next.
    EXPECT_TRUE(solid.getUVColor(UVType::DIFFUSE) == RGBColor(0, 255, 0));
    EXPECT_EQ(solid.uvMode(UVType::DIFFUSE), Material::UVMode::IMAGE);
}

TEST(ScenePaintEngineTest, PolylinesIgnoreTheBrushAndTiledPixmapsAreDrawnOnce)
{
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    PaintedScene painted;
    painted.paint(
        [&](QPainter& p)
        {
            p.setBrush(Qt::blue);
            // An open line has no inside to fill, so the blue brush set above must leave no trace
            // in the materials checked below.
            QPointF const points[3] = {{0, 0}, {10, 0}, {10, 10}};
            p.drawPolyline(points, 3);
            static_cast<ScenePaintEngine*>(p.paintEngine())
                ->drawTiledPixmap(QRectF(0, 0, 30, 30), pixmap, QPointF(2, 3));
        });
    std::vector<Model> const shapes = painted.shapes();
    ASSERT_EQ(shapes.size(), 2u);
    // The polyline's solid slot holds the pen's outline material, not the blue brush.
    Material const solid = shapes[0].getMaterial(PrimitiveProperty::SOLID);
    EXPECT_TRUE(solid == shapes[0].getMaterial(PrimitiveProperty::LINES));
    EXPECT_TRUE(solid.getProperty<bool>(Material::PropertyCell(Material::WIREFRAME)));
    // The pixmap is one rectangle over the target, its texture shifted by the offset.
    Geometry const tiled = shapes[1].getGeometry();
    EXPECT_EQ(tiled.vertexCount(), 4u);
    TableColumn& texture = tiled.column(VertexProperty::TEXTURE);
    float u = 0, v = 0;
    texture.get(tiled.vertexOffset() + 0, 0, u);
    texture.get(tiled.vertexOffset() + 0, 1, v);
    EXPECT_EQ(u, 2.0f);
    EXPECT_EQ(v, 3.0f);
    // Corner 2 lies one whole texture beyond corner 0, at 2 + 1 = 3 and 3 + 1 = 4, so the pixmap
    // spans the 30 × 30 target a single time instead of being repeated every 8 units.
    texture.get(tiled.vertexOffset() + 2, 0, u);
    texture.get(tiled.vertexOffset() + 2, 1, v);
    EXPECT_EQ(u, 3.0f);
    EXPECT_EQ(v, 4.0f);
}

TEST(ScenePaintEngineTest, TextIsBlackWhateverThePen)
{
    PaintedScene painted;
    painted.paint(
        [](QPainter& p)
        {
            p.setPen(Qt::red);
            p.drawText(QPointF(10, 20), "Dam");
        });
    std::vector<Model> const shapes = painted.shapes();
    ASSERT_EQ(shapes.size(), 1u);
    Material const material = shapes[0].getMaterial(PrimitiveProperty::SOLID);
    // Text uses one material for both slots, so the red pen reaches neither the glyph faces nor
    // their outlines.
    EXPECT_TRUE(material == shapes[0].getMaterial(PrimitiveProperty::LINES));
    EXPECT_TRUE(material.getUVColor(UVType::DIFFUSE) == RGBColor(0, 0, 0));
    EXPECT_EQ(shapes[0].materialMode(PrimitiveProperty::SOLID), MaterialMode::CUSTOM);
    EXPECT_FALSE(shapes[0].getProperty<bool>(ModelProperty::LISTED_IN_TREES));
    // The text's own model is a container; the glyph geometry lies further down, below this one
    // child.
    ASSERT_EQ(shapes[0].childCount(), 1u);
}

TEST(ScenePaintEngineTest, TransformCarriesThePainterAndTheHeight)
{
    PaintedScene painted;
    painted.paint(
        [](QPainter& p)
        {
            auto* engine = static_cast<ScenePaintEngine*>(p.paintEngine());
            // Nothing has been drawn or moved yet, so both the painter's part and the height are
            // neutral.
            EXPECT_TRUE(engine->getTransform(false) == (Matrix<double, 4, 4>::Identity()));
            p.setBrush(Qt::black);
            // Three filled rectangles raise the height by 0.01 each, which gives the 0.03 expected
            // in the z translation.
            for (int i = 0; i < 3; ++i)
                p.drawRect(QRectF(0, 0, 1, 1));
            p.translate(5, 7);
            Matrix<double, 4, 4> const m = engine->getTransform(false);
            EXPECT_NEAR(m(2, 3), 0.03, 1e-12);
            EXPECT_EQ(m(0, 3), 5.0);
            EXPECT_EQ(m(1, 3), 7.0);
            // Text: y mirrored, then turned by -90°: (1, 0) goes to (0, -1), (0, 1) to (-1, 0).
            Matrix<double, 4, 4> const t = engine->getTransform(true);
            Vertex<3, double> const x = t * Vertex<3, double>(Vector<3, double>(1, 0, 0));
            Vertex<3, double> const y = t * Vertex<3, double>(Vector<3, double>(0, 1, 0));
            // The translation (5, 7) comes last: (0, -1) lands on (5, 6) and (-1, 0) on (4, 7).
            EXPECT_NEAR(x[0], 5.0, 1e-9);
            EXPECT_NEAR(x[1], 6.0, 1e-9);
            EXPECT_NEAR(y[0], 4.0, 1e-9);
            EXPECT_NEAR(y[1], 7.0, 1e-9);
        });
}

TEST(ScenePaintEngineTest, FeaturesPaletteStyleAndMetrics)
{
    // Compares the whole flag set as one number, so adding or dropping any single feature shows up
    // here.
    EXPECT_EQ(static_cast<unsigned>(ScenePaintEngine::SceneRenderFeatures().toInt()), 0x2003DFFFu);
    // An engine without a device still has a root model of its own.
    ScenePaintEngine engine;
    EXPECT_EQ(engine.type(), QPaintEngine::User);
    EXPECT_NE(engine.root().getProperty<String>(DesignProperty::NAME).indexOf("Root"), String::npos);
    QPalette const palette = ScenePaintEngine::ScenePalette();
    EXPECT_EQ(palette, ScenePaintEngine::ScenePalette());
    // White with alpha 0: the window colour is fully transparent, so widget backgrounds do not
    // cover the scene.
    EXPECT_EQ(palette.color(QPalette::Window), QColor(255, 255, 255, 0));
    EXPECT_EQ(palette.color(QPalette::Text), QColor(0, 0, 0, 255));
    EXPECT_EQ(palette.color(QPalette::PlaceholderText), QColor(50, 50, 50, 0));
    ASSERT_NE(ScenePaintEngine::SceneStyle(), nullptr);
    // Both calls must return the same pointer: the style is one shared object, not a new one for
    // each caller.
    EXPECT_EQ(ScenePaintEngine::SceneStyle(), ScenePaintEngine::SceneStyle());
    EXPECT_EQ(ScenePaintEngine::SceneStyle()->name().toLower(), QString("fusion"));

    Scene scene{TranslatedString(String("Metrics"))};
    ScenePaintDevice device(scene);
    // Sets the logical resolution of both axes at once. The physical one is separate and may
    // differ between x and y.
    device.setDPI(300);
    device.setPhysicalDPI(72, 96);
    EXPECT_EQ(device.width(), 1024);
    EXPECT_EQ(device.heightMM(), 1024);
    EXPECT_EQ(device.depth(), 1);
    EXPECT_EQ(device.colorCount(), 2147483647);
    EXPECT_EQ(device.logicalDpiX(), 300);
    EXPECT_EQ(device.logicalDpiY(), 300);
    EXPECT_EQ(device.physicalDpiX(), 72);
    EXPECT_EQ(device.physicalDpiY(), 96);
    // In the same fixed-point units as above, 131072 / 65536 = 2.0.
    device.setDevicePixelRatioScaled(2 * 65536);
    EXPECT_EQ(device.devicePixelRatio(), 2.0);
}

// --- The polygon cleaner --------------------------------------------------------------------------------

TEST(ScenePaintPolygonTest, CleaningKeepsCornersOnly)
{
    double const nan = std::nan("");
    struct Case
    {
        char const* what;
        ScenePolygonPoints input;
        ScenePolygonPoints expected;
    };
    // The polygon is treated as a ring: a point goes when it equals a neighbour or when the sides
    // meeting at it are parallel. Direction does not matter, so in (0, 0), (10, 0), (5, 0) the far
    // point (10, 0) is dropped. The first point is judged against the last one: (5, 0) lies
    // between (0, 0) and (10, 0) and goes, so the result starts at (10, 0).
    std::vector<Case> const cases = {
        {"A, A, B, C, A", PolygonOf({{0, 0}, {0, 0}, {10, 0}, {0, 10}, {0, 0}}), PolygonOf({{0, 0}, {10, 0}, {0, 10}})},
        {"three on a line", PolygonOf({{0, 0}, {5, 0}, {10, 0}}), PolygonOf({{0, 0}, {10, 0}})},
        {"a square with a point on a side", PolygonOf({{0, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}}),
         PolygonOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}})},
        {"all equal", PolygonOf({{3, 3}, {3, 3}, {3, 3}}), PolygonOf({})},
        {"a first point on the closing side", PolygonOf({{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}),
         PolygonOf({{10, 0}, {10, 10}, {0, 10}, {0, 0}})},
        {"going back along itself", PolygonOf({{0, 0}, {10, 0}, {5, 0}}), PolygonOf({{0, 0}, {5, 0}})},
        {"a repeat the walk brings together", PolygonOf({{0, 0}, {2, 0}, {0, 1}, {2, 0}, {0, 1}}),
         PolygonOf({{0, 0}, {2, 0}, {0, 1}})},
        {"a repeat of the last point brought to the front", PolygonOf({{0, 1}, {0, 1}, {2, 0}, {2, 1}, {2, 2}, {2, 0}}),
         PolygonOf({{2, 0}})},
        {"empty", PolygonOf({}), PolygonOf({})},
        {"one point is its own closing copy", PolygonOf({{1, 2}}), PolygonOf({})},
    };
    // Removing a point can create a new repeat. In (0, 0), (2, 0), (0, 1), (2, 0), (0, 1) the
    // first (0, 1) has (2, 0) on both sides and goes, the two (2, 0) then touch and one of them
    // goes too, leaving three corners.
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScenePolygonPoints const cleaned = CleanScenePolygon(c.input);
        // The second implementation is held to the same expected points, so it can serve as the
        // reference for the random test below.
        ScenePolygonPoints const literal = CleanScenePolygonByErasing(c.input);
        // Both sizes are checked before the loop, which uses one index for three lists.
        ASSERT_EQ(cleaned.size(), c.expected.size());
        ASSERT_EQ(literal.size(), c.expected.size());
        for (std::uint32_t i = 0; i < cleaned.size(); ++i)
        {
            EXPECT_TRUE(cleaned[i] == c.expected[i]) << i;
            EXPECT_TRUE(literal[i] == c.expected[i]) << i;
        }
    }
    // NaN points are equal to nothing and parallel to nothing: they stay.
    ScenePolygonPoints const with_nan = CleanScenePolygon(PolygonOf({{0, 0}, {nan, 1}, {nan, 1}, {2, 2}}));
    // Just the count is checked, because a point with NaN would not even compare equal to itself.
    EXPECT_EQ(with_nan.size(), 4u);
}

TEST(ScenePaintPolygonTest, CompactingMatchesTheErasingWalkOnRandomPolygons)
{
    // A fixed seed makes the sequence the same on each run, so the round number printed on failure
    // is enough to find the polygon again.
    std::uint32_t seed = 12345;
    auto next = [&seed]()
    {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        seed = seed * 1664525u + 1013904223u;
        // Takes the upper 16 bits and reduces them to 0 to 4. On a grid of 5 × 5 points, repeats
        // and points in line come up often, and those are the cases where the two cleaners could
        // differ.
        return static_cast<double>((seed >> 16) % 5);
    };
    for (int round = 0; round < 300; ++round)
    {
        ScenePolygonPoints points;
        // Gives 0, 3, 6, 9 or 12 points, so empty polygons are covered as well.
        int const count = static_cast<int>(next() * 3);
        for (int i = 0; i < count; ++i)
            points.add(Vector<2, double>(next(), next()));
        ScenePolygonPoints const a = CleanScenePolygon(points);
        ScenePolygonPoints const b = CleanScenePolygonByErasing(points);
        ASSERT_EQ(a.size(), b.size()) << round;
        for (std::uint32_t i = 0; i < a.size(); ++i)
            ASSERT_TRUE(a[i] == b[i]) << round;
    }
}
