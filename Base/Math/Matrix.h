#pragma once
#include "Base/Math/Angle.h"
#include "Base/Math/Ray.h"
#include "Base/Math/Vector.h"
#include "Base/Math/Vertex.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>

namespace KALTO
{
/// A fixed-size R x C matrix of T, stored column by column: the element of row r and column c is
/// entry c * R + r. Points and directions are column vectors multiplied from the left, so in a 4 x 4
/// transform entries 12 to 14 hold the translation and the product A * B applies B first.
/// A default-made matrix is all zeros; use Identity() for the transform that changes nothing.
template <typename T, unsigned int R, unsigned int C> class Matrix
{
    static_assert(R >= 1 && C >= 1, "a matrix has at least one row and one column");
    static constexpr bool Is4x4 = R == 4 && C == 4;

  public:
    using value_type = T;
    static constexpr unsigned int rows = R;
    static constexpr unsigned int columns = C;

    constexpr Matrix() : m_values{} {}

    /// All R * C entries in storage order (column by column).
    template <typename... Args>
    requires(sizeof...(Args) == R * C &&
             (std::is_convertible_v<Args, T> && ...)) constexpr explicit Matrix(Args const&... values)
        : m_values{static_cast<T>(values)...}
    {
    }

    static constexpr Matrix Identity() requires(R == C)
    {
        Matrix result;
        for (unsigned int i = 0; i < R; ++i)
            result(i, i) = T(1);
        return result;
    }

    static constexpr Matrix Filled(T const& value)
    {
        Matrix result;
        for (T& v : result.m_values)
            v = value;
        return result;
    }

    /// Entry i in storage order.
    constexpr T& operator[](unsigned int i) { return m_values[i]; }
    constexpr T const& operator[](unsigned int i) const { return m_values[i]; }
    /// The element of row r and column c.
    constexpr T& operator()(unsigned int r, unsigned int c) { return m_values[c * R + r]; }
    constexpr T const& operator()(unsigned int r, unsigned int c) const { return m_values[c * R + r]; }
    static constexpr unsigned int size() { return R * C; }
    constexpr T* data() { return m_values; }
    constexpr T const* data() const { return m_values; }

    constexpr bool operator==(Matrix const&) const = default;

    template <unsigned int K> constexpr Matrix<T, R, K> operator*(Matrix<T, C, K> const& b) const
    {
        Matrix<T, R, K> result;
        for (unsigned int k = 0; k < K; ++k)
            for (unsigned int r = 0; r < R; ++r)
            {
                T sum = (*this)(r, 0) * b(0, k);
                for (unsigned int c = 1; c < C; ++c)
                    sum += (*this)(r, c) * b(c, k);
                result(r, k) = sum;
            }
        return result;
    }

    constexpr Vector<R, T> operator*(Vector<C, T> const& v) const
    {
        Vector<R, T> result;
        for (unsigned int r = 0; r < R; ++r)
        {
            T sum = (*this)(r, 0) * v[0];
            for (unsigned int c = 1; c < C; ++c)
                sum += (*this)(r, c) * v[c];
            result[r] = sum;
        }
        return result;
    }

    /// A point, with the translation and the division by w.
    constexpr Vertex<3, T> operator*(Vertex<3, T> const& p) const requires Is4x4
    {
        T const w = m_values[3] * p[0] + m_values[7] * p[1] + m_values[11] * p[2] + m_values[15];
        return Vertex<3, T>((m_values[0] * p[0] + m_values[4] * p[1] + m_values[8] * p[2] + m_values[12]) / w,
                            (m_values[1] * p[0] + m_values[5] * p[1] + m_values[9] * p[2] + m_values[13]) / w,
                            (m_values[2] * p[0] + m_values[6] * p[1] + m_values[10] * p[2] + m_values[14]) / w);
    }

    /// A direction: the upper-left 3 x 3 block only, no translation.
    constexpr Ray<3, T> operator*(Ray<3, T> const& d) const requires Is4x4
    {
        return Ray<3, T>(m_values[0] * d[0] + m_values[4] * d[1] + m_values[8] * d[2],
                         m_values[1] * d[0] + m_values[5] * d[1] + m_values[9] * d[2],
                         m_values[2] * d[0] + m_values[6] * d[1] + m_values[10] * d[2]);
    }

    constexpr Matrix<T, C, R> transposed() const
    {
        Matrix<T, C, R> result;
        for (unsigned int r = 0; r < R; ++r)
            for (unsigned int c = 0; c < C; ++c)
                result(c, r) = (*this)(r, c);
        return result;
    }

    constexpr T determinant() const requires Is4x4
    {
        Cofactors const f(*this);
        return f.determinant();
    }

    /// The inverse: the adjugate (from 2 x 2 cofactors) divided by the determinant. The determinant is
    /// not tested, so a singular matrix gives infinite or NaN entries.
    constexpr Matrix invert() const requires Is4x4
    {
        Matrix const& a = *this;
        Cofactors const f(a);
        T const det = f.determinant();
        Matrix b;
        b(0, 0) = a(1, 1) * f.c5 - a(1, 2) * f.c4 + a(1, 3) * f.c3;
        b(0, 1) = -a(0, 1) * f.c5 + a(0, 2) * f.c4 - a(0, 3) * f.c3;
        b(0, 2) = a(3, 1) * f.s5 - a(3, 2) * f.s4 + a(3, 3) * f.s3;
        b(0, 3) = -a(2, 1) * f.s5 + a(2, 2) * f.s4 - a(2, 3) * f.s3;
        b(1, 0) = -a(1, 0) * f.c5 + a(1, 2) * f.c2 - a(1, 3) * f.c1;
        b(1, 1) = a(0, 0) * f.c5 - a(0, 2) * f.c2 + a(0, 3) * f.c1;
        b(1, 2) = -a(3, 0) * f.s5 + a(3, 2) * f.s2 - a(3, 3) * f.s1;
        b(1, 3) = a(2, 0) * f.s5 - a(2, 2) * f.s2 + a(2, 3) * f.s1;
        b(2, 0) = a(1, 0) * f.c4 - a(1, 1) * f.c2 + a(1, 3) * f.c0;
        b(2, 1) = -a(0, 0) * f.c4 + a(0, 1) * f.c2 - a(0, 3) * f.c0;
        b(2, 2) = a(3, 0) * f.s4 - a(3, 1) * f.s2 + a(3, 3) * f.s0;
        b(2, 3) = -a(2, 0) * f.s4 + a(2, 1) * f.s2 - a(2, 3) * f.s0;
        b(3, 0) = -a(1, 0) * f.c3 + a(1, 1) * f.c1 - a(1, 2) * f.c0;
        b(3, 1) = a(0, 0) * f.c3 - a(0, 1) * f.c1 + a(0, 2) * f.c0;
        b(3, 2) = -a(3, 0) * f.s3 + a(3, 1) * f.s1 - a(3, 2) * f.s0;
        b(3, 3) = a(2, 0) * f.s3 - a(2, 1) * f.s1 + a(2, 2) * f.s0;
        for (T& v : b.m_values)
            v /= det;
        return b;
    }

    /// An LU decomposition with partial pivoting: row i of L * U is row permutation[i] of the matrix.
    struct LUDecomposition
    {
        /// The unit lower triangle below the diagonal (its ones not stored), the upper triangle on and above.
        Matrix lu;
        Vector<R, unsigned int> permutation;
        /// A pivot was exactly zero: the matrix is singular and solve() must not be used.
        bool singular = false;

        /// X with A * X = B, by forward substitution with the unit lower triangle and back substitution with
        /// the upper one, on the permuted rows of B.
        template <unsigned int K> constexpr Matrix<T, R, K> solve(Matrix<T, R, K> const& b) const
        {
            Matrix<T, R, K> x;
            for (unsigned int k = 0; k < K; ++k)
            {
                for (unsigned int i = 0; i < R; ++i)
                {
                    T sum = b(permutation[i], k);
                    for (unsigned int j = 0; j < i; ++j)
                        sum -= lu(i, j) * x(j, k);
                    x(i, k) = sum;
                }
                for (unsigned int i = R; i-- > 0;)
                {
                    T sum = x(i, k);
                    for (unsigned int j = i + 1; j < R; ++j)
                        sum -= lu(i, j) * x(j, k);
                    x(i, k) = sum / lu(i, i);
                }
            }
            return x;
        }
    };

    /// For each column in turn the row with the largest magnitude at or below the diagonal becomes the
    /// pivot row; the entries below the pivot are divided by it and eliminated from the rows below.
    constexpr LUDecomposition decomposeLU() const requires(R == C)
    {
        LUDecomposition d;
        d.lu = *this;
        Matrix& a = d.lu;
        for (unsigned int i = 0; i < R; ++i)
            d.permutation[i] = i;
        for (unsigned int col = 0; col < R; ++col)
        {
            unsigned int pivot = col;
            T best = std::abs(a(col, col));
            for (unsigned int r = col + 1; r < R; ++r)
                if (std::abs(a(r, col)) > best)
                {
                    best = std::abs(a(r, col));
                    pivot = r;
                }
            if (pivot != col)
            {
                for (unsigned int c = 0; c < C; ++c)
                {
                    T const t = a(col, c);
                    a(col, c) = a(pivot, c);
                    a(pivot, c) = t;
                }
                unsigned int const t = d.permutation[col];
                d.permutation[col] = d.permutation[pivot];
                d.permutation[pivot] = t;
            }
            if (a(col, col) == T(0))
            {
                d.singular = true;
                return d;
            }
            for (unsigned int r = col + 1; r < R; ++r)
            {
                a(r, col) /= a(col, col);
                for (unsigned int c = col + 1; c < C; ++c)
                    a(r, c) -= a(r, col) * a(col, c);
            }
        }
        return d;
    }

    /// The transform that moves points by t.
    static constexpr Matrix Translation(Vector<3, T> const& t) requires Is4x4
    {
        Matrix result = Identity();
        result.m_values[12] = t[0];
        result.m_values[13] = t[1];
        result.m_values[14] = t[2];
        return result;
    }

    /// This matrix multiplied on the right by diag(v.x, v.y, v.z, 1): the first three columns scaled, so
    /// points are scaled before this transform applies.
    constexpr Matrix scale(Vector<3, T> const& v) const requires Is4x4
    {
        Matrix result(*this);
        for (unsigned int c = 0; c < 3; ++c)
            for (unsigned int r = 0; r < 4; ++r)
                result(r, c) *= v[c];
        return result;
    }

    /// The rotation that turns a point first about the x axis by angles[0], then about the y axis by
    /// angles[1], then about the z axis by angles[2] (right-handed): Rz * Ry * Rx. A NaN angle counts as 0.
    static Matrix RotationMatrix(Vector<3, Angle<double>> const& angles) requires Is4x4
    {
        double c[3], s[3];
        for (unsigned int i = 0; i < 3; ++i)
        {
            double const units = angles[i].value();
            c[i] = std::isnan(units) ? 1.0 : std::cos(units * std::numbers::pi / 32768.0);
            s[i] = std::isnan(units) ? 0.0 : std::sin(units * std::numbers::pi / 32768.0);
        }
        double const cx = c[0], sx = s[0], cy = c[1], sy = s[1], cz = c[2], sz = s[2];
        return Matrix(T(cy * cz), T(cy * sz), T(-sy), T(0),                                   //
                      T(sy * cz * sx - cx * sz), T(sy * sz * sx + cx * cz), T(sx * cy), T(0), //
                      T(sy * cz * cx + sx * sz), T(sy * sz * cx - sx * cz), T(cx * cy), T(0), //
                      T(0), T(0), T(0), T(1));
    }

    /// The right-handed rotation by an angle about the axis (x, y, z), which should have unit length.
    /// A NaN angle gives NaN entries.
    static Matrix RotationMatrix(Angle<double> const& angle, Vector<3, double> const& axis) requires Is4x4
    {
        double const t = angle.value() * (1.0 / 32768.0) * std::numbers::pi;
        double const c = std::cos(t), s = std::sin(t), e = 1.0 - c;
        double const x = axis[0], y = axis[1], z = axis[2];
        Matrix result = Identity();
        result(0, 0) = T(x * x * e + c);
        result(0, 1) = T(x * y * e - z * s);
        result(0, 2) = T(x * z * e + y * s);
        result(1, 0) = T(x * y * e + z * s);
        result(1, 1) = T(y * y * e + c);
        result(1, 2) = T(y * z * e - x * s);
        result(2, 0) = T(x * z * e - y * s);
        result(2, 1) = T(y * z * e + x * s);
        result(2, 2) = T(z * z * e + c);
        return result;
    }

    /// The rotation angles (roll about x, pitch about y, heading about z) that RotationMatrix turns back
    /// into the rotation of this transform. The first three columns are normalised (a zero column gives
    /// NaN) and the first is negated when they are left-handed, so a mirrored transform gives the angles
    /// of its un-mirrored rotation. When the x axis points straight up or down the heading is 0 and the
    /// whole turn about the vertical goes into the roll.
    Vector<3, Angle<double>> toAngles() const requires Is4x4
    {
        Vector<3, double> x = column3(0), y = column3(1), z = column3(2);
        if (x.cross(y).dot(z) < 0.0)
            x = -x;
        x = x.normalized();
        y = y.normalized();
        z = z.normalized();
        double const h = std::sqrt(x[0] * x[0] + x[1] * x[1]);
        double const pitch = std::atan2(-x[2], h);
        double heading = 0.0, roll = 0.0;
        if (h > 1e-6)
        {
            heading = std::atan2(x[1], x[0]);
            roll = std::atan2(y[2], z[2]);
        }
        else
            roll = std::atan2(-z[1], y[1]);
        constexpr double UnitsPerRadian = 32768.0 / std::numbers::pi;
        return Vector<3, Angle<double>>(Angle<double>(roll * UnitsPerRadian), Angle<double>(pitch * UnitsPerRadian),
                                        Angle<double>(heading * UnitsPerRadian));
    }

    /// The signed scale of each axis: the lengths of the first three columns kept to multiples of 1e-6,
    /// the x scale negated when the axes are left-handed.
    Vector<3, double> scaleVector() const requires Is4x4
    {
        Vector<3, double> const x = column3(0), y = column3(1), z = column3(2);
        Vector<3, double> result = Vector<3, double>(x.length(), y.length(), z.length())
                                       .roundToStep(Vector<3, double>(1e-6, 1e-6, 1e-6));
        if (x.cross(y).dot(z) < 0.0)
            result[0] = -result[0];
        return result;
    }

    /// Splits this transform into the signed axis scales (as scaleVector), the rotation angles (as
    /// toAngles) and the translation, so that compose(translation, angles, scale) builds it back.
    void decompose(Vector<3, double>& scale, Vector<3, Angle<double>>& angles,
                   Vector<3, double>& translation) const requires Is4x4
    {
        translation = Vector<3, double>(double(m_values[12]), double(m_values[13]), double(m_values[14]));
        scale = scaleVector();
        angles = toAngles();
    }

    /// The transform translation * rotation * scale: RotationMatrix(angles) moved by the translation, its
    /// axis columns multiplied by the scales. A NaN angle leaves its axis unrotated.
    static Matrix compose(Vector<3, double> const& translation, Vector<3, Angle<double>> const& angles,
                          Vector<3, double> const& scale) requires Is4x4
    {
        Matrix result = RotationMatrix(angles);
        result.m_values[12] = T(translation[0]);
        result.m_values[13] = T(translation[1]);
        result.m_values[14] = T(translation[2]);
        return result.scale(Vector<3, T>(T(scale[0]), T(scale[1]), T(scale[2])));
    }

  private:
    /// The upper three entries of column c in double precision.
    Vector<3, double> column3(unsigned int c) const requires Is4x4
    {
        return Vector<3, double>(double(m_values[c * 4]), double(m_values[c * 4 + 1]), double(m_values[c * 4 + 2]));
    }

    /// The 2 x 2 minors of the upper two rows (s) and of the lower two rows (c) of a 4 x 4 matrix.
    struct Cofactors
    {
        T s0, s1, s2, s3, s4, s5, c0, c1, c2, c3, c4, c5;
        constexpr explicit Cofactors(Matrix const& a)
            : s0(a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1)), s1(a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2)),
              s2(a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3)), s3(a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2)),
              s4(a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3)), s5(a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3)),
              c0(a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1)), c1(a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2)),
              c2(a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3)), c3(a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2)),
              c4(a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3)), c5(a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3))
        {
        }
        constexpr T determinant() const { return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0; }
    };

    T m_values[R * C];
};
} // namespace KALTO
