/*
 * Builds the units that the program shares and hands them out as ConstPointer<Unit>. Macros expand
 * rows of names, labels and factors into factories that build their unit on the first call and
 * return that same unit afterwards. The factories for coordinate spaces, latitude and longitude,
 * and orientations instead make a new unit on each call from a reference unit, and extend its name
 * so that comparison and settings can tell the two apart. A new unit gets its settings and axis
 * texts first and is translated last, before any other thread can see it.
 */
#include "Base/Units/UnitDefinitions.h"

#include "Base/Text/Translator.h"
#include "Base/Units/AngleUnit.h"
#include "Base/Units/DDMMSSAngleUnit.h"
#include "Base/Units/MatrixUnit.h"
#include "Base/Units/ScaledOffsetUnit.h"
#include "Base/Units/ScaledUnit.h"
#include "Base/Units/ThreePartAngleUnit.h"
#include "Base/Units/TwoPartAngleUnit.h"
#include "Base/Units/TwoPartUnit.h"

namespace KALTO
{
namespace
{
/// The avoirdupois pound is 453.59237 g exactly; ounces and tons derive from it.
constexpr double PoundsPerGram = 0.002204622621848776;

TranslatedString Text(char const* label, char const* english)
{
    return TranslatedString(Translator::DefaultLabel(label), english);
}

/// Hands a finished unit out for sharing. Its texts are translated once here, so that threads
/// sharing the unit afterwards only read them.
template <class U> ConstPointer<Unit> Published(U* unit)
{
    // The pointer takes the unit before any translation runs, so an exception in one of them still
    // releases the unit.
    ConstPointer<Unit> shared(unit);
    unit->title.translation();
    for (unsigned int i = 0; i < 4; ++i)
    {
        unit->axisNames[i].translation();
        unit->axisAbbreviations[i].translation();
    }
    // abbreviation is virtual and may return a text held outside axisAbbreviations, so it is asked
    // as well, for the three axes that scalar operations accept.
    for (std::uint8_t axis = 0; axis < 3; ++axis)
        unit->abbreviation(axis).translation();
    // Checked at compile time against the concrete class U. The argument must therefore keep its
    // own type: passed as a plain Unit pointer, the unit would still compile here, but these texts
    // would silently stay untranslated.
    if constexpr (requires { unit->majorAbbreviation; })
    {
        unit->majorAbbreviation.translation();
        unit->minorAbbreviation.translation();
    }
    // Tested apart from the outer two, so that a class with major and minor texts but no middle
    // one still compiles.
    if constexpr (requires { unit->middleAbbreviation; })
        unit->middleAbbreviation.translation();
    return shared;
}

// The factor counts display units per base unit: 0.001 for kilometers turns 1500 m into 1.5 km.
// The title serves as both translation label and English text, so rewording a title also changes
// the label it is looked up by.
ConstPointer<Unit> Scaled(char const* name, char const* title, char const* label, char const* abbreviation,
                          double factor)
{
    return Published(new ScaledUnit(String(name), Text(title, title), Text(label, abbreviation), factor));
}

// The scale applies first and the offset is in display units: with Celsius as the base, Fahrenheit
// has scale 1.8 and offset 32, so 100 becomes 180 + 32 = 212.
ConstPointer<Unit> ScaledOffset(char const* name, char const* title, char const* label, char const* abbreviation,
                                double scale, double offset)
{
    return Published(new ScaledOffsetUnit(String(name), Text(title, title), Text(label, abbreviation), scale, offset));
}

ConstPointer<Unit> TwoPart(char const* name, char const* title, char const* majorLabel, char const* major,
                           char const* minorLabel, char const* minor, double factor, double minorPerMajor)
{
    return Published(new TwoPartUnit(String(name), Text(title, title), Text(majorLabel, major), Text(minorLabel, minor),
                                     factor, minorPerMajor));
}

// The factor counts display units per 1/65536 turn. A quarter turn of 16384 gives 90 in degrees,
// 100 in gradians and 0.5 in radians, which are therefore shown as multiples of π, as their
// abbreviation says.
ConstPointer<Unit> PlainAngle(char const* name, char const* title, char const* label, char const* abbreviation,
                              double factor)
{
    return Published(new AngleUnit(String(name), Text(title, title), Text(label, abbreviation), factor));
}

/// The degree unit that the composite angle units copy their factor and axis settings from.
AngleUnit const& DegreeUnit(ConstPointer<Unit> const& degrees)
{
    // The cast to a reference throws std::bad_cast if the unit is of another class. The result is
    // valid only while the unit lives; Degrees() keeps its unit in a static, so the reference
    // outlasts the temporary pointer passed in.
    return dynamic_cast<AngleUnit const&>(*degrees);
}
} // namespace

// Each factory keeps its unit in a function-local static: built by exactly one thread on the first
// call, while other callers wait; a build that throws leaves the static empty for the next call.
#define KALTO_UNIT_FACTORY(Factory, make)                                                                              \
    ConstPointer<Unit> UnitDefinitions::Factory()                                                                      \
    {                                                                                                                  \
        static ConstPointer<Unit> const unit = make;                                                                   \
        return unit;                                                                                                   \
    }
// The helper call passes through as a single macro argument because its commas stand inside
// parentheses. As the initializer of the factory's static it runs on the first call, not at
// program start.
#define KALTO_SCALED_UNIT(Factory, name, title, label, abbreviation, factor)                                           \
    KALTO_UNIT_FACTORY(Factory, Scaled(name, title, label, abbreviation, factor))
#define KALTO_SCALED_OFFSET_UNIT(Factory, name, title, label, abbreviation, scale, offset)                             \
    KALTO_UNIT_FACTORY(Factory, ScaledOffset(name, title, label, abbreviation, scale, offset))
#define KALTO_TWO_PART_UNIT(Factory, name, title, majorLabel, major, minorLabel, minor, factor, minorPerMajor)         \
    KALTO_UNIT_FACTORY(Factory, TwoPart(name, title, majorLabel, major, minorLabel, minor, factor, minorPerMajor))
#define KALTO_ANGLE_UNIT(Factory, name, title, label, abbreviation, factor)                                            \
    KALTO_UNIT_FACTORY(Factory, PlainAngle(name, title, label, abbreviation, factor))

// Length
KALTO_SCALED_UNIT(Meters, "meters", "meters", "meters_abv", "m", 1)
KALTO_SCALED_UNIT(Kilometers, "kilometers", "kilometers", "kilometers_abv", "km", 0.001)
KALTO_SCALED_UNIT(Hectometers, "hectometers", "hectometers", "hectometers_abv", "hm", 0.01)
KALTO_SCALED_UNIT(Dekameters, "dekameters", "dekameters", "dekameter_abv", "da", 0.1)
KALTO_SCALED_UNIT(Decimeters, "decimeters", "decimeters", "decimeters_abv", "dm", 10)
KALTO_SCALED_UNIT(Centimeters, "centimeters", "centimeters", "centimeter_abv", "cm", 100)
KALTO_SCALED_UNIT(Millimeters, "millimeters", "millimeters", "millimeters_abv", "mm", 1000)
KALTO_SCALED_UNIT(Microns, "microns", "microns", "microns_abv", "µm", 1e6)
KALTO_SCALED_UNIT(Nanometers, "nanometers", "nanometers", "nanometers_abv", "nm", 1e9)
KALTO_SCALED_UNIT(Angstrom, "angstrom", "angstrom", "angstrom_abv", "Å", 1e10)
KALTO_SCALED_UNIT(Gigameters, "gigameters", "gigameters", "gigameters_abv", "Gm", 1e-09)
KALTO_SCALED_UNIT(AstronomicalUnits, "astronomical_units", "astronomical units", "astronomical_units_abv", "au",
                  6.684587122268445e-12)
KALTO_SCALED_UNIT(LightYears, "light_years", "light years", "light_years_abv", "ly", 1.0570008340246154e-16)
KALTO_SCALED_UNIT(Parsecs, "parsecs", "parsecs", "parsecs_abv", "pc", 3.240779289444365e-17)
KALTO_SCALED_UNIT(GermanMeters, "german meters", "german meters", "meters_abv", "m", 0.9999864036848622)
KALTO_SCALED_UNIT(GermanLegalMeters, "german legal meters", "german legal meters", "meters_abv", "m", 0.999986403184876)
KALTO_SCALED_UNIT(Feet, "feet", "feet", "feet_abv", "'", 3.280839895013123)
KALTO_SCALED_UNIT(InternationalFeet, "international feet", "international feet", "feet_abv", "'", 3.280839895013123)
KALTO_SCALED_UNIT(USSurveyFeet, "us survey feet", "U.S. survey feet", "us_feet_abv", "'", 3.2808333333333333)
KALTO_SCALED_UNIT(GoldCoastFeet, "gold coast feet", "gold coast feet", "feet_abv", "'", 3.280843016550114)
KALTO_SCALED_UNIT(ClarkesFeet, "clarke's feet", "clarke's feet", "feet_abv", "'", 3.2808693333333285)
KALTO_SCALED_UNIT(Inches, "inches", "inches", "inches_abv", "\"", 39.37007874015748)
KALTO_SCALED_UNIT(InternationalInches, "international inches", "international inches", "inches_abv", "\"",
                  39.37007874015748)
KALTO_SCALED_UNIT(Mils, "mils", "mils", "mils_abv", "mil", 39370.07874015748)
KALTO_SCALED_UNIT(Microinches, "microinches", "microinches", "micro_inches_abv", "µin", 3.937007874015748e7)
KALTO_SCALED_UNIT(Yards, "yards", "yards", "yards_abv", "yards", 1.0936132983377078)
KALTO_SCALED_UNIT(IndianYards, "indian yards", "indian yards", "yards_abv", "yd", 1.0936190032399884)
KALTO_SCALED_UNIT(SearsYards, "sears yards", "sears yards", "yards_abv", "yd", 1.093615194444444)
KALTO_SCALED_UNIT(ClarkesYards, "clarke's yards", "clarke's yards", "yards_abv", "yd", 1.0936231111111097)
KALTO_SCALED_UNIT(Rods, "rods", "rods", "rods_abv", "rd", 0.1988383838383837)
KALTO_SCALED_UNIT(SouthAfricanRoods, "south african roods", "south african roods", "SA_roods_abv", "'",
                  0.26467161452499377)
KALTO_SCALED_UNIT(Chains, "chains", "chains", "chains_abv", "ch", 0.049709695378986715)
KALTO_SCALED_UNIT(BenoitChains, "benoit chains", "benoit chains", "chains_abv", "ch", 0.04970973863635344)
KALTO_SCALED_UNIT(GunterChains, "gunter chains", "gunter chains", "chains_abv", "ch", 0.049709595959595954)
KALTO_SCALED_UNIT(SearsChains, "sears chains", "sears chains", "chains_abv", "ch", 0.04970978156566307)
KALTO_SCALED_UNIT(BritishChains, "british chains", "british chains", "chains_abv", "ch", 0.04970980410559238)
KALTO_SCALED_UNIT(ClarkesChains, "clarke's chains", "clarke's chains", "chains_abv", "ch", 0.04971014141414134)
KALTO_SCALED_UNIT(Links, "links", "links", "links_abv", "li", 4.970969537898672)
KALTO_SCALED_UNIT(BenoitLinks, "benoit links", "benoit links", "links_abv", "li", 4.9709738636353435)
KALTO_SCALED_UNIT(GunterLinks, "gunter link", "gunter link", "links_abv", "li", 4.970959595959595)
KALTO_SCALED_UNIT(SearsLinks, "sears links", "sears links", "links_abv", "li", 4.970978156566307)
KALTO_SCALED_UNIT(ClarkesLinks, "clarke's links", "clarke's links", "links_abv", "li", 4.971014141414134)
KALTO_SCALED_UNIT(InternationalMiles, "international miles", "international miles", "miles_abv", "mi",
                  0.0006213711922373339)
KALTO_SCALED_UNIT(NauticalMiles, "nautical miles", "nautical miles", "nautical_miles_abv", "NM", 0.0005399568034557236)
KALTO_SCALED_UNIT(Brealey, "brealey", "brealey", "feet_abv", "'", 0.0026666666666666666)
KALTO_SCALED_UNIT(CAGridUnits, "ca grid units", "brealey", "breadley_abv", "gr", 1.0002620686619894)
KALTO_TWO_PART_UNIT(FeetInches, "feet inches", "feet inches", "feet_abv", "'", "inches_abv", "\"", 3.280839895013123,
                    12)
KALTO_TWO_PART_UNIT(USSurveyFeetInches, "us survey feet inches", "us survey feet inches", "us_feet_abv", "'",
                    "inches_abv", "\"", 3.2808333333333333, 12)

// Mass
KALTO_SCALED_UNIT(Grams, "grams", "grams", "grams_abv", "g", 1)
KALTO_SCALED_UNIT(Kilograms, "kilograms", "kilograms", "kilograms_abv", "kg", 0.001)
KALTO_SCALED_UNIT(MetricTons, "metric tons", "metric tons", "metric_tons_abv", "t", 1e-06)
KALTO_SCALED_UNIT(Pounds, "pounds", "pounds", "pound_abv", "lb", PoundsPerGram)
KALTO_SCALED_UNIT(Ounces, "ounces", "ounces", "ounce_abv", "℥", 0.035273961949580414)
KALTO_SCALED_UNIT(ShortTons, "short tons", "short tons", "short_tons_abv", "t", PoundsPerGram / 2000)
KALTO_SCALED_UNIT(LongTons, "long tons", "long tons", "long_tons_abv", "t", PoundsPerGram / 2240)

// Speed and rotational speed
KALTO_SCALED_UNIT(MetersPerSecond, "meters per second", "meters per second", "meters_per_second_abv", "m/s", 1)
KALTO_SCALED_UNIT(KilometersPerHour, "kilometers per hour", "kilometers per hour", "kilometers_per_hour_abv", "kph",
                  3.6)
KALTO_SCALED_UNIT(MilesPerHour, "miles per hour", "miles per hour", "miles_per_hour_abv", "mph", 2.236936292054402)
KALTO_SCALED_UNIT(FeetPerSecond, "feet per secons", "feet per second", "feet_per_secon_abv", "f/s", 3.280839895013123)
KALTO_SCALED_UNIT(RotationsPerMinute, "rotations per minute", "rotations per minute", "rotations_per_minute_abv", "rpm",
                  60)

// Time
KALTO_SCALED_UNIT(Seconds, "seconds", "seconds", "seconds_abv", "s", 1)
KALTO_SCALED_UNIT(Minutes, "minutes", "minutes", "minutes_abv", "m", 0.016666666666666666)
KALTO_SCALED_UNIT(Hours, "hours", "hours", "hours_abv", "h", 0.0002777777777777778)
KALTO_TWO_PART_UNIT(MinutesSeconds, "minutes seconds", "minutes seconds", "minutes_abv", "m", "seconds_abv", "s",
                    0.016666666666666666, 60)

// Area
KALTO_SCALED_UNIT(SqrMeters, "square meters", "square meters", "square_meters_abv", "m²", 1)
KALTO_SCALED_UNIT(SqrKilometers, "square kilometers", "square kilometers", "square_kilometers_abv", "km²", 1e-06)
KALTO_SCALED_UNIT(Ares, "ares", "ares", "ares_abv", "a", 0.01)
KALTO_SCALED_UNIT(Hectares, "hectares", "hectares", "hectares_abv", "ha", 0.0001)
KALTO_SCALED_UNIT(SqrFeet, "square feet", "square feet", "square_feet_abv", "ft²", 10.763910416709722)
KALTO_SCALED_UNIT(SqrYards, "square yards", "square yards", "square_yards_abv", "yd²", 1.1959900463010802)
KALTO_SCALED_UNIT(SqrInches, "square inches", "square inches", "square_inches_abv", "in²", 1550.0031000062002)
KALTO_SCALED_UNIT(Acres, "acres", "acres", "acres_abv", "ac", 0.0002471053814671653)

// Volume
KALTO_SCALED_UNIT(CubicMeters, "cubic meters", "cubic meters", "cubic_meters_abv", "m³", 1)
KALTO_SCALED_UNIT(Liters, "liters", "liters", "liters_abv", "L", 1000)
KALTO_SCALED_UNIT(CubicFeet, "cubic feet", "cubic feet", "cubic_feet_abv", "ft³", 35.314666721488585)
KALTO_SCALED_UNIT(CubicYards, "cubic yards", "cubic yards", "cubic_yards_abv", "yd³", 1.3079506193143922)
KALTO_SCALED_UNIT(CubicInches, "cubic inches", "cubic inches", "cubic_inches_abv", "in³", 61023.74409473228)
KALTO_SCALED_UNIT(Gallon, "US gallons", "US gallons", "gallons_abv", "gal", 264.1720523581484)
KALTO_SCALED_UNIT(Barrel, "US barrels", "US barrels", "use_barrels_abv", "bbl", 8.38641436057614)

// Angles
KALTO_ANGLE_UNIT(Degrees, "decimal degrees", "degrees", "angle_degrees_abv", "°", 0.0054931640625)
KALTO_ANGLE_UNIT(Radians, "radians", "radians", "radians_abv", "π", 3.0517578125e-05)
KALTO_ANGLE_UNIT(Gradians, "gradians", "gradians", "gradians_abv", "ᵍ", 0.006103515625)

ConstPointer<Unit> UnitDefinitions::DegreesMinutes()
{
    // 60 is the number of minutes in a degree, so 90.5 degrees reads as 90 degrees 30 minutes.
    // Calling Degrees() here builds that unit first if needed; it must not depend on this one in
    // turn, or the two static initializations would wait on each other.
    static ConstPointer<Unit> const unit = Published(new TwoPartAngleUnit(
        String("degrees minutes"), Text("degrees minutes", "degrees minutes"), Text("angle_degrees_abv", "°"),
        Text("angle_minutes_abv", "'"), 60, DegreeUnit(Degrees())));
    return unit;
}

ConstPointer<Unit> UnitDefinitions::DegreesMinutesSeconds()
{
    // Both counts are per degree: 60 minutes and 3600 seconds, not 60 seconds per minute. 10.5125
    // degrees has 0.5125 * 3600 = 1845 seconds left over, that is 30 minutes and 45 seconds.
    static ConstPointer<Unit> const unit = Published(new ThreePartAngleUnit(
        String("degrees minutes seconds"), Text("degrees minutes seconds", "degrees minutes seconds"),
        Text("angle_degrees_abv", "°"), Text("angle_minutes_abv", "'"), Text("angle_seconds_abv", "\""), 60, 3600,
        DegreeUnit(Degrees())));
    return unit;
}

ConstPointer<Unit> UnitDefinitions::DDDMMSS()
{
    // Shares its title with DegreesMinutesSeconds, so the name is what tells the two apart when
    // units are compared or stored.
    static ConstPointer<Unit> const unit = Published(
        new DDMMSSAngleUnit(String("degrees.minsec"), Text("degrees minutes seconds", "degrees minutes seconds"),
                            Text("angle_dddmmss_abv", "."), DegreeUnit(Degrees())));
    return unit;
}

// Frequency
KALTO_SCALED_UNIT(Hertz, "hertz", "hertz", "hertz_abv", "Hz", 1)
KALTO_SCALED_UNIT(MegaHertz, "mega_hertz", "megahertz", "megahertz_abv", "MHz", 1e-06)

// Temperature
KALTO_SCALED_UNIT(Celsius, "celsius", "celsius", "celsius_abv", "°C", 1)
KALTO_SCALED_OFFSET_UNIT(Fahrenheit, "fahrenheit", "fahrenheit", "fahrenheit_abv", "°F", 1.8, 32)
KALTO_SCALED_OFFSET_UNIT(Kelvin, "kelvin", "kelvin", "kelvin_abv", "°K", 1, 273.15)

// Voltage
KALTO_SCALED_UNIT(Volts, "volts", "volts", "volts_abv", "V", 1)
KALTO_SCALED_UNIT(Millivolts, "millivolts", "millivolts", "millivolts_abv", "mV", 1000)

// Ratio
KALTO_SCALED_UNIT(Percent, "percent", "percent", "percent_abv", "%", 100)
KALTO_SCALED_UNIT(SurfaceNormalPercent, "surface percent", "percent", "percent_abv", "%", 100)

#undef KALTO_ANGLE_UNIT
#undef KALTO_TWO_PART_UNIT
#undef KALTO_SCALED_OFFSET_UNIT
#undef KALTO_SCALED_UNIT
#undef KALTO_UNIT_FACTORY

// --- Coordinate spaces -------------------------------------------------------------------------

namespace
{
/// Translates the texts of a new unit once, before other threads may share it.
ConstPointer<Unit> const& Pretranslated(ConstPointer<Unit> const& unit)
{
    unit->title.translation();
    for (unsigned int i = 0; i < 4; ++i)
    {
        unit->axisNames[i].translation();
        unit->axisAbbreviations[i].translation();
    }
    for (std::uint8_t axis = 0; axis < 3; ++axis)
        unit->abbreviation(axis).translation();
    // This is a reference to the caller's own pointer. The callers in this file return by value,
    // so it is copied before their local pointer goes away.
    return unit;
}

// The horizontal arrangements SpaceMatrix can build. In base space the first axis points north and
// the second west, which follows from NEHSpace: it keeps the first and negates the second to get
// an easting.
enum class Space
{
    Q,
    V,
    T
};

/// A quarter turn counter-clockwise about the up axis, as the axis-angle rotation computes it.
Matrix<double, 4, 4> QuarterTurn()
{
    // 16384 of 65536 units is a quarter turn. The entries are whatever the rotation routine
    // computes, so they need not be exact zeros and ones.
    return Matrix<double, 4, 4>::RotationMatrix(Angle<double>(16384.0), Vector<3, double>(0.0, 0.0, 1.0));
}

// Builds the matrix whose rows give the displayed axes from a base position. For the base point
// (10, 20, 5), Q gives (-20, 10, 5), read as easting, northing, elevation; V gives (10, -20, 5),
// read as northing, easting, elevation; T gives (20, -10, 5), read as westing, southing,
// elevation.
Matrix<double, 4, 4> SpaceMatrix(Space space, bool elevationSecond)
{
    Matrix<double, 4, 4> m;
    switch (space)
    {
    case Space::Q:
        m = QuarterTurn();
        break;
    case Space::V:
        m = Matrix<double, 4, 4>::Identity();
        m(1, 1) = -1.0;
        break;
    case Space::T:
        // Mirroring both horizontal axes amounts to a half turn, which changes easting and
        // northing into westing and southing. One mirror alone would turn only one of them round.
        m = QuarterTurn().scale(Vector<3, double>(1.0, -1.0, 1.0)).scale(Vector<3, double>(-1.0, 1.0, 1.0));
        break;
    }
    // Swaps whole rows once the arrangement is complete, which moves elevation from third to
    // second place: (10, -20, 5) in north, east, elevation order becomes (10, 5, -20).
    if (elevationSecond)
        for (unsigned int c = 0; c < 4; ++c)
            std::swap(m(1, c), m(2, c));
    return m;
}

// Holds bare pointers, so the texts must outlive it; the definitions below use string literals,
// which last for the whole program.
struct AxisText
{
    char const* nameLabel;
    char const* name;
    char const* abbreviationLabel;
    char const* abbreviation;
};

constexpr AxisText AxisX{"x_axis_abv", "X", "x_axis_abv", "X"};
constexpr AxisText AxisY{"y_axis_abv", "Y", "y_axis_abv", "Y"};
constexpr AxisText AxisZ{"z_axis_abv", "Z", "z_axis_abv", "Z"};
constexpr AxisText Northing{"Northing", "Northing", "northing_abv", "N"};
constexpr AxisText Easting{"Easting", "Easting", "easting_abv", "E"};
constexpr AxisText Elevation{"Elevation", "Elevation", "elevation_abv", "H"};
constexpr AxisText Westing{"Westing", "Westing", "westing_abv", "W"};
constexpr AxisText Southing{"Southing", "Southing", "southing_abv", "S"};
// Differs from Southing only in its name. WHSSpace uses this one and WSHSpace the other, so
// merging them would change an axis name shown to the user.
constexpr AxisText South{"South", "South", "southing_abv", "S"};

/// The texts of three axes, made once per kind of unit: building their labels is far dearer than
/// copying them. They are kept untranslated, so each new unit translates them in the language of the
/// moment.
class AxisSet
{
  public:
    // Pairs each label with its English text but does not ask for the translation. Translating
    // here would fix the language at the time the set is first built.
    AxisSet(AxisText const& a0, AxisText const& a1, AxisText const& a2)
    {
        AxisText const* axes[3] = {&a0, &a1, &a2};
        for (unsigned int i = 0; i < 3; ++i)
        {
            m_names[i] = Text(axes[i]->nameLabel, axes[i]->name);
            m_abbreviations[i] = Text(axes[i]->abbreviationLabel, axes[i]->abbreviation);
        }
    }

