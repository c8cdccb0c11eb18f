#pragma once
#include "Base/Math/Angle.h"
#include "Base/Math/Vector.h"

namespace KALTO
{
/// Library-wide angle services: the quarter-turn sine table and orientation from quaternions.
class AngleDefinitions
{
  public:
    /// Fills the 16385 entries of the sine table (sin(i * pi / 32768) for i = 0 to 16384, the last
    /// exactly 1) and returns its first entry. The library calls it once while it loads; calling it
    /// again recomputes the same values.
    static double const* CalcIndexSin();

    /// The orientation (roll, pitch, yaw) of the rotation quaternion q = (x, y, z, w), scalar part
    /// last: the turn about x by roll, then about y by pitch, then about z by yaw. A pitch beyond
    /// the poles (also from rounding) is held at a quarter turn.
    static Vector<3, Angle<double>> QuaternionToOrientation(Vector<4, double> const& q);
};
} // namespace KALTO
