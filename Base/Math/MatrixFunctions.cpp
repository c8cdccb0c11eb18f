#include "Base/Math/MatrixFunctions.h"

#include "Base/Math/Angle.h"
#include "Base/Math/Ray.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace KALTO
{
namespace
{
using Matrix4 = Matrix<double, 4, 4>;
using Point = Vertex<3, double>;

Matrix4 NaNMatrix()
{
    return Matrix4::Filled(std::numeric_limits<double>::quiet_NaN());
}

/// The mean of a list; NaN for an empty one.
Point Centroid(Buffer<Point> const& points)
{
    Vector<3, double> sum;
    for (Point const& p : points)
        sum += p;
    return sum / double(points.size());
}

/// Angle units of the direction of (x, y) in the plane.
double Heading(Vector<3, double> const& v)
{
    return Angle<double>::Direction(v.x(), v.y()).value();
}

double Elevation(Vector<3, double> const& v)
{
    return Angle<double>::Elevation(v).value();
}

/// Translation(t) * m for an affine m (last row 0, 0, 0, 1), formed directly so that a NaN
/// translation stays in the translation instead of spreading into the linear part.
Matrix4 Translated(Matrix4 m, Vector<3, double> const& t)
{
    m[12] += t.x();
    m[13] += t.y();
    m[14] += t.z();
    return m;
}

/// An angle difference brought into [-32768, 32768), so that directions on either side of the half
/// turn do not differ by nearly a full turn.
double WrapHalfTurn(double units)
{
    return units - 65536.0 * std::floor((units + 32768.0) / 65536.0);
}

Matrix4 Turn(double pitch, double yaw)
{
    return Matrix4::RotationMatrix(Vector<3, Angle<double>>(0.0, pitch, yaw));
}

/// How well the turn carries the centred source directions onto the centred targets: the sum of t . R f.
double Agreement(Buffer<Point> const& from, Point const& cF, Buffer<Point> const& to, Point const& cT, double pitch,
                 double yaw)
{
    Matrix4 const turn = Turn(pitch, yaw);
    double sum = 0.0;
    for (uint32_t i = 0; i < from.size(); ++i)
    {
        Ray<3, double> const f = turn * Ray<3, double>(from[i] - cF);
        Vector<3, double> const t = to[i] - cT;
        sum += t.x() * f.x() + t.y() * f.y() + t.z() * f.z();
    }
    return sum;
}

/// Tilt and heading that carry the directions best (least squares), refined from the estimates. With the
/// other angle held, the agreement is a cos(a) + b sin(a) + c of one angle, whose best value is read off
/// three samples; alternating the two converges onto a rigid turn about y then z.
void RefineTilt(Buffer<Point> const& from, Point const& cF, Buffer<Point> const& to, Point const& cT, bool heading,
                double& pitch, double& yaw)
{
    constexpr double Quarter = 16384.0, Half = 32768.0;
    auto best = [](double at0, double at_quarter, double at_half)
    {
        double const c = (at0 + at_half) / 2.0;
        double const a = (at0 - at_half) / 2.0;
        double const b = at_quarter - c;
        return std::atan2(b, a) * Half / std::numbers::pi;
    };
    for (int round = 0; round < 200; ++round)
    {
        double const old_pitch = pitch, old_yaw = yaw;
        pitch = best(Agreement(from, cF, to, cT, 0.0, yaw), Agreement(from, cF, to, cT, Quarter, yaw),
                     Agreement(from, cF, to, cT, Half, yaw));
        if (heading)
            yaw = best(Agreement(from, cF, to, cT, pitch, 0.0), Agreement(from, cF, to, cT, pitch, Quarter),
                       Agreement(from, cF, to, cT, pitch, Half));
        if (std::abs(pitch - old_pitch) < 1e-12 && std::abs(yaw - old_yaw) < 1e-12)
            break;
    }
}
} // namespace

Matrix4 MatrixFunctions::SolveBestFitTransform(TransformSolveOptions const& options)
{
    Buffer<Point> const& from = options.fromPoints;
    Buffer<Point> const& to = options.toPoints;
    if (to.size() < from.size())
        return NaNMatrix();

    Point const cF = Centroid(from);
    Point const cT = Centroid(to);

    double yaw0 = 0.0, pitch0 = 0.0;
    bool estimated = false;
    Matrix4 turnBack = Matrix4::Identity();
    double scaleSum = 0.0, yawSum = 0.0, pitchSum = 0.0, weightSum = 0.0;
    for (uint32_t i = 0; i < from.size(); ++i)
    {
        Ray<3, double> const f = from[i] - cF;
        Ray<3, double> const t = to[i] - cT;
        double const fLength = f.length();
        double const tLength = t.length();
        // A point at its centroid has no direction and no length ratio: it can neither give the
        // estimate nor vote.
        if (fLength == 0.0 || tLength == 0.0)
            continue;
        if (!estimated)
        {
            // The first pair gives the initial estimate; all pairs refine it by their residuals.
            yaw0 = Heading(t) - Heading(f);
            pitch0 = Elevation(t) - Elevation(f);
            turnBack = Matrix4::RotationMatrix(Vector<3, Angle<double>>(0.0, pitch0, yaw0)).invert();
            estimated = true;
        }
        Ray<3, double> const turned = turnBack * t;
        double const weight = fLength + tLength;
        scaleSum += tLength / fLength * weight;
        yawSum += WrapHalfTurn(Heading(turned) - Heading(f)) * weight;
        pitchSum += (Elevation(turned) - Elevation(f)) * weight;
        weightSum += weight;
    }

    // With no usable pair the averages are NaN, which the rotation takes as no turn.
    double yaw = options.rotateZ ? yawSum / weightSum + yaw0 : 0.0;
    double pitch = options.rotateY ? pitchSum / weightSum + pitch0 : 0.0;
    // Per-point elevation differences only approximate a tilt (they depend on each direction's heading).
    if (options.rotateY && weightSum > 0.0)
        RefineTilt(from, cF, to, cT, options.rotateZ, pitch, yaw);
    double const s = options.scale ? scaleSum / weightSum : 1.0;

    Point const base(options.translateXY ? cF.x() : cT.x(), options.translateXY ? cF.y() : cT.y(),
                     options.translateZ ? cF.z() : cT.z());
    Matrix4 const rotation = Matrix4::RotationMatrix(Vector<3, Angle<double>>(0.0, pitch, yaw));
    // The base point, scaled and turned, lands on the target centroid.
    Ray<3, double> const movedBase = rotation * Ray<3, double>(base * s);
    Vector<3, double> const translation = cT - movedBase;
    return Translated(rotation.scale(Vector<3, double>(s, s, s)), translation);
}

Matrix4 MatrixFunctions::SolveLeastSquaredAffine(Buffer<Point> const& from, Buffer<Point> const& to)
{
    if (to.size() < from.size())
        return NaNMatrix();

    Point const cF = Centroid(from);
    Point const cT = Centroid(to);

    Matrix<double, 4, 3> b;
    Matrix4 normal;
    for (uint32_t k = 0; k < from.size(); ++k)
    {
        Vector<3, double> const e = from[k] - cF;
        Vector<3, double> const d = to[k] - cT;
        Vector<4, double> const v(e.x(), e.y(), e.z(), 1.0);
        for (unsigned int i = 0; i < 3; ++i)
        {
            for (unsigned int j = 0; j < 3; ++j)
                b(j, i) += e[j] * d[i];
            b(3, i) += d[i];
        }
        for (unsigned int r = 0; r < 4; ++r)
            for (unsigned int c = 0; c < 4; ++c)
                normal(r, c) += v[r] * v[c];
    }
    // Keeps the system solvable when the points leave a coordinate unused (all in one plane).
    for (unsigned int i = 0; i < 4; ++i)
        if (std::abs(normal(i, i)) < 1e-9)
            normal(i, i) = 1e-6;

    Matrix4::LUDecomposition const lu = normal.decomposeLU();
    if (lu.singular)
        return Matrix4::Identity();
    Matrix<double, 4, 3> const x = lu.solve(b);

    Matrix4 linear = Matrix4::Identity();
    for (unsigned int i = 0; i < 3; ++i)
        for (unsigned int j = 0; j < 4; ++j)
            linear(i, j) = x(j, i);
    Vector<3, double> const translation = cT - linear * cF;
    return Translated(linear, translation);
}

Matrix4 MatrixFunctions::Solve2DAffine(Buffer<Vertex<2, double>> const&, Buffer<Vertex<2, double>> const&)
{
    return NaNMatrix();
}
} // namespace KALTO