    // Overwrites the first three axes and leaves the fourth as the unit has it. Call it before the
    // unit is translated and shared, since it replaces texts that other threads might be reading.
    void applyTo(Unit& unit) const
    {
        for (unsigned int i = 0; i < 3; ++i)
        {
            unit.axisNames[i] = m_names[i];
            unit.axisAbbreviations[i] = m_abbreviations[i];
        }
    }

  private:
    TranslatedString m_names[3];
    TranslatedString m_abbreviations[3];
};

// One row of the table of spaces. The order of a0 to a2 must match the rows that SpaceMatrix makes
// from space and elevationSecond: when the flag is true, elevation belongs in a1. Changing one
// without the other would label a value with the wrong axis.
struct SpaceDefinition
{
    char const* prefix;
    AxisText a0, a1, a2;
    Space space;
    bool elevationSecond;
};

// The prefix becomes part of the unit's name, which settings store, so changing one would stop
// saved names from matching. XYZ and ENH use the same matrix, as do YXZ and NEH; the prefix keeps
// their units unequal.
constexpr SpaceDefinition XYZSpace{"XYZ:", AxisX, AxisY, AxisZ, Space::Q, false};
constexpr SpaceDefinition YXZSpace{"YXZ:", AxisY, AxisX, AxisZ, Space::V, false};
constexpr SpaceDefinition NEHSpace{"NEH:", Northing, Easting, Elevation, Space::V, false};
constexpr SpaceDefinition ENHSpace{"ENH:", Easting, Northing, Elevation, Space::Q, false};
constexpr SpaceDefinition WSHSpace{"WSH:", Westing, Southing, Elevation, Space::T, false};
constexpr SpaceDefinition NHESpace{"NHE:", Northing, Elevation, Easting, Space::V, true};
constexpr SpaceDefinition EHNSpace{"EHN:", Easting, Elevation, Northing, Space::Q, true};
constexpr SpaceDefinition WHSSpace{"WHS:", Westing, Elevation, South, Space::T, true};

/// A space with its matrix and axis texts, made once.
struct Space3D
{
    // Computes the matrix and the axis labels up front, so that a factory called often only copies
    // them into its new units.
    explicit Space3D(SpaceDefinition const& d)
        : prefix(d.prefix), matrix(SpaceMatrix(d.space, d.elevationSecond)), axes(d.a0, d.a1, d.a2)
    {
    }
    String prefix;
    Matrix<double, 4, 4> matrix;
    AxisSet axes;
};

// Takes over a newly made unit. The axis texts must go in before Pretranslated: the set holds them
// untranslated, and in the other order they would be left to translate at first use, possibly in
// several threads at once.
ConstPointer<Unit> Finished(MatrixUnit* unit, Space3D const& space)
{
    ConstPointer<Unit> shared(unit);
    space.axes.applyTo(*unit);
    return Pretranslated(shared);
}

// The name gains the prefix while the title stays that of the reference: meters in NEHSpace is
// stored as "NEH:meters" but still titled "meters". A reference that already has a prefix keeps
// it, giving names such as "NEH:XYZ:meters".
ConstPointer<Unit> CoordinateUnit(Space3D const& space, Unit const& reference)
{
    return Finished(new MatrixUnit(space.prefix + reference.name, reference.title, space.matrix, reference), space);
}

ConstPointer<Unit> CoordinateUnit(Space3D const& space, ConstPointer<Unit> const& reference)
{
    // No reference unit gives an empty pointer and not an error, so the caller must test the
    // result before using it.
    if (!reference)
        return ConstPointer<Unit>();
    return Finished(new MatrixUnit(space.prefix + reference->name, reference->title, space.matrix, reference), space);
}
} // namespace

// Makes two factories per space. What stays in the static is the space, not the unit, so two calls
// with the same reference return different objects that compare equal; compare the units, not the
// pointers. Each overload has its own static, so a space used through both is set up twice with
// the same contents.
#define KALTO_SPACE_UNIT(Factory, definition)                                                                          \
    ConstPointer<Unit> UnitDefinitions::Factory(Unit const& unit)                                                      \
    {                                                                                                                  \
        static Space3D const space(definition);                                                                        \
        return CoordinateUnit(space, unit);                                                                            \
    }                                                                                                                  \
    ConstPointer<Unit> UnitDefinitions::Factory(ConstPointer<Unit> const& unit)                                        \
    {                                                                                                                  \
        static Space3D const space(definition);                                                                        \
        return CoordinateUnit(space, unit);                                                                            \
    }

KALTO_SPACE_UNIT(XYZ, XYZSpace)
KALTO_SPACE_UNIT(YXZ, YXZSpace)
KALTO_SPACE_UNIT(NorthingEastingElevation, NEHSpace)
KALTO_SPACE_UNIT(EastingNorthingElevation, ENHSpace)
KALTO_SPACE_UNIT(WestingSouthingElevation, WSHSpace)
KALTO_SPACE_UNIT(NorthingElevationEasting, NHESpace)
KALTO_SPACE_UNIT(EastingElevationNorthing, EHNSpace)
KALTO_SPACE_UNIT(WestingElevationSouthing, WHSSpace)

#undef KALTO_SPACE_UNIT

ConstPointer<Unit> UnitDefinitions::LatLonAlt(Unit const& unit)
{
    // Clones the reference where the spaces above wrap it in a MatrixUnit: no axis is turned or
    // swapped here, and only the name and the axis texts differ from what the clone brings.
    Unit* clone = unit.clone(String("LATLONALT:") + unit.name, unit.title);
    ConstPointer<Unit> shared(clone);
    static AxisSet const axes({"Latitude", "Latitude", "latitude_abv", "LAT"},
                              {"Longitude", "Longitude", "longitude_abv", "LON"},
                              {"Altitude", "Altitude", "altitude_abv", "ALT"});
    // Written through the raw pointer because the shared one gives const access. This is allowed
    // only here, before the unit is returned.
    axes.applyTo(*clone);
    return Pretranslated(shared);
}

// --- Orientations ------------------------------------------------------------------------------

namespace
{
/// A clone of an angle unit under a new name, or null for any other unit: the orientation settings
/// exist only on angle units.
AngleUnit* AngleClone(Unit const& unit, String const& name)
{
    // The source is tested before it is cloned, so a unit of another kind is turned down before
    // anything is allocated.
    if (dynamic_cast<AngleUnit const*>(&unit) == nullptr)
        return nullptr;
    return dynamic_cast<AngleUnit*>(unit.clone(name, unit.title));
}

// Builds an orientation unit from an angle unit, with roll, pitch and azimuth on axes 0 to 2. The
// name puts reference direction and turning sense first: decimal degrees from east, clockwise, is
// "E:CW:decimal degrees". A unit that is not an angle unit gives an empty pointer.
ConstPointer<Unit> Heading(Unit const& unit, char const* prefix, bool clockwise, double zeroOffset, bool setOffset)
{
    String name(prefix);
    name.append(clockwise ? "CW" : "CCW");
    name.append(':');
    name.append(unit.name);
    AngleUnit* clone = AngleClone(unit, name);
    if (clone == nullptr)
        return ConstPointer<Unit>();
    ConstPointer<Unit> shared(clone);
    for (unsigned int i = 0; i < 3; ++i)
        clone->normalizedAxes[i] = true;
    // Base angles grow counter-clockwise, so a clockwise azimuth is the inverted one. The flag is
    // assigned in both cases, which also replaces any value that the clone brought along.
    clone->invertedAxes[2] = clockwise;
    // Without setOffset the clone keeps the azimuth offset it came with; this is not the same as
    // setting it to 0.
    if (setOffset)
        clone->zeroOffsets[2] = zeroOffset;
    // Shared by the four orientation factories, since they differ in name, offset and sense but
    // not in axis texts.
    static AxisSet const axes({"Roll", "Roll", "roll_abv", "R"}, {"Pitch", "Pitch", "pitch_abv", "P"},
                              {"Azimuth", "Azimuth", "heading_abv", "Az"});
    axes.applyTo(*clone);
    return Pretranslated(shared);
}
} // namespace

ConstPointer<Unit> UnitDefinitions::NorthOrientation(Unit const& unit, bool clockwise)
{
    // The 0.0 is not used, because the last argument tells Heading to leave the offset alone.
    // North is the zero of base angles.
    return Heading(unit, "N:", clockwise, 0.0, false);
}

ConstPointer<Unit> UnitDefinitions::EastOrientation(Unit const& unit, bool clockwise)
{
    // Counter-clockwise from north, east is three quarters of a turn: 49152 / 65536 * 360 = 270
    // degrees.
    return Heading(unit, "E:", clockwise, 49152.0, true);
}

ConstPointer<Unit> UnitDefinitions::WestOrientation(Unit const& unit, bool clockwise)
{
    // West is a quarter turn counter-clockwise from north: 16384 base units, or 90 degrees.
    return Heading(unit, "W:", clockwise, 16384.0, true);
}

ConstPointer<Unit> UnitDefinitions::SouthOrientation(Unit const& unit, bool clockwise)
{
    // South is half a turn from north, 32768 base units, whichever way the azimuth is counted.
    return Heading(unit, "S:", clockwise, 32768.0, true);
}

// Makes a unit that measures pitch from a given inclination, upwards or downwards. It changes axis
// 1 alone and sets no axis texts, so roll and azimuth stay as the clone has them. Anything but an
// angle unit gives an empty pointer.
ConstPointer<Unit> UnitDefinitions::AppendInclinationOrientation(Unit const& unit, Angle<double> const& angle, bool up)
{
    double const units = angle.value();
    String name(unit.name);
    name.append(':');
    // The name holds the angle in degrees whatever the unit displays: 8192 base units become 8192
    // * 180 / 32768 = 45. Units for different inclinations thus get different names and do not
    // compare equal.
    name.append(units * 180.0 / 32768.0);
    name.append(up ? ":UP" : ":DOWN");
    AngleUnit* clone = AngleClone(unit, name);
    if (clone == nullptr)
        return ConstPointer<Unit>();
    ConstPointer<Unit> shared(clone);
    clone->normalizedAxes[1] = true;
    // Half a turn, 180 degrees, set for pitch only; the limits of the other axes are not touched.
    clone->wrapLimits[1] = 32768.0;
    // The sign of the offset and the inversion below belong together. For an inclination of 8192,
    // up stores -8192 without inversion and down stores 8192 with it; changing one of the two
    // alone would move the zero of the scale.
    clone->zeroOffsets[1] = up ? -units : units;
    clone->invertedAxes[1] = !up;
    return Pretranslated(shared);
}
} // namespace KALTO
