#pragma once
// Bulk writes of typed values into a graphics buffer, converted to the buffer's element type.
#include <cstdint>

namespace KALTO
{
class GraphicsBuffer;

/// Writes `count` values (not rows) at the start of the buffer, each converted to the buffer's element type
/// by the column's conversion rules (integers keep their low bits or are extended by the source's
/// signedness; floating point to integer truncates toward zero and saturates, NaN gives 0), with one mapping
/// of the written range. Values of the element type itself are one block copy. A 16-byte element takes the
/// 4-byte form in the first 4 bytes of its slot (the rest keeps what it held). An element size other than
/// 1, 2, 4, 8 and 16, or a count of 0, writes nothing. Neither the size nor the type changes: the caller gives
/// the buffer its type and rows first; more values than the storage holds throw GraphicsException, nothing
/// mapped.
///
/// For uint8, int8, uint16, int16, float, uint32, int32, double, uint64 and int64.
template <class T> void setValues(GraphicsBuffer& buffer, T const* values, std::uint32_t count);

/// Converts one value to the buffer's element type as setValues does and stores it at `destination`, inside
/// memory the caller has mapped. Element sizes other than 1, 2, 4 and 8 store nothing.
///
/// For bool, uint8, uint16, uint32, uint64, int8, int16, int32, int64, float and double.
template <class T> void writeValue(GraphicsBuffer const& buffer, void* destination, T const& value);
} // namespace KALTO
