/*
 * Checks the catalogue of predefined units against a table written out by hand. Each row pairs a
 * factory function with the name, labels and factor its unit must have, and the table-driven tests
 * walk over those rows. The later tests look at what a table cannot show: that a factory keeps
 * handing out the same object, also to several threads, that the factors agree with the defined
 * sizes of the units, and that composite units split their values properly. Lengths are based on
 * the metre, masses on the gram, volumes on the cubic metre and angles on 65536 to the turn.
 */
#include "Base/Units/UnitDefinitions.h"

#include "Base/Units/AngleUnit.h"
#include "Base/Units/DDMMSSAngleUnit.h"
#include "Base/Units/ScaledOffsetUnit.h"
#include "Base/Units/ThreePartAngleUnit.h"
#include "Base/Units/TwoPartAngleUnit.h"
#include "Base/Units/TwoPartUnit.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>

using namespace KALTO;

namespace
{
// One expected unit. The strings are literals, so a row owns nothing and can be copied or kept for
// the life of the program. A new row also needs the count in EveryFactoryMatchesTheCatalogue to be
// raised.
struct CatalogueRow
{
    // A row keeps the function and not its result, so building the table creates no units; they
    // are requested when a test calls the factory.
    ConstPointer<Unit> (*factory)();
    // The name identifies the unit and must match character for character. It may differ from the
    // title: "mega_hertz" is shown as "megahertz".
    char const* name;
    char const* title;
    // The translation key of the title. Rows may share it, as DegreesMinutesSeconds and DDDMMSS
    // do, so it cannot serve to tell units apart.
    char const* titleLabel;
    // The key alone does not settle the text: "yards_abv" goes with "yards" for Yards and with
    // "yd" for IndianYards.
    char const* abbreviationLabel;
    char const* abbreviation;
    // Compared for exact equality, so the literal needs enough digits to round to the very same
    // double as the unit's own factor.
    double factor; // units per base unit (the scale of an offset unit)
};

// Written out from the catalogue's own tables, not from the code.
CatalogueRow const Catalogue[] = {
    {UnitDefinitions::Meters, "meters", "meters", "meters", "meters_abv", "m", 1},
    {UnitDefinitions::Kilometers, "kilometers", "kilometers", "kilometers", "kilometers_abv", "km", 0.001},
    {UnitDefinitions::Hectometers, "hectometers", "hectometers", "hectometers", "hectometers_abv", "hm", 0.01},
    {UnitDefinitions::Dekameters, "dekameters", "dekameters", "dekameters", "dekameter_abv", "da", 0.1},
    {UnitDefinitions::Decimeters, "decimeters", "decimeters", "decimeters", "decimeters_abv", "dm", 10},
    {UnitDefinitions::Centimeters, "centimeters", "centimeters", "centimeters", "centimeter_abv", "cm", 100},
    {UnitDefinitions::Millimeters, "millimeters", "millimeters", "millimeters", "millimeters_abv", "mm", 1000},
    {UnitDefinitions::Microns, "microns", "microns", "microns", "microns_abv", "µm", 1e6},
    {UnitDefinitions::Nanometers, "nanometers", "nanometers", "nanometers", "nanometers_abv", "nm", 1e9},
    {UnitDefinitions::Angstrom, "angstrom", "angstrom", "angstrom", "angstrom_abv", "Å", 1e10},
    {UnitDefinitions::Gigameters, "gigameters", "gigameters", "gigameters", "gigameters_abv", "Gm", 1e-09},
    {UnitDefinitions::AstronomicalUnits, "astronomical_units", "astronomical units", "astronomical_units",
     "astronomical_units_abv", "au", 6.684587122268445e-12},
    {UnitDefinitions::LightYears, "light_years", "light years", "light_years", "light_years_abv", "ly",
     1.0570008340246154e-16},
    {UnitDefinitions::Parsecs, "parsecs", "parsecs", "parsecs", "parsecs_abv", "pc", 3.240779289444365e-17},
    {UnitDefinitions::GermanMeters, "german meters", "german meters", "german_meters", "meters_abv", "m",
     0.9999864036848622},
    {UnitDefinitions::GermanLegalMeters, "german legal meters", "german legal meters", "german_legal_meters",
     "meters_abv", "m", 0.999986403184876},
    {UnitDefinitions::Feet, "feet", "feet", "feet", "feet_abv", "'", 3.280839895013123},
    {UnitDefinitions::InternationalFeet, "international feet", "international feet", "international_feet", "feet_abv",
     "'", 3.280839895013123},
    {UnitDefinitions::USSurveyFeet, "us survey feet", "U.S. survey feet", "u_dot_s_dot__survey_feet", "us_feet_abv",
     "'", 3.2808333333333333},
    {UnitDefinitions::GoldCoastFeet, "gold coast feet", "gold coast feet", "gold_coast_feet", "feet_abv", "'",
     3.280843016550114},
    {UnitDefinitions::ClarkesFeet, "clarke's feet", "clarke's feet", "clarke's_feet", "feet_abv", "'",
     3.2808693333333285},
    {UnitDefinitions::Inches, "inches", "inches", "inches", "inches_abv", "\"", 39.37007874015748},
    {UnitDefinitions::InternationalInches, "international inches", "international inches", "international_inches",
     "inches_abv", "\"", 39.37007874015748},
    {UnitDefinitions::Mils, "mils", "mils", "mils", "mils_abv", "mil", 39370.07874015748},
    {UnitDefinitions::Microinches, "microinches", "microinches", "microinches", "micro_inches_abv", "µin",
     3.937007874015748e7},
    {UnitDefinitions::Yards, "yards", "yards", "yards", "yards_abv", "yards", 1.0936132983377078},
    {UnitDefinitions::IndianYards, "indian yards", "indian yards", "indian_yards", "yards_abv", "yd",
     1.0936190032399884},
    {UnitDefinitions::SearsYards, "sears yards", "sears yards", "sears_yards", "yards_abv", "yd", 1.093615194444444},
    {UnitDefinitions::ClarkesYards, "clarke's yards", "clarke's yards", "clarke's_yards", "yards_abv", "yd",
     1.0936231111111097},
    {UnitDefinitions::Rods, "rods", "rods", "rods", "rods_abv", "rd", 0.1988383838383837},
    {UnitDefinitions::SouthAfricanRoods, "south african roods", "south african roods", "south_african_roods",
     "sa_roods_abv", "'", 0.26467161452499377},
    {UnitDefinitions::Chains, "chains", "chains", "chains", "chains_abv", "ch", 0.049709695378986715},
    {UnitDefinitions::BenoitChains, "benoit chains", "benoit chains", "benoit_chains", "chains_abv", "ch",
     0.04970973863635344},
    {UnitDefinitions::GunterChains, "gunter chains", "gunter chains", "gunter_chains", "chains_abv", "ch",
     0.049709595959595954},
    {UnitDefinitions::SearsChains, "sears chains", "sears chains", "sears_chains", "chains_abv", "ch",
     0.04970978156566307},
    {UnitDefinitions::BritishChains, "british chains", "british chains", "british_chains", "chains_abv", "ch",
     0.04970980410559238},
    {UnitDefinitions::ClarkesChains, "clarke's chains", "clarke's chains", "clarke's_chains", "chains_abv", "ch",
     0.04971014141414134},
    {UnitDefinitions::Links, "links", "links", "links", "links_abv", "li", 4.970969537898672},
    {UnitDefinitions::BenoitLinks, "benoit links", "benoit links", "benoit_links", "links_abv", "li",
     4.9709738636353435},
    {UnitDefinitions::GunterLinks, "gunter link", "gunter link", "gunter_link", "links_abv", "li", 4.970959595959595},
    {UnitDefinitions::SearsLinks, "sears links", "sears links", "sears_links", "links_abv", "li", 4.970978156566307},
    {UnitDefinitions::ClarkesLinks, "clarke's links", "clarke's links", "clarke's_links", "links_abv", "li",
     4.971014141414134},
    {UnitDefinitions::InternationalMiles, "international miles", "international miles", "international_miles",
     "miles_abv", "mi", 0.0006213711922373339},
    {UnitDefinitions::NauticalMiles, "nautical miles", "nautical miles", "nautical_miles", "nautical_miles_abv", "NM",
     0.0005399568034557236},
    {UnitDefinitions::Brealey, "brealey", "brealey", "brealey", "feet_abv", "'", 0.0026666666666666666},
    {UnitDefinitions::CAGridUnits, "ca grid units", "brealey", "brealey", "breadley_abv", "gr", 1.0002620686619894},
    {UnitDefinitions::Grams, "grams", "grams", "grams", "grams_abv", "g", 1},
    {UnitDefinitions::Kilograms, "kilograms", "kilograms", "kilograms", "kilograms_abv", "kg", 0.001},
    {UnitDefinitions::MetricTons, "metric tons", "metric tons", "metric_tons", "metric_tons_abv", "t", 1e-06},
    {UnitDefinitions::Pounds, "pounds", "pounds", "pounds", "pound_abv", "lb", 0.002204622621848776},
    {UnitDefinitions::Ounces, "ounces", "ounces", "ounces", "ounce_abv", "℥", 0.035273961949580414},
    {UnitDefinitions::ShortTons, "short tons", "short tons", "short_tons", "short_tons_abv", "t",
     0.002204622621848776 / 2000},
    {UnitDefinitions::LongTons, "long tons", "long tons", "long_tons", "long_tons_abv", "t",
     0.002204622621848776 / 2240},
    {UnitDefinitions::MetersPerSecond, "meters per second", "meters per second", "meters_per_second",
     "meters_per_second_abv", "m/s", 1},
    {UnitDefinitions::KilometersPerHour, "kilometers per hour", "kilometers per hour", "kilometers_per_hour",
     "kilometers_per_hour_abv", "kph", 3.6},
    {UnitDefinitions::MilesPerHour, "miles per hour", "miles per hour", "miles_per_hour", "miles_per_hour_abv", "mph",
     2.236936292054402},
    {UnitDefinitions::FeetPerSecond, "feet per secons", "feet per second", "feet_per_second", "feet_per_secon_abv",
     "f/s", 3.280839895013123},
    {UnitDefinitions::RotationsPerMinute, "rotations per minute", "rotations per minute", "rotations_per_minute",
     "rotations_per_minute_abv", "rpm", 60},
    {UnitDefinitions::Seconds, "seconds", "seconds", "seconds", "seconds_abv", "s", 1},
    {UnitDefinitions::Minutes, "minutes", "minutes", "minutes", "minutes_abv", "m", 0.016666666666666666},
    {UnitDefinitions::Hours, "hours", "hours", "hours", "hours_abv", "h", 0.0002777777777777778},
    {UnitDefinitions::SqrMeters, "square meters", "square meters", "square_meters", "square_meters_abv", "m²", 1},
    {UnitDefinitions::SqrKilometers, "square kilometers", "square kilometers", "square_kilometers",
     "square_kilometers_abv", "km²", 1e-06},
    {UnitDefinitions::Ares, "ares", "ares", "ares", "ares_abv", "a", 0.01},
    {UnitDefinitions::Hectares, "hectares", "hectares", "hectares", "hectares_abv", "ha", 0.0001},
    {UnitDefinitions::SqrFeet, "square feet", "square feet", "square_feet", "square_feet_abv", "ft²",
     10.763910416709722},
    {UnitDefinitions::SqrYards, "square yards", "square yards", "square_yards", "square_yards_abv", "yd²",
     1.1959900463010802},
    {UnitDefinitions::SqrInches, "square inches", "square inches", "square_inches", "square_inches_abv", "in²",
     1550.0031000062002},
    {UnitDefinitions::Acres, "acres", "acres", "acres", "acres_abv", "ac", 0.0002471053814671653},
    {UnitDefinitions::CubicMeters, "cubic meters", "cubic meters", "cubic_meters", "cubic_meters_abv", "m³", 1},
    {UnitDefinitions::Liters, "liters", "liters", "liters", "liters_abv", "L", 1000},
    {UnitDefinitions::CubicFeet, "cubic feet", "cubic feet", "cubic_feet", "cubic_feet_abv", "ft³", 35.314666721488585},
    {UnitDefinitions::CubicYards, "cubic yards", "cubic yards", "cubic_yards", "cubic_yards_abv", "yd³",
     1.3079506193143922},
    {UnitDefinitions::CubicInches, "cubic inches", "cubic inches", "cubic_inches", "cubic_inches_abv", "in³",
     61023.74409473228},
    {UnitDefinitions::Gallon, "US gallons", "US gallons", "us_gallons", "gallons_abv", "gal", 264.1720523581484},
    {UnitDefinitions::Barrel, "US barrels", "US barrels", "us_barrels", "use_barrels_abv", "bbl", 8.38641436057614},
    {UnitDefinitions::Degrees, "decimal degrees", "degrees", "degrees", "angle_degrees_abv", "°", 0.0054931640625},
    {UnitDefinitions::Radians, "radians", "radians", "radians", "radians_abv", "π", 3.0517578125e-05},
    {UnitDefinitions::Gradians, "gradians", "gradians", "gradians", "gradians_abv", "ᵍ", 0.006103515625},
    {UnitDefinitions::Hertz, "hertz", "hertz", "hertz", "hertz_abv", "Hz", 1},
    {UnitDefinitions::MegaHertz, "mega_hertz", "megahertz", "megahertz", "megahertz_abv", "MHz", 1e-06},
    {UnitDefinitions::Celsius, "celsius", "celsius", "celsius", "celsius_abv", "°C", 1},
    {UnitDefinitions::Volts, "volts", "volts", "volts", "volts_abv", "V", 1},
    {UnitDefinitions::Millivolts, "millivolts", "millivolts", "millivolts", "millivolts_abv", "mV", 1000},
    {UnitDefinitions::Percent, "percent", "percent", "percent", "percent_abv", "%", 100},
    {UnitDefinitions::SurfaceNormalPercent, "surface percent", "percent", "percent", "percent_abv", "%", 100},
    {UnitDefinitions::FeetInches, "feet inches", "feet inches", "feet_inches", "feet_abv", "'", 3.280839895013123},
    {UnitDefinitions::USSurveyFeetInches, "us survey feet inches", "us survey feet inches", "us_survey_feet_inches",
     "us_feet_abv", "'", 3.2808333333333333},
    {UnitDefinitions::MinutesSeconds, "minutes seconds", "minutes seconds", "minutes_seconds", "minutes_abv", "m",
     0.016666666666666666},
    {UnitDefinitions::Fahrenheit, "fahrenheit", "fahrenheit", "fahrenheit", "fahrenheit_abv", "°F", 1.8},
    {UnitDefinitions::Kelvin, "kelvin", "kelvin", "kelvin", "kelvin_abv", "°K", 1},
    {UnitDefinitions::DegreesMinutes, "degrees minutes", "degrees minutes", "degrees_minutes", "angle_degrees_abv", "°",
     0.0054931640625},
    {UnitDefinitions::DegreesMinutesSeconds, "degrees minutes seconds", "degrees minutes seconds",
     "degrees_minutes_seconds", "angle_degrees_abv", "°", 0.0054931640625},
    {UnitDefinitions::DDDMMSS, "degrees.minsec", "degrees minutes seconds", "degrees_minutes_seconds",
     "angle_dddmmss_abv", ".", 0.0054931640625},
};

/// The factor of a unit whatever its class: the scale of its matrix.
double Factor(Unit const& unit)
{
    // The first diagonal element is the scale of axis 0. An offset is not part of it, so
    // Fahrenheit gives 1.8 here and its 32 has to be found by converting zero.
    return unit.matrix()(0, 0);
}
} // namespace

