/*
 * Keeps the current unit for nine quantities, from angles to temperature, with lists of units to
 * choose from, and turns text into units and units into names for a settings file. A text runs
 * through a chain of look-ups: added options, keywords, catalogue names, then colon-separated
 * composites whose base unit is resolved by the same chain. A typed value takes another path: it
 * is cut into unit marks, which are compared with abbreviations and titles. The current units sit
 * in resources that can be listened to, which is how one manager follows another. The lat/lon list
 * is derived from the angle list, so the angle list has to be filled first.
 */
#include "Base/Units/UnitManager.h"

#include "Base/Application/FileResource.h"
#include "Base/Settings/BasicResourceListener.h"
#include "Base/Settings/INIObject.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Units/AngleUnit.h"
#include "Base/Units/BasicUnitOption.h"
#include "Base/Units/CoordinateUnitOption.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitKeyword.h"

#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
using UnitKeyword::Hash;
using UnitKeyword::Matches;
using Options = Buffer<ConstPointer<UnitOption>>;

// Both constructors use this path. The file name is appended straight to getPath() with no
// separator put in between, so getPath() has to end in one.
File SettingsFile()
{
    File file = FileResource::PathToUserSettings();
    return File(file.getPath() + String("application_units.ini"));
}

// Callers that give no title pass on an empty TranslatedString, which is how plain table entries
// are made; sub-options get a title of their own to tell them from their parent.
ConstPointer<UnitOption> Option(ConstPointer<Unit> const& unit, TranslatedString const& title = TranslatedString())
{
    return ConstPointer<UnitOption>(new BasicUnitOption(unit, title));
}

TranslatedString Label(char const* id, char const* english)
{
    return TranslatedString(Translator::DefaultLabel(id), english);
}

// The static_cast is unchecked, so the option must be non-empty and really be a BasicUnitOption,
// as the ones from Option() are. Dropping const is allowed because Option() creates the object as
// non-const.
void AddSub(ConstPointer<UnitOption> const& option, ConstPointer<UnitOption> const& sub)
{
    // The default tables fill the sub-options of options they have just made and still hold alone.
    const_cast<BasicUnitOption&>(static_cast<BasicUnitOption const&>(*option)).editSubOptions().add(sub);
}

/// Equal lengths and equal bytes after folding a-z to upper case.
bool SameNoCase(String const& a, String const& b)
{
    // The lengths must agree before the loop, because it indexes b with the positions of a. With
    // the folding "FT" equals "ft", but the bytes of an accented letter have to be identical.
    if (a.size() != b.size())
        return false;
    for (unsigned int i = 0; i < a.size(); ++i)
        if (String::ToUpperASCII(a[i]) != String::ToUpperASCII(b[i]))
            return false;
    return true;
}

// Compares with the first abbreviation and the title as translated, so which typed marks are
// understood depends on the translation in use.
bool MarkMatches(String const& mark, Unit const& unit)
{
    return SameNoCase(mark, unit.abbreviation(0).translation()) || SameNoCase(mark, unit.title.translation());
}

/// Every unit of the catalogue by its name, for names that are no keyword.
Dictionary<String, ConstPointer<Unit>> const& CatalogueByName()
{
    // The table is built on the first call, and C++ guarantees that concurrent first callers wait
    // for that one initialisation. Building it runs the listed factories, so the first look-up
    // that gets this far creates the units that did not exist yet.
    static Dictionary<String, ConstPointer<Unit>> const table = []
    {
        using U = UnitDefinitions;
        // This list is kept by hand. A unit factory added to UnitDefinitions has to be added here
        // too, or its name cannot be resolved, and a settings file that holds the name would not
        // restore the unit.
        ConstPointer<Unit> (*const factories[])() = {U::Meters,
                                                     U::Kilometers,
                                                     U::Hectometers,
                                                     U::Dekameters,
                                                     U::Decimeters,
                                                     U::Centimeters,
                                                     U::Millimeters,
                                                     U::Microns,
                                                     U::Nanometers,
                                                     U::Angstrom,
                                                     U::Gigameters,
                                                     U::AstronomicalUnits,
                                                     U::LightYears,
                                                     U::Parsecs,
                                                     U::GermanMeters,
                                                     U::GermanLegalMeters,
                                                     U::Feet,
                                                     U::InternationalFeet,
                                                     U::USSurveyFeet,
                                                     U::GoldCoastFeet,
                                                     U::ClarkesFeet,
                                                     U::Inches,
                                                     U::InternationalInches,
                                                     U::Mils,
                                                     U::Microinches,
                                                     U::Yards,
                                                     U::IndianYards,
                                                     U::SearsYards,
                                                     U::ClarkesYards,
                                                     U::Rods,
                                                     U::SouthAfricanRoods,
                                                     U::Chains,
                                                     U::BenoitChains,
                                                     U::GunterChains,
                                                     U::SearsChains,
                                                     U::BritishChains,
                                                     U::ClarkesChains,
                                                     U::Links,
                                                     U::BenoitLinks,
                                                     U::GunterLinks,
                                                     U::SearsLinks,
                                                     U::ClarkesLinks,
                                                     U::InternationalMiles,
                                                     U::NauticalMiles,
                                                     U::Brealey,
                                                     U::CAGridUnits,
                                                     U::FeetInches,
                                                     U::USSurveyFeetInches,
                                                     U::Grams,
                                                     U::Kilograms,
                                                     U::MetricTons,
                                                     U::Pounds,
                                                     U::Ounces,
                                                     U::ShortTons,
                                                     U::LongTons,
                                                     U::MetersPerSecond,
                                                     U::KilometersPerHour,
                                                     U::MilesPerHour,
                                                     U::FeetPerSecond,
                                                     U::RotationsPerMinute,
                                                     U::Seconds,
                                                     U::Minutes,
                                                     U::Hours,
                                                     U::MinutesSeconds,
                                                     U::SqrMeters,
                                                     U::SqrKilometers,
                                                     U::Ares,
                                                     U::Hectares,
                                                     U::SqrFeet,
                                                     U::SqrYards,
                                                     U::SqrInches,
                                                     U::Acres,
                                                     U::CubicMeters,
                                                     U::Liters,
                                                     U::CubicFeet,
                                                     U::CubicYards,
                                                     U::CubicInches,
                                                     U::Gallon,
                                                     U::Barrel,
                                                     U::Degrees,
                                                     U::Radians,
                                                     U::Gradians,
                                                     U::DegreesMinutes,
                                                     U::DegreesMinutesSeconds,
                                                     U::DDDMMSS,
                                                     U::Hertz,
                                                     U::MegaHertz,
                                                     U::Celsius,
                                                     U::Fahrenheit,
                                                     U::Kelvin,
                                                     U::Volts,
                                                     U::Millivolts,
                                                     U::Percent,
                                                     U::SurfaceNormalPercent};
        Dictionary<String, ConstPointer<Unit>> byName;
        for (auto factory : factories)
        {
            ConstPointer<Unit> unit = factory();
            // The key is the unit's own name without folding, the same text that prepareForINI
            // stores, so a saved catalogue name leads back to the same shared object.
            byName.emplace(unit->name, unit);
        }
        return byName;
    }();
    return table;
}

