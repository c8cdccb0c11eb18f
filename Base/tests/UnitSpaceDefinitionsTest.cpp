/*
 * Checks the factories that wrap a base unit in a named space: coordinate axes in different
 * orders, latitude and longitude, and orientations. Coordinate spaces are driven by a table that
 * runs the same checks over both overloads of each factory, and orientations by a table of angles.
 * The remaining tests cover exact rounding, shared ownership of the base unit, and what comes back
 * when the input is empty or not an angle unit.
 */
#include "Base/Units/AngleUnit.h"
#include "Base/Units/MatrixUnit.h"
#include "Base/Units/ScaledUnit.h"
#include "Base/Units/ThreePartAngleUnit.h"
#include "Base/Units/UnitDefinitions.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace KALTO;

namespace
{
using SpaceFactory = ConstPointer<Unit> (*)(Unit const&);
using SharedSpaceFactory = ConstPointer<Unit> (*)(ConstPointer<Unit> const&);

// What one coordinate space must produce. A new space needs one more row in the table and no new
// test code.
struct SpaceRow
{
    // Both pointers are filled with the same function name; the type of the field selects the
    // overload, by reference here and by shared pointer below.
    SpaceFactory factory;
    SharedSpaceFactory shared;
    char const* prefix;
    char const* axes[3];
    char const* abbreviations[3];
    // These follow the order of the space's axes, not fixed directions: in the NHE row y is the
    // elevation, 5.
    double x, y, z; // the base point (8, 12, 5) in metres, read in the space
};

// Base axis 0 points north and base axis 1 points west, so (8, 12, 5) is 8 north, -12 east and 5
// up. Three different sizes reveal a swapped axis, and the signs reveal one pointing the wrong
// way.
SpaceRow const Spaces[] = {
    {UnitDefinitions::EastingNorthingElevation,
     UnitDefinitions::EastingNorthingElevation,
     "ENH:",
     {"Easting", "Northing", "Elevation"},
     {"E", "N", "H"},
     -12,
     8,
     5},
    {UnitDefinitions::NorthingEastingElevation,
     UnitDefinitions::NorthingEastingElevation,
     "NEH:",
     {"Northing", "Easting", "Elevation"},
     {"N", "E", "H"},
     8,
     -12,
     5},
    {UnitDefinitions::WestingSouthingElevation,
     UnitDefinitions::WestingSouthingElevation,
     "WSH:",
     {"Westing", "Southing", "Elevation"},
     {"W", "S", "H"},
     12,
     -8,
     5},
    {UnitDefinitions::XYZ, UnitDefinitions::XYZ, "XYZ:", {"X", "Y", "Z"}, {"X", "Y", "Z"}, -12, 8, 5},
    {UnitDefinitions::YXZ, UnitDefinitions::YXZ, "YXZ:", {"Y", "X", "Z"}, {"Y", "X", "Z"}, 8, -12, 5},
    {UnitDefinitions::NorthingElevationEasting,
     UnitDefinitions::NorthingElevationEasting,
     "NHE:",
     {"Northing", "Elevation", "Easting"},
     {"N", "H", "E"},
     8,
     5,
     -12},
    {UnitDefinitions::EastingElevationNorthing,
     UnitDefinitions::EastingElevationNorthing,
     "EHN:",
     {"Easting", "Elevation", "Northing"},
     {"E", "H", "N"},
     -12,
     5,
     8},
    {UnitDefinitions::WestingElevationSouthing,
     UnitDefinitions::WestingElevationSouthing,
     "WHS:",
     {"Westing", "Elevation", "South"},
     {"W", "H", "S"},
     12,
     5,
     -8},
};

double Read(ConstPointer<Unit> const& unit, double base, std::uint8_t axis)
{
    return unit->convertToUnit(base, axis);
}
} // namespace

TEST(UnitSpaceDefinitionsTest, EverySpaceNamesOrdersAndConvertsItsAxes)
{
    for (SpaceRow const& row : Spaces)
    {
        SCOPED_TRACE(row.prefix);
        for (bool shared : {false, true})
        {
            // The first pass hands over a plain reference, the second a shared pointer; the
            // results must not differ.
            ConstPointer<Unit> const unit =
                shared ? row.shared(UnitDefinitions::Meters()) : row.factory(*UnitDefinitions::Meters());
            ASSERT_TRUE(unit);
            EXPECT_EQ(unit->name, String(row.prefix) + "meters");
            // The prefix goes into the name alone; the title stays that of the base unit.
            EXPECT_EQ(unit->title, UnitDefinitions::Meters()->title);
            for (unsigned int i = 0; i < 3; ++i)
            {
                EXPECT_EQ(unit->axisNames[i].englishTranslation(), row.axes[i]);
                EXPECT_EQ(unit->axisAbbreviations[i].englishTranslation(), row.abbreviations[i]);
            }
            Vertex<3, double> const p = unit->convertToUnit(Vertex<3, double>(8, 12, 5));
            // A tolerance is needed because the turn is not exact; the next test pins the rounding
            // itself.
            EXPECT_NEAR(p[0], row.x, 1e-12);
            EXPECT_NEAR(p[1], row.y, 1e-12);
            EXPECT_NEAR(p[2], row.z, 1e-12);
            Vertex<3, double> const back = unit->convertFromUnit(p);
            EXPECT_NEAR(back[0], 8, 1e-12);
            EXPECT_NEAR(back[1], 12, 1e-12);
            EXPECT_NEAR(back[2], 5, 1e-12);
        }
    }
}