TEST(UnitDefinitions, EveryFactoryMatchesTheCatalogue)
{
    // A row that is dropped or added by accident shows up here, since the loop below can only
    // check the rows that exist.
    EXPECT_EQ(sizeof(Catalogue) / sizeof(Catalogue[0]), 94u);
    for (CatalogueRow const& row : Catalogue)
    {
        // Adds the unit's name to each failure inside the loop, which would otherwise give the
        // same source position for every row.
        SCOPED_TRACE(row.name);
        ConstPointer<Unit> const unit = row.factory();
        // A null unit ends the test at once, because the lines below dereference it; the remaining
        // rows are then not checked.
        ASSERT_FALSE(unit.isNull());
        EXPECT_EQ(unit->name, row.name);
        EXPECT_EQ(unit->title.translationID(), row.titleLabel);
        // The English text is compared apart from the key, so a right key with a wrong text still
        // fails.
        EXPECT_EQ(unit->title.englishTranslation(), row.title);
        EXPECT_EQ(unit->abbreviation(0).translationID(), row.abbreviationLabel);
        EXPECT_EQ(unit->abbreviation(0).translation(), row.abbreviation);
        EXPECT_EQ(Factor(*unit), row.factor);
        // Converting zero leaves just the offset: 0 for a purely scaled unit, 32 for Fahrenheit
        // and 273.15 for Kelvin.
        double const offset = unit->convertToUnit(0.0, 0);
        // A power of two only shifts the exponent of the factor, so the product is exact and the
        // equality below is not blurred by rounding. For the angle units it is also a quarter
        // turn.
        double const base = 16384.0;
        EXPECT_EQ(unit->convertToUnit(base, 0), base * row.factor + offset);
        double const shown = 7.0;
        // The inverse takes the offset off first and then divides. Both the order and the division
        // matter for exact equality, since multiplying by a reciprocal could round differently.
        // For Fahrenheit this is (7 - 32) / 1.8, about -13.89.
        EXPECT_EQ(unit->convertFromUnit(shown, 0), (shown - offset) / row.factor);
    }
}

