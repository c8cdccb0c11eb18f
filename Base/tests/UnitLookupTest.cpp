/*
 * Checks how a UnitManager turns text into units, on three paths: a whole name passed to unit(), a
 * measurement such as "12.5 ft" passed to parseUnit(), and a list of marks passed to
 * determineUnit(). Most cases sit in tables whose rows pair an input with the expected unit or its
 * name, and a loop feeds them to one manager. Plain names are compared by pointer, composite names
 * by the text NameOf gives. Coordinate results also depend on the coordinate unit the manager
 * holds, so some tests set units before they look anything up.
 */
#include "Base/Units/AngleUnit.h"
#include "Base/Units/BasicUnitOption.h"
#include "Base/Units/ScaledUnit.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitKeyword.h"
#include "UnitManagerTestSupport.h"

#include <gtest/gtest.h>

using namespace KALTO;
using KALTO::Testing::NameOf;
using UnitLookupTest = KALTO::Testing::UnitManagerTest;

namespace
{
using U = UnitDefinitions;

// "feg2" differs from "feet" by +2 in one place and -66 in the next: the same string hash.
static_assert(UnitKeyword::Hash("feg2") == UnitKeyword::Hash("feet"));
} // namespace

TEST_F(UnitLookupTest, KeywordsAliasesAndCatalogueNames)
{
    // No unit is set on this manager, so these lookups work without a current unit.
    UnitManager manager;
    struct Row
    {
        // Keywords ignore case, so "METRE" and "M" both give meters, but the text must match in
        // full: the plural "metres" and the leading blank in " meters" find nothing. Names outside
        // the keywords are case-sensitive, so "hertz" is found and "Hertz" is not.
        char const* text;
        ConstPointer<Unit> unit; // empty: no unit
    } const rows[] = {
        {"Meters", U::Meters()},
        {"M", U::Meters()},
        {"METRE", U::Meters()},
        {"metres", {}},
        {" meters", {}},
        {"kg", {}},
        {"", {}},
        {"US gallons", U::Gallon()},
        {"us gallon", U::Gallon()},
        {"ton", U::LongTons()},
        {"tonne", U::MetricTons()},
        {"u.s. Feet", U::USSurveyFeet()},
        {"british chain (sears 1922 truncated)", U::BritishChains()},
        {"degree minute second hemisphere", U::DegreesMinutesSeconds()},
        {"F/S", U::FeetPerSecond()},
        // Names that are no keyword: found by exact name only.
        {"hertz", U::Hertz()},
        {"kelvin", U::Kelvin()},
        {"minutes seconds", U::MinutesSeconds()},
        {"US barrels", U::Barrel()},
        {"ca grid units", U::CAGridUnits()},
        {"Hertz", {}},
        // A text whose hash collides with a keyword's is not that keyword.
        {"feg2", {}},
    };
    for (Row const& row : rows)
    {
        // The raw pointers are compared, so a hit must be the very object that the definitions
        // return, not an equal copy. Two empty pointers also compare equal, which covers the rows
        // without a unit.
        ConstPointer<Unit> const found = manager.unit(String(row.text));
        EXPECT_EQ(found.get(), row.unit.get()) << '"' << row.text << "\" gave " << NameOf(found);
    }
}

TEST_F(UnitLookupTest, CompositeNamesAreBuiltAnew)
{
    UnitManager manager;
    struct Row
    {
        // The prefix is matched without regard to case and written back in capitals. An
        // orientation takes three or five fields: three are filled up with "90:UP", while four or
        // six give no unit. The unit inside must be an angle, so "N:CW:meters" fails.
        char const* text;
        char const* name; // "<empty>" for no unit
    } const rows[] = {
        {"enh:Feet", "ENH:feet"},
        {"WHS:us survey feet", "WHS:us survey feet"},
        {"LATLONALT:degrees minutes seconds", "LATLONALT:degrees minutes seconds"},
        {"N:CW:decimal degrees", "N:CW:decimal degrees:90:UP"},
        {"N:CW:decimal degrees:90:UP", "N:CW:decimal degrees:90:UP"},
        {"n:cw:decimal degrees", "N:CCW:decimal degrees:90:UP"},
        {"S:CW:decimal degrees:45:down", "S:CW:decimal degrees:45:DOWN"},
        {"w:CW:radians:-30.5:UP", "W:CW:radians:-30.5:UP"},
        {"ENH", "<empty>"},
        {"ABC:meters", "<empty>"},
        {"ENH:no such unit", "<empty>"},
        {"ENH:", "<empty>"},
        {"Q:CW:decimal degrees", "<empty>"},
        {"NE:CW:decimal degrees", "<empty>"},
        {"N:CW:meters", "<empty>"},
        {"N:CW:ENH", "<empty>"},
        {"N:CW:decimal degrees:90", "<empty>"},
        {"a:b:c:d:e:f", "<empty>"},
    };
    for (Row const& row : rows)
        EXPECT_EQ(NameOf(manager.unit(String(row.text))), row.name) << row.text;

    ConstPointer<Unit> const a = manager.unit(String("ENH:meters"));
    // The first result is still held here, so the second cannot reuse its address; differing
    // pointers therefore prove a new object per call. Compare such units by name or with ==, not
    // by pointer.
    EXPECT_NE(a.get(), manager.unit(String("ENH:meters")).get());

    // The default orientation read back converts as the one the defaults build.
    manager.setToDefaultMetric(false);
    // Feeds the current orientation's own name back in, so the name must carry all that is needed
    // to rebuild the unit.
    ConstPointer<Unit> const read = manager.unit(manager.unit(UnitCategory::ORIENTATION)->name);
    EXPECT_TRUE(*read == *manager.unit(UnitCategory::ORIENTATION));
    EXPECT_NEAR(read->convertToUnit(16384.0, 2), 270.0, 1e-9);
    ConstPointer<Unit> const downward = manager.unit(String("S:CCW:decimal degrees:90:DOWN"));
    // A full turn is 65536, so 16384 is 90 degrees and 32768 is 180. With S as the start, the half
    // turn on axis 2 reads 0.
    EXPECT_NEAR(downward->convertToUnit(16384.0, 1), 0.0, 1e-9);
    EXPECT_NEAR(downward->convertToUnit(32768.0, 2), 0.0, 1e-9);
}

