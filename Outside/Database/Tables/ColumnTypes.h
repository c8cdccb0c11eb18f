#pragma once
#include "Base/Settings/GenericOption.h"
#include "Base/Text/TypeInfo.h"

#include <cstdint>

namespace KALTO
{
/// The cell types of table columns, by name. A text column holds one `String` per row; every other type
/// holds `size` bytes per row. A time cell is the 64-bit nanosecond count, so a time column is an unsigned
/// 64-bit column; a colour cell is the four bytes r, g, b, a (read as unsigned bytes); an identifier cell
/// the sixteen bytes of a `UUID`; a 4 x 4 matrix the sixteen entries in the matrix's storage order.
struct ColumnTypes
{
    static constexpr TypeInfo Text = GenericOption::TextType();
    static constexpr TypeInfo Bool = GenericOption::TypeOf<bool>();
    static constexpr TypeInfo Int8 = GenericOption::TypeOf<std::int8_t>();
    static constexpr TypeInfo Int16 = GenericOption::TypeOf<std::int16_t>();
    static constexpr TypeInfo Int32 = GenericOption::TypeOf<std::int32_t>();
    static constexpr TypeInfo Int64 = GenericOption::TypeOf<std::int64_t>();
    static constexpr TypeInfo UInt8 = GenericOption::TypeOf<std::uint8_t>();
    static constexpr TypeInfo UInt16 = GenericOption::TypeOf<std::uint16_t>();
    static constexpr TypeInfo UInt32 = GenericOption::TypeOf<std::uint32_t>();
    static constexpr TypeInfo UInt64 = GenericOption::TypeOf<std::uint64_t>();
    static constexpr TypeInfo Float = GenericOption::TypeOf<float>();
    static constexpr TypeInfo Double = GenericOption::TypeOf<double>();
    static constexpr TypeInfo Color{4, 1, 4, false, false, false, false, false, true, false};
    static constexpr TypeInfo Time = UInt64;
    static constexpr TypeInfo UUID{16, 16, 0};
    static constexpr TypeInfo FloatMatrix4x4{64, 4, 16, true, false, true};
    static constexpr TypeInfo DoubleMatrix4x4{128, 8, 16, true, false, true};
};
} // namespace KALTO