// The label is hashed at compile time, so two entries with the same text or colliding hashes are
// duplicate case labels and do not compile. Write the text in lower case: Matches folds the word
// but not the keyword, so a capital letter here could not match. For example, "m" gives the label
// 5381 * 33 + 109 = 177682.
#define KALTO_KEYWORD(text, factory)                                                                                   \
    case Hash(text):                                                                                                   \
        return Matches(word, text, false) ? UnitDefinitions::factory() : ConstPointer<Unit>();

/// The unit of a keyword or alias, with A-Z folded to lower case; one hash and one switch.
ConstPointer<Unit> KeywordUnit(String const& word)
{
    // The hash has to follow the same formula as UnitKeyword::Hash, or no label is ever hit.
    // Several spellings may lead to one unit, and some choices are conventions to keep in mind:
    // "ton" and "tons" mean long tons, while "us feet" means survey feet and "feet" the plain Feet
    // unit.
    switch (word.hashLower())
    {
        KALTO_KEYWORD("m", Meters)
        KALTO_KEYWORD("meter", Meters)
        KALTO_KEYWORD("meters", Meters)
        KALTO_KEYWORD("metre", Meters)
        KALTO_KEYWORD("km", Kilometers)
        KALTO_KEYWORD("kilometer", Kilometers)
        KALTO_KEYWORD("kilometers", Kilometers)
        KALTO_KEYWORD("centimeter", Centimeters)
        KALTO_KEYWORD("centimeters", Centimeters)
        KALTO_KEYWORD("centimetre", Centimeters)
        KALTO_KEYWORD("centimetres", Centimeters)
        KALTO_KEYWORD("millimeter", Millimeters)
        KALTO_KEYWORD("millimeters", Millimeters)
        KALTO_KEYWORD("millimetre", Millimeters)
        KALTO_KEYWORD("millimetres", Millimeters)
        KALTO_KEYWORD("feet", Feet)
        KALTO_KEYWORD("foot", Feet)
        KALTO_KEYWORD("inch", Inches)
        KALTO_KEYWORD("inches", Inches)
        KALTO_KEYWORD("feet inches", FeetInches)
        KALTO_KEYWORD("us survey feet", USSurveyFeet)
        KALTO_KEYWORD("us survey foot", USSurveyFeet)
        KALTO_KEYWORD("us feet", USSurveyFeet)
        KALTO_KEYWORD("us foot", USSurveyFeet)
        KALTO_KEYWORD("u.s. feet", USSurveyFeet)
        KALTO_KEYWORD("u.s. foot", USSurveyFeet)
        KALTO_KEYWORD("foot_us", USSurveyFeet)
        KALTO_KEYWORD("foot_survey_us", USSurveyFeet)
        KALTO_KEYWORD("us survey feet inches", USSurveyFeetInches)
        KALTO_KEYWORD("international feet", InternationalFeet)
        KALTO_KEYWORD("international_feet", InternationalFeet)
        KALTO_KEYWORD("gold coast feet", GoldCoastFeet)
        KALTO_KEYWORD("gold coast foot", GoldCoastFeet)
        KALTO_KEYWORD("clarke's feet", ClarkesFeet)
        KALTO_KEYWORD("clarke's foot", ClarkesFeet)
        KALTO_KEYWORD("clarke's yard", ClarkesYards)
        KALTO_KEYWORD("clarke's yards", ClarkesYards)
        KALTO_KEYWORD("clarke's chain", ClarkesChains)
        KALTO_KEYWORD("clarke's chains", ClarkesChains)
        KALTO_KEYWORD("clarke's link", ClarkesLinks)
        KALTO_KEYWORD("clarke's links", ClarkesLinks)
        KALTO_KEYWORD("chain", Chains)
        KALTO_KEYWORD("chains", Chains)
        KALTO_KEYWORD("link", Links)
        KALTO_KEYWORD("links", Links)
        KALTO_KEYWORD("british chains", BritishChains)
        KALTO_KEYWORD("british chain (sears 1922 truncated)", BritishChains)
        KALTO_KEYWORD("square meters", SqrMeters)
        KALTO_KEYWORD("square kilometers", SqrKilometers)
        KALTO_KEYWORD("square feet", SqrFeet)
        KALTO_KEYWORD("square yards", SqrYards)
        KALTO_KEYWORD("square inches", SqrInches)
        KALTO_KEYWORD("ares", Ares)
        KALTO_KEYWORD("hectares", Hectares)
        KALTO_KEYWORD("acres", Acres)
        KALTO_KEYWORD("cubic meters", CubicMeters)
        KALTO_KEYWORD("cubic feet", CubicFeet)
        KALTO_KEYWORD("cubic yards", CubicYards)
        KALTO_KEYWORD("cubic inches", CubicInches)
        KALTO_KEYWORD("liters", Liters)
        KALTO_KEYWORD("gallon", Gallon)
        KALTO_KEYWORD("gallons", Gallon)
        KALTO_KEYWORD("us gallon", Gallon)
        KALTO_KEYWORD("us gallons", Gallon)
        KALTO_KEYWORD("barrel", Barrel)
        KALTO_KEYWORD("barrels", Barrel)
        KALTO_KEYWORD("grams", Grams)
        KALTO_KEYWORD("kilograms", Kilograms)
        KALTO_KEYWORD("pounds", Pounds)
        KALTO_KEYWORD("lbs", Pounds)
        KALTO_KEYWORD("ounce", Ounces)
        KALTO_KEYWORD("ounces", Ounces)
        KALTO_KEYWORD("metric ton", MetricTons)
        KALTO_KEYWORD("metric tons", MetricTons)
        KALTO_KEYWORD("tonne", MetricTons)
        KALTO_KEYWORD("tonnes", MetricTons)
        KALTO_KEYWORD("long ton", LongTons)
        KALTO_KEYWORD("long tons", LongTons)
        KALTO_KEYWORD("ton", LongTons)
        KALTO_KEYWORD("tons", LongTons)
        KALTO_KEYWORD("short ton", ShortTons)
        KALTO_KEYWORD("short tons", ShortTons)
        KALTO_KEYWORD("degree", Degrees)
        KALTO_KEYWORD("degrees", Degrees)
        KALTO_KEYWORD("decimal degrees", Degrees)
        KALTO_KEYWORD("degrees minutes", DegreesMinutes)
        KALTO_KEYWORD("degrees minutes seconds", DegreesMinutesSeconds)
        KALTO_KEYWORD("degree minute second hemisphere", DegreesMinutesSeconds)
        KALTO_KEYWORD("degrees.minsec", DDDMMSS)
        KALTO_KEYWORD("radians", Radians)
        KALTO_KEYWORD("gradians", Gradians)
        KALTO_KEYWORD("seconds", Seconds)
        KALTO_KEYWORD("celsius", Celsius)
        KALTO_KEYWORD("fahrenheit", Fahrenheit)
        KALTO_KEYWORD("percent", Percent)
        KALTO_KEYWORD("mph", MilesPerHour)
        KALTO_KEYWORD("kph", KilometersPerHour)
        KALTO_KEYWORD("f/s", FeetPerSecond)
        KALTO_KEYWORD("fps", FeetPerSecond)
        KALTO_KEYWORD("m/s", MetersPerSecond)
        KALTO_KEYWORD("mps", MetersPerSecond)
        KALTO_KEYWORD("rpm", RotationsPerMinute)
    default:
        // An empty result is not an error here; unit(String) goes on to the catalogue and the
        // composite names.
        return ConstPointer<Unit>();
    }
}