TEST_F(UnitLookupTest, OptionIdCoordinateUnitOutlivesTheOption)
{
    UnitManager manager;
    ConstPointer<UnitOption> option(new BasicUnitOption(
        ConstPointer<Unit>(new ScaledUnit("rods_custom", TranslatedString("rods"), TranslatedString("rd"), 0.2)),
        TranslatedString()));
    // The id must be in an option list before the next lookup, because "rods_custom" is no
    // built-in name.
    manager.addFormatOption(UnitCategory::DISTANCE, option);
    ConstPointer<Unit> const coordinate = manager.unit(String("ENH:rods_custom"));
    // Stops the test on an empty result, since the lines below dereference it.
    ASSERT_TRUE(coordinate);
    manager.removeFormatOption(UnitCategory::DISTANCE, option);
    option.reset(); // the option and, but for the coordinate unit, its unit are gone
    Vertex<3, double> const p = coordinate->convertToUnit(Vertex<3, double>(10, 0, 0));
    // 10 * 0.2 = 2.0, found at index 1 because ENH puts northing, taken from the first input
    // component, in second place.
    EXPECT_NEAR(p[1], 2.0, 1e-12);
    EXPECT_EQ(coordinate->subUnit(0)->name, "rods_custom");
    // A new lookup fails once the option is removed, while the unit built earlier goes on
    // converting.
    EXPECT_FALSE(manager.unit(String("ENH:rods_custom")));
}

TEST_F(UnitLookupTest, ParseUnitFindsTheMarksOfAMeasurement)
{
    UnitManager manager;
    // Parsing for COORDINATE needs a current coordinate unit to take the space from; with these
    // defaults "1,5 cm" becomes "ENH:centimeters".
    manager.setToDefaultMetric(false);
    struct Row
    {
        char const* text;
        // Restricts the units that may match: "30°" fails under DISTANCE but gives decimal degrees
        // under ANGLE, and also under UNDEFINED.
        UnitCategory category;
        char const* name;
    } const rows[] = {
        {"12.5 m", UnitCategory::DISTANCE, "meters"},
        {"12.5 ft", UnitCategory::DISTANCE, "feet"},
        {"12 ft  ", UnitCategory::DISTANCE, "feet"},
        {"3'", UnitCategory::DISTANCE, "us survey feet"}, // the later option with the mark wins
        {"5' 3\"", UnitCategory::UNDEFINED, "feet inches"},
        {"10°20'", UnitCategory::ANGLE, "degrees minutes"},
        {"10°20'30\"", UnitCategory::ANGLE, "degrees minutes seconds"},
        {"30°", UnitCategory::ANGLE, "decimal degrees"},
        {"30 DEG", UnitCategory::LATLON, "LATLONALT:decimal degrees"},
        {"30 radians", UnitCategory::ANGLE, "radians"},
        {"30 Centimeters", UnitCategory::UNDEFINED, "centimeters"},
        {"30°", UnitCategory::UNDEFINED, "decimal degrees"},
        {"1,5 cm", UnitCategory::COORDINATE, "ENH:centimeters"},
        {"100", UnitCategory::DISTANCE, "<empty>"},
        {"12 m", UnitCategory::ANGLE, "<empty>"},
        {"12 m", UnitCategory::WEIGHT, "<empty>"},
        {"30°", UnitCategory::DISTANCE, "<empty>"},
        {"1 a 2 b 3 c 4 d", UnitCategory::UNDEFINED, "<empty>"},
        {"5 ᵍ", UnitCategory::ANGLE, "gradians"},                   // a mark of three bytes
        {"5 \xF0\x90\x80\xB0m", UnitCategory::DISTANCE, "<empty>"}, // U+10030 is no digit
    };
    for (Row const& row : rows)
        EXPECT_EQ(NameOf(manager.parseUnit(String(row.text), row.category)), row.name) << row.text;
}

TEST_F(UnitLookupTest, DetermineUnitFollowsTheCoordinateSpace)
{
    UnitManager manager;
    Buffer<String> const metres{String("m")};
    EXPECT_FALSE(manager.determineUnit(metres, UnitCategory::COORDINATE)); // no coordinate unit yet
    manager.setUnit(UnitCategory::COORDINATE, U::NorthingEastingElevation(U::Feet()));
    // The space comes from the current unit and the base from the mark: NEH in feet plus "m" gives
    // "NEH:meters".
    EXPECT_EQ(NameOf(manager.determineUnit(metres, UnitCategory::COORDINATE)), "NEH:meters");
    manager.setUnit(UnitCategory::COORDINATE, U::EastingElevationNorthing(U::Feet()));
    // No unit results for this space, even though the mark itself is known.
    EXPECT_FALSE(manager.determineUnit(metres, UnitCategory::COORDINATE));
    EXPECT_FALSE(manager.determineUnit(Buffer<String>(), UnitCategory::DISTANCE));
    EXPECT_FALSE(manager.determineUnit(Buffer<String>{String("°"), String("'"), String("\""), String("x")},
                                       UnitCategory::ANGLE));
    // The order of the marks counts: minutes before degrees match nothing.
    EXPECT_FALSE(manager.determineUnit(Buffer<String>{String("'"), String("°")}, UnitCategory::ANGLE));
}
