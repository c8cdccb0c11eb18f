/*
 * Runs the mesh operations of a geometry on tiny hand-made meshes and compares vertex counts,
 * indices and vertex vectors with values worked out by hand. The fixture builds geometries under
 * one model from positions and indices, and reads them back through the same vertex offset.
 * Operations may renumber or split vertices, so the tests look at the geometry after a call
 * instead of relying on the input order. One test gives an index out of range and expects an
 * exception with the mesh left as it was.
 */
#include "Base/Errors/Exception.h"
#include "Base/Logging/LogPtr.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Model.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace KALTO;

namespace
{
// A row of 24 bytes: three components of 8 bytes, the last flag marking them as floating point.
constexpr TypeInfo Double3{24, 8, 3, true, false, true};
using P = std::array<double, 3>;

// GoogleTest constructs this anew for each test, so geometries made in one test are not seen by
// the next.
class MeshOperationsTest : public ::testing::Test
{
  protected:
    // Sets the vertex count before filling the column and adds the vertex offset to each row,
    // since the columns are shared by the tree. Indices are passed on unchecked, which the test of
    // an index out of range depends on.
    Geometry make(std::vector<P> const& positions, std::vector<std::uint32_t> const& indices)
    {
        Geometry geometry = m_model.createChildGeometry();
        geometry.setGeometryType(GeometryType::TRIANGLES);
        geometry.setVertexSize(static_cast<std::uint32_t>(positions.size()));
        TableColumn& column = geometry.createVertexProperty(VertexProperty::POSITION, Double3);
        for (std::uint32_t v = 0; v < positions.size(); ++v)
            for (std::uint32_t c = 0; c < 3; ++c)
                column.set(geometry.vertexOffset() + v, c, positions[v][c]);
        Buffer<std::uint32_t> entries;
        for (std::uint32_t const i : indices)
            entries.add(i);
        geometry.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, entries);
        return geometry;
    }

    /// The vector of the geometry's vertex (rows start at its offset in the tree's columns).
    static P vector(Geometry const& geometry, VertexProperty property, std::uint32_t vertex)
    {
        P value{};
        for (std::uint32_t c = 0; c < 3; ++c)
            geometry.column(property).get(geometry.vertexOffset() + vertex, c, value[c]);
        return value;
    }

    // Line indices come first, then solid ones, so one list serves both triangle meshes and the
    // index fan.
    static std::vector<std::uint32_t> indices(Geometry const& geometry)
    {
        std::vector<std::uint32_t> list;
        for (PrimitiveProperty const p : {PrimitiveProperty::LINES, PrimitiveProperty::SOLID})
            for (std::uint32_t const value : geometry.primitiveIndices(p))
                list.push_back(value);
        return list;
    }

    /// A unit cube of eight shared corners, triangles wound outwards.
    Geometry cube()
    {
        std::vector<P> corners;
        // The bits of the corner number are its coordinates: bit 0 is x, bit 1 is y, bit 2 is z.
        // Corner 5 is (1, 0, 1).
        for (int i = 0; i < 8; ++i)
            corners.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
        // Two triangles a face, in the order z=0, z=1, y=0, y=1, x=0, x=1. The expected signs of
        // the smooth normals depend on the outward winding: 0, 2, 3 turns about -z.
        std::vector<std::uint32_t> const faces = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                                  2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
        return make(corners, faces);
    }

    Model m_model = Model::Create();
    ProgressInfo m_progress{TranslatedString("mesh"), static_cast<InfoPipe*>(nullptr), 0.0f};
};

