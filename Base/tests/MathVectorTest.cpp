/*
 * Checks fixed-size vectors: construction, arithmetic, NaN behaviour and memory layout. The layout
 * assertions and the memcpy checks belong together, since storing vectors bytewise relies on
 * packed, trivially copyable components. Vectors of bool are a special form that keeps its
 * components as bits of one byte.
 */
#include "Base/Containers/Buffer.h"
#include "Base/Math/Vector.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace KALTO;

using V2 = Vector<2, double>;
using V3 = Vector<3, double>;
using V3f = Vector<3, float>;
using Flags = Vector<3, bool>;

static_assert(std::is_trivially_copyable_v<Vector<3, float>>);
static_assert(std::is_trivially_copyable_v<Flags>);
static_assert(sizeof(V3f) == 12);
static_assert(sizeof(Vector<4, double>) == 32);
static_assert(sizeof(Flags) == 1);

TEST(MathVector, ConstructionAndAccess)
{
    V3 zero;
    EXPECT_EQ(zero, V3(0, 0, 0));

    Vector<4, float> v(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(v.x(), 1.0f);
    EXPECT_EQ(v.y(), 2.0f);
    EXPECT_EQ(v.z(), 3.0f);
    EXPECT_EQ(v.w(), 4.0f);
    v[2] = 7.0f;
    EXPECT_EQ(v[2], 7.0f);

    Vector<1, int> one = 5;
    EXPECT_EQ(one[0], 5);

    // These values are exact in binary floating point, so widening from float loses nothing and
    // exact equality is fair.
    V3 widened(V3f(0.5f, 1.5f, -2.0f));
    EXPECT_EQ(widened, V3(0.5, 1.5, -2.0));
    EXPECT_EQ((Vector<2, int>::Filled(3)), (Vector<2, int>(3, 3)));
}

TEST(MathVector, Arithmetic)
{
    V3 a(1, 2, 3), b(4, -5, 6);
    EXPECT_EQ(a + b, V3(5, -3, 9));
    EXPECT_EQ(a - b, V3(-3, 7, -3));
    EXPECT_EQ(-a, V3(-1, -2, -3));
    EXPECT_EQ(a * 2.0, V3(2, 4, 6));
    EXPECT_EQ(2.0 * a, a * 2.0);
    EXPECT_EQ(b / 2.0, V3(2, -2.5, 3));
    EXPECT_EQ(a.scaled(b), V3(4, -10, 18));
    EXPECT_DOUBLE_EQ(a.dot(b), 4 - 10 + 18);
    // Right-handed: x cross y is z.
    EXPECT_EQ(V3(1, 0, 0).cross(V3(0, 1, 0)), V3(0, 0, 1));
    EXPECT_EQ(a.cross(b), V3(2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4));
    EXPECT_DOUBLE_EQ(V2(3, 4).length(), 5.0);
    V3 n = V3(0, 3, 4).normalized();
    EXPECT_DOUBLE_EQ(n.length(), 1.0);
    EXPECT_DOUBLE_EQ(n.y(), 0.6);
    // A zero vector has no direction: its components become 0 / 0, which is NaN, and no error is
    // raised.
    V3 degenerate = V3().normalized();
    EXPECT_TRUE(std::isnan(degenerate.x()) && std::isnan(degenerate.y()) && std::isnan(degenerate.z()));
}

TEST(MathVector, NaNComponentsAreNeverEqual)
{
    V2 a(NAN, 1.0);
    // Follows the floating-point rule that NaN differs from itself, so one NaN component makes a
    // vector unequal to its own copy.
    EXPECT_FALSE(a == a);
    EXPECT_TRUE(a != V2(0.0, 1.0));
}

TEST(MathVector, FlagsLiveInOneByte)
{
    Flags flags(true, false, true);
    // Component 0 is the lowest bit. Clearing it and setting component 1 turns 0b101 into 0b110.
    EXPECT_EQ(flags.bits(), 0b101);
    EXPECT_TRUE(flags[0]);
    EXPECT_FALSE(flags[1]);
    flags[1] = true;
    flags[0] = false;
    EXPECT_EQ(flags.bits(), 0b110);
    // Bits beyond the third component are dropped, which leaves 0b111 of 0xFF.
    EXPECT_EQ(Flags::FromBits(0xFF).bits(), 0b111);
    EXPECT_TRUE(Flags::FromBits(0b111).all());
    EXPECT_FALSE(Flags().any());
    EXPECT_EQ(Flags::FromBits(0b010), Flags(false, true, false));

    uint8_t stored;
    // Reads the object's raw byte to show that it holds the same bits that bits() reports.
    std::memcpy(&stored, &flags, 1);
    EXPECT_EQ(stored, 0b110);
}

TEST(MathVector, StoredBytewiseInBuffer)
{
    Buffer<Vector<3, float>> points;
    for (int i = 0; i < 100; ++i)
        points.add(V3f(float(i), float(-i), 0.5f));
    EXPECT_EQ(points[99], V3f(99.0f, -99.0f, 0.5f));
    float raw[3];
    // The three floats lie side by side, so a plain copy of 12 bytes recovers x, y and z in order.
    std::memcpy(raw, &points[7], sizeof raw);
    EXPECT_EQ(raw[0], 7.0f);
    EXPECT_EQ(raw[1], -7.0f);
}