TEST(UnitDefinitions, NamesAreDistinct)
{
    // The set holds copies of the text, so names are compared by content and not by address.
    // insert reports false in its second member when the name was already there, and the row's
    // name then says which unit repeats it. Titles are not checked this way, as some of them are
    // shared.
    std::set<std::string> names;
    for (CatalogueRow const& row : Catalogue)
        EXPECT_TRUE(names.insert(row.factory()->name.c_str()).second) << row.name;
}

// A factory returns a counted handle to one lasting unit, so two calls must give the same address.
TEST(UnitDefinitions, OneObjectPerFactory)
{
    ConstPointer<Unit> const first = UnitDefinitions::Parsecs();
    // The count is taken while the first handle is alive and compared relatively, so it does not
    // matter how many other holders the unit has.
    std::int32_t const count = first.useCount();
    ConstPointer<Unit> const second = UnitDefinitions::Parsecs();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(second.useCount(), count + 1);
    // Units with equal factors still have to be separate objects, because each carries its own
    // name. Feet and InternationalFeet, for example, both have 3.280839895013123.
    EXPECT_NE(UnitDefinitions::Feet().get(), UnitDefinitions::InternationalFeet().get());
    EXPECT_NE(UnitDefinitions::Inches().get(), UnitDefinitions::InternationalInches().get());
    EXPECT_NE(UnitDefinitions::Percent().get(), UnitDefinitions::SurfaceNormalPercent().get());
    // The two percent units convert alike and differ in name and identity.
    EXPECT_EQ(UnitDefinitions::Percent()->convertToUnit(0.5, 0), 50.0);
    EXPECT_EQ(UnitDefinitions::SurfaceNormalPercent()->convertToUnit(0.5, 0), 50.0);
}

