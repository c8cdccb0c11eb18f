#pragma once
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace KALTO
{
/// N numbers of type T, indexed from 0 to N - 1. A plain, trivially copyable value: it is
/// stored bytewise in buffers and files, so it holds nothing but its components.
/// Arithmetic members are templates of the class and only exist for types that support them,
/// so the same template also carries non-numeric components such as angles.
template <unsigned int N, typename T> class Vector
{
    static_assert(N >= 1, "a vector has at least one component");

  public:
    using value_type = T;
    static constexpr unsigned int dimensions = N;

    /// All components value-initialised (zero for numbers).
    constexpr Vector() : m_values{} {}

    /// One value per component.
    template <typename... Args>
    requires(sizeof...(Args) == N && (std::is_convertible_v<Args, T> && ...)) constexpr Vector(Args const&... args)
        : m_values{static_cast<T>(args)...}
    {
    }

    /// Component-wise conversion from another component type.
    template <typename U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U, T>) constexpr explicit Vector(Vector<N, U> const& other)
    {
        for (unsigned int i = 0; i < N; ++i)
            m_values[i] = static_cast<T>(other[i]);
    }

    /// Every component set to the same value.
    static constexpr Vector Filled(T const& value)
    {
        Vector result;
        for (unsigned int i = 0; i < N; ++i)
            result.m_values[i] = value;
        return result;
    }

    static constexpr unsigned int size() { return N; }
    constexpr T& operator[](unsigned int i) { return m_values[i]; }
    constexpr T const& operator[](unsigned int i) const { return m_values[i]; }
    constexpr T* data() { return m_values; }
    constexpr T const* data() const { return m_values; }
    constexpr T* begin() { return m_values; }
    constexpr T* end() { return m_values + N; }
    constexpr T const* begin() const { return m_values; }
    constexpr T const* end() const { return m_values + N; }

    constexpr T& x() { return m_values[0]; }
    constexpr T const& x() const { return m_values[0]; }
    constexpr T& y() requires(N >= 2) { return m_values[1]; }
    constexpr T const& y() const requires(N >= 2) { return m_values[1]; }
    constexpr T& z() requires(N >= 3) { return m_values[2]; }
    constexpr T const& z() const requires(N >= 3) { return m_values[2]; }
    constexpr T& w() requires(N >= 4) { return m_values[3]; }
    constexpr T const& w() const requires(N >= 4) { return m_values[3]; }

    constexpr bool operator==(Vector const&) const = default;

    constexpr Vector& operator+=(Vector const& o)
    {
        for (unsigned int i = 0; i < N; ++i)
            m_values[i] += o.m_values[i];
        return *this;
    }
    constexpr Vector& operator-=(Vector const& o)
    {
        for (unsigned int i = 0; i < N; ++i)
            m_values[i] -= o.m_values[i];
        return *this;
    }
    constexpr Vector& operator*=(T const& s)
    {
        for (unsigned int i = 0; i < N; ++i)
            m_values[i] *= s;
        return *this;
    }
    constexpr Vector& operator/=(T const& s)
    {
        for (unsigned int i = 0; i < N; ++i)
            m_values[i] /= s;
        return *this;
    }

    friend constexpr Vector operator+(Vector a, Vector const& b) { return a += b; }
    friend constexpr Vector operator-(Vector a, Vector const& b) { return a -= b; }
    friend constexpr Vector operator*(Vector a, T const& s) { return a *= s; }
    friend constexpr Vector operator*(T const& s, Vector a) { return a *= s; }
    friend constexpr Vector operator/(Vector a, T const& s) { return a /= s; }
    friend constexpr Vector operator-(Vector a)
    {
        for (unsigned int i = 0; i < N; ++i)
            a.m_values[i] = -a.m_values[i];
        return a;
    }

    /// Component-wise product.
    constexpr Vector scaled(Vector const& o) const
    {
        Vector result(*this);
        for (unsigned int i = 0; i < N; ++i)
            result.m_values[i] *= o.m_values[i];
        return result;
    }

    constexpr T dot(Vector const& o) const
    {
        T sum = m_values[0] * o.m_values[0];
        for (unsigned int i = 1; i < N; ++i)
            sum += m_values[i] * o.m_values[i];
        return sum;
    }

    constexpr Vector cross(Vector const& o) const requires(N == 3)
    {
        return Vector(m_values[1] * o.m_values[2] - m_values[2] * o.m_values[1],
                      m_values[2] * o.m_values[0] - m_values[0] * o.m_values[2],
                      m_values[0] * o.m_values[1] - m_values[1] * o.m_values[0]);
    }

    constexpr T squaredLength() const { return dot(*this); }
    /// Euclidean length, in the component type (float for float vectors).
    T length() const { return std::sqrt(squaredLength()); }

    /// This vector divided by its length; a zero vector gives NaN components.
    Vector normalized() const { return *this / length(); }

    /// Each component rounded to the nearest multiple of the matching component of step (halves round
    /// up). Meant for non-negative values and non-zero steps, such as axis lengths kept to 1e-6.
    Vector roundToStep(Vector const& step) const requires std::is_floating_point_v<T>
    {
        Vector result;
        for (unsigned int i = 0; i < N; ++i)
            result.m_values[i] = std::floor(m_values[i] / step.m_values[i] + T(0.5)) * step.m_values[i];
        return result;
    }

  private:
    T m_values[N];
};

/// Up to eight flags kept as the low bits of one byte, bit i for element i: the stored form of
/// per-axis switches.
template <unsigned int N> class Vector<N, bool>
{
    static_assert(N >= 1 && N <= 8, "flag vectors hold one to eight flags");

  public:
    using value_type = bool;
    static constexpr unsigned int dimensions = N;

    /// Writable view of one flag.
    class Reference
    {
      public:
        constexpr operator bool() const { return (m_bits & (1u << m_index)) != 0; }
        constexpr Reference& operator=(bool value)
        {
            m_bits = value ? uint8_t(m_bits | (1u << m_index)) : uint8_t(m_bits & ~(1u << m_index));
            return *this;
        }
        constexpr Reference& operator=(Reference const& other) { return *this = bool(other); }

      private:
        friend class Vector;
        constexpr Reference(uint8_t& bits, unsigned int index) : m_bits(bits), m_index(index) {}
        uint8_t& m_bits;
        unsigned int m_index;
    };

    constexpr Vector() = default;

    template <typename... Args>
    requires(sizeof...(Args) == N && (std::is_convertible_v<Args, bool> && ...)) constexpr Vector(Args const&... args)
    {
        unsigned int i = 0;
        ((m_bits |= uint8_t(static_cast<bool>(args) ? (1u << i) : 0u), ++i), ...);
    }

    /// The flags from their stored byte; bits beyond N are dropped.
    static constexpr Vector FromBits(uint8_t bits)
    {
        Vector result;
        result.m_bits = uint8_t(bits & Mask);
        return result;
    }
    constexpr uint8_t bits() const { return m_bits; }

    static constexpr unsigned int size() { return N; }
    constexpr bool operator[](unsigned int i) const { return (m_bits & (1u << i)) != 0; }
    constexpr Reference operator[](unsigned int i) { return Reference(m_bits, i); }

    constexpr bool any() const { return m_bits != 0; }
    constexpr bool all() const { return m_bits == Mask; }

    constexpr bool operator==(Vector const&) const = default;

  private:
    static constexpr uint8_t Mask = uint8_t((1u << N) - 1u);
    uint8_t m_bits = 0;
};
} // namespace KALTO
