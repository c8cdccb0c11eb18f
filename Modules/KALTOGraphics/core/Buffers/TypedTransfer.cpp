/*
 * Writes typed values into the element type of a graphics buffer, converting where the two differ.
 * TransferKindOf reduces the run-time type description to one kind, TransferInto turns that kind
 * into a compile-time destination type, and TransferConvertAll runs the loop for it. setValues
 * sends a whole array through this path under one mapping of the buffer, while writeValue sends a
 * single value to an address the caller supplies. Both rely on the buffer's type being set
 * beforehand.
 */
#include "Modules/KALTOGraphics/core/Buffers/TypedTransfer.h"

#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Modules/KALTOGraphics/core/Buffers/GraphicsBuffer.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Outside/Database/Tables/ValueConversion.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace KALTO
{
namespace
{
// Names the destination types the conversion templates are instantiated for; None means that
// nothing is written.
enum class TransferKind
{
    None,
    UInt8,
    Int8,
    UInt16,
    Int16,
    Float,
    UInt32,
    Int32,
    Double,
    UInt64,
    Int64
};

// The destination kind of a buffer's element type; a 16-byte element takes the 4-byte kind.
TransferKind TransferKindOf(TypeInfo const& type, bool allowWide)
{
    // Colour components are bytes 0 to 255, as in a host column.
    bool const isUnsigned = type.isUnsigned || type.isColor;
    // Only the 4-, 8- and 16-byte widths look at isFloat, where it takes precedence over
    // signedness; 1- and 2-byte components are treated as integers.
    switch (type.componentSize)
    {
    case 1:
        return isUnsigned ? TransferKind::UInt8 : TransferKind::Int8;
    case 2:
        return isUnsigned ? TransferKind::UInt16 : TransferKind::Int16;
    case 4:
        return type.isFloat ? TransferKind::Float : isUnsigned ? TransferKind::UInt32 : TransferKind::Int32;
    case 8:
        return type.isFloat ? TransferKind::Double : isUnsigned ? TransferKind::UInt64 : TransferKind::Int64;
    case 16:
        // setValues allows this width and writeValue does not, so a single value aimed at a
        // 16-byte component writes nothing.
        if (!allowWide)
            return TransferKind::None;
        return type.isFloat ? TransferKind::Float : isUnsigned ? TransferKind::UInt32 : TransferKind::Int32;
    default:
        return TransferKind::None;
    }
}

// Truncation toward zero into I, saturating at I's ends, NaN giving 0: the column's conversion, written with
// selects only so that whole arrays vectorise.
template <class I, class F> inline I TransferTruncate(F value)
{
    constexpr F low = static_cast<F>(std::numeric_limits<I>::min());
    // The largest value below 2^digits: I's maximum itself where F holds it, else the float just below.
    constexpr F high = static_cast<F>(std::numeric_limits<I>::max()) == -low
                           ? -low * (F(1) - std::numeric_limits<F>::epsilon() / 2)
                           : static_cast<F>(std::numeric_limits<I>::max());
    // Clamping comes before the cast because converting an out-of-range floating value to an
    // integer is undefined. For float to std::int32_t, high is 2147483520, the last float below
    // 2^31. NaN fails both comparisons and is replaced by 0 in the third select.
    F clamped = value < low ? low : value;
    clamped = clamped > high ? high : clamped;
    clamped = value == value ? clamped : F(0);
    I const truncated = static_cast<I>(clamped);
    // Restores the exact maximum that high may fall short of: a float of 3e9 is clamped to
    // 2147483520 but returns 2147483647. NaN fails this test as well and keeps its 0.
    return value >= -low ? std::numeric_limits<I>::max() : truncated;
}

// Floating values bound for signed 32-bit or narrower integers are truncated to std::int32_t first
// and then narrowed, so they saturate at the 32-bit ends but wrap below that: 300.7 becomes 300
// and then 44 as std::uint8_t. Other pairs, apart from bool, follow ValueConversion.
template <class D, class S> inline D TransferConvert(S value)
{
    if constexpr (std::is_same_v<S, bool>)
        return static_cast<D>(value ? 1 : 0);
    else if constexpr (std::is_floating_point_v<S> && std::is_integral_v<D> && sizeof(D) <= 4 &&
                       !std::is_same_v<D, std::uint32_t>)
        return static_cast<D>(TransferTruncate<std::int32_t>(value));
    else
        return ValueConversion::Convert<D>(value);
}

// The stride is the distance in bytes between destination elements and may exceed sizeof(D); the
// gaps are left as they were.
template <class D, class S>
void TransferConvertAll(std::uint8_t* destination, S const* values, std::uint32_t count, std::uint32_t stride)
{
    if constexpr (std::is_same_v<D, S>)
    {
        // Equal types on a packed destination need no conversion, so one block copy does.
        if (stride == sizeof(D))
        {
            std::memcpy(destination, values, static_cast<std::size_t>(count) * sizeof(D));
            return;
        }
    }
    // Gives the same result as the last loop, but with a step known at compile time, which helps
    // the compiler vectorise it.
    if (stride == sizeof(D))
    {
        for (std::uint32_t i = 0; i < count; ++i)
        {
            D const converted = TransferConvert<D>(values[i]);
            std::memcpy(destination + static_cast<std::size_t>(i) * sizeof(D), &converted, sizeof(D));
        }
        return;
    }
    // Reached for 16-byte elements: with D as float the values land at bytes 0, 16, 32 and so on,
    // and the 12 bytes after each stay untouched.
    for (std::uint32_t i = 0; i < count; ++i)
    {
        D const converted = TransferConvert<D>(values[i]);
        std::memcpy(destination + static_cast<std::size_t>(i) * stride, &converted, sizeof(D));
    }
}

// The kind is examined once per array, which keeps the choice of type out of the loop over the
// values.
template <class S>
void TransferInto(TransferKind kind, std::uint8_t* destination, S const* values, std::uint32_t count,
                  std::uint32_t stride)
{
    switch (kind)
    {
    case TransferKind::UInt8:
        TransferConvertAll<std::uint8_t>(destination, values, count, stride);
        break;
    case TransferKind::Int8:
        TransferConvertAll<std::int8_t>(destination, values, count, stride);
        break;
    case TransferKind::UInt16:
        TransferConvertAll<std::uint16_t>(destination, values, count, stride);
        break;
    case TransferKind::Int16:
        TransferConvertAll<std::int16_t>(destination, values, count, stride);
        break;
    case TransferKind::Float:
        TransferConvertAll<float>(destination, values, count, stride);
        break;
    case TransferKind::UInt32:
        TransferConvertAll<std::uint32_t>(destination, values, count, stride);
        break;
    case TransferKind::Int32:
        TransferConvertAll<std::int32_t>(destination, values, count, stride);
        break;
    case TransferKind::Double:
        TransferConvertAll<double>(destination, values, count, stride);
        break;
    case TransferKind::UInt64:
        TransferConvertAll<std::uint64_t>(destination, values, count, stride);
        break;
    case TransferKind::Int64:
        TransferConvertAll<std::int64_t>(destination, values, count, stride);
        break;
    case TransferKind::None:
        break;
    }
}
} // namespace

// Count is in values, not rows, and they are laid one after another from byte 0. The row count is
// not touched here, so the caller sizes the buffer first, as setData does.
template <class T> void setValues(GraphicsBuffer& buffer, T const* values, std::uint32_t count)
{
    TypeInfo const& type = buffer.type();
    TransferKind const kind = TransferKindOf(type, true);
    if (kind == TransferKind::None || count == 0 || values == nullptr)
        return;
    std::uint32_t const stride = type.componentSize;
    std::uint64_t const bytes = static_cast<std::uint64_t>(count) * stride;
    // The limit is the capacity, not the rows in use. Four rows of three floats hold 4 * 12 = 48
    // bytes: 12 values fit, while 13 need 52 and throw before anything is mapped.
    std::uint64_t const holds = static_cast<std::uint64_t>(buffer.capacity()) * type.size;
    if (bytes > holds)
    {
        TranslatedString message(Translator::DefaultLabel(String("graphics_buffer_values_exceed_storage")),
                                 String("Buffer [label] cannot hold [count] values"));
        message.replace(String("[label]"), buffer.label());
        message.replace(String("[count]"), String(count));
        throw GraphicsException(message);
    }
    auto* destination = static_cast<std::uint8_t*>(buffer.mapMemory(0, bytes));
    TransferInto(kind, destination, values, count, stride);
    buffer.unmapMemory();
}

// Maps nothing itself: destination must already be writable for one component of the buffer's
// type. A null destination or a type without a kind leaves everything as it was.
template <class T> void writeValue(GraphicsBuffer const& buffer, void* destination, T const& value)
{
    TransferKind const kind = TransferKindOf(buffer.type(), false);
    if (destination == nullptr)
        return;
    TransferInto(kind, static_cast<std::uint8_t*>(destination), &value, 1, buffer.type().componentSize);
}

// The template bodies are in this source file, so other files can link only against the value
// types listed here; a further type needs its own line.
template void setValues<std::uint8_t>(GraphicsBuffer&, std::uint8_t const*, std::uint32_t);
template void setValues<std::int8_t>(GraphicsBuffer&, std::int8_t const*, std::uint32_t);
template void setValues<std::uint16_t>(GraphicsBuffer&, std::uint16_t const*, std::uint32_t);
template void setValues<std::int16_t>(GraphicsBuffer&, std::int16_t const*, std::uint32_t);
template void setValues<float>(GraphicsBuffer&, float const*, std::uint32_t);
template void setValues<std::uint32_t>(GraphicsBuffer&, std::uint32_t const*, std::uint32_t);
template void setValues<std::int32_t>(GraphicsBuffer&, std::int32_t const*, std::uint32_t);
template void setValues<double>(GraphicsBuffer&, double const*, std::uint32_t);
template void setValues<std::uint64_t>(GraphicsBuffer&, std::uint64_t const*, std::uint32_t);
template void setValues<std::int64_t>(GraphicsBuffer&, std::int64_t const*, std::uint32_t);

// Unlike setValues, this list includes bool, which TransferConvert stores as 1 or 0 in the
// destination type.
template void writeValue<bool>(GraphicsBuffer const&, void*, bool const&);
template void writeValue<std::uint8_t>(GraphicsBuffer const&, void*, std::uint8_t const&);
template void writeValue<std::uint16_t>(GraphicsBuffer const&, void*, std::uint16_t const&);
template void writeValue<std::uint32_t>(GraphicsBuffer const&, void*, std::uint32_t const&);
template void writeValue<std::uint64_t>(GraphicsBuffer const&, void*, std::uint64_t const&);
template void writeValue<std::int8_t>(GraphicsBuffer const&, void*, std::int8_t const&);
template void writeValue<std::int16_t>(GraphicsBuffer const&, void*, std::int16_t const&);
template void writeValue<std::int32_t>(GraphicsBuffer const&, void*, std::int32_t const&);
template void writeValue<std::int64_t>(GraphicsBuffer const&, void*, std::int64_t const&);
template void writeValue<float>(GraphicsBuffer const&, void*, float const&);
template void writeValue<double>(GraphicsBuffer const&, void*, double const&);
} // namespace KALTO
