/*
 * Checks how text becomes outline rings and how those rings are filled with triangles, using real
 * fonts and letters of known shape. TextConstructor turns a string into points plus a list of
 * indices in which ring_break ends each ring, and GlyphRings splits that list into rings with
 * signed areas and bounds. PolygonTriangulator gets the same points and list, so its triangles can
 * be measured against the ring areas. The tests of the Text model then check that its geometry
 * holds the same outlines after a rebuild and that camera switches reach its child object.
 */
#include "Outside/Design/Geometry/TextConstructor.h"

#include "Base/Logging/TextBlock.h"
#include "Outside/Design/Geometry/PolygonTriangulator.h"
#include "Outside/Design/Models/Text.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/tests/DesignGuiSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace KALTO;

namespace
{
Font LiberationSansPixels(double pixels)
{
    Font font;
    font.family = "Liberation Sans";
    font.pixel_size = pixels;
    return font;
}

struct GlyphRing
{
    std::vector<std::uint32_t> indices;
    // Signed area: positive for a ring that turns counter-clockwise with y up, negative for the
    // other way, so a hole and the letter around it differ in sign.
    double area = 0;
    // The bounds start inverted, so the first point of a ring replaces both ends of each range.
    double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300;
};

// Rings come back in the order of the outline, which lets the tests below address letters by
// position. An empty outline gives an empty result.
std::vector<GlyphRing> GlyphRings(TextOutlines const& out)
{
    std::vector<GlyphRing> rings(1);
    for (std::uint32_t const index : out.outline)
    {
        if (index == PolygonTriangulator::ring_break)
        {
            // A break closes the current ring and opens the next, so after the last break an empty
            // ring is left over.
            rings.emplace_back();
            continue;
        }
        GlyphRing& ring = rings.back();
        ring.indices.push_back(index);
        Vector<2, double> const& p = out.points[index];
        ring.min_x = std::min(ring.min_x, p[0]);
        ring.max_x = std::max(ring.max_x, p[0]);
        ring.min_y = std::min(ring.min_y, p[1]);
        ring.max_y = std::max(ring.max_y, p[1]);
    }
    // Drops the empty ring behind the final break. This relies on the outline ending with a break;
    // without one the last real ring would be lost here.
    rings.pop_back();
    for (GlyphRing& ring : rings)
    {
        for (std::size_t i = 0; i < ring.indices.size(); ++i)
        {
            Vector<2, double> const& a = out.points[ring.indices[i]];
            Vector<2, double> const& b = out.points[ring.indices[(i + 1) % ring.indices.size()]];
            // Shoelace sum over the edges, with the modulo joining the last point to the first.
            // The unit square (0,0), (1,0), (1,1), (0,1) adds 0 + 0.5 + 0.5 + 0 = 1, and in
            // reverse order it gives -1.
            ring.area += (a[0] * b[1] - b[0] * a[1]) / 2;
        }
    }
    return rings;
}

// The point is inside when it lies on the same side of the three edges. Both signs are accepted,
// so the triangle may turn either way, and a point exactly on an edge counts as inside.
bool InGlyphTriangle(Vector<2, double> const& p, Vector<2, double> const& a, Vector<2, double> const& b,
                     Vector<2, double> const& c)
{
    auto cross = [](Vector<2, double> const& o, Vector<2, double> const& u, Vector<2, double> const& v)
    { return (u[0] - o[0]) * (v[1] - o[1]) - (u[1] - o[1]) * (v[0] - o[0]); };
    double const d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
    return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

class TextConstructorTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Skipping in SetUp() keeps the test body from running, so no font is touched without a
        // GUI application.
        if (!Testing::EnsureDesignGuiApplication())
            GTEST_SKIP() << "another test made a non-GUI application object first";
    }
};
} // namespace

