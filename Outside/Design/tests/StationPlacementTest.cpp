/*
 * Checks how stations get their names, places and headings. The tests set a source on a
 * LocationOperations or OrientationOperations, choose its type, call the update method, and then
 * read the result from the station's transform. PlacementSite supplies the scene and the lookup
 * through which references to other stations are found. Angles count 65536 to the full turn, so
 * 16384 is 90 degrees. The options are shared static values, so a test that changes one has to put
 * it back for the tests that run after it.
 */
#include "Base/Text/StringStreamVertex.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Survey/DrillPattern.h"
#include "Outside/Design/Survey/LocationOperations.h"
#include "Outside/Design/Survey/OrientationOperations.h"
#include "Outside/Design/Survey/StationModel.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
// Reads the move from the last column of the complete transform.
Vector<3, double> PlacedAt(Model const& model)
{
    Matrix<double, 4, 4> const m = model.getCompleteTransform();
    return Vector<3, double>(m(0, 3), m(1, 3), m(2, 3));
}

// The constructor body runs after both members exist, so the scene can be registered although it
// is declared below. The scene is made the active project, which lets CreateDefault work from the
// lookup alone.
struct PlacementSite
{
    PlacementSite()
    {
        lookup.addScene(scene, false);
        lookup.setActiveProject(scene.uuid());
    }
    StationModel station(Vector<3, double> const& at)
    {
        // CreateDefault places the station at the parent's origin, so the wanted location is set
        // afterwards.
        StationModel const made = StationModel::CreateDefault(scene);
        made.setLocation(at);
        return made;
    }
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("site")};
};
} // namespace

TEST(StationPlacementTest, NewStationsTakeTheNextFreeNumberAtTheParentOrigin)
{
    PlacementSite site;
    StationModel const first = StationModel::CreateDefault(site.lookup);
    ASSERT_TRUE(first.isValid());
    EXPECT_TRUE(site.lookup.hasModelID(first.uuid()));
    EXPECT_EQ(first.displayName(), String("1"));
    EXPECT_EQ(first.getTransform(), (Matrix<double, 4, 4>::Identity()));
    StationModel const second = StationModel::CreateDefault(site.scene);
    // The first station was made through the lookup and this one through the scene. The name "2"
    // shows that both ended up in the same place and are counted together.
    EXPECT_EQ(second.displayName(), String("2"));
    first.setProperty(DesignObjectBase::name_cell, String("7"));
    // Renaming the first station leaves "7" and "2" in use. The new name is the lowest free
    // number, 1, and not one more than the highest.
    EXPECT_EQ(StationModel::CreateDefault(site.scene).displayName(), String("1"));
    // The list holds just the station named "2", so 1 counts as free, although the line before
    // gave that name to a station in the scene.
    EXPECT_EQ(StationModel::CreateDefault(ModelBuffer{second}, site.scene).displayName(), String("1"));

    EXPECT_EQ(first.getHoleNumber(), StationModel::no_hole);
    EXPECT_FALSE(first.getPattern().isValid());
    Model const title = first.stationTitle();
    EXPECT_EQ(first.stationTitle().uuid(), title.uuid()); // made once
    // Changing the option is followed by update(), which brings the title in line with it. The
    // update is tried with a lock and with a null pointer.
    StationOptions::station_show_title.value.set(false);
    first.update(site.lookup.lockPtr());
    EXPECT_FALSE(title.isVisible());
    StationOptions::station_show_title.value.set(true);
    first.update(nullptr);
    EXPECT_TRUE(title.isVisible());
    EXPECT_TRUE(first.axis().isValid());
    EXPECT_TRUE(first.azimuthModel().isValid());

    // The "allow" answers: options and the station's kind.
    EXPECT_TRUE(first.allowRelativePositionAdjustment());
    EXPECT_FALSE(first.allowHeadingAdjustment());
    StationOptions::allow_station_orientation.value.set(true);
    EXPECT_TRUE(first.allowHeadingAdjustment());
    // The orientation option is still on here, so the refusals below come from the object being a
    // drill hole and not from the option.
    DrillPattern const pattern(site.scene.createChild());
    DrillHole const hole = pattern.addCollar(3u);
    EXPECT_FALSE(hole.allowHeadingAdjustment());
    EXPECT_FALSE(hole.allowRelativePositionAdjustment());
    StationOptions::allow_station_orientation.value.set(false);
    EXPECT_TRUE(first.allowPlannedDeployment());
    DeploymentOptions::allow_planned_deployments.value.set(false);
    EXPECT_FALSE(first.allowPlannedDeployment());
    // Put back for later tests. The checks above are EXPECTs, which let the test run on after a
    // failure, so this line is still reached.
    DeploymentOptions::allow_planned_deployments.value.set(true);
}