#undef KALTO_KEYWORD

// Works like the keyword macro but folds to upper case, so the texts must be written in capitals.
// The base goes in as a shared pointer, which selects the overload whose unit holds its base; with
// a plain reference the base would have to be kept alive elsewhere.
#define KALTO_SPACE(text, factory)                                                                                     \
    case Hash(text):                                                                                                   \
        if (!Matches(prefix, text, true))                                                                              \
            return ConstPointer<Unit>();                                                                               \
        return UnitDefinitions::factory(base);

/// The coordinate unit of a space prefix (any letter case) on a base unit that it shares.
ConstPointer<Unit> PrefixedUnit(String const& prefix, ConstPointer<Unit> const& base)
{
    // The base must not be empty, since the LATLONALT case dereferences it; compositeUnit checks
    // this before the call.
    switch (prefix.hashUpper())
    {
        KALTO_SPACE("ENH", EastingNorthingElevation)
        KALTO_SPACE("EHN", EastingElevationNorthing)
        KALTO_SPACE("NEH", NorthingEastingElevation)
        KALTO_SPACE("NHE", NorthingElevationEasting)
        KALTO_SPACE("WSH", WestingSouthingElevation)
        KALTO_SPACE("WHS", WestingElevationSouthing)
        KALTO_SPACE("XYZ", XYZ)
        KALTO_SPACE("YXZ", YXZ)
    case Hash("LATLONALT"):
        if (!Matches(prefix, "LATLONALT", true))
            return ConstPointer<Unit>();
        // This factory takes a plain reference because it clones the angle unit, so the result
        // does not need the base afterwards.
        return UnitDefinitions::LatLonAlt(*base);
    default:
        return ConstPointer<Unit>();
    }
}

#undef KALTO_SPACE

/// The heading unit of a direction letter (any letter case) on an angle unit.
ConstPointer<Unit> HeadingUnit(String const& direction, bool clockwise, Unit const& base)
{
    // The size check protects direction[0] against an empty part and also rejects words such as
    // "North".
    if (direction.size() != 1)
        return ConstPointer<Unit>();
    // The base is passed on unchecked: the orientation factories answer a unit that is no angle
    // unit with an empty pointer, so "N:CW:meters" yields no unit.
    switch (String::ToUpperASCII(direction[0]))
    {
    case 'N':
        return UnitDefinitions::NorthOrientation(base, clockwise);
    case 'E':
        return UnitDefinitions::EastOrientation(base, clockwise);
    case 'S':
        return UnitDefinitions::SouthOrientation(base, clockwise);
    case 'W':
        return UnitDefinitions::WestOrientation(base, clockwise);
    default:
        return ConstPointer<Unit>();
    }
}
} // namespace

// Never destroyed: static destructors at exit must not reach it after the lock registry is gone.
Resource<ConstPointer<Unit>>& UnitManager::default_orientation_space_unit = *new Resource<ConstPointer<Unit>>();

// --- Construction --------------------------------------------------------------------------------

UnitManager::UnitManager() : INIInterface(SettingsFile())
{
    // The angle table must be set up before the lat/lon table, which is built by walking
    // m_angle_options; in the other order the lat/lon list would come out empty.
    setupDefaultAngleUnitOptions();
    setupDefaultLatLonOptions();
    setupDefaultCoordinateSpaceOptions();
    setupDefaultDistanceOptions();
    setupDefaultAreaOptions();
    setupDefaultWeightOptions();
    setupDefaultVolumeOptions();
}

// Takes the current units by value through get() and copies the lists, but opens its own
// INIInterface on the settings path. A tie of the other manager is not taken over, so the copy
// does not follow what the other one followed, and listeners on the other's resources are not
// handed on.
UnitManager::UnitManager(UnitManager const& other)
    : INIInterface(SettingsFile()), m_angle(other.m_angle.get()), m_orientation(other.m_orientation.get()),
      m_distance(other.m_distance.get()), m_coordinate(other.m_coordinate.get()),
      m_surface_area(other.m_surface_area.get()), m_volume(other.m_volume.get()), m_weight(other.m_weight.get()),
      m_temperature(other.m_temperature.get()), m_lat_lon(other.m_lat_lon.get()),
      m_angle_options(other.m_angle_options), m_lat_lon_options(other.m_lat_lon_options),
      m_distance_options(other.m_distance_options), m_area_options(other.m_area_options),
      m_volume_options(other.m_volume_options), m_weight_options(other.m_weight_options),
      m_coordinate_options(other.m_coordinate_options), m_options_by_id(other.m_options_by_id),
      m_special_units(other.m_special_units), m_special_units_by_id(other.m_special_units_by_id)
{
}

UnitManager& UnitManager::operator=(UnitManager const& other)
{
    // The units are set one by one before the lists are copied, so code that reacts to one of
    // these changes still sees this manager's old option lists and a partly updated set of units.
    m_angle.set(other.m_angle.get());
    m_lat_lon.set(other.m_lat_lon.get());
    m_orientation.set(other.m_orientation.get());
    m_distance.set(other.m_distance.get());
    m_coordinate.set(other.m_coordinate.get());
    m_surface_area.set(other.m_surface_area.get());
    m_volume.set(other.m_volume.get());
    m_weight.set(other.m_weight.get());
    m_temperature.set(other.m_temperature.get());
    // On self-assignment the buffers and dictionaries are left alone; the sets above merely store
    // the values already held.
    if (this != &other)
    {
        m_angle_options = other.m_angle_options;
        m_lat_lon_options = other.m_lat_lon_options;
        m_distance_options = other.m_distance_options;
        m_area_options = other.m_area_options;
        m_volume_options = other.m_volume_options;
        m_weight_options = other.m_weight_options;
        m_coordinate_options = other.m_coordinate_options;
        m_options_by_id = other.m_options_by_id;
        m_special_units = other.m_special_units;
        m_special_units_by_id = other.m_special_units_by_id;
    }
    return *this;
}

UnitManager::~UnitManager()
{
    // The listener's callback holds this manager's address and must not outlive it. Deleting a
    // null pointer is harmless when no tie was made.
    delete m_tie_listener;
}

