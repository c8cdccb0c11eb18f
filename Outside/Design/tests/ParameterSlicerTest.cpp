/*
 * Runs ParameterSlicerCommand on a small plane and checks the line models it leaves under its
 * target. The fixture owns a lookup with one scene and builds the target, the plane below it and
 * the sliced column. Each test gets commands from the fixture, executes them on that same lookup
 * and reads back the target's live slice models. The cases cover level positions, undo, rejected
 * spacings and the limits of the level range.
 */
#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Commands/ParameterSlicerCommand.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace KALTO;

namespace
{
/// A 10 × 10 plane of two triangles whose vertex column "value" equals x, moved by (100, 0, 0) in a group.
struct SlicedPlane
{
    DesignObjectLookup lookup;
    Model target;

    SlicedPlane()
    {
        Scene scene{TranslatedString("slices")};
        lookup.addScene(scene, false);
        target = scene.createChild();
        // The shift sits on the target, above the plane, so slices given in world coordinates
        // would come out near x = 101 instead of x = 1.
        target.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(100.0, 0.0, 0.0)));
        Model const plane = target.createChild();
        Geometry const geometry = plane.createChildGeometry();
        geometry.setGeometryType(GeometryType::TRIANGLES);
        geometry.setVertexSize(4);
        TableColumn& positions =
            geometry.createVertexProperty(VertexProperty::POSITION, TypeInfo{24, 8, 3, true, false, true});
        TableColumn& values = geometry.createVertexProperty(String("value"), TypeInfo{8, 8, 1, true, false, true});
        double const corners[4][2] = {{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}};
        for (std::uint32_t v = 0; v < 4; ++v)
        {
            // Column rows are counted from the geometry's vertex offset, while the indices below
            // count from its own first vertex.
            std::uint32_t const row = geometry.vertexOffset() + v;
            positions.set(row, 0u, corners[v][0]);
            positions.set(row, 1u, corners[v][1]);
            positions.set(row, 2u, 0.0);
            values.set(row, 0u, corners[v][0]);
        }
        Buffer<std::uint32_t> indices;
        // Both triangles share the diagonal from corner 0 to corner 2, so a level between x = 0
        // and x = 10 crosses both and its line must join the two pieces.
        for (std::uint32_t const i : {0u, 1u, 2u, 0u, 2u, 3u})
            indices.add(i);
        geometry.setIndices(indices);
    }

    ParameterSlicerCommand command(double low, double high, double spacing)
    {
        ParameterSlicerCommand made(Bounds<1, double>(Vertex<1, double>(low), Vertex<1, double>(high)), spacing,
                                    DesignParameter("value"));
        made.target_ids.add(target.uuid());
        return made;
    }

    ModelBuffer slices() const
    {
        ModelBuffer live;
        // Children marked deleted are left out, so slices that still exist as deleted models count
        // as gone after an undo.
        for (Model const& model : target.getChildrenByType(ParameterSlicerCommand::TypeName()))
            if (!model.isDeleted())
                live.add(model);
        return live;
    }
};
} // namespace

TEST(DesignParameterSlicer, IsoLinesAtEveryLevelAndUndo)
{
    SlicedPlane plane;
    // The levels start at the minimum and step by the spacing: 1, 3.5, 6 and 8.5; the next, 11,
    // lies past the maximum of 9.
    ParameterSlicerCommand command = plane.command(1.0, 9.0, 2.5);
    command.execute(&plane.lookup);
    ModelBuffer const made = plane.slices();
    ASSERT_EQ(made.size(), 1u);
    std::vector<double> levels;
    for (Model const& line : made[0].getChildren())
    {
        Geometry const geometry = line.getGeometry();
        ASSERT_TRUE(geometry.isValid());
        EXPECT_EQ(geometry.getGeometryType(), GeometryType::LINEWORK);
        ASSERT_GE(geometry.vertexCount(), 2u);
        double first_x = std::nan(""), low_y = 1e9, high_y = -1e9;
        for (std::uint32_t v = 0; v < geometry.vertexCount(); ++v)
        {
            double x = 0.0, y = 0.0;
            geometry.column(VertexProperty::POSITION).get(geometry.vertexOffset() + v, 0u, x);
            geometry.column(VertexProperty::POSITION).get(geometry.vertexOffset() + v, 1u, y);
            if (v == 0)
                first_x = x;
            // Each line runs straight across the plane in the target's frame.
            EXPECT_NEAR(x, first_x, 1e-9);
            low_y = std::min(low_y, y);
            high_y = std::max(high_y, y);
        }
        EXPECT_NEAR(low_y, 0.0, 1e-9);
        EXPECT_NEAR(high_y, 10.0, 1e-9);
        levels.push_back(first_x);
    }
    // Sorted because the test does not rely on the order of the line models.
    std::sort(levels.begin(), levels.end());
    ASSERT_EQ(levels.size(), 4u);
    double const expected[] = {1.0, 3.5, 6.0, 8.5};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(levels[i], expected[i], 1e-9);

    // The same command object is executed again with the flag set, since it is the one that knows
    // what it made.
    command.is_undo = true;
    command.execute(&plane.lookup);
    EXPECT_TRUE(plane.slices().isEmpty());
}

TEST(DesignParameterSlicer, UnusableSpacingsChangeNothing)
{
    SlicedPlane plane;
    // The last spacing is positive but too fine: a span of 8 in steps of 0.0001 needs about 80000
    // levels.
    for (double const spacing : {std::numeric_limits<double>::quiet_NaN(), 0.0, -1.0, 1e-4})
    {
        ParameterSlicerCommand command = plane.command(1.0, 9.0, spacing);
        EXPECT_THROW(command.execute(&plane.lookup), Exception) << spacing;
        EXPECT_TRUE(plane.slices().isEmpty());
    }
    // Exactly 10000 levels are still allowed (none crosses the plane here); a level on the maximum counts.
    ParameterSlicerCommand most = plane.command(100.0, 109.999, 0.001);
    // The span of 9.999 holds 9999 steps of 0.001, and the level at the start makes 10000.
    EXPECT_NO_THROW(most.execute(&plane.lookup));
    EXPECT_TRUE(plane.slices().isEmpty());
    // Levels 2, 6 and 10; the last lies both on the maximum and on the plane's edge.
    ParameterSlicerCommand ends = plane.command(2.0, 10.0, 4.0);
    ends.execute(&plane.lookup);
    ASSERT_EQ(plane.slices().size(), 1u);
    EXPECT_EQ(plane.slices()[0].getChildren().size(), 3u);
}
