/*
 * Checks how scaled, offset, matrix and combined location and elevation units convert between base
 * values and unit values. Each test builds its unit from the small helpers below, then compares
 * scalars, points, rays and text with numbers worked out by hand. Points take a matrix's move and
 * rays do not, so the two vector types are checked apart. Matrix and location units refer to other
 * units by address, which therefore have to outlive them. Clones are held in owning pointers,
 * because the caller owns what clone returns.
 */
#include "Base/Units/LocationElevationUnit.h"
#include "Base/Units/MatrixUnit.h"
#include "Base/Units/ScaledOffsetUnit.h"
#include "Base/Units/ScaledUnit.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace KALTO;

namespace
{
using V3 = Vertex<3, double>;
using R3 = Ray<3, double>;

// One metre in feet, which is 1 / 0.3048.
constexpr double FeetPerMeter = 3.280839895013123;

// The same text serves as name, translation id and translation. The scale multiplies on the way
// into the unit, so a scale of 2 turns 1.5 into 3.
ScaledUnit Scaled(char const* name, char const* abbreviation, double scale)
{
    return ScaledUnit(String(name), TranslatedString(name, name), TranslatedString(abbreviation, abbreviation), scale);
}

// For results that go through an inverse or a clone, where rounding may differ in the last bits.
// The component index in the message tells which axis is off.
void ExpectNear(V3 const& expected, V3 const& actual)
{
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-12) << "component " << i;
}

/// Swaps axes 0 and 1, and moves by (10, 20, 30).
Matrix<double, 4, 4> SwapAndMove()
{
    // The entries not set below have to be zero, so this relies on a default-constructed matrix
    // being all zeros. The singular transform test relies on it too.
    Matrix<double, 4, 4> m;
    m(0, 1) = 1;
    m(1, 0) = 1;
    m(2, 2) = 1;
    m(3, 3) = 1;
    // The move sits in the last column, so points are multiplied as column vectors: (1, 2, 3)
    // becomes (2 + 10, 1 + 20, 3 + 30) = (12, 21, 33).
    m(0, 3) = 10;
    m(1, 3) = 20;
    m(2, 3) = 30;
    return m;
}
} // namespace

TEST(ScaledUnit, ScalesValuesPointsAndDirections)
{
    ScaledUnit const feet = Scaled("feet", "ft", FeetPerMeter);
    EXPECT_EQ(feet.convertToUnit(1.0, 0), FeetPerMeter);
    EXPECT_EQ(feet.convertFromUnit(FeetPerMeter, 2), 1.0);
    EXPECT_EQ(feet.convertToUnit(R3(1, 2, 3)), R3(FeetPerMeter, 2 * FeetPerMeter, 3 * FeetPerMeter));
    EXPECT_EQ(feet.convertFromUnit(V3(FeetPerMeter, 0, -FeetPerMeter)), V3(1, 0, -1));
    EXPECT_EQ(feet.abbreviation(2).translation(), "ft");
    // A simple unit is its own sub-unit on the axis asked for; the address is compared, so a copy
    // would fail.
    EXPECT_EQ(feet.subUnit(1), &feet);
    Matrix<double, 4, 4> expected = Matrix<double, 4, 4>::Identity();
    // The fourth diagonal entry stays 1, so the matrix scales a point without changing its
    // homogeneous part.
    expected(0, 0) = expected(1, 1) = expected(2, 2) = FeetPerMeter;
    EXPECT_EQ(feet.matrix(), expected);
    // A zero scale gives infinities rather than failing.
    EXPECT_TRUE(std::isinf(Scaled("zero", "z", 0).convertFromUnit(1.0, 0)));
}

TEST(ScaledUnit, CloneTakesAxisNamesAsAbbreviations)
{
    ScaledUnit named = Scaled("meters", "m", 1);
    char const* const names[3] = {"Easting", "Northing", "Elevation"};
    for (unsigned int i = 0; i < 3; ++i)
        named.axisNames[i] = TranslatedString(names[i], names[i]);
    std::unique_ptr<Unit> const copy(named.clone(String("copy"), TranslatedString("copy", "Copy")));
    EXPECT_EQ(copy->name, "copy");
    EXPECT_EQ(copy->abbreviation(0).translation(), "m");
    EXPECT_EQ(copy->convertToUnit(2.0, 0), 2.0);
    char const* const xyz[3] = {"X", "Y", "Z"};
    for (unsigned int i = 0; i < 3; ++i)
    {
        // In a clone the source's axis names move into the abbreviations, and the names themselves
        // go back to X, Y and Z.
        EXPECT_EQ(copy->axisAbbreviations[i].translation(), names[i]);
        EXPECT_EQ(copy->axisNames[i].translation(), xyz[i]);
    }
    std::unique_ptr<Unit> const plainCopy(named.clone());
    EXPECT_EQ(plainCopy->name, "meters");
    EXPECT_EQ(plainCopy->axisAbbreviations[1].translation(), "Northing");
    // Equality holds although the axis texts of the clone now differ from the source.
    EXPECT_TRUE(*plainCopy == named);
}

