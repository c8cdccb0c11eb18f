#pragma once
#include "Base/Math/Vector.h"

namespace KALTO
{
/// A point of N coordinates. It has the components and arithmetic of its storage vector; a matrix
/// moves a vertex with its translation, unlike a Ray.
template <unsigned int N, typename T, typename Storage = Vector<N, T>> class Vertex : public Storage
{
  public:
    using Storage::Storage;
    constexpr Vertex() = default;
    constexpr Vertex(Storage const& v) : Storage(v) {}
};
} // namespace KALTO