TEST_F(TextConstructorTest, LetterAIsARingWithAHoleThatNoTriangleCovers)
{
    TextConstructor const constructor(LiberationSansPixels(100), false);
    TextOutlines const out = constructor.outlines("A", TextLayoutOptions());
    std::vector<GlyphRing> const rings = GlyphRings(out);
    ASSERT_EQ(rings.size(), 2u);
    // The order of the two rings is not assumed: the one with the larger absolute area is the
    // letter's outside, and the address comparison below picks the other as the hole.
    GlyphRing const& outer = std::abs(rings[0].area) > std::abs(rings[1].area) ? rings[0] : rings[1];
    GlyphRing const& hole = &outer == &rings[0] ? rings[1] : rings[0];
    // The product is negative exactly when the two areas have opposite signs, whichever direction
    // the letter itself takes.
    EXPECT_LT(outer.area * hole.area, 0) << "the hole turns against the letter";
    EXPECT_GT(hole.min_x, outer.min_x);
    EXPECT_LT(hole.max_x, outer.max_x);
    EXPECT_GT(hole.min_y, outer.min_y);
    EXPECT_LT(hole.max_y, outer.max_y);
    // Tops up (+y), baseline at the origin, a capital of about 0.69 of the pixel size.
    EXPECT_NEAR(outer.min_y, 0, 1);
    EXPECT_NEAR(outer.max_y, 69, 3);

    Buffer<std::uint32_t> const triangles = PolygonTriangulator::Triangulate(out.points, out.outline);
    double covered = 0;
    Vector<2, double> inside_hole(0.0, 0.0);
    // The mean of the hole's corners serves as a probe point. It lies inside the ring as long as
    // the hole is convex.
    for (std::uint32_t const index : hole.indices)
        inside_hole = Vector<2, double>(inside_hole[0] + out.points[index][0] / hole.indices.size(),
                                        inside_hole[1] + out.points[index][1] / hole.indices.size());
    for (std::uint32_t t = 0; t < triangles.size(); t += 3)
    {
        Vector<2, double> const& a = out.points[triangles[t]];
        Vector<2, double> const& b = out.points[triangles[t + 1]];
        Vector<2, double> const& c = out.points[triangles[t + 2]];
        // Half the cross product of two edges, signed like the ring areas, so the product with the
        // outer area below is positive only for a triangle that turns like the letter and has some
        // area.
        double const area = ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
        EXPECT_GT(area * outer.area, 0);
        covered += std::abs(area);
        EXPECT_FALSE(InGlyphTriangle(inside_hole, a, b, c)) << "triangle " << t / 3 << " lies over the hole";
    }
    // Together with the probe point this catches gaps and overlaps: a missing triangle makes the
    // sum too small, a doubled one too large.
    EXPECT_NEAR(covered, std::abs(outer.area) - std::abs(hole.area), 1e-6 * std::abs(outer.area));
}

TEST_F(TextConstructorTest, GlyphLinesOfSeveralFontsAreFilledExactly)
{
    // Letters with several holes, dots, accents and nested shapes: every triangle turns like the letters and
    // together they cover the letters less their holes, so none overlaps another or a hole.
    for (char const* family : {"Liberation Sans", "Liberation Serif", "DejaVu Sans"})
    {
        SCOPED_TRACE(family);
        Font font = LiberationSansPixels(37);
        font.family = family;
        // The last hexadecimal escape ends at the dollar sign because that is no hex digit. A
        // digit or a letter from a to f placed there would be read as part of the escape.
        TextOutlines const out =
            TextConstructor(font, true).outlines("08%@B&Qgij \xc3\x85\xc3\xa9\xc3\xb6$", TextLayoutOptions());
        // The areas are added with their signs, so holes subtract themselves and the sum is the
        // inked area, negative if the letters turn clockwise.
        double rings = 0;
        for (GlyphRing const& ring : GlyphRings(out))
            rings += ring.area;
        // Without glyphs the loop over the triangles would check nothing, so a reasonable amount
        // of ink is demanded first.
        ASSERT_GT(std::abs(rings), 1000);
        Buffer<std::uint32_t> const triangles = PolygonTriangulator::Triangulate(out.points, out.outline);
        double covered = 0;
        for (std::uint32_t t = 0; t < triangles.size(); t += 3)
        {
            Vector<2, double> const& a = out.points[triangles[t]];
            Vector<2, double> const& b = out.points[triangles[t + 1]];
            Vector<2, double> const& c = out.points[triangles[t + 2]];
            double const area = ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
            EXPECT_GT(area * rings, 0) << "triangle " << t / 3;
            // Added with its sign, unlike in the test above, because the sum is compared with the
            // signed ring total.
            covered += area;
        }
        EXPECT_NEAR(covered, rings, 1e-9 * std::abs(rings));
    }
}

