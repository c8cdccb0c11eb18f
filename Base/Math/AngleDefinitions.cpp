#include "Base/Math/AngleDefinitions.h"

#include <cmath>
#include <numbers>

namespace KALTO
{
namespace
{
constexpr unsigned int SineTableSize = 16385;
double s_sine_table[SineTableSize];

/// Fills the table before any other static initialiser of the library can take a table sine.
struct SineTableInitializer
{
    SineTableInitializer() { AngleDefinitions::CalcIndexSin(); }
};
__attribute__((init_priority(101))) SineTableInitializer s_sine_table_initializer;

/// A single-precision angle in radians as a count of units.
double FloatRadiansToUnits(float radians)
{
    return radians / std::numbers::pi_v<float> * 32768.0f;
}
} // namespace

// Constant-initialised, so it is valid before the table is filled.
double const* const s_index_sin = s_sine_table;

double const* AngleDefinitions::CalcIndexSin()
{
    for (unsigned int i = 0; i < SineTableSize; ++i)
        s_sine_table[i] = std::sin(i * std::numbers::pi / 32768.0);
    // sin of the double nearest pi/2 rounds to 1 already; pin it so the quarter turn is exact anyway.
    s_sine_table[SineTableSize - 1] = 1.0;
    return s_sine_table;
}

Vector<3, Angle<double>> AngleDefinitions::QuaternionToOrientation(Vector<4, double> const& q)
{
    double const x = q[0], y = q[1], z = q[2], w = q[3];
    double const s = 2.0 * (y * w - x * z);
    double pitch;
    if (s >= 1.0)
        pitch = 16384.0;
    else if (s <= -1.0)
        pitch = -16384.0;
    else
        pitch = FloatRadiansToUnits(std::asin(static_cast<float>(s)));
    double const roll =
        FloatRadiansToUnits(static_cast<float>(std::atan2(2.0 * (y * z + x * w), z * z + w * w - y * y - x * x)));
    double const yaw =
        FloatRadiansToUnits(static_cast<float>(std::atan2(2.0 * (x * y + z * w), w * w - z * z - y * y + x * x)));
    return Vector<3, Angle<double>>(Angle<double>(roll), Angle<double>(pitch), Angle<double>(yaw));
}
} // namespace KALTO