TEST(StationPlacementTest, RelativeStationsStandFromTheirReferenceAndCyclesAreFound)
{
    PlacementSite site;
    StationModel const base = site.station(Vector<3, double>(100.0, 50.0, 10.0));
    StationModel const rover = site.station(Vector<3, double>(0.0, 0.0, 0.0));
    LocationOperations const location(rover);
    EXPECT_EQ(location.locationType(), LocationOperations::ABSOLUTE_LOCATION);
    location.setPrismOffset(Vector<3, double>(0.0, 0.0, 1.5), true);
    // The index names the slot of the typed offset and is not a position in a row of prisms: it is
    // 2 while prismCount() is 1.
    EXPECT_EQ(location.activePrismIndex(), 2);
    EXPECT_TRUE(location.activePrismEditable());
    EXPECT_EQ(location.prismCount(), 1u);

    // 10 m at heading 90° (+y) and incline 0 from the base, plus the prism offset.
    location.setReferenceObject(
        base, Vector<3, Angle<double>>(Angle<double>(0.0), Angle<double>(0.0), Angle<double>(16384.0)), 10.0, true);
    location.setLocationType(LocationOperations::RELATIVE_LOCATION);
    location.updateLocation(&site.lookup);
    Vector<3, double> at = PlacedAt(rover);
    // From the base at (100, 50, 10), 10 m along +y gives (100, 60, 10), and the prism offset adds
    // 1.5 to z.
    EXPECT_NEAR(at[0], 100.0, 1e-9);
    EXPECT_NEAR(at[1], 60.0, 1e-9);
    EXPECT_NEAR(at[2], 11.5, 1e-9);
    EXPECT_EQ(location.referenceID(), base.uuid());

    // Straight above: incline 90°.
    location.setReferenceObject(
        base, Vector<3, Angle<double>>(Angle<double>(0.0), Angle<double>(16384.0), Angle<double>(0.0)), 4.0, false);
    // Replaces just the distance of 4 given above and keeps the reference and the angles. The
    // height is then 10 + 5 + 1.5 = 16.5; with the old distance it would be 15.5.
    location.setReferenceDistance(5.0);
    location.updateLocation(&site.lookup);
    at = PlacedAt(rover);
    EXPECT_NEAR(at[0], 100.0, 1e-9);
    EXPECT_NEAR(at[2], 16.5, 1e-9);

    // A third station standing from the rover depends on the base through it.
    StationModel const third = site.station(Vector<3, double>(0.0, 0.0, 0.0));
    LocationOperations const third_location(third);
    third_location.setReferenceObject(rover, location.relativeAngle(), 1.0, false);
    third_location.setLocationType(LocationOperations::RELATIVE_LOCATION);
    EXPECT_TRUE(LocationOperations::HasDependency(third, base, &site.lookup));
    // A station counts as depending on itself, even when its chain of references has no cycle.
    EXPECT_TRUE(LocationOperations::HasDependency(third, third, &site.lookup));
    // The relation has a direction: the base is used by the others and stands from nothing itself.
    EXPECT_FALSE(LocationOperations::HasDependency(base, third, &site.lookup));

    // Two stations standing from each other: answered without hanging, both ways.
    LocationOperations const base_location(base);
    base_location.setReferenceObject(rover, location.relativeAngle(), 1.0, false);
    base_location.setLocationType(LocationOperations::RELATIVE_LOCATION);
    EXPECT_TRUE(LocationOperations::HasDependency(base, rover, &site.lookup));
    EXPECT_TRUE(LocationOperations::HasDependency(rover, base, site.lookup));
    // A cycle that does not pass the station asked about ends too.
    EXPECT_FALSE(
        LocationOperations::HasDependency(rover, site.station(Vector<3, double>(1.0, 1.0, 1.0)), &site.lookup));
}