TEST_F(MeshOperationsTest, AQuadOfUnsharedCornersMergesToFourVertices)
{
    // Corner 3 repeats corner 0 and corner 4 repeats corner 2, so the old vertices 0 to 5 become
    // 0, 1, 2, 0, 2, 3.
    Geometry const quad = make({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 3, 4, 5});
    Buffer<std::uint32_t> remap;
    // A tolerance of zero still merges corners that are exactly equal.
    quad.removeDuplicateVertices(0.0, &remap, m_progress);
    EXPECT_EQ(quad.vertexCount(), 4u);
    EXPECT_EQ(indices(quad), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(remap.size(), 6u);
    EXPECT_EQ(remap[3], 0u);
    EXPECT_EQ(remap[4], 2u);
}

TEST_F(MeshOperationsTest, MergingHonoursToleranceOtherPropertiesAndUnusedVertices)
{
    // Vertex 3 lies 0.0005 from vertex 0, inside the tolerance of 0.001 used below. Vertex 6 is in
    // no triangle.
    Geometry const mesh =
        make({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.0005, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}}, {0, 1, 2, 3, 4, 5});
    TableColumn& colour = mesh.createVertexProperty(VertexProperty::COLOR, ColumnTypes::Color);
    colour.set(mesh.vertexOffset() + 4, RGBColor(255, 0, 0)); // differs from vertex 1: kept apart
    Buffer<std::uint32_t> remap;
    mesh.removeDuplicateVertices(0.001, &remap, m_progress);
    EXPECT_EQ(mesh.vertexCount(), 4u); // 0 = 3, 2 = 5, 4 stays, 6 unused
    // A vertex that is dropped without a successor gets this marker in the remap instead of a new
    // number.
    EXPECT_EQ(remap[6], 0xFFFFFFFFu);
    EXPECT_EQ(remap[3], remap[0]);
    EXPECT_NE(remap[4], remap[1]);
}

TEST_F(MeshOperationsTest, ACubeKeepsSharpEdgesOrGetsCornerNormals)
{
    Geometry const sharp = cube();
    // Cube faces meet at 90 degrees, above the limit of 30, so the corners are split: 6 faces of 4
    // corners make 24 vertices.
    sharp.setNormalMode(NormalMode::SMOOTH, Angle<double>::FromDegrees(30.0), m_progress);
    EXPECT_EQ(sharp.vertexCount(), 24u);
    for (std::uint32_t v = 0; v < 24; ++v)
    {
        P const n = vector(sharp, VertexProperty::NORMAL, v);
        // The absolute components of a unit vector add up to 1 only when it lies along an axis,
        // which is what a face normal of the cube does.
        EXPECT_NEAR(std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]), 1.0, 1e-12);
    }

    Geometry const smooth = cube();
    // With a limit of 100 degrees the 90 degree edges are smoothed, and the eight corners stay
    // shared.
    smooth.setNormalMode(NormalMode::SMOOTH, Angle<double>::FromDegrees(100.0), m_progress);
    EXPECT_EQ(smooth.vertexCount(), 8u);
    // The three faces at a corner must weigh the same. At corner 1 the face x=1 brings two
    // triangles but z=0 and y=0 one each, so a plain sum over triangles would lean towards x and
    // miss this value.
    double const third = 1.0 / std::sqrt(3.0);
    for (std::uint32_t v = 0; v < 8; ++v)
    {
        P const n = vector(smooth, VertexProperty::NORMAL, v);
        P const p = vector(smooth, VertexProperty::POSITION, v);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(n[c], p[c] > 0.5 ? third : -third, 1e-12);
    }

    Geometry const flat = cube();
    // The wide angle has no effect in flat mode. The two triangles of a face still share corners,
    // hence 24 vertices and not 36.
    flat.setNormalMode(NormalMode::FLAT, Angle<double>::FromDegrees(100.0), m_progress);
    EXPECT_EQ(flat.vertexCount(), 24u);
    flat.setNormalMode(NormalMode::NO_NORMALS, Angle<double>(), m_progress);
    EXPECT_FALSE(flat.hasVertexProperty(VertexProperty::NORMAL));
}