// The manager is created on the first call, once even with several threads, and is not destroyed,
// so the reference stays valid while other static objects are torn down at exit.
UnitManager& UnitManager::DefaultManager()
{
    static UnitManager* const manager = new UnitManager();
    return *manager;
}

// --- Category mapping ----------------------------------------------------------------------------

Resource<ConstPointer<Unit>>* UnitManager::resourceOf(UnitCategory category)
{
    // The mapping is written once, in the const overload. Removing const from its result is
    // allowed because this overload runs on a non-const manager.
    return const_cast<Resource<ConstPointer<Unit>>*>(static_cast<UnitManager const*>(this)->resourceOf(category));
}

Resource<ConstPointer<Unit>> const* UnitManager::resourceOf(UnitCategory category) const
{
    // There is no case for the temperature, so m_temperature cannot be reached through a category;
    // defaults, assignment, ties and the settings file handle it by name. A category without a
    // case gives null, which callers must check.
    switch (category)
    {
    case UnitCategory::ANGLE:
        return &m_angle;
    case UnitCategory::ORIENTATION:
        return &m_orientation;
    case UnitCategory::DISTANCE:
        return &m_distance;
    case UnitCategory::COORDINATE:
        return &m_coordinate;
    case UnitCategory::SURFACE_AREA:
        return &m_surface_area;
    case UnitCategory::VOLUME:
        return &m_volume;
    case UnitCategory::WEIGHT:
        return &m_weight;
    case UnitCategory::LATLON:
        return &m_lat_lon;
    default:
        return nullptr;
    }
}

Buffer<ConstPointer<UnitOption>>* UnitManager::optionsOf(UnitCategory category)
{
    return const_cast<Options*>(static_cast<UnitManager const*>(this)->optionsOf(category));
}

Buffer<ConstPointer<UnitOption>> const* UnitManager::optionsOf(UnitCategory category) const
{
    // Differs from resourceOf in that ORIENTATION has no case: there is a current orientation unit
    // but no list of options for it.
    switch (category)
    {
    case UnitCategory::ANGLE:
        return &m_angle_options;
    case UnitCategory::DISTANCE:
        return &m_distance_options;
    case UnitCategory::COORDINATE:
        return &m_coordinate_options;
    case UnitCategory::SURFACE_AREA:
        return &m_area_options;
    case UnitCategory::VOLUME:
        return &m_volume_options;
    case UnitCategory::WEIGHT:
        return &m_weight_options;
    case UnitCategory::LATLON:
        return &m_lat_lon_options;
    default:
        return nullptr;
    }
}

// --- Current units -------------------------------------------------------------------------------

ConstPointer<Unit> UnitManager::unit(UnitCategory category) const
{
    Resource<ConstPointer<Unit>> const* resource = resourceOf(category);
    return resource ? resource->get() : ConstPointer<Unit>();
}

// A reference has to be returned even for a category without a resource, so the distance resource
// stands in. Writing through the result for such a category changes the distance unit; setUnit
// ignores the same category instead.
Resource<ConstPointer<Unit>>& UnitManager::unitResource(UnitCategory category)
{
    Resource<ConstPointer<Unit>>* resource = resourceOf(category);
    return resource ? *resource : m_distance;
}

void UnitManager::setUnit(UnitCategory category, ConstPointer<Unit> const& unit)
{
    // An empty unit is stored as it is, so readers of the current unit have to cope with an empty
    // pointer.
    if (Resource<ConstPointer<Unit>>* resource = resourceOf(category))
        resource->set(unit);
}

void UnitManager::setToDefaultMetric(bool keep_coordinate_space)
{
    setToDefault(false, keep_coordinate_space);
}

void UnitManager::setToDefaultImperial(bool keep_coordinate_space)
{
    setToDefault(true, keep_coordinate_space);
}

void UnitManager::setToDefault(bool imperial, bool keep_coordinate_space)
{
    using U = UnitDefinitions;
    // Angles and lat/lon get the same defaults in both systems; the imperial flag matters from the
    // distance downwards.
    m_angle.set(U::Degrees());
    m_lat_lon.set(U::LatLonAlt(*U::DegreesMinutesSeconds()));
    // A unit placed in the static resource replaces the built-in orientation. The built-in one
    // reads the heading clockwise from north and the pitch upwards from 16384 angle units, which
    // is 90 degrees: 90 / 360 * 65536 = 16384.
    if (ConstPointer<Unit> const replacement = default_orientation_space_unit.get())
        m_orientation.set(replacement);
    else
        m_orientation.set(U::AppendInclinationOrientation(*U::NorthOrientation(*U::Degrees(), true), 16384.0, true));
    ConstPointer<Unit> const distance = imperial ? U::Feet() : U::Meters();
    m_distance.set(distance);
    // Keeping the space means keeping the axis order and changing the length unit beneath it. For
    // example, a northing-easting-elevation unit in metres becomes the same space in feet on an
    // imperial reset. Otherwise the space goes back to easting, northing, elevation.
    if (keep_coordinate_space)
        updateCoordinateBase(distance);
    else
        m_coordinate.set(U::EastingNorthingElevation(distance));
    m_surface_area.set(imperial ? U::SqrFeet() : U::SqrMeters());
    m_volume.set(imperial ? U::CubicFeet() : U::CubicMeters());
    m_temperature.set(imperial ? U::Fahrenheit() : U::Celsius());
    m_weight.set(imperial ? U::Pounds() : U::Kilograms());
    // A copy: a reset may add special units through a listener.
    Buffer<DynamicPointer<CustomUnit>> const specials = m_special_units;
    // Special units are reset last, so they find the new standard units already in place on the
    // manager they are given.
    for (DynamicPointer<CustomUnit> const& special : specials)
        special->resetToDefault(*this);
}

void UnitManager::updateCoordinateBase(ConstPointer<Unit> const& base)
{
    // Without a base there is nothing to build on, and the current coordinate unit stays.
    if (!base)
        return;
    ConstPointer<Unit> const current = m_coordinate.get();
    // The option that recognises the current unit knows its axis order, so asking it for a unit on
    // the new base preserves the space.
    if (ConstPointer<UnitOption> const option = ActiveOption(m_coordinate_options, current))
    {
        // If the option cannot build a unit on this base, the old coordinate unit is kept rather
        // than replaced by an empty one, and the fallback below is not used.
        ConstPointer<Unit> const moved = option->unit(base);
        if (moved)
            m_coordinate.set(moved);
        return;
    }
    // Reached when no listed option recognises the current unit, for instance after the coordinate
    // list was cleared; the axis order is then reset to easting, northing, elevation.
    m_coordinate.set(UnitDefinitions::EastingNorthingElevation(base));
}

