#pragma once
#include "Base/Text/TypeInfo.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace KALTO::ValueConversion
{
/// The conversions of a table cell between its stored type and a typed value: shared by a column in host
/// memory and by columns whose rows live elsewhere, so both convert alike.

/// The stored type of a number cell, from its size and flags.
enum class Stored
{
    None,
    Bool,
    Int8,
    Int16,
    Int32,
    Int64,
    UInt8,
    UInt16,
    UInt32,
    UInt64,
    Float,
    Double
};

inline Stored StoredOf(TypeInfo const& type)
{
    // Colour components are bytes 0 to 255.
    bool const isUnsigned = type.isUnsigned || type.isColor;
    if (type.isFloat)
        return type.componentSize == 4 ? Stored::Float : type.componentSize == 8 ? Stored::Double : Stored::None;
    switch (type.componentSize)
    {
    case 1:
        return type.isBool ? Stored::Bool : isUnsigned ? Stored::UInt8 : Stored::Int8;
    case 2:
        return isUnsigned ? Stored::UInt16 : Stored::Int16;
    case 4:
        return isUnsigned ? Stored::UInt32 : Stored::Int32;
    case 8:
        return isUnsigned ? Stored::UInt64 : Stored::Int64;
    default:
        return Stored::None;
    }
}

/// Calls f with a value-initialised object of the stored type (bool cells as bool); false for no such type.
template <class F> bool WithStored(TypeInfo const& type, F&& f)
{
    switch (StoredOf(type))
    {
    case Stored::Bool:
        return f(bool{});
    case Stored::Int8:
        return f(std::int8_t{});
    case Stored::Int16:
        return f(std::int16_t{});
    case Stored::Int32:
        return f(std::int32_t{});
    case Stored::Int64:
        return f(std::int64_t{});
    case Stored::UInt8:
        return f(std::uint8_t{});
    case Stored::UInt16:
        return f(std::uint16_t{});
    case Stored::UInt32:
        return f(std::uint32_t{});
    case Stored::UInt64:
        return f(std::uint64_t{});
    case Stored::Float:
        return f(float{});
    case Stored::Double:
        return f(double{});
    case Stored::None:
        break;
    }
    return false;
}

/// Truncation toward zero that saturates at the ends of the integer's range; NaN gives 0.
template <class I, class F> I Truncate(F value)
{
    if (std::isnan(value))
        return 0;
    F const low = static_cast<F>(std::numeric_limits<I>::min());
    F const high = std::ldexp(F(1), std::numeric_limits<I>::digits);
    if (value <= low)
        return std::numeric_limits<I>::min();
    if (value >= high)
        return std::numeric_limits<I>::max();
    return static_cast<I>(value);
}

template <class To, class From> To Convert(From value)
{
    if constexpr (std::is_same_v<To, bool>)
        return value != From(0);
    else if constexpr (std::is_floating_point_v<To>)
        return static_cast<To>(value);
    else if constexpr (std::is_floating_point_v<From>)
    {
        if constexpr (sizeof(To) == 8)
            return Truncate<To>(value);
        else if constexpr (std::is_same_v<To, std::uint32_t>)
            return static_cast<To>(Truncate<std::int64_t>(value));
        else
            return static_cast<To>(Truncate<std::int32_t>(value));
    }
    else
        return static_cast<To>(value);
}

template <class S> S Load(void const* bytes)
{
    if constexpr (std::is_same_v<S, bool>)
        return *static_cast<std::uint8_t const*>(bytes) != 0;
    else
    {
        S value;
        std::memcpy(&value, bytes, sizeof(S));
        return value;
    }
}

template <class S> void Store(void* bytes, S value)
{
    if constexpr (std::is_same_v<S, bool>)
        *static_cast<std::uint8_t*>(bytes) = value ? 1 : 0;
    else
        std::memcpy(bytes, &value, sizeof(S));
}
} // namespace KALTO::ValueConversion
