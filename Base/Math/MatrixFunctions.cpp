#include "Base/Math/MatrixFunctions.h"

#include "Base/Math/Angle.h"
#include "Base/Math/Ray.h"

#include <cmath>
#include <limits>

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
    double const yaw = options.rotateZ ? yawSum / weightSum + yaw0 : 0.0;
    double const pitch = options.rotateY ? pitchSum / weightSum + pitch0 : 0.0;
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
