#pragma once
#include "Base/Math/Vertex.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace KALTO
{
/// An axis-aligned box: the minimum vertex, then the maximum vertex. Floating-point bounds
/// whose components are NaN mean "no bounds" (an empty scene, an unset region); that is what
/// a default-made floating-point box holds.
template <unsigned int N, typename T, typename VertexType = Vertex<N, T>> class Bounds
{
  public:
    using vertex_type = VertexType;

    constexpr Bounds() : m_minimum(Unset()), m_maximum(Unset()) {}
    constexpr Bounds(VertexType const& minimum, VertexType const& maximum) : m_minimum(minimum), m_maximum(maximum) {}

    constexpr VertexType& minimum() { return m_minimum; }
    constexpr VertexType const& minimum() const { return m_minimum; }
    constexpr VertexType& maximum() { return m_maximum; }
    constexpr VertexType const& maximum() const { return m_maximum; }

    /// True when no component is NaN, that is when the box stands for a region.
    constexpr bool isValid() const
    {
        if constexpr (std::is_floating_point_v<T>)
        {
            for (unsigned int i = 0; i < N; ++i)
                if (std::isnan(m_minimum[i]) || std::isnan(m_maximum[i]))
                    return false;
        }
        return true;
    }

    constexpr bool operator==(Bounds const&) const = default;

  private:
    static constexpr VertexType Unset()
    {
        VertexType v;
        if constexpr (std::is_floating_point_v<T>)
            for (unsigned int i = 0; i < N; ++i)
                v[i] = std::numeric_limits<T>::quiet_NaN();
        return v;
    }

    VertexType m_minimum;
    VertexType m_maximum;
};
} // namespace KALTO