TEST(UnitDefinitions, ThreadsCallingAFactoryAtOnceGetOneObject)
{
    // Factories not called anywhere else in this program, so the first calls race here.
    ConstPointer<Unit> (*const factories[])() = {UnitDefinitions::BenoitLinks, UnitDefinitions::ClarkesChains,
                                                 UnitDefinitions::SqrKilometers, UnitDefinitions::Millivolts};
    // Four threads wait for one another and then call the same factory; each must see the same
    // address. The counter, the results and the threads belong to a single pass of the loop, so
    // one factory's round cannot affect the next.
    for (auto factory : factories)
    {
        std::atomic<int> ready{0};
        // Each thread writes its own slot, so the array needs no lock.
        Unit const* seen[4] = {};
        std::thread threads[4];
        for (int i = 0; i < 4; ++i)
            threads[i] = std::thread(
                [&, i]
                {
                    // A thread reports itself and then spins until all four have done so, which
                    // brings the calls as close together as possible. With fewer threads than the
                    // number waited for, the loop would never end.
                    ready.fetch_add(1);
                    while (ready.load() < 4)
                    {
                    }
                    // Only the address is kept; the handle itself is gone after this statement.
                    // The address stays comparable because the factory is expected to hold on to
                    // its unit.
                    seen[i] = factory().get();
                });
        // Joining comes before the results are read: it makes the writes of the threads visible
        // here, and it keeps the captured locals alive until no thread uses them.
        for (std::thread& t : threads)
            t.join();
        for (Unit const* unit : seen)
            EXPECT_EQ(unit, seen[0]);
        // A later call from the main thread must also get that same object.
        EXPECT_EQ(factory().get(), seen[0]);
    }
}