TEST_F(TextConstructorTest, FramesLinesAlignmentAndCursor)
{
    // Scene frame: "AH" reads towards -y with the tops of the letters towards +x.
    TextConstructor const scene(LiberationSansPixels(40), true);
    std::vector<GlyphRing> rings = GlyphRings(scene.outlines("AH", TextLayoutOptions()));
    ASSERT_EQ(rings.size(), 3u); // A (ring and hole), H
    // The H comes after the A in reading direction, so its highest y lies below the lowest y of
    // the A, with one unit allowed for touching shapes.
    EXPECT_LT(rings[2].max_y, rings[0].min_y + 1);
    // The baseline is x = 0 in this frame. The first ring must therefore be the outside of the A,
    // since its hole begins above the crossbar.
    EXPECT_NEAR(rings[0].min_x, 0, 0.5);
    EXPECT_GT(rings[0].max_x, 20);

    TextConstructor const plain(LiberationSansPixels(40), false);
    TextLayoutOptions options;
    // A second line lies one line spacing lower.
    rings = GlyphRings(plain.outlines("V\nV", options));
    ASSERT_EQ(rings.size(), 2u);
    // At 40 pixels the expected spacing is 40 * 1.15 = 46; the tolerance of 3 leaves room for
    // differences in font metrics.
    EXPECT_NEAR(rings[0].max_y - rings[1].max_y, 40 * 1.15, 3);

    // Centred on the origin, middle of the box.
    options.insertion_alignment = TEXT_ALIGN_HCENTER | TEXT_ALIGN_VCENTER;
    rings = GlyphRings(plain.outlines("VV", options));
    ASSERT_EQ(rings.size(), 2u);
    // Left end and right end cancel when the line is centred, for example -26 and 26.
    EXPECT_NEAR(rings[0].min_x + rings[1].max_x, 0, 2);

    // Wrapping at a space within a constrained width, the second word right-aligned in the box.
    options = TextLayoutOptions();
    // Wide enough for one letter but too narrow for both with the space between them, so the line
    // has to break.
    options.width = 60;
    options.alignment = TEXT_ALIGN_RIGHT | TEXT_ALIGN_BASELINE;
    rings = GlyphRings(plain.outlines("V V", options));
    ASSERT_EQ(rings.size(), 2u);
    // The first word stands higher by most of a line spacing, which shows that the break took
    // place.
    EXPECT_GT(rings[0].max_y, rings[1].max_y + 30);
    EXPECT_NEAR(rings[1].max_x, 60, 2);
    // A box a little narrower than the line (as another font engine measures it) keeps it whole.
    double const natural = GlyphRings(plain.outlines("V V", TextLayoutOptions()))[1].max_x;
    // Two percent too narrow, for example 62.72 for a line of 64, must still not wrap. Equal tops
    // below show that both letters share a line.
    options.width = natural * 0.98;
    rings = GlyphRings(plain.outlines("V V", options));
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_NEAR(rings[0].max_y, rings[1].max_y, 1e-9);

    // The cursor after the first letter is a bar from descent to ascent, turning like the letters.
    options = TextLayoutOptions();
    options.cursor = 1;
    rings = GlyphRings(plain.outlines("VV", options));
    ASSERT_EQ(rings.size(), 3u);
    // The cursor's ring follows those of the letters.
    GlyphRing const& bar = rings[2];
    EXPECT_EQ(bar.indices.size(), 4u);
    EXPECT_NEAR(bar.min_x, rings[1].min_x, 3);
    EXPECT_LT(bar.min_y, -5);
    // The capitals are about 0.69 * 40 = 27.6 high, so a bar reaching above 30 rises past them.
    EXPECT_GT(bar.max_y, 30);
    EXPECT_GT(bar.area * rings[0].area, 0);

    // Nothing but a cursor for an empty text; nothing at all without one.
    EXPECT_EQ(GlyphRings(plain.outlines("", options)).size(), 1u);
    EXPECT_TRUE(plain.outlines("", TextLayoutOptions()).outline.isEmpty());
}