// Derives a unit for offsets from the current orientation unit. The result is a separate clone, so
// it does not follow later changes of the orientation, and it is empty when there is no
// orientation or it is no angle unit.
ConstPointer<Unit> UnitManager::orientationOffsetUnit() const
{
    ConstPointer<Unit> const& orientation = m_orientation.get();
    if (!orientation || dynamic_cast<AngleUnit const*>(orientation.get()) == nullptr)
        return ConstPointer<Unit>();
    // The raw pointer is kept beside the shared one because the clone still has to be modified,
    // and ConstPointer gives read access only.
    Unit* clone =
        orientation->clone(String("orientation_offset"),
                           TranslatedString(Translator::DefaultLabel("Orientation Offset"), "Orientation Offset"));
    // Ownership is taken before the cast below, so the early return releases the clone instead of
    // leaking it.
    ConstPointer<Unit> offset(clone);
    AngleUnit* angle = dynamic_cast<AngleUnit*>(clone);
    if (angle == nullptr)
        return ConstPointer<Unit>();
    // The flag is cleared for the three axes on the clone alone, so the shared orientation unit
    // keeps its own setting.
    angle->normalizedAxes = Vector<3, bool>(false, false, false);
    return offset;
}

// Works by exclusion: a unit passes unless its name contains one of these words. A unit without a
// system, such as an angle, can therefore pass both this test and canBeImperial. The tons are
// spelled out because a bare "ton" would also reject "metric ton".
bool UnitManager::canBeMetric(ConstPointer<Unit> const& unit) const
{
    if (!unit)
        return false;
    for (char const* word : {"feet", "inch", "yard", "gallon", "mile", "short ton", "long ton", "pound", "ounce"})
        if (unit->name.hasSubString(word))
            return false;
    return true;
}

// The counterpart of canBeMetric with its own words. "meter" also catches the names built on it,
// such as kilometers, millimeters or square meters.
bool UnitManager::canBeImperial(ConstPointer<Unit> const& unit) const
{
    if (!unit)
        return false;
    for (char const* word : {"meter", "liter", "metric ton"})
        if (unit->name.hasSubString(word))
            return false;
    return true;
}

// --- Look-up and detection -----------------------------------------------------------------------

ConstPointer<Unit> UnitManager::unit(String const& text) const
{
    // Added options come first, so an option can take over a text that would otherwise be a
    // keyword or a catalogue name. An entry that is found ends the search even if it holds no
    // unit.
    if (!m_options_by_id.empty())
    {
        auto const found = m_options_by_id.find(text);
        if (found != m_options_by_id.end())
            return found->second ? found->second->unit() : ConstPointer<Unit>();
    }
    if (text.isEmpty())
        return ConstPointer<Unit>();
    // Keywords ignore ASCII letter case, while the catalogue look-up that follows uses the text
    // exactly as given. That order lets "FEET" succeed without scanning names.
    if (ConstPointer<Unit> keyword = KeywordUnit(text))
        return keyword;
    Dictionary<String, ConstPointer<Unit>> const& catalogue = CatalogueByName();
    auto const named = catalogue.find(text);
    if (named != catalogue.end())
        return named->second;
    // Composite names need a colon, so a plain unknown word stops here. The parts of a split text
    // contain no colon themselves, which is why the recursion through compositeUnit ends after one
    // level.
    if (text.indexOf(':') == String::npos)
        return ConstPointer<Unit>();
    return compositeUnit(text);
}

// Rebuilds the units whose names are put together by the catalogue: a space with its base in two
// parts, a heading in three, and a heading with an inclination in five. Other counts give no unit.
ConstPointer<Unit> UnitManager::compositeUnit(String const& text) const
{
    Buffer<String> const parts = text.splitString(':', true);
    switch (parts.size())
    {
    case 2:
    {
        // The base goes through the whole chain again, so aliases work inside composites:
        // "ENH:feet" and "enh:foot" build the same space on the same unit.
        ConstPointer<Unit> const base = unit(parts[1]);
        if (!base)
            return ConstPointer<Unit>();
        return PrefixedUnit(parts[0], base);
    }
    case 3:
    case 5:
    {
        ConstPointer<Unit> const base = unit(parts[2]);
        if (!base)
            return ConstPointer<Unit>();
        // The comparison with "CW" is exact, so any other text, including "cw", selects the
        // counter-clockwise heading. The direction letter may have either case.
        ConstPointer<Unit> const heading = HeadingUnit(parts[0], parts[1] == "CW", *base);
        if (!heading)
            return ConstPointer<Unit>();
        // The short form gets the default inclination of 90 degrees upwards, so "N:CW:degrees"
        // equals "N:CW:degrees:90:UP".
        if (parts.size() == 3)
            return UnitDefinitions::AppendInclinationOrientation(*heading, Angle<double>(16384.0), true);
        double const degrees =
            StringStream<double>::Parse(parts[3].c_str(), nullptr, std::numeric_limits<double>::quiet_NaN());
        // Converts degrees to angle units, where half a turn is 32768: 90 / 180 * 32768 = 16384
        // and 45 / 180 * 32768 = 8192. As with "CW", a last part other than exactly "UP" means
        // down.
        return UnitDefinitions::AppendInclinationOrientation(*heading, Angle<double>(degrees / 180.0 * 32768.0),
                                                             parts[4] == "UP");
    }
    default:
        return ConstPointer<Unit>();
    }
}

Buffer<String> UnitManager::UnitMarks(String const& text)
{
    Buffer<String> marks;
    char const* const bytes = text.c_str();
    unsigned int const size = text.size();
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    unsigned int position = 0;
    while (position < size)
    {
        char const c = bytes[position];
        // Dots and commas are dropped here as part of a number, before a mark has begun. Inside a
        // mark they are kept, so "u.s." stays in one piece.
        if (isDigit(c) || c == '.' || c == ',')
        {
            ++position;
            continue;
        }
        String mark;
        while (position < size)
        {
            char const d = bytes[position];
            // A digit ends the mark and is consumed with it; the outer loop skips the rest of the
            // number. If no mark had begun, the empty text is discarded below.
            if (isDigit(d))
            {
                ++position;
                break;
            }
            // Blanks before a mark are skipped and the first blank after it ends it, so "5 ft" and
            // "5ft" give the same result, whereas a title of two words falls into two marks.
            if (d == '\t' || d == '\r' || d == ' ')
            {
                ++position;
                if (mark.isEmpty())
                    continue;
                break;
            }
            // The whole character, however many bytes it takes; an ASCII byte is never part of a longer one.
            unsigned int next = position;
            if (static_cast<unsigned char>(d) < 0x80)
                ++next;
            else
                String::UTF8toUTF16(bytes, next);
            // Guards both the progress of the loop and the end of the buffer: if decoding did not
            // advance or went past the end, the rest of the text is taken as one piece, so the
            // loop finishes.
            if (next <= position || next > size)
                next = size;
            mark.append(bytes + position, next - position);
            position = next;
        }
        // A run of blanks only is no mark: trailing blanks must not hide the unit.
        if (!mark.isEmpty())
            marks.add(std::move(mark));
    }
    return marks;
}

ConstPointer<Unit> UnitManager::parseUnit(String const& text, UnitCategory category) const
{
    return determineUnit(UnitMarks(text), category);
}