TEST(StationPlacementTest, OrientationSourcesRewriteOneComponent)
{
    PlacementSite site;
    StationModel const station = site.station(Vector<3, double>(5.0, 6.0, 7.0));
    // The number picks the rotation component: 2 is the heading and 1 the pitch, as the checks at
    // the end of this test show.
    OrientationOperations const heading(2, station);
    EXPECT_TRUE(std::isnan(heading.magneticAngle()));
    // Without a source the update reports false, so a caller can tell that nothing was applied.
    EXPECT_FALSE(heading.updateAzimuth(&site.lookup)); // no source yet

    heading.setSpecifiedAngle(8192.0, site.lookup.lockPtr()); // 45°
    heading.setAziType(OrientationOperations::TYPED_AZIMUTH);
    ASSERT_TRUE(heading.updateAzimuth(site.lookup));
    EXPECT_NEAR(OrientationOperations::RotationAngles(station.getTransform())[2], 8192.0, 1e-6);
    EXPECT_NEAR(PlacedAt(station)[0], 5.0, 1e-12); // the location stays

    heading.setMagneticAngle(-16384.0);
    heading.setAziType(OrientationOperations::MAGNETIC_AZIMUTH);
    heading.updateAzimuth(&site.lookup);
    EXPECT_NEAR(OrientationOperations::RotationAngles(station.getTransform())[2], -16384.0, 1e-6);

    // Front to back: a station as the front, a typed point as the back.
    StationModel const front = site.station(Vector<3, double>(0.0, 0.0, 0.0));
    heading.setReferenceModels(front.uuid(), UUID());
    heading.setBackLocation(Vector<3, double>(-3.0, 3.0, 0.0));
    heading.setAziType(OrientationOperations::FRONT_BACK_AZIMUTH);
    heading.updateAzimuth(&site.lookup);
    // The direction goes from the front at (0, 0) to the back at (-3, 3), which is 135 degrees or
    // 3 * 8192 = 24576. The other way round it would be -45 degrees. The station's own place at
    // (5, 6, 7) plays no part.
    EXPECT_NEAR(OrientationOperations::RotationAngles(station.getTransform())[2], 3.0 * 8192.0, 1e-6);

    // Copied from another model; the pitch component is left alone by a heading update.
    OrientationOperations const pitch(1, front);
    pitch.setSpecifiedAngle(2000.0);
    pitch.setAziType(OrientationOperations::TYPED_AZIMUTH);
    pitch.updateAzimuth(&site.lookup);
    OrientationOperations const source_heading(2, front);
    source_heading.setSpecifiedAngle(1000.0);
    source_heading.setAziType(OrientationOperations::TYPED_AZIMUTH);
    source_heading.updateAzimuth(&site.lookup);
    heading.setMirrorFromAzimuth(front.uuid());
    heading.setAziType(OrientationOperations::COPIED_AZIMUTH);
    heading.updateAzimuth(&site.lookup);
    Vector<3, double> const angles = OrientationOperations::RotationAngles(station.getTransform());
    EXPECT_NEAR(angles[2], 1000.0, 1e-6);
    // The front has a pitch of 2000, but copying its heading must not bring that along.
    EXPECT_NEAR(angles[1], 0.0, 1e-6);
    EXPECT_NEAR(OrientationOperations::RotationAngles(front.getTransform())[1], 2000.0, 1e-6);
}

TEST(StationPlacementTest, PointOptionsKeepTheirTextForm)
{
    String text;
    StringStream<Vertex<3, double>>::toString(Vertex<3, double>(0.5, -2.0, 1e-3), text);
    Vertex<3, double> read;
    StringStream<Vertex<3, double>>::fromString(text, read);
    // Compared exactly, so the text has to keep enough digits for the values to come back
    // unchanged.
    EXPECT_EQ(read, (Vertex<3, double>(0.5, -2.0, 1e-3)));
    StringStream<Vertex<3, double>>::fromString(String("1,x"), read);
    EXPECT_EQ(read[0], 1.0);
    // The second part cannot be read and the third is absent. Both must become NaN and not keep -2
    // and 0.001, which the variable still holds from the read before.
    EXPECT_TRUE(std::isnan(read[1]) && std::isnan(read[2]));

    StationOptions::custom_prism_offset.setString(String("0,0.1,0.2"));
    EXPECT_DOUBLE_EQ(StationOptions::custom_prism_offset.value.get()[2], 0.2);
    StationOptions::station_label.value.set(TranslatedString(String("Hole")));
    // Undoes the two changes above and also leaves the station options at their defaults for later
    // tests.
    StationOptions::ResetOptionsToDefaults();
    EXPECT_EQ(StationOptions::station_label.value.get().englishTranslation(), String("Station"));
    EXPECT_EQ(StationOptions::custom_prism_offset.value.get(), (Vertex<3, double>(0.0, 0.0, 0.0)));
    EXPECT_TRUE(std::isnan(DeploymentOptions::default_end_of_deployment.value.get()[0]));
}