TEST_F(TextConstructorTest, TextModelBuildsItsFilledGeometryThroughTheConstructor)
{
    Scene scene(Model::Create("scene"));
    Model const holder = scene.createChild();
    DynamicPointer<TextConstructor> const shared(new TextConstructor(LiberationSansPixels(50), true));
    Text const text(holder.createChild(), shared);
    EXPECT_TRUE(text.isOfType(Text::TypeName()));
    EXPECT_EQ(text.font().family, String("Liberation Sans"));
    text.setText("A", false);
    text.setConstrainedSize(40.0, std::numeric_limits<double>::quiet_NaN());
    text.setAlignment(TEXT_ALIGN_LEFT | TEXT_ALIGN_BASELINE, false);
    text.setInsertionAlignment(TEXT_ALIGN_LEFT | TEXT_ALIGN_BASELINE, false);
    // The setters above were called with false, so the geometry is read only after this explicit
    // rebuild.
    text.update();

    Model const object = text.textObject();
    ASSERT_TRUE(object.isValid());
    Geometry const geometry = object.getGeometry();
    ASSERT_TRUE(geometry.isValid());
    EXPECT_EQ(geometry.getGeometryType(), GeometryType::CONCAVE_POLYGONS);
    Buffer<std::uint32_t> const outline = geometry.primitiveIndices(PrimitiveProperty::LINES);
    std::uint32_t rings = 0;
    // Each ring ends with a break, so counting breaks counts rings: two for the A, its outside and
    // its hole.
    for (std::uint32_t const entry : outline)
        rings += entry == PolygonTriangulator::ring_break ? 1 : 0;
    EXPECT_EQ(rings, 2u);
    EXPECT_EQ(geometry.mode(PrimitiveProperty::SOLID), PrimitiveMode::TRIANGLES);

    // The same outlines as the constructor gives, so the triangles are those checked above: compare the
    // filled area with the outlines' and test the hole's centre against every stored triangle.
    TextOutlines const expected = shared->outlines("A", text.layoutOptions());
    ASSERT_EQ(geometry.vertexCount(), expected.points.size());
    std::vector<GlyphRing> const glyph = GlyphRings(expected);
    GlyphRing const& outer = std::abs(glyph[0].area) > std::abs(glyph[1].area) ? glyph[0] : glyph[1];
    GlyphRing const& hole = &outer == &glyph[0] ? glyph[1] : glyph[0];
    Vector<2, double> centre(0.0, 0.0);
    for (std::uint32_t const index : hole.indices)
        centre = Vector<2, double>(centre[0] + expected.points[index][0] / hole.indices.size(),
                                   centre[1] + expected.points[index][1] / hole.indices.size());
    TableColumn const& positions = geometry.column(VertexProperty::POSITION);
    // Primitive indices count from the geometry's first vertex, while the column is addressed by
    // table row, hence the added offset.
    auto point = [&](std::uint32_t vertex)
    {
        double x = 0, y = 0;
        positions.get(geometry.vertexOffset() + vertex, 0, x);
        positions.get(geometry.vertexOffset() + vertex, 1, y);
        return Vector<2, double>(x, y);
    };
    Buffer<std::uint32_t> const triangles = geometry.primitiveIndices(PrimitiveProperty::SOLID);
    ASSERT_FALSE(triangles.isEmpty());
    double covered = 0;
    for (std::uint32_t t = 0; t < triangles.size(); t += 3)
    {
        Vector<2, double> const a = point(triangles[t]), b = point(triangles[t + 1]), c = point(triangles[t + 2]);
        covered += std::abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
        EXPECT_FALSE(InGlyphTriangle(centre, a, b, c));
    }
    EXPECT_NEAR(covered, std::abs(outer.area) - std::abs(hole.area), 1e-3 * std::abs(outer.area));

    // A cursor adds its bar; taking it away removes it again.
    text.setCursor(1);
    text.update();
    // The bar brings four corner points. The geometry handle fetched earlier is still used, so the
    // rebuild must change that geometry in place.
    EXPECT_EQ(geometry.vertexCount(), expected.points.size() + 4);
    // The largest 32-bit value stands for no cursor.
    text.setCursor(0xFFFFFFFFu);
    text.update();
    EXPECT_EQ(geometry.vertexCount(), expected.points.size());

    // Runs are joined.
    Buffer<TextBlock> runs;
    runs.add(TextBlock{String("A\n"), LiberationSansPixels(50)});
    runs.add(TextBlock{String("AA"), LiberationSansPixels(50)});
    text.setText(runs, false);
    // The runs follow each other without an added separator; the line break comes from the first
    // run's own text.
    EXPECT_EQ(text.plainText(), String("A\nAA"));
    text.update();
    // A stamped font change rebuilds at once.
    text.setFont(LiberationSansPixels(25), true);
    EXPECT_EQ(text.font().pixel_size, 25.0);
    EXPECT_EQ(geometry.vertexCount(), shared->outlines("A\nAA", text.layoutOptions()).points.size());
    // Letter tops point towards +x here, so the top of the first line sets the maximum: about 0.69
    // * 25 = 17 for the new size, against 34.5 if the 50 pixel outlines were still in place.
    EXPECT_LT(geometry.getBounds().maximum()[0], 25.0);
}

