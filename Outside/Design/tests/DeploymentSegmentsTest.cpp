/*
 * Tests a deployment as a chain of segments, each given by a length and either angles or a vector.
 * The segments become records that hold a unit direction, the running length and the end position,
 * measured from a start at the origin. Path queries, edits and the drawn geometry are all checked
 * against those records. Angles are passed in units where 32768 is half a turn. The last test
 * places deployments under a station in a scene held by a lookup, which the plan and layer checks
 * rely on.
 */
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Survey/Deployment.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
// Arguments are in units of 32768 per half turn: a depression of 16384 points straight down and a
// heading of 16384 points along +y.
Vector<3, Angle<double>> SegmentAngles(double roll, double depression, double heading)
{
    return Vector<3, Angle<double>>(Angle<double>(roll), Angle<double>(depression), Angle<double>(heading));
}

/// The drill-plan writer's azimuth of a direction, in degrees.
double WriterAzimuth(Vector<3, double> const& d)
{
    // Headings grow counterclockwise and azimuths clockwise, so the result is mirrored at the end.
    // For (0, -1, 0) the angle is -16384, which wraps to 49152, or 270 degrees, and gives an
    // azimuth of 90.
    double a = std::atan2(d[1], d[0]) / std::numbers::pi * 32768.0;
    if (a < 0)
        a = 65536.0 - std::fmod(std::fabs(a), 65536.0);
    double const c = std::fmod(a * 180.0 / 32768.0, 360.0);
    // Zero is kept apart so that the result stays below 360 instead of returning 360 for +x.
    return c == 0.0 ? 0.0 : 360.0 - c;
}

/// The drill-plan writer's dip of a direction, in degrees.
double WriterDip(Vector<3, double> const& d)
{
    // Horizontal reads as 90. A direction 45 degrees below it gives -8192, which wraps to 57344,
    // or 315 degrees; adding 90 makes 405, which reduces to 45. A direction 30 degrees above it
    // gives 120 with no wrap.
    double p = std::atan2(d[2], std::hypot(d[0], d[1])) / std::numbers::pi * 32768.0;
    if (p < 0)
        p = 65536.0 - std::fmod(std::fabs(p), 65536.0);
    double dip = p * 180.0 / 32768.0 + 90.0;
    if (dip > 360.0)
        dip -= 360.0;
    return dip;
}

std::uint32_t SegmentsLayerCount(Model const& scene)
{
    // Counts direct children only; layers deeper in the tree are not seen.
    std::uint32_t count = 0;
    for (Model const& child : scene.getChildren())
        count += child.isLayer() ? 1 : 0;
    return count;
}

Deployment NewDeployment()
{
    Deployment const deployment(Model::Create(Deployment::TypeName()));
    return deployment;
}
} // namespace

TEST(DeploymentSegmentsTest, AzimuthAndDipReadBackThroughTheSegments)
{
    struct Case
    {
        double azimuth, dip;
    };
    // Dips above 90 point upwards, and the azimuths 0.5 and 359 lie on either side of the wrap at
    // north.
    Case const cases[] = {{10.0, 45.0}, {90.0, 60.0},  {135.5, 89.0}, {180.0, 30.0},
                          {270.0, 5.0}, {359.0, 75.0}, {0.5, 120.0},  {225.0, 179.0}};
    Deployment const deployment = NewDeployment();
    double const lengths[] = {1.5, 2.0, 3.25, 4.0, 0.5, 6.0, 7.0, 2.5};
    for (unsigned i = 0; i < std::size(cases); ++i)
    {
        double const units = 32768.0 / 180.0;
        // Inverts the writer's formulas: depression is 90 minus the dip, so a dip of 120 becomes
        // -30, and the heading is the negated azimuth. The final argument is true only for the
        // last segment, after which the drawn path is checked.
        deployment.addSegment(lengths[i], SegmentAngles(0.0, (90.0 - cases[i].dip) * units, -cases[i].azimuth * units),
                              false, i + 1 == std::size(cases));
    }
    Buffer<DeploymentRecord> const records = deployment.records();
    ASSERT_EQ(records.size(), std::size(cases));
    // Rebuilds the path independently: each record's position is the end of its segment, and its
    // length includes all segments so far, here 1.5, then 3.5, then 6.75.
    Vector<3, double> sum(0.0, 0.0, 0.0);
    double length = 0.0;
    for (unsigned i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(WriterAzimuth(records[i].direction), cases[i].azimuth, 1e-9);
        EXPECT_NEAR(WriterDip(records[i].direction), cases[i].dip, 1e-9);
        EXPECT_NEAR(records[i].direction.length(), 1.0, 1e-12);
        sum += records[i].direction * lengths[i];
        length += lengths[i];
        EXPECT_DOUBLE_EQ(records[i].segment_length, lengths[i]);
        EXPECT_DOUBLE_EQ(records[i].length, length);
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_NEAR(records[i].position[c], sum[c], 1e-12);
    }
    EXPECT_DOUBLE_EQ(deployment.deploymentLength(), length);
    Vector<3, double> const end = deployment.endPoint();
    for (unsigned c = 0; c < 3; ++c)
        EXPECT_NEAR(end[c], sum[c], 1e-12);
    // The drawn path follows the records: the collar and one point per segment.
    Geometry const drawn = deployment.decoration().getGeometry();
    ASSERT_TRUE(drawn.isValid());
    EXPECT_EQ(drawn.vertexCount(), records.size() + 1);
    EXPECT_EQ(deployment.toPolyline().size(), records.size() + 1);
}