TEST(UnitDefinitions, LengthsConvertAsDefined)
{
    // Converting 1 from a unit gives its size in metres. Where the division comes out exactly,
    // equality is demanded; the comparisons with EXPECT_DOUBLE_EQ allow a few units in the last
    // place.
    EXPECT_EQ(UnitDefinitions::Feet()->convertFromUnit(1.0, 0), 0.3048);
    // The survey foot is 1200/3937 metre and differs from the ordinary foot only from the seventh
    // decimal on, so a mix-up of the two would be easy to miss without a tight comparison.
    EXPECT_EQ(UnitDefinitions::USSurveyFeet()->convertFromUnit(1.0, 0), 0.3048006096012192);
    EXPECT_EQ(UnitDefinitions::Inches()->convertFromUnit(1.0, 0), 0.0254);
    // 5280 feet of 0.3048 metre.
    EXPECT_DOUBLE_EQ(UnitDefinitions::InternationalMiles()->convertFromUnit(1.0, 0), 1609.344);
    EXPECT_DOUBLE_EQ(UnitDefinitions::NauticalMiles()->convertFromUnit(1.0, 0), 1852);
    EXPECT_DOUBLE_EQ(UnitDefinitions::Parsecs()->convertFromUnit(1.0, 0), 3.0856775814913673e16);
    EXPECT_DOUBLE_EQ(UnitDefinitions::BritishChains()->convertFromUnit(1.0, 0), 20.116756);
    // 1 / 0.0026666666666666666 is 375 metres.
    EXPECT_DOUBLE_EQ(UnitDefinitions::Brealey()->convertFromUnit(1.0, 0), 375);
    EXPECT_EQ(UnitDefinitions::CAGridUnits()->name, "ca grid units");
    // The two share the title "brealey" and its key, which leaves the name to tell them apart.
    EXPECT_NE(UnitDefinitions::CAGridUnits()->name, UnitDefinitions::Brealey()->name);
    // The sign is not ASCII, so the test's text and the unit's text must use the same encoding.
    EXPECT_EQ(UnitDefinitions::Microns()->abbreviation(0).translation(), "µm");
}