ConstPointer<Unit> UnitManager::determineUnit(Buffer<String> const& marks, UnitCategory category) const
{
    using U = UnitDefinitions;
    // The number of marks decides the kind of unit: one mark is looked up in the category's
    // options, two or three are recognised as fixed combinations, and other counts, zero included,
    // give no unit. The category is used for a single mark only.
    switch (marks.size())
    {
    case 1:
        return oneMarkUnit(marks[0], category);
    case 2:
    {
        // The abbreviation of feet also stands for minutes of arc, and that of inches for seconds.
        // The first mark settles which is meant: feet followed by inches is a length, degrees
        // followed by the feet mark is an angle. These comparisons respect letter case, unlike
        // those for one mark.
        String const& feet = U::Feet()->abbreviation(0).translation();
        if (marks[0] == feet && marks[1] == U::Inches()->abbreviation(0).translation())
            return U::FeetInches();
        if (marks[0] == U::Degrees()->abbreviation(0).translation() && marks[1] == feet)
            return U::DegreesMinutes();
        return ConstPointer<Unit>();
    }
    case 3:
        if (marks[0] == U::Degrees()->abbreviation(0).translation() &&
            marks[1] == U::Feet()->abbreviation(0).translation() &&
            marks[2] == U::Inches()->abbreviation(0).translation())
            return U::DegreesMinutesSeconds();
        return ConstPointer<Unit>();
    default:
        return ConstPointer<Unit>();
    }
}

// Tries lengths first and angles second when the category is UNDEFINED, so a mark that fits both
// is read as a length. The option lists are searched by the unit of each entry; sub-options are
// not visited.
ConstPointer<Unit> UnitManager::oneMarkUnit(String const& mark, UnitCategory category) const
{
    using U = UnitDefinitions;
    auto isOneOf = [&mark](std::initializer_list<char const*> words)
    {
        for (char const* word : words)
            if (Matches(mark, word, false))
                return true;
        return false;
    };
    // Stops at the first option that fits, so the list order decides between units that share a
    // mark. Empty options and options without a unit are passed over.
    auto firstMatch = [&mark](Options const& options)
    {
        for (ConstPointer<UnitOption> const& option : options)
        {
            ConstPointer<Unit> const u = option ? option->unit() : ConstPointer<Unit>();
            if (u && MarkMatches(mark, *u))
                return u;
        }
        return ConstPointer<Unit>();
    };

    if (category == UnitCategory::UNDEFINED || category == UnitCategory::DISTANCE ||
        category == UnitCategory::COORDINATE)
    {
        // These spellings give the plain Feet unit before the list is consulted, so neither the
        // contents of the list nor its order can redirect them.
        if (isOneOf({"ft", "foot"}))
            return U::Feet();
        ConstPointer<Unit> candidate;
        for (ConstPointer<UnitOption> const& option : m_distance_options)
        {
            ConstPointer<Unit> const u = option ? option->unit() : ConstPointer<Unit>();
            // The loop runs on after a hit, so the last fitting option wins, the opposite of
            // firstMatch. Reordering the distance options can change which unit a shared mark
            // means.
            if (u && MarkMatches(mark, *u))
                candidate = u;
        }
        if (candidate)
        {
            if (category != UnitCategory::COORDINATE)
                return candidate;
            // For coordinates the length found serves as the new base, and the axis order is taken
            // from the current coordinate unit. Without a current unit there is no space to apply
            // it to.
            ConstPointer<Unit> const& coordinate = m_coordinate.get();
            if (!coordinate)
                return ConstPointer<Unit>();
            // The space is the part of the name before the first colon: "ENH:Meters" gives "ENH".
            // A name without a colon is used whole.
            unsigned int const colon = coordinate->name.indexOf(':');
            String const space = colon == String::npos ? coordinate->name : coordinate->name.substr(0, colon);
            return CoordinateUnitOption::SpaceUnit(space, candidate);
        }
        // UNDEFINED goes on to the angles below, whereas a distance or coordinate search that
        // found nothing ends here.
        if (category != UnitCategory::UNDEFINED)
            return ConstPointer<Unit>();
    }
    if (category == UnitCategory::UNDEFINED || category == UnitCategory::ANGLE || category == UnitCategory::ORIENTATION)
    {
        if (isOneOf({"deg", "degree", "degrees"}))
            return U::Degrees();
        return firstMatch(m_angle_options);
    }
    // The spelled-out forms return a lat/lon unit made from Degrees, not Degrees itself, so that
    // the result suits the category.
    if (category == UnitCategory::LATLON)
    {
        if (isOneOf({"deg", "degree", "degrees", "decimal degrees", "decimal_degrees"}))
            return U::LatLonAlt(*U::Degrees());
        return firstMatch(m_lat_lon_options);
    }
    // Areas, volumes and weights arrive here without a search, since marks are not used to detect
    // them.
    return ConstPointer<Unit>();
}

// --- Option lists --------------------------------------------------------------------------------

Buffer<ConstPointer<UnitOption>> UnitManager::unitOptions(UnitCategory category) const
{
    // Returns a copy, so the caller can change it or keep it while the manager's list moves on; a
    // category without a list gives an empty one.
    Options const* options = optionsOf(category);
    return options ? *options : Options();
}

void UnitManager::addFormatOption(UnitCategory category, ConstPointer<UnitOption> const& option)
{
    if (!option)
        return;
    // The name is registered even for a category without a list, so such an option can still be
    // found through unit(String).
    m_options_by_id.emplace(option->name, option);
    if (Options* options = optionsOf(category))
        options->add(option);
}

void UnitManager::removeFormatOption(UnitCategory category, ConstPointer<UnitOption> const& option)
{
    if (!option)
        return;
    m_options_by_id.erase(option->name);
    // Counts down with an unsigned index: the test reads i before the decrement, so three entries
    // are visited as 2, 1, 0 and the loop stops without wrapping. One entry is removed, the last
    // one that refers to this same option.
    if (Options* options = optionsOf(category))
        for (unsigned int i = options->size(); i-- > 0;)
            if ((*options)[i] == option)
            {
                options->removeAt(i);
                break;
            }
}

void UnitManager::clearUnitOptions(UnitCategory category)
{
    // Empties the list alone; options registered by addFormatOption can still be found by name.
    if (Options* options = optionsOf(category))
        options->clear();
}

void UnitManager::setUnitOptions(UnitCategory category, Buffer<ConstPointer<UnitOption>> const& options)
{
    Options* list = optionsOf(category);
    // Passing the manager's own list is a no-op, as is a category without a list. Unlike
    // addFormatOption, this does not register the names of the options.
    if (list == nullptr || list == &options)
        return;
    *list = options;
}

void UnitManager::setUnitOptions(UnitCategory category, Buffer<ConstPointer<Unit>> const& units)
{
    // Wraps the units in untitled options and skips empty pointers, so the stored list may be
    // shorter than the one passed in.
    Options options;
    for (ConstPointer<Unit> const& unit : units)
        if (unit)
            options.add(Option(unit));
    setUnitOptions(category, options);
}

