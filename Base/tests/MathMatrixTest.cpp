/*
 * Pins down the matrix type's storage order, products, inversion, LU solving, rotations and the
 * split into scale, angles and translation. Small cases compare with hand-worked entries, while
 * inversion, solving and the compose/decompose round trip multiply back on random input from fixed
 * seeds. Vectors are columns, so the rightmost factor of a product acts first; points are
 * translated and divided by w, directions are not. Angles count 65536 units to a full turn. The
 * two ExpectNear helpers compare entry by entry, and a tolerance of 0 there demands equality.
 */
#include "Base/Math/Matrix.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>

using namespace KALTO;

using M4 = Matrix<double, 4, 4>;
using P3 = Vertex<3, double>;
using D3 = Ray<3, double>;
using V3 = Vector<3, double>;
using Angles = Vector<3, Angle<double>>;

// Trivial copying and the absence of padding together mean that a matrix is exactly its entries,
// so its bytes can be copied with memcpy.
static_assert(std::is_trivially_copyable_v<M4>);
static_assert(sizeof(M4) == 16 * sizeof(double));
static_assert(sizeof(Matrix<float, 4, 4>) == 16 * sizeof(float));

namespace
{
// A NaN on either side fails, because no ordered comparison with NaN holds; a test that expects
// NaN has to ask std::isnan instead.
void ExpectNear(M4 const& a, M4 const& b, double tolerance)
{
    for (unsigned int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "entry " << i;
}

void ExpectNear(V3 const& a, V3 const& b, double tolerance)
{
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

M4 RandomMatrix(std::mt19937& random)
{
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    M4 m;
    for (unsigned int i = 0; i < 16; ++i)
        m[i] = value(random);
    return m;
}
} // namespace

TEST(MathMatrix, StorageIsColumnByColumn)
{
    // The linear index is column * 4 + row: row 0 of column 3 is entry 12, and the translation
    // fills entries 12 to 14.
    M4 const t = M4::Translation(V3(1, 2, 3));
    EXPECT_EQ(t[12], 1.0);
    EXPECT_EQ(t[13], 2.0);
    EXPECT_EQ(t[14], 3.0);
    EXPECT_EQ(t(0, 3), 1.0);
    EXPECT_EQ(M4(), M4::Filled(0.0));
    EXPECT_EQ(M4::Identity()(2, 2), 1.0);
    EXPECT_EQ(M4::Identity()(2, 1), 0.0);

    Matrix<double, 2, 3> const m(1, 2, 3, 4, 5, 6); // columns (1,2), (3,4), (5,6)
    EXPECT_EQ(m(1, 2), 6.0);
    // Transposing swaps the indices: mt(2, 1) is m(1, 2) = 6, and mt(0, 1) is m(1, 0) = 2.
    Matrix<double, 3, 2> const mt = m.transposed();
    EXPECT_EQ(mt(2, 1), 6.0);
    EXPECT_EQ(mt(0, 1), 2.0);
}

TEST(MathMatrix, ProductAppliesTheRightFactorFirst)
{
    M4 const move = M4::Translation(V3(10, 0, 0));
    M4 const turn = M4::RotationMatrix(Angles(0.0, 0.0, 16384.0)); // quarter turn about z
    // Turned first, (1, 0, 0) becomes (0, 1, 0) and is then moved to (10, 1, 0). Moved first, it
    // becomes (11, 0, 0) and the turn swings it to (0, 11, 0).
    ExpectNear(P3((move * turn) * P3(1, 0, 0)), V3(10, 1, 0), 1e-12);
    ExpectNear(P3((turn * move) * P3(1, 0, 0)), V3(0, 11, 0), 1e-12);
    // Matrix-vector and non-square products.
    Matrix<double, 2, 3> const a(1, 2, 3, 4, 5, 6);
    // The rows of a are (1, 3, 5) and (2, 4, 6). Their sums give 9 and 12; their dot product, 2 +
    // 12 + 30, is the off-diagonal entry checked below.
    Vector<2, double> const av = a * V3(1, 1, 1);
    EXPECT_EQ(av, (Vector<2, double>(9, 12)));
    Matrix<double, 2, 2> const aat = a * a.transposed();
    EXPECT_EQ(aat(0, 0), 1 + 9 + 25);
    EXPECT_EQ(aat(0, 1), 2 + 12 + 30);
}

TEST(MathMatrix, PointsDivideByWDirectionsIgnoreTranslation)
{
    M4 m = M4::Translation(V3(1, 2, 3));
    // Entry 15 makes w = 2 for a point, so the moved point (2, 3, 4) is halved. A direction enters
    // with w = 0 and comes out neither moved nor divided.
    m[15] = 2.0;
    ExpectNear(m * P3(1, 1, 1), V3(1, 1.5, 2), 0);
    ExpectNear(m * D3(1, 1, 1), V3(1, 1, 1), 0);
    M4 perspective = M4::Identity();
    // Entry 11 is row 3 of column 2, so z feeds into w: z = 1 gives w = 2, and (2, 4, 1) becomes
    // (1, 2, 0.5).
    perspective[11] = 1.0; // w = z + 1
    ExpectNear(perspective * P3(2, 4, 1), V3(1, 2, 0.5), 0);
}

TEST(MathMatrix, InverseByCofactors)
{
    std::mt19937 random(7);
    for (int i = 0; i < 50; ++i)
    {
        M4 const a = RandomMatrix(random);
        // Both orders are checked because rounding errors differ between the left and the right
        // product, even though one inverse serves both in exact arithmetic.
        ExpectNear(a * a.invert(), M4::Identity(), 1e-9);
        ExpectNear(a.invert() * a, M4::Identity(), 1e-9);
    }
    M4 const t = M4::Translation(V3(1, -2, 3)) * M4::RotationMatrix(Angles(100.0, -2000.0, 30000.0));
    ExpectNear(t.invert() * (t * P3(4, 5, 6)), V3(4, 5, 6), 1e-12);
    EXPECT_NEAR(M4::Identity().scale(V3(2, 3, 4)).determinant(), 24.0, 0);

    // Singular: every entry comes out non-finite rather than an error.
    M4 singular = M4::Identity();
    // Entry 10 is the z diagonal, so the determinant is 0. Dividing a non-zero cofactor by it
    // gives an infinity and dividing a zero one gives NaN, which leaves anyFinite false.
    singular[10] = 0.0;
    M4 const inverse = singular.invert();
    EXPECT_EQ(singular.determinant(), 0.0);
    bool anyFinite = false;
    for (unsigned int i = 0; i < 16; ++i)
        anyFinite |= std::isfinite(inverse[i]);
    EXPECT_FALSE(anyFinite);

    Matrix<float, 4, 4> const f = Matrix<float, 4, 4>::Translation(Vector<3, float>(1, 2, 3));
    // Undoing a translation negates its offset, so the x entry goes from 1 to -1; the float matrix
    // hits that value exactly.
    EXPECT_EQ(f.invert()[12], -1.0f);
}

TEST(MathMatrix, LUDecompositionSolves)
{
    std::mt19937 random(11);
    for (int i = 0; i < 20; ++i)
    {
        M4 const a = RandomMatrix(random);
        Matrix<double, 4, 3> b;
        // Fills three right-hand columns with -5.5 to 5.5; one factorization solves them together,
        // and multiplying x by a must bring them back.
        for (unsigned int k = 0; k < 12; ++k)
            b[k] = double(k) - 5.5;
        auto const lu = a.decomposeLU();
        ASSERT_FALSE(lu.singular);
        Matrix<double, 4, 3> const x = lu.solve(b);
        Matrix<double, 4, 3> const back = a * x;
        for (unsigned int k = 0; k < 12; ++k)
            EXPECT_NEAR(back[k], b[k], 1e-9);
    }
    // Needs a row exchange: the first pivot would be zero.
    M4 const swap(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    auto const lu = swap.decomposeLU();
    EXPECT_FALSE(lu.singular);
    // Entry i names the source row used as row i, so rows 0 and 1 trade places. Solving for (1, 2,
    // 3, 4) then gives (2, 1, 3, 4), which the matrix swaps back.
    EXPECT_EQ(lu.permutation, (Vector<4, unsigned int>(1, 0, 2, 3)));
    EXPECT_EQ(lu.solve(Matrix<double, 4, 1>(1, 2, 3, 4)), (Matrix<double, 4, 1>(2, 1, 3, 4)));

    M4 singular = M4::Identity();
    // Column 1 is now entirely zero, so no row exchange can supply a pivot for it.
    singular[5] = 0.0;
    EXPECT_TRUE(singular.decomposeLU().singular);
}

TEST(MathMatrix, RotationOfThreeAngles)
{
    // Quarter turns about each axis, right-handed.
    ExpectNear(M4::RotationMatrix(Angles(16384.0, 0.0, 0.0)) * P3(0, 1, 0), V3(0, 0, 1), 1e-15);
    ExpectNear(M4::RotationMatrix(Angles(0.0, 16384.0, 0.0)) * P3(0, 0, 1), V3(1, 0, 0), 1e-15);
    ExpectNear(M4::RotationMatrix(Angles(0.0, 0.0, 16384.0)) * P3(1, 0, 0), V3(0, 1, 0), 1e-15);

    // x first, then y, then z.
    Angles const a(1000.0, -5000.0, 12000.0);
    M4 const rx = M4::RotationMatrix(Angles(a[0], 0.0, 0.0));
    M4 const ry = M4::RotationMatrix(Angles(0.0, a[1], 0.0));
    M4 const rz = M4::RotationMatrix(Angles(0.0, 0.0, a[2]));
    // The rightmost factor reaches a point first, which is why the x turn stands last in the
    // product.
    ExpectNear(M4::RotationMatrix(a), rz * ry * rx, 1e-15);

    // A NaN angle is no turn about its axis.
    ExpectNear(M4::RotationMatrix(Angles(NAN, 0.0, 16384.0)), M4::RotationMatrix(Angles(0.0, 0.0, 16384.0)), 0);
    EXPECT_EQ(M4::RotationMatrix(Angles(NAN, NAN, NAN)), M4::Identity());
}

TEST(MathMatrix, RotationAboutAnAxis)
{
    M4 const q = M4::RotationMatrix(Angle<double>(16384.0), V3(0, 0, 1));
    // In double arithmetic cos(pi / 2) is a tiny non-zero number. The exact comparison below
    // therefore expects c itself, not 0, in the two diagonal entries.
    double const c = std::cos(std::numbers::pi / 2);
    EXPECT_EQ(q, M4(c, 1, 0, 0, -1, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));

    V3 const axis = V3(1, 2, 3).normalized();
    M4 const r = M4::RotationMatrix(Angle<double>(7000.0), axis);
    ExpectNear(r * D3(axis), axis, 1e-15); // the axis stays put
    // Turning back by the same angle about the same axis must cancel the rotation.
    ExpectNear(r * M4::RotationMatrix(Angle<double>(-7000.0), axis), M4::Identity(), 1e-15);
    // Agrees with the three-angle form about a coordinate axis.
    ExpectNear(M4::RotationMatrix(Angle<double>(3000.0), V3(0, 1, 0)), M4::RotationMatrix(Angles(0.0, 3000.0, 0.0)),
               1e-15);

    // Unlike the three-angle form, which skips a NaN angle, the axis form lets it spread into the
    // rotation entries; the w entry stays 1.
    M4 const nan = M4::RotationMatrix(Angle<double>(NAN), V3(0, 0, 1));
    EXPECT_TRUE(std::isnan(nan[0]));
    EXPECT_EQ(nan[15], 1.0);
}

TEST(MathMatrix, ScaleMultipliesOnTheRight)
{
    M4 const t = M4::Translation(V3(1, 2, 3));
    M4 const s = t.scale(V3(2, -1, 0.5));
    // Multiplying on the right scales the three axis columns and leaves the translation column
    // alone. The point (1, 1, 1) becomes (2, -1, 0.5) and lands on (3, 1, 3.5).
    EXPECT_EQ(s, t * M4(2, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1));
    ExpectNear(s * P3(1, 1, 1), V3(3, 1, 3.5), 0); // scaled first, then moved
}

TEST(MathMatrix, RoundToStepKeepsMultiplesOfTheStep)
{
    // Each component is divided by its step, rounded and multiplied back: 7.25 / 0.5 = 14.5 goes
    // up to 15 and gives 7.5, while 7.2499 / 0.5 = 14.4998 goes to 14 and gives 7.0.
    ExpectNear(V3(0.12345, 7.25, 7.2499).roundToStep(V3(0.01, 0.5, 0.5)), V3(0.12, 7.5, 7.0), 1e-12);
    ExpectNear(V3(3.0, 0.0, 1e-7).roundToStep(V3(1e-6, 1e-6, 1e-6)), V3(3.0, 0.0, 0.0), 1e-12);
}

namespace
{
// Works on its own copy of m, so the matrix passed in stays usable for further cases; the bottom
// row is left as it was.
M4 WithColumn(M4 m, unsigned int column, V3 const& axis)
{
    for (unsigned int r = 0; r < 3; ++r)
        m(r, column) = axis[r];
    return m;
}

constexpr double Q = 16384.0; // a quarter turn in angle units
} // namespace

TEST(MathMatrix, DecomposeSplitsScaleAnglesAndTranslation)
{
    M4 const turned = M4::compose(V3(1, 2, 3), Angles(1000.0, -3000.0, 9000.0), V3(2, 3, 4));
    struct Case
    {
        char const* name;
        M4 transform;
        V3 scale;
        V3 angles; // NaN where the angle is expected to be NaN
    };
    // With the pitch at +Q, roll and heading turn about the same line and the matrix depends on
    // roll - heading alone. Roll 0 with heading 4000 is therefore reported as roll -4000 with
    // heading 0. In the last case 1.0000004 rounds to 1.0 and 1.0000006 to 1.000001.
    Case const cases[] = {
        {"turned and scaled", turned, V3(2, 3, 4), V3(1000, -3000, 9000)},
        // A mirrored x axis: negative x scale, the angles of the un-mirrored rotation.
        {"mirrored x", WithColumn(turned, 0, V3(-turned[0], -turned[1], -turned[2])), V3(-2, 3, 4),
         V3(1000, -3000, 9000)},
        // The x axis straight down or up: heading 0, the turn about the vertical goes into the roll.
        {"x down", M4::compose(V3(1, 2, 3), Angles(3000.0, Q, 0.0), V3(1, 1, 1)), V3(1, 1, 1), V3(3000, Q, 0)},
        {"x up", M4::compose(V3(1, 2, 3), Angles(3000.0, -Q, 0.0), V3(1, 1, 1)), V3(1, 1, 1), V3(3000, -Q, 0)},
        {"x down, heading folded", M4::RotationMatrix(Angles(0.0, Q, 4000.0)), V3(1, 1, 1), V3(-4000, Q, 0)},
        // A zero axis has NaN direction, so the angles taken from it are NaN.
        {"zero x", WithColumn(M4::Identity(), 0, V3(0, 0, 0)), V3(0, 1, 1), V3(0, NAN, 0)},
        {"zero y", WithColumn(M4::Identity(), 1, V3(0, 0, 0)), V3(1, 0, 1), V3(NAN, 0, 0)},
        {"all zero", M4(), V3(0, 0, 0), V3(NAN, NAN, 0)},
        // Lengths are kept to multiples of 1e-6.
        {"rounded lengths",
         M4(1.0000004, 0, 0, 0, 0, 1.0000006, 0, 0, 0, 0, 2.5, 0, 7, 8, 9, 1), V3(1.0, 1.000001, 2.5), V3(0, 0, 0)},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        V3 scale, translation;
        Angles angles;
        c.transform.decompose(scale, angles, translation);
        ExpectNear(scale, c.scale, 1e-12);
        // scaleVector and toAngles must agree exactly with decompose, not just within a tolerance.
        EXPECT_EQ(c.transform.scaleVector(), scale);
        ExpectNear(translation, V3(c.transform[12], c.transform[13], c.transform[14]), 0);
        Angles const direct = c.transform.toAngles();
        for (unsigned int i = 0; i < 3; ++i)
        {
            if (std::isnan(c.angles[i]))
                EXPECT_TRUE(std::isnan(angles[i].value())) << "angle " << i;
            else
                EXPECT_NEAR(angles[i].value(), c.angles[i], 1e-6) << "angle " << i;
            // NaN never equals itself, so two NaN angles need their own branch to count as
            // agreeing.
            EXPECT_TRUE(direct[i].value() == angles[i].value() ||
                        (std::isnan(direct[i].value()) && std::isnan(angles[i].value())));
        }
    }
}

TEST(MathMatrix, ComposeIsTranslationRotationScale)
{
    V3 const t(4, -5, 6), s(2, 0.5, 3);
    Angles const a(1000.0, -5000.0, 12000.0);
    // Scaling the rotation on the right makes scale the first step, then the turn, then the move.
    ExpectNear(M4::compose(t, a, s), M4::Translation(t) * M4::RotationMatrix(a).scale(s), 1e-14);
    // A NaN angle leaves its axis unrotated.
    EXPECT_EQ(M4::compose(t, Angles(NAN, 0.0, 4000.0), s), M4::compose(t, Angles(0.0, 0.0, 4000.0), s));
}

TEST(MathMatrix, DecomposeUndoesCompose)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<double> scale(0.1, 10.0), offset(-1000.0, 1000.0);
    // The pitch stays inside a quarter turn (16384) and the other two inside a half turn (32768).
    // Beyond those limits another set of angles describes the same rotation, and the original
    // numbers would not come back.
    for (double roll = -32000.0; roll <= 32000.0; roll += 4000.0)
        for (double pitch = -16000.0; pitch <= 16000.0; pitch += 2000.0)
            for (double heading = -32000.0; heading <= 32000.0; heading += 4000.0)
            {
                V3 const t(offset(random), offset(random), offset(random));
                V3 const s(scale(random), scale(random), scale(random));
                M4 const m = M4::compose(t, Angles(roll, pitch, heading), s);
                V3 s2, t2;
                Angles a2;
                m.decompose(s2, a2, t2);
                // The tolerance has to leave room for decompose rounding the scale to multiples of
                // 1e-6, which shifts an entry by up to about 5e-7.
                ExpectNear(M4::compose(t2, a2, s2), m, 1e-5);
                ExpectNear(V3(a2[0].value(), a2[1].value(), a2[2].value()), V3(roll, pitch, heading), 1e-6);
            }
}