TEST(UnitDefinitions, TwoPartUnitsCarryTheirPartsFactor)
{
    // The cast checks that the factory makes a two-part unit and not a plain one. The pointer
    // outlives the handle it came from and is usable only because the catalogue keeps the unit.
    auto const* feetInches = dynamic_cast<TwoPartUnit const*>(UnitDefinitions::FeetInches().get());
    ASSERT_NE(feetInches, nullptr);
    // The major part must have exactly the factor of the plain unit, so that a length reads the
    // same in feet and in feet and inches.
    EXPECT_EQ(feetInches->scale, Factor(*UnitDefinitions::Feet()));
    EXPECT_EQ(feetInches->minorPerMajor, 12.0);
    EXPECT_EQ(feetInches->minorAbbreviation.translation(), "\"");
    EXPECT_EQ(feetInches->minorAbbreviation.translationID(), "inches_abv");
    // 0.762 metre is 2.5 feet; the half foot times 12 gives 6 inches. Reading goes the other way:
    // 2 + 6/12 feet, divided by the scale.
    EXPECT_EQ(feetInches->convertToString(0.3048 * 2.5, false, 0, 2, 0, true, 0), "2'6\"");
    EXPECT_DOUBLE_EQ(feetInches->convertFromString(String("2'6\""), 0), 0.762);
    auto const* survey = dynamic_cast<TwoPartUnit const*>(UnitDefinitions::USSurveyFeetInches().get());
    ASSERT_NE(survey, nullptr);
    // The survey variant must take its scale from the survey foot, not from the ordinary one.
    EXPECT_EQ(survey->scale, Factor(*UnitDefinitions::USSurveyFeet()));
    auto const* minutes = dynamic_cast<TwoPartUnit const*>(UnitDefinitions::MinutesSeconds().get());
    ASSERT_NE(minutes, nullptr);
    EXPECT_EQ(minutes->scale, Factor(*UnitDefinitions::Minutes()));
    EXPECT_EQ(minutes->minorPerMajor, 60.0);
    // 150 seconds are 2.5 minutes, and the half minute times 60 gives the 30 seconds.
    EXPECT_EQ(minutes->convertToString(150, false, 0, 2, 0, true, 0), "2m30s");
}

