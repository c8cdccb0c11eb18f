/*
 * Asks models for facts about what lies below them: children, geometry, vertex counts, size,
 * materials and the measures of linework. The first test builds up one parent step by step, and
 * later checks rest on the children, polyline and hidden state left by earlier lines, so their
 * order matters. The second measures a polyline whose lengths can be worked out by hand.
 */
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
// Rows of 24 bytes holding three floating point components of 8 bytes.
constexpr TypeInfo QueryDouble3{24, 8, 3, true, false, true};

/// A polyline (0,0,0) → (3,4,0) → (3,4,2) under the model.
Geometry Polyline(Model const& model)
{
    Geometry geometry = model.createChildGeometry();
    geometry.setGeometryType(GeometryType::LINEWORK);
    geometry.setVertexSize(3);
    TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, QueryDouble3);
    double const points[3][3] = {{0, 0, 0}, {3, 4, 0}, {3, 4, 2}};
    for (std::uint32_t v = 0; v < 3; ++v)
        for (std::uint32_t c = 0; c < 3; ++c)
            positions.set(geometry.vertexOffset() + v, c, points[v][c]);
    return geometry;
}
} // namespace

TEST(ModelQueries, ChildrenSizeMaterialsAndDescendents)
{
    Scene scene(TranslatedString("s"));
    Model const parent = scene.createChild();
    parent.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(1.0, 0.0, 0.0)));
    ModelBuffer const made = parent.createChildren(3);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_TRUE(parent.hasChild(2));
    EXPECT_FALSE(parent.hasChild(3));
    // The ids come in the order in which the children were made.
    EXPECT_EQ(parent.getChildrenIDs(), (Buffer<UUID>{made[0].uuid(), made[1].uuid(), made[2].uuid()}));
    // The child sees its parent's shift of 1 along x, while the scene has nothing above it and
    // gets the identity.
    EXPECT_EQ(made[0].getParentTransform()(0, 3), 1.0);
    EXPECT_EQ(scene.getParentTransform(), (Matrix<double, 4, 4>::Identity()));
    // The parent and its three children; the scene itself is not counted.
    EXPECT_EQ(made[1].getSceneModels(false, false).size(), 4u);

    EXPECT_FALSE(parent.hasGeometryDescendent());
    Polyline(made[1]);
    EXPECT_TRUE(parent.hasGeometryDescendent());
    // Linework counts as geometry but not as a mesh.
    EXPECT_FALSE(parent.hasMeshDescendent());
    EXPECT_EQ(parent.visibleVertexCount(), 3u);
    parent.updateVisible(false);
    // The polyline's own model was not touched. Its three vertices drop out because the parent is
    // hidden.
    EXPECT_EQ(parent.visibleVertexCount(), 0u);

    Vector<3, double> const extent = made[1].size();
    EXPECT_EQ(extent, (Vector<3, double>(3.0, 4.0, 2.0)));
    // The axes are scaled separately, here by 1/3, 1/2 and 3/2.
    made[1].setSize(Vector<3, double>(1.0, 2.0, 3.0));
    EXPECT_EQ(made[1].size(), (Vector<3, double>(1.0, 2.0, 3.0)));

    Material const first = parent.createChildMaterial(PrimitiveProperty::SOLID, false);
    EXPECT_EQ(parent.getMaterial(PrimitiveProperty::SOLID), first);
    // With the flag set, the new material takes over the slot and the former one is deleted.
    Material const second = parent.createChildMaterial(PrimitiveProperty::SOLID, true);
    EXPECT_EQ(parent.getMaterial(PrimitiveProperty::SOLID), second);
    EXPECT_TRUE(first.record()->isDeleted());
}

TEST(ModelQueries, LineMeasuresThroughTheTransform)
{
    Scene scene(TranslatedString("s"));
    Model const model = scene.createChild();
    Matrix<double, 4, 4> const all_nan = Matrix<double, 4, 4>::Filled(std::nan(""));
    // Without any linework the length is NaN, which keeps it apart from a true length of zero.
    EXPECT_TRUE(std::isnan(model.calculateLength(all_nan)));
    Polyline(model);
    // The first segment is 5 long, from sides 3 and 4, and the second rises by 2.
    EXPECT_DOUBLE_EQ(model.calculateLength(all_nan), 7.0);
    Vector<2, double> const hv = model.calculateHVLength(all_nan);
    // Horizontal length first, then vertical: the flat segment gives the 5 and the upright one the
    // 2.
    EXPECT_DOUBLE_EQ(hv[0], 5.0);
    EXPECT_DOUBLE_EQ(hv[1], 2.0);
    Matrix<double, 4, 4> doubled = Matrix<double, 4, 4>::Identity();
    for (unsigned i = 0; i < 3; ++i)
        doubled(i, i) = 2.0;
    EXPECT_DOUBLE_EQ(model.calculateLength(doubled), 14.0);
    Vector<3, double> const direction = model.calculateAverageDirection(all_nan);
    EXPECT_NEAR(direction.length(), 1.0, 1e-12);
    // The segments add up to (3, 4, 2), whose length is the root of 9 + 16 + 4 = 29. Longer
    // segments thus weigh more in the average.
    EXPECT_NEAR(direction[2], 2.0 / std::sqrt(29.0), 1e-12);
}
