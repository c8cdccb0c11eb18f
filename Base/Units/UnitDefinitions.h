#pragma once
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Angle.h"
#include "Base/Units/Unit.h"

namespace KALTO
{
/// The catalogue of predefined units. Each factory builds its unit on its first call, from any
/// thread, and hands out that same immutable object from then on; it lives until the program ends.
/// A unit's factor is the number of that unit in one base unit: metres, grams, metres per second,
/// rotations per second, seconds, square and cubic metres, base angle units (1/65536 turn),
/// one per second, degrees Celsius, volts and plain fractions.
class UnitDefinitions
{
  public:
    // Length (per metre)
    static ConstPointer<Unit> Meters();
    static ConstPointer<Unit> Kilometers();
    static ConstPointer<Unit> Hectometers();
    static ConstPointer<Unit> Dekameters();
    static ConstPointer<Unit> Decimeters();
    static ConstPointer<Unit> Centimeters();
    static ConstPointer<Unit> Millimeters();
    static ConstPointer<Unit> Microns();
    static ConstPointer<Unit> Nanometers();
    static ConstPointer<Unit> Angstrom();
    static ConstPointer<Unit> Gigameters();
    static ConstPointer<Unit> AstronomicalUnits();
    static ConstPointer<Unit> LightYears();
    static ConstPointer<Unit> Parsecs();
    static ConstPointer<Unit> GermanMeters();
    static ConstPointer<Unit> GermanLegalMeters();
    static ConstPointer<Unit> Feet();
    static ConstPointer<Unit> InternationalFeet();
    static ConstPointer<Unit> USSurveyFeet();
    static ConstPointer<Unit> GoldCoastFeet();
    static ConstPointer<Unit> ClarkesFeet();
    static ConstPointer<Unit> Inches();
    static ConstPointer<Unit> InternationalInches();
    static ConstPointer<Unit> Mils();
    static ConstPointer<Unit> Microinches();
    static ConstPointer<Unit> Yards();
    static ConstPointer<Unit> IndianYards();
    static ConstPointer<Unit> SearsYards();
    static ConstPointer<Unit> ClarkesYards();
    static ConstPointer<Unit> Rods();
    static ConstPointer<Unit> SouthAfricanRoods();
    static ConstPointer<Unit> Chains();
    static ConstPointer<Unit> BenoitChains();
    static ConstPointer<Unit> GunterChains();
    static ConstPointer<Unit> SearsChains();
    static ConstPointer<Unit> BritishChains();
    static ConstPointer<Unit> ClarkesChains();
    static ConstPointer<Unit> Links();
    static ConstPointer<Unit> BenoitLinks();
    static ConstPointer<Unit> GunterLinks();
    static ConstPointer<Unit> SearsLinks();
    static ConstPointer<Unit> ClarkesLinks();
    static ConstPointer<Unit> InternationalMiles();
    static ConstPointer<Unit> NauticalMiles();
    static ConstPointer<Unit> Brealey();
    static ConstPointer<Unit> CAGridUnits();
    static ConstPointer<Unit> FeetInches();
    static ConstPointer<Unit> USSurveyFeetInches();

    // Mass (per gram)
    static ConstPointer<Unit> Grams();
    static ConstPointer<Unit> Kilograms();
    static ConstPointer<Unit> MetricTons();
    static ConstPointer<Unit> Pounds();
    static ConstPointer<Unit> Ounces();
    static ConstPointer<Unit> ShortTons();
    static ConstPointer<Unit> LongTons();

    // Speed (per metre per second) and rotational speed (per rotation per second)
    static ConstPointer<Unit> MetersPerSecond();
    static ConstPointer<Unit> KilometersPerHour();
    static ConstPointer<Unit> MilesPerHour();
    static ConstPointer<Unit> FeetPerSecond();
    static ConstPointer<Unit> RotationsPerMinute();

    // Time (per second)
    static ConstPointer<Unit> Seconds();
    static ConstPointer<Unit> Minutes();
    static ConstPointer<Unit> Hours();
    static ConstPointer<Unit> MinutesSeconds();

    // Area (per square metre)
    static ConstPointer<Unit> SqrMeters();
    static ConstPointer<Unit> SqrKilometers();
    static ConstPointer<Unit> Ares();
    static ConstPointer<Unit> Hectares();
    static ConstPointer<Unit> SqrFeet();
    static ConstPointer<Unit> SqrYards();
    static ConstPointer<Unit> SqrInches();
    static ConstPointer<Unit> Acres();

