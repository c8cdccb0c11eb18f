#pragma once
#include "Base/Math/Vector.h"

#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <numbers>
#include <type_traits>

namespace KALTO
{
/// The sine of every integer angle of the first quarter turn: entry i is sin(i * pi / 32768) for
/// i = 0 to 16384. Filled while the library loads (see AngleDefinitions::CalcIndexSin).
extern double const* const s_index_sin;

/// Measures that can be converted into angle units (the codes are stored in files and options).
enum AngleMeasure : uint32_t
{
    ANGLE_MEASURE_RADIANS = 0,
    ANGLE_MEASURE_DEGREES = 1,
    ANGLE_MEASURE_UNITS = 2,
    ANGLE_MEASURE_TURNS = 3,
};

/// An angle counted in units of pi/32768 radians: 32768 units to the half turn, 65536 to the full
/// turn, so integer angles wrap exactly at whole turns. Angle<int> reserves its smallest value as
/// the invalid angle; the floating-point forms use NaN. Integer angles take their sine and cosine
/// from the quarter-turn table instead of the maths library.
template <typename T> class Angle
{
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, "angles are held as numbers");

    template <typename U>
    static constexpr bool IsWidening = (std::is_floating_point_v<T> &&
                                        (std::is_integral_v<U> || sizeof(U) <= sizeof(T))) ||
                                       (std::is_integral_v<T> && std::is_integral_v<U> &&
                                        std::is_signed_v<T> == std::is_signed_v<U> && sizeof(U) <= sizeof(T));

  public:
    using value_type = T;

    static constexpr T InvalidValue()
    {
        if constexpr (std::is_floating_point_v<T>)
            return std::numeric_limits<T>::quiet_NaN();
        else if constexpr (std::is_same_v<T, int>)
            return std::numeric_limits<int>::min();
        else
            return T(0); // the short forms use every value as an angle
    }
    static constexpr Angle Invalid() { return Angle(InvalidValue()); }

    constexpr Angle() = default;
    /// An angle of the given count of units.
    constexpr Angle(T units) : m_value(units) {}

    /// Between the held types. Widening conversions keep the value, and the invalid Angle<int> becomes
    /// NaN; narrowing ones are explicit: they truncate toward zero and wrap at whole turns, and a NaN or
    /// infinite value gives the invalid angle.
    template <typename U>
    requires(!std::is_same_v<U, T>) constexpr explicit(!IsWidening<U>) Angle(Angle<U> const& other)
        : m_value(Converted(other))
    {
    }

    /// Made from degrees; integer angles truncate toward zero.
    static Angle FromDegrees(double degrees) { return Angle(FromUnitsValue(degrees / 180.0 * 32768.0)); }
    /// Made from single-precision degrees, computed in single precision.
    static Angle FromDegrees(float degrees) { return Angle(FromUnitsValue(degrees / 180.0f * 32768.0f)); }
    template <typename I>
    requires std::is_integral_v<I>
    static Angle FromDegrees(I degrees) { return FromDegrees(double(degrees)); }
    static Angle FromRadians(double radians) { return Angle(FromUnitsValue(radians / std::numbers::pi * 32768.0)); }

    /// A value in the given measure as a count of units; an unknown measure leaves the value unchanged.
    static double ConvertToUnits(uint32_t measure, double value)
    {
        switch (measure)
        {
        case ANGLE_MEASURE_RADIANS:
            return value / std::numbers::pi * 32768.0;
        case ANGLE_MEASURE_DEGREES:
            return value / 180.0 * 32768.0;
        case ANGLE_MEASURE_TURNS:
            return 2.0 * value * 32768.0;
        default:
            return value;
        }
    }
    /// The same, computed in single precision.
    static double ConvertToUnits(uint32_t measure, float value)
    {
        switch (measure)
        {
        case ANGLE_MEASURE_RADIANS:
            return value / std::numbers::pi_v<float> * 32768.0f;
        case ANGLE_MEASURE_DEGREES:
            return value / 180.0f * 32768.0f;
        case ANGLE_MEASURE_TURNS:
            return 2.0f * value * 32768.0f;
        default:
            return value;
        }
    }