TEST(UnitDefinitions, MassSpeedAreaAndVolume)
{
    // The gram is the base, so 1000 base units make one kilogram.
    EXPECT_EQ(UnitDefinitions::Kilograms()->convertToUnit(1000.0, 0), 1.0);
    EXPECT_DOUBLE_EQ(UnitDefinitions::Pounds()->convertFromUnit(1.0, 0), 453.59237);
    // Sixteen ounces weigh the same as the one pound above, which ties the two factors together.
    EXPECT_DOUBLE_EQ(UnitDefinitions::Ounces()->convertFromUnit(16.0, 0), 453.59237);
    // The short ton is 2000 pounds and the long ton 2240, each pound being 453.59237 grams.
    EXPECT_DOUBLE_EQ(UnitDefinitions::ShortTons()->convertFromUnit(1.0, 0), 2000 * 453.59237);
    EXPECT_DOUBLE_EQ(UnitDefinitions::LongTons()->convertFromUnit(1.0, 0), 2240 * 453.59237);
    EXPECT_EQ(UnitDefinitions::MilesPerHour()->convertToUnit(1.0, 0), 2.236936292054402);
    EXPECT_DOUBLE_EQ(UnitDefinitions::MilesPerHour()->convertFromUnit(1.0, 0), 0.44704);
    // The base is one rotation per second, hence the factor 60.
    EXPECT_EQ(UnitDefinitions::RotationsPerMinute()->convertToUnit(1.0, 0), 60.0);
    EXPECT_EQ(UnitDefinitions::MetersPerSecond()->abbreviation(0).translationID(), "meters_per_second_abv");
    // An acre is 43560 square feet of 0.3048 * 0.3048 square metre.
    EXPECT_DOUBLE_EQ(UnitDefinitions::Acres()->convertFromUnit(1.0, 0), 4046.8564224);
    EXPECT_DOUBLE_EQ(UnitDefinitions::SqrFeet()->convertFromUnit(1.0, 0), 0.3048 * 0.3048);
    // This barrel holds 31.5 of the gallons on the next line: 31.5 * 0.003785411784 =
    // 0.119240471196 cubic metre.
    EXPECT_DOUBLE_EQ(UnitDefinitions::Barrel()->convertFromUnit(1.0, 0), 0.119240471196);
    EXPECT_DOUBLE_EQ(UnitDefinitions::Gallon()->convertFromUnit(1.0, 0), 0.003785411784);
    EXPECT_DOUBLE_EQ(UnitDefinitions::CubicFeet()->convertFromUnit(1.0, 0), 0.3048 * 0.3048 * 0.3048);
    EXPECT_EQ(UnitDefinitions::Liters()->abbreviation(0).translation(), "L");
    // A thousandth of a cubic metre is one litre.
    EXPECT_EQ(UnitDefinitions::Liters()->convertToUnit(0.001, 0), 1.0);
}