TEST_F(MeshOperationsTest, WindingTurnsTrianglesAgainstTheirNormals)
{
    // Wound this way the triangle turns about -z, while the normals set below point along +z.
    Geometry const triangle = make({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 1, 2});
    TableColumn& normals = triangle.createVertexProperty(VertexProperty::NORMAL, Double3);
    for (std::uint32_t v = 0; v < 3; ++v)
        normals.set(triangle.vertexOffset() + v, 2u, 1.0);
    // Keeping the winding leaves even a triangle that disagrees with its normals alone.
    triangle.setWindingMode(WindingMode::KEEP_WINDING);
    EXPECT_EQ(indices(triangle), (std::vector<std::uint32_t>{0, 1, 2}));
    triangle.setWindingMode(WindingMode::COUNTER_CLOCKWISE);
    // Turning swaps the last two corners and keeps the first, so the clockwise call further down
    // restores the starting order.
    EXPECT_EQ(indices(triangle), (std::vector<std::uint32_t>{0, 2, 1}));
    EXPECT_EQ(triangle.windingMode(), WindingMode::COUNTER_CLOCKWISE);
    triangle.setWindingMode(WindingMode::CLOCKWISE);
    EXPECT_EQ(indices(triangle), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST_F(MeshOperationsTest, AnIndexBeyondTheVerticesThrowsAndChangesNothing)
{
    // Three vertices allow indices 0 to 2, so 3 is the first one out of range.
    Geometry const broken = make({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 3});
    EXPECT_THROW(broken.removeDuplicateVertices(0.0, nullptr, m_progress), Exception);
    EXPECT_THROW(broken.setNormalMode(NormalMode::FLAT, Angle<double>(), m_progress), Exception);
    // Winding is judged against the normals, so the geometry is given some before this third call.
    TableColumn& normals = broken.createVertexProperty(VertexProperty::NORMAL, Double3);
    normals.set(broken.vertexOffset(), 2u, 1.0);
    EXPECT_THROW(broken.setWindingMode(WindingMode::COUNTER_CLOCKWISE), Exception);
    EXPECT_EQ(broken.vertexCount(), 3u);
    EXPECT_EQ(indices(broken), (std::vector<std::uint32_t>{0, 1, 3}));
}

TEST_F(MeshOperationsTest, TexturesAndTangentSpace)
{
    Geometry const quad = make({{0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}}, {0, 1, 2, 0, 2, 3});
    quad.calculateTangentSpace(true, true); // no normals or texture coordinates: unchanged
    EXPECT_FALSE(quad.hasVertexProperty(VertexProperty::TANGENT));
    quad.setNormalMode(NormalMode::FLAT, Angle<double>(), m_progress);
    // Measured from the point (1, 0, 0) at a size of 2, so u is (x - 1) / 2 and the second
    // coordinate is y / 2. A vertex at (2, 2, 2) gets 0.5 and 1.
    quad.calculateSmoothTextures(Vector<3, double>(1.0, 0.0, 0.0), 2.0);
    TableColumn const& texture = quad.column(VertexProperty::TEXTURE);
    double u = 0, w = 0;
    texture.get(quad.vertexOffset() + 2, 0u, u);
    texture.get(quad.vertexOffset() + 2, 1u, w);
    // The expected values come from the position read back, because setting the normals may have
    // rebuilt the vertices in another order.
    P const p = vector(quad, VertexProperty::POSITION, 2);
    EXPECT_DOUBLE_EQ(u, (p[0] - 1.0) / 2.0);
    EXPECT_DOUBLE_EQ(w, p[1] / 2.0);
    // Normals and texture coordinates exist now, so the same call gives a result: u grows along x
    // and the second coordinate along y, which are the tangent and bitangent expected.
    quad.calculateTangentSpace(true, true);
    for (std::uint32_t v = 0; v < quad.vertexCount(); ++v)
    {
        P const t = vector(quad, VertexProperty::TANGENT, v);
        P const b = vector(quad, VertexProperty::BITANGENT, v);
        EXPECT_NEAR(t[0], 1.0, 1e-12);
        EXPECT_NEAR(b[1], 1.0, 1e-12);
    }
}

TEST_F(MeshOperationsTest, IndexFanAndOtherGeometryTypes)
{
    Geometry const points = m_model.createChildGeometry();
    points.setGeometryType(GeometryType(0));
    points.setVertexSize(4);
    EXPECT_FALSE(points.hasIndexColumn());
    // The fan numbers the vertices in order, and needs no positions for it.
    points.setupIndexFanColumn();
    ASSERT_TRUE(points.hasIndexColumn());
    EXPECT_EQ(indices(points), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    points.setNormalMode(NormalMode::FLAT, Angle<double>(), m_progress); // not triangles: nothing
    EXPECT_FALSE(points.hasVertexProperty(VertexProperty::NORMAL));
}
} // namespace