void UnitManager::setUnitOptionsToDefault(UnitCategory category)
{
    // Restores one list and leaves the current units as they are. Resetting ANGLE does not refresh
    // the lat/lon list derived from it; a caller that wants both must reset ANGLE first and LATLON
    // second.
    switch (category)
    {
    case UnitCategory::ANGLE:
        setupDefaultAngleUnitOptions();
        break;
    case UnitCategory::DISTANCE:
        setupDefaultDistanceOptions();
        break;
    case UnitCategory::COORDINATE:
        setupDefaultCoordinateSpaceOptions();
        break;
    case UnitCategory::SURFACE_AREA:
        setupDefaultAreaOptions();
        break;
    case UnitCategory::VOLUME:
        setupDefaultVolumeOptions();
        break;
    case UnitCategory::WEIGHT:
        setupDefaultWeightOptions();
        break;
    case UnitCategory::LATLON:
        setupDefaultLatLonOptions();
        break;
    default:
        break;
    }
}

ConstPointer<UnitOption> UnitManager::ActiveOption(Buffer<ConstPointer<UnitOption>> const& options,
                                                   ConstPointer<Unit> const& unit)
{
    // The first option that claims the unit wins. The option itself decides what counts as a
    // member, which lets a coordinate option recognise its space.
    for (ConstPointer<UnitOption> const& option : options)
        if (option && option->hasMemberUnit(unit))
            return option;
    return ConstPointer<UnitOption>();
}

// --- Special units -------------------------------------------------------------------------------

void UnitManager::addSpecialUnit(DynamicPointer<CustomUnit> const& unit)
{
    if (!unit)
        return;
    // Kept twice: the list drives resets and the settings file, and the dictionary serves look-ups
    // by name.
    m_special_units.add(unit);
    m_special_units_by_id.emplace(unit->name, unit);
}

ConstPointer<Unit> UnitManager::specialUnit(String const& id)
{
    // The id must have been registered; ask hasSpecialUnit first when that is not certain. The
    // unit is evaluated against this manager.
    return m_special_units_by_id.at(id)->currentUnit(*this);
}

Resource<ConstPointer<Unit>>& UnitManager::specialUnitResource(String const& id)
{
    return m_special_units_by_id.at(id)->unitResource(*this);
}

bool UnitManager::hasSpecialUnit(String const& id) const
{
    return m_special_units_by_id.find(id) != m_special_units_by_id.end();
}

// --- Ties ----------------------------------------------------------------------------------------

void UnitManager::tieToManager(UnitManager const& source)
{
    // An earlier tie is dropped, so a manager follows one source at a time. The pointer is cleared
    // before the allocation: if new throws, the destructor would otherwise delete the old listener
    // a second time.
    delete m_tie_listener;
    m_tie_listener = nullptr;
    // The callback keeps the source by reference and this manager by address, so the source must
    // stay alive for as long as the listener can be called.
    m_tie_listener = new BasicResourceListener([this, &source] { followTie(source); });
    m_tie_listener->setOwnedByHolder(true);
    source.m_angle.addListener(m_tie_listener, true);
    source.m_lat_lon.addListener(m_tie_listener, true);
    source.m_coordinate.addListener(m_tie_listener, true);
    source.m_orientation.addListener(m_tie_listener, true);
    source.m_distance.addListener(m_tie_listener, true);
    source.m_surface_area.addListener(m_tie_listener, true);
    source.m_volume.addListener(m_tie_listener, true);
    source.m_temperature.addListener(m_tie_listener, false);
    source.m_weight.addListener(m_tie_listener, true);
}

// Whichever unit of the source changed, the nine are copied together, so this manager ends up
// matching the source without knowing which one it was. Option lists and special units are not
// carried over.
void UnitManager::followTie(UnitManager const& source)
{
    m_angle.set(source.m_angle.get());
    m_lat_lon.set(source.m_lat_lon.get());
    m_coordinate.set(source.m_coordinate.get());
    m_orientation.set(source.m_orientation.get());
    m_distance.set(source.m_distance.get());
    m_surface_area.set(source.m_surface_area.get());
    m_volume.set(source.m_volume.get());
    m_temperature.set(source.m_temperature.get());
    m_weight.set(source.m_weight.get());
}

// --- Settings file -------------------------------------------------------------------------------

void UnitManager::getINI(INIFactory& factory)
{
    // The file stores unit names, not units. The entries are bound to the name members, which
    // prepareForINI fills from the current units and finishReadingINI turns back into units.
    // Changing a key would leave the value in existing files unread.
    factory.addINIOption("angle_unit", new INIFactory::INIObject<String>(m_angle_name));
    factory.addINIOption("lat_lon_unit", new INIFactory::INIObject<String>(m_lat_lon_name));
    factory.addINIOption("orientation_space_unit", new INIFactory::INIObject<String>(m_orientation_name));
    factory.addINIOption("coordinate_space_unit", new INIFactory::INIObject<String>(m_coordinate_name));
    factory.addINIOption("distance_space_unit", new INIFactory::INIObject<String>(m_distance_name));
    factory.addINIOption("surface_area_unit", new INIFactory::INIObject<String>(m_surface_area_name));
    factory.addINIOption("volume_unit", new INIFactory::INIObject<String>(m_volume_name));
    factory.addINIOption("temperature_unit", new INIFactory::INIObject<String>(m_temperature_name));
    factory.addINIOption("weight_unit", new INIFactory::INIObject<String>(m_weight_name));
    for (DynamicPointer<CustomUnit> const& special : m_special_units)
        special->setupINI(factory);
}

void UnitManager::prepareForINI(INIFactory&)
{
    // A missing unit is written as an empty name, which finishReadingINI takes as a sign to leave
    // the current unit alone.
    auto nameOf = [](Resource<ConstPointer<Unit>> const& resource)
    { return resource.get() ? resource.get()->name : String(); };
    m_angle_name = nameOf(m_angle);
    m_lat_lon_name = nameOf(m_lat_lon);
    m_coordinate_name = nameOf(m_coordinate);
    m_orientation_name = nameOf(m_orientation);
    m_distance_name = nameOf(m_distance);
    m_surface_area_name = nameOf(m_surface_area);
    m_volume_name = nameOf(m_volume);
    m_temperature_name = nameOf(m_temperature);
    m_weight_name = nameOf(m_weight);
    for (DynamicPointer<CustomUnit> const& special : m_special_units)
        special->prepareForINI(*this);
}