TEST(ScaledOffsetUnit, AddsTheOffsetToEveryComponent)
{
    ScaledOffsetUnit const fahrenheit(String("f"), TranslatedString("f", "f"), TranslatedString("f_abv", "°F"), 1.8,
                                      32);
    EXPECT_EQ(fahrenheit.convertToUnit(100.0, 0), 212.0);
    EXPECT_EQ(fahrenheit.convertFromUnit(212.0, 0), 100.0);
    // Unlike a matrix move, the offset also applies to rays: 0 becomes 32, and 1 becomes 1.8 + 32
    // = 33.8.
    EXPECT_EQ(fahrenheit.convertToUnit(R3(0, 0, 1)), R3(32, 32, 33.8));
    EXPECT_EQ(fahrenheit.convertFromUnit(V3(32, 212, -40)), V3(0, 100, -40));
    EXPECT_EQ(fahrenheit.matrix()(0, 0), 1.8);
    // The matrix leaves the offset out, so it alone is not enough to repeat the conversion.
    EXPECT_EQ(fahrenheit.matrix()(0, 3), 0.0);
    std::unique_ptr<Unit> const copy(fahrenheit.clone(String("g"), TranslatedString("g", "g")));
    // -40 is the fixed point: -40 * 1.8 + 32 = -40. It shows that the clone carries both factor
    // and offset.
    EXPECT_EQ(copy->convertToUnit(-40.0, 0), -40.0);
    EXPECT_EQ(copy->abbreviation(1).translation(), "°F");
}

TEST(MatrixUnit, TransformsPointsAndKeepsTheReferenceText)
{
    ScaledUnit const meters = Scaled("meters", "m", 1);
    MatrixUnit const swapped(String("swapped"), TranslatedString("s", "s"), SwapAndMove(), meters);
    EXPECT_EQ(swapped.convertToUnit(V3(1, 2, 3)), V3(12, 21, 33));
    ExpectNear(V3(1, 2, 3), swapped.convertFromUnit(V3(12, 21, 33)));
    // A ray is swapped but not moved, so none of the 10, 20, 30 appears.
    EXPECT_EQ(swapped.convertToUnit(R3(1, 2, 3)), R3(2, 1, 3));
    EXPECT_EQ(swapped.convertFromUnit(R3(2, 1, 3)), R3(1, 2, 3));
    // A scalar keeps its size and sign although the matrix sends axis 0 to axis 1, and the move is
    // left out.
    EXPECT_EQ(swapped.convertToUnit(5.0, 0), 5.0);
    EXPECT_EQ(swapped.convertToUnit(-5.0, 0), -5.0);
    // Zero comes back as negative zero. EXPECT_EQ treats both zeros as equal, so the sign bit has
    // to be tested.
    EXPECT_TRUE(std::signbit(swapped.convertToUnit(0.0, 0)));
    EXPECT_EQ(swapped.convertFromUnit(-5.0, 1), -5.0);
    EXPECT_EQ(swapped.toString(2.5, false, 0, 10, 0, true, 0), "2.5m");
    EXPECT_EQ(swapped.abbreviation(0).translation(), "m");
    EXPECT_EQ(swapped.subUnit(2), &meters);
    EXPECT_EQ(swapped.matrix(), SwapAndMove());
}

TEST(MatrixUnit, GoesThroughTheReferenceUnitFirst)
{
    ScaledUnit const feet = Scaled("feet", "ft", 2);
    MatrixUnit const swapped(String("swapped"), TranslatedString("s", "s"), SwapAndMove(), feet);
    // The scale comes before the matrix: (1, 2, 3) becomes (2, 4, 6), then (4 + 10, 2 + 20, 6 +
    // 30). The other order would give (24, 42, 66).
    EXPECT_EQ(swapped.convertToUnit(V3(1, 2, 3)), V3(14, 22, 36));
    EXPECT_EQ(swapped.convertToUnit(1.5, 2), 3.0);
    EXPECT_EQ(swapped.convertFromUnit(3.0, 2), 1.5);
    // The step is unsigned and taken back along axis 0.
    // -3 in the unit rounds to a step of 10 (no sign), taken back along axis 0.
    EXPECT_EQ(swapped.epsilon(-1.5, 1), 5.0);
    // 1.5 is 3 in the unit, which rounds to a step of 2.5, and dividing by the scale of 2 gives
    // 1.25.
    EXPECT_EQ(swapped.epsilon(1.5, 1), 1.25);
    EXPECT_EQ(swapped.epsilon(0.0, 1), 0.0);
    EXPECT_EQ(swapped.epsilon(HUGE_VAL, 1), 0.0);
}