TEST_F(TextConstructorTest, CameraSwitchesSetFlagsAndProperties)
{
    Text const text(Model::Create(Text::TypeName()), LiberationSansPixels(20));
    // The enumerator is a bit number, not a mask, so it is shifted into place. The child object is
    // fetched anew on each call.
    auto flag = [&](ParentMatrixFlags bit)
    { return (text.textObject().parentMatrixFlags() & (1u << unsigned(bit))) != 0; };
    text.setFaceCamera(true);
    // The child object must exist after the switch alone, although no text was set.
    Model const object = text.textObject();
    ASSERT_TRUE(object.isValid());
    EXPECT_TRUE(flag(ParentMatrixFlags::FACE_CAMERA));
    EXPECT_FALSE(object.getProperty<bool>(20u));
    EXPECT_TRUE(object.getProperty<bool>(28u));

    text.setScaleToCamera(true);
    EXPECT_TRUE(flag(ParentMatrixFlags::SCALE_WITH_DISTANCE));
    // Scaling turns property 28 off on the child object while it turns it on for the text model
    // itself, so the two must not be confused.
    EXPECT_FALSE(object.getProperty<bool>(28u));
    EXPECT_FALSE(text.getProperty<bool>(20u));
    EXPECT_TRUE(text.getProperty<bool>(28u));

    text.setFaceCamera(false);
    text.setScaleToCamera(false);
    EXPECT_FALSE(flag(ParentMatrixFlags::FACE_CAMERA));
    EXPECT_FALSE(flag(ParentMatrixFlags::SCALE_WITH_DISTANCE));
    EXPECT_TRUE(object.getProperty<bool>(28u));
    EXPECT_TRUE(text.getProperty<bool>(20u));
    EXPECT_FALSE(text.getProperty<bool>(28u));
    // Switching back and forth reuses the one child object instead of adding another.
    EXPECT_EQ(text.childCount(), 1u);
}
