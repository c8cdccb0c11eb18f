#include "Outside/Design/Geometry/TextConstructor.h"

#include "Outside/Design/Geometry/PolygonTriangulator.h"
#include "Outside/Design/tests/DesignGuiSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace KALTO;

namespace
{
Font LiberationSans(double pixels)
{
    Font font;
    font.family = "Liberation Sans";
    font.pixel_size = pixels;
    return font;
}

struct GlyphRing
{
    std::vector<std::uint32_t> indices;
    double area = 0;
    double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300;
};

std::vector<GlyphRing> GlyphRings(TextOutlines const& out)
{
    std::vector<GlyphRing> rings(1);
    for (std::uint32_t const index : out.outline)
    {
        if (index == PolygonTriangulator::ring_break)
        {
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
    rings.pop_back();
    for (GlyphRing& ring : rings)
    {
        for (std::size_t i = 0; i < ring.indices.size(); ++i)
        {
            Vector<2, double> const& a = out.points[ring.indices[i]];
            Vector<2, double> const& b = out.points[ring.indices[(i + 1) % ring.indices.size()]];
            ring.area += (a[0] * b[1] - b[0] * a[1]) / 2;
        }
    }
    return rings;
}

bool InTriangle(Vector<2, double> const& p, Vector<2, double> const& a, Vector<2, double> const& b,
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
        if (!Testing::EnsureDesignGuiApplication())
            GTEST_SKIP() << "another test made a non-GUI application object first";
    }
};
} // namespace

TEST_F(TextConstructorTest, LetterAIsARingWithAHoleThatNoTriangleCovers)
{
    TextConstructor const constructor(LiberationSans(100), false);
    TextOutlines const out = constructor.outlines("A", TextLayoutOptions());
    std::vector<GlyphRing> const rings = GlyphRings(out);
    ASSERT_EQ(rings.size(), 2u);
    GlyphRing const& outer = std::abs(rings[0].area) > std::abs(rings[1].area) ? rings[0] : rings[1];
    GlyphRing const& hole = &outer == &rings[0] ? rings[1] : rings[0];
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
    for (std::uint32_t const index : hole.indices)
        inside_hole = Vector<2, double>(inside_hole[0] + out.points[index][0] / hole.indices.size(),
                                        inside_hole[1] + out.points[index][1] / hole.indices.size());
    for (std::uint32_t t = 0; t < triangles.size(); t += 3)
    {
        Vector<2, double> const& a = out.points[triangles[t]];
        Vector<2, double> const& b = out.points[triangles[t + 1]];
        Vector<2, double> const& c = out.points[triangles[t + 2]];
        double const area = ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
        EXPECT_GT(area * outer.area, 0);
        covered += std::abs(area);
        EXPECT_FALSE(InTriangle(inside_hole, a, b, c)) << "triangle " << t / 3 << " lies over the hole";
    }
    EXPECT_NEAR(covered, std::abs(outer.area) - std::abs(hole.area), 1e-6 * std::abs(outer.area));
}

TEST_F(TextConstructorTest, FramesLinesAlignmentAndCursor)
{
    // Scene frame: "AH" reads towards -y with the tops of the letters towards +x.
    TextConstructor const scene(LiberationSans(40), true);
    std::vector<GlyphRing> rings = GlyphRings(scene.outlines("AH", TextLayoutOptions()));
    ASSERT_EQ(rings.size(), 3u); // A (ring and hole), H
    EXPECT_LT(rings[2].max_y, rings[0].min_y + 1);
    EXPECT_NEAR(rings[0].min_x, 0, 0.5);
    EXPECT_GT(rings[0].max_x, 20);

    TextConstructor const plain(LiberationSans(40), false);
    TextLayoutOptions options;
    // A second line lies one line spacing lower.
    rings = GlyphRings(plain.outlines("V\nV", options));
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_NEAR(rings[0].max_y - rings[1].max_y, 40 * 1.15, 3);

    // Centred on the origin, middle of the box.
    options.insertion_alignment = TEXT_ALIGN_HCENTER | TEXT_ALIGN_VCENTER;
    rings = GlyphRings(plain.outlines("VV", options));
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_NEAR(rings[0].min_x + rings[1].max_x, 0, 2);

    // Wrapping at a space within a constrained width, the second word right-aligned in the box.
    options = TextLayoutOptions();
    options.width = 60;
    options.alignment = TEXT_ALIGN_RIGHT | TEXT_ALIGN_BASELINE;
    rings = GlyphRings(plain.outlines("V V", options));
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_GT(rings[0].max_y, rings[1].max_y + 30);
    EXPECT_NEAR(rings[1].max_x, 60, 2);

    // The cursor after the first letter is a bar from descent to ascent, turning like the letters.
    options = TextLayoutOptions();
    options.cursor = 1;
    rings = GlyphRings(plain.outlines("VV", options));
    ASSERT_EQ(rings.size(), 3u);
    GlyphRing const& bar = rings[2];
    EXPECT_EQ(bar.indices.size(), 4u);
    EXPECT_NEAR(bar.min_x, rings[1].min_x, 3);
    EXPECT_LT(bar.min_y, -5);
    EXPECT_GT(bar.max_y, 30);
    EXPECT_GT(bar.area * rings[0].area, 0);

    // Nothing but a cursor for an empty text; nothing at all without one.
    EXPECT_EQ(GlyphRings(plain.outlines("", options)).size(), 1u);
    EXPECT_TRUE(plain.outlines("", TextLayoutOptions()).outline.isEmpty());
}