TEST(DeploymentSegmentsTest, SegmentEditsAndPathQueries)
{
    Deployment const deployment = NewDeployment();
    EXPECT_TRUE(deployment.records().isEmpty());
    // Without segments there is no path to measure, so both queries answer with NaN.
    EXPECT_TRUE(std::isnan(deployment.pointAtLength(1.0)[0]));
    EXPECT_TRUE(std::isnan(deployment.locationAt(Vector<3, double>(0.0, 0.0, 0.0)).length));
    // Straight down 10, then 10 along +x.
    deployment.addSegment(10.0, SegmentAngles(0.0, 16384.0, 0.0), true, true);
    // The vector gives direction and length together and is absolute, not relative to the segment
    // before, so the path ends at (10, 0, -10).
    deployment.addSegment(Vector<3, double>(10.0, 0.0, 0.0), false, true);
    EXPECT_TRUE(deployment.records()[0].time.isValid());
    EXPECT_FALSE(deployment.records()[1].time.isValid());
    EXPECT_NEAR(deployment.endPoint()[0], 10.0, 1e-12);
    EXPECT_NEAR(deployment.endPoint()[2], -10.0, 1e-12);

    // Length 15 uses up the 10 down and leaves 5 along +x.
    Vector<3, double> const middle = deployment.pointAtLength(15.0);
    EXPECT_NEAR(middle[0], 5.0, 1e-12);
    EXPECT_NEAR(middle[2], -10.0, 1e-12);
    EXPECT_NEAR(deployment.pointAtLength(99.0)[0], 10.0, 1e-12); // clamped to the end
    // The closest point on the path is (3, 0, -10) on the second segment, so the length is 10 + 3
    // = 13.
    DeploymentRecord const near = deployment.locationAt(Vector<3, double>(3.0, 4.0, -12.0));
    EXPECT_NEAR(near.length, 13.0, 1e-12);
    EXPECT_NEAR(near.position[0], 3.0, 1e-12);

    deployment.adjustLength(1, 4.0);
    EXPECT_NEAR(deployment.endPoint()[0], 4.0, 1e-12);
    deployment.adjustTilt(1, SegmentAngles(0.0, 0.0, 16384.0)); // absolute: now along +y
    EXPECT_NEAR(deployment.endPoint()[1], 4.0, 1e-12);
    EXPECT_NEAR(deployment.endPoint()[0], 0.0, 1e-12);
    deployment.straightenSegment(1); // follows the segment before: down
    EXPECT_NEAR(deployment.endPoint()[2], -14.0, 1e-12);
    deployment.adjustLength(7, 1.0); // out of range: nothing
    // The remaining segment now starts at the origin, which leaves a length of 4 and a drawn path
    // of two vertices.
    deployment.removeSegment(0, true);
    EXPECT_EQ(deployment.recordCount(), 1u);
    EXPECT_NEAR(deployment.deploymentLength(), 4.0, 1e-12);
    EXPECT_EQ(deployment.decoration().getGeometry().vertexCount(), 2u);

    deployment.setUseTube(Geometry::tube_thickness, 0.25);
    EXPECT_DOUBLE_EQ(deployment.tubeThickness(), 0.25);
    EXPECT_EQ(deployment.decoration().getGeometry().thicknessMode(), Geometry::tube_thickness);
    // Without a thickness mode the 0.25 passed in is ignored and the thickness reads as zero.
    deployment.setUseTube(Geometry::no_thickness, 0.25);
    EXPECT_DOUBLE_EQ(deployment.tubeThickness(), 0.0);
    deployment.setUseModel(true);
    EXPECT_TRUE(deployment.usesModel());
    // The model parts replace the drawn path, which is hidden rather than shown alongside them.
    EXPECT_FALSE(deployment.decoration().isVisible());
    EXPECT_EQ(deployment.getChildrenByType(Deployment::ModelPartTypeName()).size(), 1u);
}