void UnitManager::finishReadingINI(INIFactory&)
{
    // A name that is empty or cannot be resolved keeps the unit already set, so a damaged or
    // partial file does not leave a quantity without a unit. Names go through the full chain of
    // unit(String), including composites such as "ENH:Meters".
    auto apply = [this](Resource<ConstPointer<Unit>>& resource, String const& name)
    {
        if (name.isEmpty())
            return;
        if (ConstPointer<Unit> const read = unit(name))
            resource.set(read);
    };
    apply(m_angle, m_angle_name);
    apply(m_lat_lon, m_lat_lon_name);
    apply(m_orientation, m_orientation_name);
    apply(m_coordinate, m_coordinate_name);
    apply(m_distance, m_distance_name);
    apply(m_surface_area, m_surface_area_name);
    apply(m_volume, m_volume_name);
    apply(m_temperature, m_temperature_name);
    apply(m_weight, m_weight_name);
    // Special units finish after the nine standard ones, so they can rely on the units just read.
    // The loop runs over a copy so that the list may change meanwhile.
    Buffer<DynamicPointer<CustomUnit>> const specials = m_special_units;
    for (DynamicPointer<CustomUnit> const& special : specials)
        special->finishReadingINI(*this);
}

// --- Default option tables -----------------------------------------------------------------------

void UnitManager::setupDefaultAngleUnitOptions()
{
    using U = UnitDefinitions;
    m_angle_options.clear();
    ConstPointer<UnitOption> const degrees = Option(U::Degrees());
    // The parent's own unit is repeated as its first sub-option, so the decimal form can be chosen
    // beside the composite forms.
    AddSub(degrees, Option(U::Degrees(), Label("Decimal Degrees", "Decimal Degrees")));
    TranslatedString minutes =
        Label("decimal_degrees_minutes_label", "DDD[degrees_abreviation]MM[minutes_abreviation]");
    // The placeholders must match the label text letter by letter, in translations too, or they
    // stay visible in the title. The degree mark comes from the unit, while the minute and second
    // marks are fixed characters.
    minutes.replace("[degrees_abreviation]", U::Degrees()->abbreviation(0));
    minutes.replace("[minutes_abreviation]", String("'"));
    AddSub(degrees, Option(U::DegreesMinutes(), minutes));
    TranslatedString seconds = Label("decimal_degrees_minutes_seconds_label",
                                     "DDD[degrees_abreviation]MM[minutes_abreviation]SS[seconds_abreviation]");
    seconds.replace("[degrees_abreviation]", U::Degrees()->abbreviation(0));
    seconds.replace("[minutes_abreviation]", String("'"));
    seconds.replace("[seconds_abreviation]", String("\""));
    AddSub(degrees, Option(U::DegreesMinutesSeconds(), seconds));
    AddSub(degrees, Option(U::DDDMMSS(), Label("decimal_DDDMMSS_label", "DDD.MMSS")));
    // The option joins the list after its sub-options are complete, because AddSub changes the
    // object and expects it not to be shared yet.
    m_angle_options.add(degrees);
    m_angle_options.add(Option(U::Radians()));
    m_angle_options.add(Option(U::Gradians()));
}

void UnitManager::setupDefaultLatLonOptions()
{
    // Mirrors the angle options as they stand now, customised or not: titles are kept and units
    // are wrapped as lat/lon. With the default angle table this yields three options, the first
    // with four sub-options. The new list is built aside and moved in at the end.
    Options options;
    for (ConstPointer<UnitOption> const& angle : m_angle_options)
    {
        ConstPointer<Unit> const angleUnit = angle ? angle->unit() : ConstPointer<Unit>();
        // An entry without a unit is skipped together with its sub-options, since LatLonAlt needs
        // a unit to clone.
        if (!angleUnit)
            continue;
        ConstPointer<UnitOption> const option = Option(UnitDefinitions::LatLonAlt(*angleUnit), angle->title());
        for (ConstPointer<UnitOption> const& sub : angle->subOptions())
        {
            ConstPointer<Unit> const subUnit = sub ? sub->unit() : ConstPointer<Unit>();
            if (subUnit)
                AddSub(option, Option(UnitDefinitions::LatLonAlt(*subUnit), sub->title()));
        }
        options.add(option);
    }
    m_lat_lon_options = std::move(options);
}

void UnitManager::setupDefaultCoordinateSpaceOptions()
{
    m_coordinate_options.clear();
    // Five spaces are offered, fewer than PrefixedUnit can read: "EHN", "NHE" and "WHS" still work
    // as text. The options carry no fixed base, which is why updateCoordinateBase can ask them for
    // a unit on a new one.
    for (char const* id : {"ENH", "NEH", "WSH", "XYZ", "YXZ"})
        m_coordinate_options.add(ConstPointer<UnitOption>(new CoordinateUnitOption(id, Label(id, id))));
}

void UnitManager::setupDefaultDistanceOptions()
{
    using U = UnitDefinitions;
    // The order matters beyond display: oneMarkUnit lets the last fitting entry win, so survey
    // feet take precedence over feet for a mark both share, apart from the spellings it handles in
    // advance.
    m_distance_options.clear();
    m_distance_options.add(Option(U::Meters()));
    ConstPointer<UnitOption> const feet = Option(U::Feet());
    // Both kinds of feet get the same pair of sub-options, decimal and feet with inches, each
    // built on its own unit so that survey feet do not turn into plain feet.
    AddSub(feet, Option(U::Feet(), Label("Decimal Feet", "Decimal Feet")));
    AddSub(feet, Option(U::FeetInches(), Label("Feet' Inches\"", "Feet' Inches\"")));
    m_distance_options.add(feet);
    ConstPointer<UnitOption> const survey = Option(U::USSurveyFeet());
    AddSub(survey, Option(U::USSurveyFeet(), Label("Decimal Feet", "Decimal Feet")));
    AddSub(survey, Option(U::USSurveyFeetInches(), Label("Feet' Inches\"", "Feet' Inches\"")));
    m_distance_options.add(survey);
    m_distance_options.add(Option(U::Inches()));
    m_distance_options.add(Option(U::Centimeters()));
}

void UnitManager::setupDefaultAreaOptions()
{
    using U = UnitDefinitions;
    m_area_options.clear();
    // The braces hold factory functions, not units, so the units are fetched while the loop runs.
    // Square kilometres close the list, and catalogue units left out here, such as hectares, can
    // still be found by text.
    for (auto factory : {U::SqrMeters, U::SqrFeet, U::SqrYards, U::SqrInches, U::SqrKilometers})
        m_area_options.add(Option(factory()));
}

void UnitManager::setupDefaultVolumeOptions()
{
    using U = UnitDefinitions;
    m_volume_options.clear();
    // Barrel is in the catalogue but not offered here; it can still be reached by keyword or name.
    for (auto factory : {U::CubicMeters, U::CubicFeet, U::CubicYards, U::CubicInches, U::Liters, U::Gallon})
        m_volume_options.add(Option(factory()));
}

void UnitManager::setupDefaultWeightOptions()
{
    using U = UnitDefinitions;
    m_weight_options.clear();
    // Grams are listed first, yet the metric default set by setToDefault is kilograms, so the
    // first entry must not be taken for the default.
    for (auto factory : {U::Grams, U::Kilograms, U::Pounds, U::MetricTons, U::Ounces, U::LongTons, U::ShortTons})
        m_weight_options.add(Option(factory()));
}
} // namespace KALTO
