/*
 * Checks that point, distance and angle measurements accept and return world coordinates while
 * their geometry stores local ones. Each wrapper is built around an ordinary child model, and its
 * setter must run before its reading means anything: an unset point or angle reads as NaN. The
 * scene and group made first supply the parents and the transform that the later checks rely on.
 */
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Models/AngleMeasureModel.h"
#include "Outside/Design/Models/DistanceMeasureModel.h"
#include "Outside/Design/Models/PointMeasureModel.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace KALTO;

TEST(MeasurementModelsTest, PointsLinesAndAnglesKeepTheirVerticesInWorldCoordinates)
{
    EXPECT_EQ(PointMeasureModel::TypeName(), String("point_measurement"));
    EXPECT_EQ(DistanceMeasureModel::TypeName(), String("distance_measurement"));
    EXPECT_EQ(AngleMeasureModel::TypeName(), String("angle_measurement"));

    DesignObjectLookup lookup;
    Scene scene{TranslatedString("site")};
    lookup.addScene(scene, false);
    // createModel is given no parent; it puts the new model under the active project.
    lookup.setActiveProject(scene.uuid());
    Model const made = lookup.createModel();
    EXPECT_EQ(made.getParent().uuid(), scene.uuid());

    // A measurement under a moved group: the stored vertex is local, the measured point global.
    Model const group = scene.createChild();
    group.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(100.0, 0.0, 0.0)));
    PointMeasureModel const point(group.createChild());
    EXPECT_TRUE(std::isnan(point.measurementPoint()[0]));
    point.setPoint(Vector<3, double>(101.0, 2.0, 3.0));
    EXPECT_EQ(point.getGeometry().vertexCount(), 1u);
    EXPECT_EQ(point.getGeometry().getGeometryType(), GeometryType::POINTS);
    EXPECT_NEAR(point.measurementPoint()[0], 101.0, 1e-12);
    double local = 0;
    // The group is moved by 100 along x, so the world value 101 is stored as 101 - 100 = 1.
    point.getGeometry().column(VertexProperty::POSITION).get(0, 0u, local);
    EXPECT_NEAR(local, 1.0, 1e-12);
    point.setLabel("P1");
    EXPECT_EQ(point.displayName(), String("P1"));
    // 0x20 is 1 shifted left by 5, hence bit 5.
    point.setPointTypes(BitFlag(0x20));
    EXPECT_TRUE(point.pointTypes().hasBit(5));

    DistanceMeasureModel const line(group.createChild());
    line.setLine(Vector<3, double>(100.0, 0.0, 0.0), Vector<3, double>(103.0, 4.0, 0.0));
    Buffer<Vector<3, double>> const ends = line.measurementLine();
    ASSERT_EQ(ends.size(), 2u);
    // The ends differ by (3, 4, 0), giving a length of 5.
    EXPECT_NEAR((ends[1] - ends[0]).length(), 5.0, 1e-12);
    // The line also has a point measurement child for each end; the second one is the end with y =
    // 4.
    ModelBuffer const children = line.getChildrenByType(PointMeasureModel::TypeName());
    ASSERT_EQ(children.size(), 2u);
    EXPECT_NEAR(PointMeasureModel(children[1]).measurementPoint()[1], 4.0, 1e-12);
    // A matrix filled with NaN counts as no transform; if applied, it would make the length NaN.
    EXPECT_NEAR(line.calculateLength(Matrix<double, 4, 4>::Filled(std::nan(""))), 5.0, 1e-12);

    AngleMeasureModel const angle(scene.createChild());
    EXPECT_TRUE(std::isnan(angle.measurementAngle()));
    angle.setPoints(Vector<3, double>(1.0, 0.0, 0.0), Vector<3, double>(0.0, 0.0, 0.0),
                    Vector<3, double>(0.0, 2.0, 0.0));
    // Angles are in units of 65536 to a full turn, so the right angle at the second point is 65536
    // / 4 = 16384. The arms have lengths 1 and 2, which do not affect it.
    EXPECT_NEAR(angle.measurementAngle(), 16384.0, 1e-9);
    angle.setPoints(Vector<3, double>(1.0, 0.0, 0.0), Vector<3, double>(0.0, 0.0, 0.0),
                    Vector<3, double>(-1.0, 0.0, 0.0));
    EXPECT_NEAR(angle.measurementAngle(), 32768.0, 1e-9);
    // The second setPoints replaced the vertices of the first, so there are three and not six.
    EXPECT_EQ(angle.getGeometry().vertexCount(), 3u);
}
