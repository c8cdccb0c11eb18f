#pragma once
#include <type_traits>

namespace KALTO
{
/// Whether a type survives being moved to another address by a plain memory copy
/// (no member points into the object itself). Buffer relocates its elements with
/// realloc, so only such types may be stored in it. Trivially copyable types qualify
/// by themselves; the system's own value types opt in with KALTO_RELOCATABLE.
template <class T>
struct IsBitwiseRelocatable : std::bool_constant<std::is_trivially_copyable_v<T>>
{
};

template <class T>
inline constexpr bool IsBitwiseRelocatableV = IsBitwiseRelocatable<std::remove_cv_t<T>>::value;
}  // namespace KALTO

/// Marks a class as safe to relocate bitwise. Use inside namespace KALTO, after the class.
#define KALTO_RELOCATABLE(...)                                                                 \
    template <>                                                                                \
    struct IsBitwiseRelocatable<__VA_ARGS__> : std::true_type                                  \
    {                                                                                          \
    }