TEST(MatrixUnit, CachedInverseMatchesAFreshOneAndFollowsChanges)
{
    ScaledUnit const feet = Scaled("feet", "ft", FeetPerMeter);
    Matrix<double, 4, 4> const turn =
        Matrix<double, 4, 4>::RotationMatrix(Angle<double>(3000.0), Vector<3, double>(0.6, 0, 0.8));
    MatrixUnit unit(String("turned"), TranslatedString("t", "t"), turn, feet);
    V3 const p(12.5, -3.25, 7);
    // Exact comparison: the cached inverse has to match a freshly computed one to the last bit.
    EXPECT_EQ(unit.convertFromUnit(p), unit.transform.invert() * p);
    // The transform is a public field, so it can change after the inverse was cached. A stale
    // inverse would fail the next check.
    unit.transform = SwapAndMove();
    EXPECT_EQ(unit.convertFromUnit(p), SwapAndMove().invert() * p);
    MatrixUnit const copy(unit);
    EXPECT_EQ(copy.convertFromUnit(p), SwapAndMove().invert() * p);
}

TEST(MatrixUnit, CloneKeepsTheTransform)
{
    ScaledUnit const feet = Scaled("feet", "ft", 2);
    MatrixUnit const swapped(String("swapped"), TranslatedString("s", "s"), SwapAndMove(), feet);
    std::unique_ptr<Unit> const copy(swapped.clone(String("copy"), TranslatedString("c", "c")));
    ExpectNear(swapped.convertToUnit(V3(1, 2, 3)), copy->convertToUnit(V3(1, 2, 3)));
    // The clone points to the same reference unit instead of copying it, so feet must outlive the
    // clone as well.
    EXPECT_EQ(copy->subUnit(0), &feet);
}

TEST(MatrixUnit, SingularTransformGivesNaN)
{
    ScaledUnit const meters = Scaled("meters", "m", 1);
    // An all-zero matrix has no inverse. Converting back must yield a non-finite number instead of
    // failing.
    MatrixUnit const flat(String("flat"), TranslatedString("f", "f"), Matrix<double, 4, 4>(), meters);
    EXPECT_FALSE(std::isfinite(flat.convertFromUnit(V3(1, 2, 3))[0]));
}

TEST(LocationElevationUnit, SendsAxisTwoToTheElevationUnit)
{
    ScaledUnit meters = Scaled("meters", "m", 1);
    ScaledUnit feet = Scaled("feet", "ft", FeetPerMeter);
    // The names are set before the combined unit is built, which takes axis 0 from the location
    // unit and axis 2 from the elevation unit.
    meters.axisNames[0] = TranslatedString("e", "Easting");
    feet.axisNames[2] = TranslatedString("h", "Height");
    LocationElevationUnit const unit(String("le"), TranslatedString("le", "le"), &meters, &feet);
    EXPECT_EQ(unit.convertToUnit(V3(1, 2, 1)), V3(1, 2, FeetPerMeter));
    EXPECT_EQ(unit.convertFromUnit(V3(1, 2, FeetPerMeter)), V3(1, 2, 1));
    EXPECT_EQ(unit.convertToUnit(R3(1, 2, 1)), R3(1, 2, FeetPerMeter));
    EXPECT_EQ(unit.convertToUnit(1.0, 2), FeetPerMeter);
    EXPECT_EQ(unit.convertToUnit(1.0, 1), 1.0);
    EXPECT_EQ(unit.abbreviation(2).translation(), "ft");
    EXPECT_EQ(unit.abbreviation(0).translation(), "m");
    EXPECT_EQ(unit.convertToString(1, false, 0, 20, 0, true, 2), "3.280839895013123ft");
    // fromString reads the number as it stands, so 2ft stays 2 and is not turned into metres.
    EXPECT_EQ(unit.fromString(String("2ft"), 2), 2.0);
    EXPECT_EQ(unit.convertFromString(String("2"), 0), 2.0);
    EXPECT_EQ(unit.subUnit(2), &feet);
    EXPECT_EQ(unit.subUnit(0), &meters);
    EXPECT_EQ(unit.axisNames[0].translation(), "Easting");
    EXPECT_EQ(unit.axisNames[2].translation(), "Height");
    EXPECT_EQ(unit.translatedAxisName(2).translation(), "Height");
    // The matrix stays the identity although axis 2 is scaled, so conversions have to go through
    // the unit's methods.
    EXPECT_EQ(unit.matrix(), (Matrix<double, 4, 4>::Identity()));

    std::unique_ptr<Unit> const copy(unit.clone(String("copy"), TranslatedString("c", "c")));
    EXPECT_EQ(copy->axisNames[0].translation(), "Easting");
    EXPECT_EQ(copy->convertToUnit(1.0, 2), FeetPerMeter);
}