TEST(DeploymentSegmentsTest, PlansQualityAndTexts)
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("site")};
    lookup.addScene(scene, false);
    StationModel const station = StationModel::CreateDefault(scene);
    EXPECT_FALSE(Deployment::GetAssociatedPlan(station).isValid());

    Deployment const plan(station.createChild());
    // True adds one default segment straight down, so the end point's z is minus the default
    // distance; false, used below, adds none.
    plan.setupAsDefaultPlanned(true);
    EXPECT_TRUE(plan.isPlanned());
    ASSERT_EQ(plan.recordCount(), 1u);
    EXPECT_NEAR(plan.endPoint()[2], -DeploymentOptions::default_planned_hole_distance.value.get(), 1e-12);
    Deployment const measured(station.createChild());
    measured.setType(Deployment::TypeName());
    Deployment const empty_plan(station.createChild());
    empty_plan.setupAsDefaultPlanned(false);
    EXPECT_EQ(empty_plan.recordCount(), 0u);
    // Two deployments are set up as planned here, and the first one is returned, whether asked
    // through the station or through a sibling.
    EXPECT_EQ(Deployment::GetAssociatedPlan(station).uuid(), plan.uuid());
    EXPECT_EQ(Deployment::GetAssociatedPlan(measured).uuid(), plan.uuid());
    EXPECT_EQ(measured.getPlanned().uuid(), plan.uuid());
    EXPECT_EQ(measured.getStation().uuid(), station.uuid());

    // Grades: ungraded alone gives 0 and no icon; the lowest grade wins otherwise.
    EXPECT_EQ(measured.deploymentQuality(), DeploymentQualityFactor::UNGRADED);
    EXPECT_TRUE(Deployment::QualityFactorIcon(DeploymentQualityFactor::UNGRADED).isEmpty());
    EXPECT_FALSE(Deployment::QualityFactorIcon(DeploymentQualityFactor::GOOD).isEmpty());
    measured.addSegment(1.0, SegmentAngles(0.0, 16384.0, 0.0), false, false);
    measured.addSegment(1.0, SegmentAngles(0.0, 16384.0, 0.0), false, false);
    measured.addSegment(1.0, SegmentAngles(0.0, 16384.0, 0.0), false, true);
    measured.setQuality(0, DeploymentQualityFactor::GOOD);
    measured.setQuality(2, DeploymentQualityFactor::FAIR);
    // The grades are GOOD, UNGRADED and FAIR; the ungraded middle segment is skipped and does not
    // pull the result down.
    EXPECT_EQ(measured.deploymentQuality(), DeploymentQualityFactor::FAIR);
    EXPECT_EQ(measured.records()[1].quality, DeploymentQualityFactor::UNGRADED);
    String text;
    StringStream<DeploymentQualityFactor>::toString(DeploymentQualityFactor::FAIR, text);
    DeploymentQualityFactor read = DeploymentQualityFactor::UNGRADED;
    StringStream<DeploymentQualityFactor>::fromString(text, read);
    EXPECT_EQ(read, DeploymentQualityFactor::FAIR);

    EXPECT_TRUE(measured.probeName().isEmpty());
    measured.setProbeName("Gyro 7");
    measured.setProbeType("gyro");
    EXPECT_EQ(measured.probeName(), String("Gyro 7"));
    EXPECT_EQ(measured.probeType(), String("gyro"));
    EXPECT_FALSE(measured.getDate().isValid());
    measured.setDate(Time(1234567ull));
    EXPECT_EQ(measured.getDate(), Time(1234567ull));

    // The layer has a fixed UUID, and later requests from either deployment return the same one,
    // so the scene's layer count stays at 1.
    Model const layer = measured.deploymentLayer();
    EXPECT_TRUE(layer.isLayer());
    EXPECT_EQ(layer.uuid(), Deployment::DeploymentLayerUUID());
    EXPECT_EQ(SegmentsLayerCount(scene), 1u);
    EXPECT_EQ(plan.deploymentLayer().uuid(), layer.uuid());
    EXPECT_EQ(measured.getLayer().uuid(), layer.uuid());
    EXPECT_EQ(SegmentsLayerCount(scene), 1u);
    // A second scene of the lookup gets a layer of its own.
    Scene other{TranslatedString("other")};
    lookup.addScene(other, false);
    Deployment const elsewhere(other.createChild());
    elsewhere.setType(Deployment::TypeName());
    Model const other_layer = elsewhere.deploymentLayer();
    EXPECT_TRUE(other_layer.isLayer());
    // The fixed UUID is already held by the first scene's layer in this lookup, so the second
    // layer must carry a different one.
    EXPECT_NE(other_layer.uuid(), layer.uuid());
}