    // Volume (per cubic metre)
    static ConstPointer<Unit> CubicMeters();
    static ConstPointer<Unit> Liters();
    static ConstPointer<Unit> CubicFeet();
    static ConstPointer<Unit> CubicYards();
    static ConstPointer<Unit> CubicInches();
    static ConstPointer<Unit> Gallon();
    static ConstPointer<Unit> Barrel();

    // Angles (per 1/65536 turn); the composite ones carry the factor of Degrees
    static ConstPointer<Unit> Degrees();
    static ConstPointer<Unit> Radians();
    static ConstPointer<Unit> Gradians();
    static ConstPointer<Unit> DegreesMinutes();
    static ConstPointer<Unit> DegreesMinutesSeconds();
    static ConstPointer<Unit> DDDMMSS();

    // Frequency, temperature (per degree Celsius), voltage and ratio
    static ConstPointer<Unit> Hertz();
    static ConstPointer<Unit> MegaHertz();
    static ConstPointer<Unit> Celsius();
    static ConstPointer<Unit> Fahrenheit();
    static ConstPointer<Unit> Kelvin();
    static ConstPointer<Unit> Volts();
    static ConstPointer<Unit> Millivolts();
    static ConstPointer<Unit> Percent();
    static ConstPointer<Unit> SurfaceNormalPercent();

    // Coordinate spaces: a new unit on every call that shows base points (x north, y west, z up) in
    // the axis order of its space, in the given length unit. The unit refers to the given unit: with
    // a plain reference the caller keeps that unit alive; the overloads on a shared pointer make the
    // new unit hold it. An empty pointer gives an empty pointer.
    static ConstPointer<Unit> XYZ(Unit const& unit);
    static ConstPointer<Unit> YXZ(Unit const& unit);
    static ConstPointer<Unit> NorthingEastingElevation(Unit const& unit);
    static ConstPointer<Unit> EastingNorthingElevation(Unit const& unit);
    static ConstPointer<Unit> WestingSouthingElevation(Unit const& unit);
    static ConstPointer<Unit> NorthingElevationEasting(Unit const& unit);
    static ConstPointer<Unit> EastingElevationNorthing(Unit const& unit);
    static ConstPointer<Unit> WestingElevationSouthing(Unit const& unit);
    static ConstPointer<Unit> XYZ(ConstPointer<Unit> const& unit);
    static ConstPointer<Unit> YXZ(ConstPointer<Unit> const& unit);
    static ConstPointer<Unit> NorthingEastingElevation(ConstPointer<Unit> const& unit);
    static ConstPointer<Unit> EastingNorthingElevation(ConstPointer<Unit> const& unit);
    static ConstPointer<Unit> WestingSouthingElevation(ConstPointer<Unit> const& unit);
    static ConstPointer<Unit> NorthingElevationEasting(ConstPointer<Unit> const& unit);
    static ConstPointer<Unit> EastingElevationNorthing(ConstPointer<Unit> const& unit);
    static ConstPointer<Unit> WestingElevationSouthing(ConstPointer<Unit> const& unit);
    /// A clone of an angle unit named "LATLONALT:<name>" with the axes Latitude, Longitude, Altitude.
    static ConstPointer<Unit> LatLonAlt(Unit const& unit);

    // Orientations: clones of an angle unit whose heading reads from north, east, west or south,
    // clockwise or not, named "<N|E|W|S>:<CW|CCW>:<name>"; and the pitch read as an inclination
    // from a reference angle, named "<name>:<degrees>:<UP|DOWN>". A unit that is no angle unit
    // gives an empty pointer.
    static ConstPointer<Unit> NorthOrientation(Unit const& unit, bool clockwise);
    static ConstPointer<Unit> EastOrientation(Unit const& unit, bool clockwise);
    static ConstPointer<Unit> WestOrientation(Unit const& unit, bool clockwise);
    static ConstPointer<Unit> SouthOrientation(Unit const& unit, bool clockwise);
    static ConstPointer<Unit> AppendInclinationOrientation(Unit const& unit, Angle<double> const& angle, bool up);
};
} // namespace KALTO