    /// The direction of (x, y) in the plane, counter-clockwise from the x axis.
    static Angle Direction(double x, double y)
    {
        return Angle(FromUnitsValue(std::atan2(y, x) / std::numbers::pi * 32768.0));
    }
    /// The elevation of a vector above the x-y plane.
    static Angle Elevation(Vector<3, double> const& v)
    {
        return Angle(FromUnitsValue(std::atan2(v.z(), std::hypot(v.x(), v.y())) / std::numbers::pi * 32768.0));
    }
    /// The arcsine of a single-precision value, computed in single precision.
    static Angle Asin(float value)
    {
        return Angle(FromUnitsValue(std::asin(value) / std::numbers::pi_v<float> * 32768.0f));
    }

    constexpr T value() const { return m_value; }
    constexpr bool isValid() const
    {
        if constexpr (std::is_floating_point_v<T>)
            return !std::isnan(m_value);
        else if constexpr (std::is_same_v<T, int>)
            return m_value != std::numeric_limits<int>::min();
        else
            return true;
    }

    /// The count of units as a double; NaN for the invalid angle.
    constexpr double units() const { return isValid() ? double(m_value) : std::numeric_limits<double>::quiet_NaN(); }
    constexpr double degrees() const { return units() * 180.0 / 32768.0; }
    constexpr double radians() const { return units() * std::numbers::pi / 32768.0; }

    /// Integer angles: one table read and a sign choice. Floating-point angles: the maths library.
    double sin() const
    {
        if constexpr (std::is_integral_v<T>)
            return TableSine(uint32_t(static_cast<int64_t>(m_value)) & 0xFFFFu);
        else
            return std::sin(radians());
    }
    double cos() const
    {
        if constexpr (std::is_integral_v<T>)
            return TableSine((uint32_t(static_cast<int64_t>(m_value)) + 16384u) & 0xFFFFu);
        else
            return std::cos(radians());
    }

    /// The sine of the integer angle index i (0 to 65535) from the quarter-turn table.
    static double TableSine(uint32_t i)
    {
        if (i <= 16384u)
            return s_index_sin[i];
        if (i <= 32768u)
            return s_index_sin[32768u - i];
        if (i < 49152u)
            return -s_index_sin[i - 32768u];
        return -s_index_sin[65536u - i];
    }

    constexpr bool operator==(Angle const&) const = default;
    constexpr auto operator<=>(Angle const&) const = default;

    /// Integer sums wrap like the held type (whole turns for the 16-bit form).
    friend constexpr Angle operator+(Angle a, Angle b) { return Angle(static_cast<T>(a.m_value + b.m_value)); }
    friend constexpr Angle operator-(Angle a, Angle b) { return Angle(static_cast<T>(a.m_value - b.m_value)); }
    friend constexpr Angle operator-(Angle a) { return Angle(static_cast<T>(-a.m_value)); }
    constexpr Angle& operator+=(Angle b) { return *this = *this + b; }
    constexpr Angle& operator-=(Angle b) { return *this = *this - b; }

  private:
    /// A count of units in the held type: integers truncate toward zero and wrap at whole turns
    /// (reduction modulo 2^64 keeps the value modulo 65536); NaN or out of range gives the invalid angle.
    static constexpr T FromUnitsValue(double units)
    {
        if constexpr (std::is_floating_point_v<T>)
            return static_cast<T>(units);
        else
        {
            if (!(std::fabs(units) < 9223372036854775808.0))
                return InvalidValue();
            return static_cast<T>(static_cast<int64_t>(units));
        }
    }

    template <typename U> static constexpr T Converted(Angle<U> const& other)
    {
        if constexpr (std::is_integral_v<U> && std::is_integral_v<T>)
            return static_cast<T>(other.value());
        else
            return FromUnitsValue(other.units());
    }

    T m_value = T(0);
};
} // namespace KALTO