TEST(UnitSpaceDefinitionsTest, QuarterTurnKeepsItsRoundingAndEachCallBuildsANewEqualUnit)
{
    ConstPointer<Unit> const enh = UnitDefinitions::EastingNorthingElevation(*UnitDefinitions::Meters());
    Vertex<3, double> const p = enh->convertToUnit(Vertex<3, double>(10, 20, 5));
    EXPECT_EQ(p[0], -20.0);
    // This is one representable step above 10. A matrix of exact zeros and ones would give 10 and
    // fail, so replacing the turn by a plain axis swap would change results.
    EXPECT_EQ(p[1], 10.000000000000002);
    EXPECT_EQ(p[2], 5.0);
    Vertex<3, double> const q = UnitDefinitions::NorthingEastingElevation(*UnitDefinitions::Meters())
                                    ->convertToUnit(Vertex<3, double>(10, 20, 5));
    // This space comes out exact for the same point, so the two must not be expected to agree to
    // the last bit.
    EXPECT_EQ(q[0], 10.0);
    EXPECT_EQ(q[1], -20.0);

    ConstPointer<Unit> const again = UnitDefinitions::EastingNorthingElevation(*UnitDefinitions::Meters());
    // Two calls give equal units at different addresses, so units have to be compared by value,
    // not by pointer.
    EXPECT_NE(again.get(), enh.get());
    EXPECT_TRUE(*again == *enh);
    // Nothing else, such as a cache, holds on to the new unit.
    EXPECT_EQ(enh.useCount(), 1);

    ConstPointer<Unit> const feet = UnitDefinitions::XYZ(*UnitDefinitions::Feet());
    EXPECT_EQ(feet->name, "XYZ:feet");
    // X is the negated base axis 1: -1 metre there reads as +1 metre, or 1 / 0.3048 feet.
    EXPECT_NEAR(feet->convertToUnit(Vertex<3, double>(0, -1, 0))[0], 1 / 0.3048, 1e-12);
}

TEST(UnitSpaceDefinitionsTest, SharedBaseOutlivesItsLastOtherOwner)
{
    ConstPointer<Unit> base(new ScaledUnit("yards", TranslatedString("yards"), TranslatedString("yd"), 1 / 0.9144));
    ConstPointer<Unit> enh = UnitDefinitions::EastingNorthingElevation(base);
    ConstPointer<Unit> const latLon = UnitDefinitions::LatLonAlt(*enh); // a clone shares the base too
    // The owners are base itself, enh, and the clone made from enh.
    EXPECT_EQ(base.useCount(), 3);
    base.reset();
    // From here the clone alone keeps the yards unit alive; had it kept a bare reference, the
    // conversion below would read freed memory.
    enh.reset();
    // 0.9144 metres on base axis 0 is one yard north, found on axis 1. The clone has kept the
    // matrix of the space it was made from.
    EXPECT_NEAR(latLon->convertToUnit(Vertex<3, double>(0.9144, 0, 0))[1], 1.0, 1e-12);
    EXPECT_EQ(latLon->subUnit(0)->name, "yards");
    // An empty base pointer gives an empty result instead of being dereferenced.
    EXPECT_FALSE(UnitDefinitions::XYZ(ConstPointer<Unit>()));
}

TEST(UnitSpaceDefinitionsTest, LatLonAltClonesTheAngleUnitUnderItsAxes)
{
    ConstPointer<Unit> const unit = UnitDefinitions::LatLonAlt(*UnitDefinitions::DegreesMinutesSeconds());
    // The clone keeps the concrete type of its source, so the three-part behaviour is not lost
    // behind the new name.
    EXPECT_NE(dynamic_cast<ThreePartAngleUnit const*>(unit.get()), nullptr);
    EXPECT_EQ(unit->name, "LATLONALT:degrees minutes seconds");
    EXPECT_EQ(unit->title.englishTranslation(), "degrees minutes seconds");
    char const* const names[3] = {"Latitude", "Longitude", "Altitude"};
    char const* const abbreviations[3] = {"LAT", "LON", "ALT"};
    for (unsigned int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(unit->axisNames[i].englishTranslation(), names[i]);
        EXPECT_EQ(unit->axisAbbreviations[i].englishTranslation(), abbreviations[i]);
    }
}