TEST(UnitDefinitions, AnglesAndTemperatures)
{
    EXPECT_EQ(UnitDefinitions::Degrees()->convertToUnit(16384.0, 0), 90.0);
    EXPECT_EQ(UnitDefinitions::Degrees()->convertToUnit(32768.0, 0), 180.0);
    // The catalogue's degrees do not wrap on any axis, so a negative heading stays negative and
    // does not become 270.
    EXPECT_EQ(UnitDefinitions::Degrees()->convertToUnit(-16384.0, 2), -90.0);
    EXPECT_EQ(UnitDefinitions::Gradians()->convertToUnit(32768.0, 0), 200.0);
    // Half a turn gives 1 and not 3.14: this unit counts in multiples of π, which is also its
    // abbreviation. Code that needs plain radians has to multiply by π.
    EXPECT_EQ(UnitDefinitions::Radians()->convertToUnit(32768.0, 0), 1.0);
    EXPECT_EQ(UnitDefinitions::Radians()->convertToUnit(16384.0, 0), 0.5);
    EXPECT_EQ(UnitDefinitions::Radians()->convertToUnit(-16384.0, 0), -0.5);
    EXPECT_EQ(UnitDefinitions::Fahrenheit()->convertToUnit(100.0, 0), 212.0);
    // -40 is where both temperature scales meet: -40 * 1.8 + 32 = -40. A wrong offset or a wrong
    // scale would move it.
    EXPECT_EQ(UnitDefinitions::Fahrenheit()->convertToUnit(-40.0, 0), -40.0);
    // The offset is removed before scaling: (212 - 32) / 1.8 = 100.
    EXPECT_EQ(UnitDefinitions::Fahrenheit()->convertFromUnit(212.0, 0), 100.0);
    EXPECT_EQ(UnitDefinitions::Kelvin()->convertToUnit(0.0, 0), 273.15);
    EXPECT_EQ(UnitDefinitions::MegaHertz()->convertToUnit(1e6, 0), 1.0);
    EXPECT_EQ(UnitDefinitions::Millivolts()->convertToUnit(0.001, 0), 1.0);
    // Kelvin has a factor of 1 and differs from Celsius by its offset alone, so it needs the class
    // that stores one.
    EXPECT_NE(dynamic_cast<ScaledOffsetUnit const*>(UnitDefinitions::Kelvin().get()), nullptr);
}

TEST(UnitDefinitions, CompositeAnglesAreBuiltOnDegrees)
{
    // The address is taken before the composite units are requested and compared again afterwards,
    // to show that building them on degrees leaves the shared unit in place.
    Unit const* degrees = UnitDefinitions::Degrees().get();
    auto const* dm = dynamic_cast<TwoPartAngleUnit const*>(UnitDefinitions::DegreesMinutes().get());
    auto const* dms = dynamic_cast<ThreePartAngleUnit const*>(UnitDefinitions::DegreesMinutesSeconds().get());
    auto const* ddd = dynamic_cast<DDMMSSAngleUnit const*>(UnitDefinitions::DDDMMSS().get());
    // These checks stop the test before a null pointer is used below.
    ASSERT_NE(dm, nullptr);
    ASSERT_NE(dms, nullptr);
    ASSERT_NE(ddd, nullptr);
    EXPECT_EQ(UnitDefinitions::Degrees().get(), degrees);
    // The casts to the common base class let three different unit types share one list and one set
    // of checks.
    for (AngleUnit const* unit :
         {static_cast<AngleUnit const*>(dm), static_cast<AngleUnit const*>(dms), static_cast<AngleUnit const*>(ddd)})
    {
        // 180 / 32768 is the 0.0054931640625 of the table, and both forms give the same double.
        EXPECT_EQ(unit->scale, 180.0 / 32768.0);
        EXPECT_FALSE(unit->normalizedAxes.any());
    }
    EXPECT_EQ(dm->minorPerMajor, 60.0);
    EXPECT_EQ(dms->middlePerMajor, 60.0);
    // Seconds are counted per degree, not per minute: 60 * 60 = 3600.
    EXPECT_EQ(dms->minorPerMajor, 3600.0);
    EXPECT_EQ(dms->middleAbbreviation.translationID(), "angle_minutes_abv");
    EXPECT_EQ(dms->minorAbbreviation.translationID(), "angle_seconds_abv");
    EXPECT_EQ(dms->minorAbbreviation.translation(), "\"");
    // The added 91.0222 base units are half a degree, or 30 minutes. The seconds come to zero and
    // are left out of the text.
    EXPECT_EQ(dms->convertToString(16384 + 91.0222222222222, false, 0, 4, 0, true, 0), "90°30'");
    // This notation keeps its four digits even when minutes and seconds are zero, since their
    // position is what gives them meaning.
    EXPECT_EQ(ddd->convertToString(16384, false, 2, 2, 0, true, 0), "90.0000");
    EXPECT_EQ(ddd->formatVersion, 1u);
}
