#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Math/Bounds.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vertex.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace KALTO
{
/// An open chain of N-dimensional vertices with cached bounds and length. Every change of the vertices
/// resets both caches to NaN; they are computed again on the next request. Vertices with a NaN coordinate
/// are kept but count neither for the bounds nor for the length.
template <unsigned int N, typename T> class Polyline
{
  public:
    using vertex_type = Vertex<N, T>;

    Polyline() = default;
    explicit Polyline(Buffer<vertex_type> vertices) : m_vertices(std::move(vertices)) {}

    [[nodiscard]] Buffer<vertex_type> const& vertices() const { return m_vertices; }
    [[nodiscard]] std::uint32_t size() const { return m_vertices.size(); }
    [[nodiscard]] bool isEmpty() const { return m_vertices.isEmpty(); }
    [[nodiscard]] vertex_type const& operator[](std::uint32_t i) const { return m_vertices[i]; }
    [[nodiscard]] vertex_type const& first() const { return m_vertices.first(); }
    [[nodiscard]] vertex_type const& last() const { return m_vertices.last(); }

    void add(vertex_type const& vertex)
    {
        m_vertices.add(vertex);
        reset();
    }
    void setVertex(std::uint32_t i, vertex_type const& vertex)
    {
        m_vertices[i] = vertex;
        reset();
    }
    void removeAt(std::uint32_t i)
    {
        m_vertices.removeAt(i);
        reset();
    }
    void setVertices(Buffer<vertex_type> vertices)
    {
        m_vertices = std::move(vertices);
        reset();
    }
    void clear()
    {
        m_vertices.clear();
        reset();
    }
    void setCapacity(std::uint32_t capacity)
    {
        if (capacity > m_vertices.size())
            m_vertices.setCapacity(capacity);
    }

    /// True while the cached bounds are set (none of their components NaN).
    [[nodiscard]] bool hasCachedBounds() const { return m_bounds.isValid(); }
    /// The box of the vertices without NaN coordinates; the NaN box when there are none.
    [[nodiscard]] Bounds<N, T> const& getBounds() const
    {
        if (!m_bounds.isValid())
        {
            vertex_type low, high;
            bool any = false;
            for (vertex_type const& v : m_vertices)
            {
                if (HasNaN(v))
                    continue;
                for (unsigned int c = 0; c < N; ++c)
                {
                    low[c] = any ? std::min(low[c], v[c]) : v[c];
                    high[c] = any ? std::max(high[c], v[c]) : v[c];
                }
                any = true;
            }
            if (any)
                m_bounds = Bounds<N, T>(low, high);
        }
        return m_bounds;
    }
    /// The sum of the lengths of the segments whose two ends have no NaN coordinate.
    [[nodiscard]] T length() const
    {
        if (std::isnan(m_length))
        {
            T sum = T(0);
            for (std::uint32_t i = 1; i < m_vertices.size(); ++i)
                if (!HasNaN(m_vertices[i - 1]) && !HasNaN(m_vertices[i]))
                    sum += (m_vertices[i] - m_vertices[i - 1]).length();
            m_length = sum;
        }
        return m_length;
    }

    [[nodiscard]] static bool HasNaN(vertex_type const& v)
    {
        for (unsigned int c = 0; c < N; ++c)
            if (std::isnan(v[c]))
                return true;
        return false;
    }

    /// Every vertex through the matrix (with the division by w).
    friend Polyline operator*(Matrix<T, 4, 4> const& matrix, Polyline const& line) requires(N == 3)
    {
        Buffer<vertex_type> moved(line.m_vertices.size());
        for (vertex_type const& v : line.m_vertices)
            moved.add(matrix * v);
        return Polyline(std::move(moved));
    }

  private:
    void reset()
    {
        m_bounds = Bounds<N, T>();
        m_length = std::numeric_limits<T>::quiet_NaN();
    }

    Buffer<vertex_type> m_vertices;
    mutable Bounds<N, T> m_bounds;
    mutable T m_length = std::numeric_limits<T>::quiet_NaN();
};

template <unsigned int N, typename T> struct IsBitwiseRelocatable<Polyline<N, T>> : std::true_type
{
};
} // namespace KALTO