TEST(UnitSpaceDefinitionsTest, OrientationsReadHeadingsAndInclinations)
{
    using U = UnitDefinitions;
    // One reading: base is the angle in base units, where 16384 is a quarter turn and 65536 a full
    // one, and degrees is the expected value from 0 up to 360.
    struct Row
    {
        ConstPointer<Unit> unit;
        char const* name;
        std::uint8_t axis;
        double base;
        double degrees;
    };
    // The heading acts on axis 2 and the inclination on axis 1, so one unit can carry both. Axis 0
    // gets no offset: -16384 is -90 and wraps to 270.
    ConstPointer<Unit> const standard =
        U::AppendInclinationOrientation(*U::NorthOrientation(*U::Degrees(), true), 16384, true);
    // Clockwise headings negate the base angle and then subtract the heading's own direction: base
    // 0 gives 0 - 90, which wraps to 270.
    ConstPointer<Unit> const east = U::EastOrientation(*U::Degrees(), true);
    ConstPointer<Unit> const south = U::SouthOrientation(*U::Degrees(), true);
    ConstPointer<Unit> const west = U::WestOrientation(*U::Degrees(), false);
    // UP reads 90 plus the base angle and DOWN 90 minus it, so 16384 gives 180 in the one and 0 in
    // the other.
    ConstPointer<Unit> const down = U::AppendInclinationOrientation(*U::Degrees(), 16384, false);
    ConstPointer<Unit> const ccw = U::NorthOrientation(*U::Degrees(), false);
    Row const rows[] = {
        {standard, "N:CW:decimal degrees:90:UP", 2, 16384, 270},
        {standard, "N:CW:decimal degrees:90:UP", 2, -16384, 90},
        {standard, "N:CW:decimal degrees:90:UP", 2, 0, 0},
        {standard, "N:CW:decimal degrees:90:UP", 1, 0, 90},
        {standard, "N:CW:decimal degrees:90:UP", 1, 16384, 180},
        {standard, "N:CW:decimal degrees:90:UP", 1, -16384, 0},
        {standard, "N:CW:decimal degrees:90:UP", 0, -16384, 270},
        {east, "E:CW:decimal degrees", 2, -16384, 0},
        {east, "E:CW:decimal degrees", 2, 0, 270},
        {south, "S:CW:decimal degrees", 2, 32768, 0},
        {south, "S:CW:decimal degrees", 2, -16384, 270},
        {west, "W:CCW:decimal degrees", 2, 16384, 0},
        {west, "W:CCW:decimal degrees", 2, 0, 270},
        {down, "decimal degrees:90:DOWN", 1, 0, 90},
        {down, "decimal degrees:90:DOWN", 1, 16384, 0},
        {down, "decimal degrees:90:DOWN", 1, -16384, 180},
        {ccw, "N:CCW:decimal degrees", 2, 16384, 90},
        {ccw, "N:CCW:decimal degrees", 2, -16384, 270},
    };
    for (Row const& row : rows)
    {
        // The loop runs through many rows, so a failure names the unit, axis and input it came
        // from.
        SCOPED_TRACE(std::string(row.name) + " axis " + std::to_string(row.axis) + " base " + std::to_string(row.base));
        ASSERT_TRUE(row.unit);
        EXPECT_EQ(row.unit->name, row.name);
        EXPECT_NEAR(Read(row.unit, row.base, row.axis), row.degrees, 1e-9);
    }
    ConstPointer<Unit> const heading = U::NorthOrientation(*U::Degrees(), true);
    // The order matches the axis numbers in the rows above: 0 is roll, 1 pitch and 2 azimuth.
    char const* const names[3] = {"Roll", "Pitch", "Azimuth"};
    char const* const abbreviations[3] = {"R", "P", "Az"};
    for (unsigned int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(heading->axisNames[i].englishTranslation(), names[i]);
        EXPECT_EQ(heading->axisAbbreviations[i].englishTranslation(), abbreviations[i]);
    }
    // A north heading has no zero offset to apply, which is stored as NaN, not 0.
    EXPECT_TRUE(std::isnan(dynamic_cast<AngleUnit const&>(*ccw).zeroOffsets[2]));
    ConstPointer<Unit> const again = U::NorthOrientation(*U::Degrees(), false);
    EXPECT_NE(again.get(), ccw.get());
    // NaN never equals itself, so this would fail if equality compared the offsets directly.
    EXPECT_TRUE(*again == *ccw);
}

TEST(UnitSpaceDefinitionsTest, OrientationOfAUnitThatIsNoAngleUnitIsEmpty)
{
    using U = UnitDefinitions;
    // Scaled, offset and composite length units are all refused, and each factory must answer with
    // an empty pointer instead of throwing.
    for (ConstPointer<Unit> const& unit : {U::Meters(), U::Celsius(), U::FeetInches()})
    {
        SCOPED_TRACE(unit->name.c_str());
        EXPECT_FALSE(U::NorthOrientation(*unit, true));
        EXPECT_FALSE(U::EastOrientation(*unit, true));
        EXPECT_FALSE(U::WestOrientation(*unit, false));
        EXPECT_FALSE(U::SouthOrientation(*unit, false));
        EXPECT_FALSE(U::AppendInclinationOrientation(*unit, 16384, true));
    }
    // The composite angle units are angle units too.
    EXPECT_TRUE(U::NorthOrientation(*U::DegreesMinutesSeconds(), true));
}
