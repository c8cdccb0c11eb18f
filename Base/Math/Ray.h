#pragma once
#include "Base/Math/Vector.h"

namespace KALTO
{
/// A direction of N components. A matrix turns and scales a ray but does not move it.
template <unsigned int N, typename T, typename Storage = Vector<N, T>> class Ray : public Storage
{
  public:
    using Storage::Storage;
    constexpr Ray() = default;
    constexpr Ray(Storage const& v) : Storage(v) {}
};
} // namespace KALTO
