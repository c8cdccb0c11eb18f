#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Text/String.h"

#include <cstdint>
#include <type_traits>

namespace KALTO
{
class Table;

/// Where a property number lives in an object's table: the cell it shares, the column it is declared as,
/// and the value a never-written cell reads as.
namespace PropertyCells
{
/// Cells of roles without a number of their own (a project's temporary flag, projection and magnetic
/// declination), outside the numbered range.
constexpr unsigned project_temp_cell = 200;
constexpr unsigned projection_cell = 201;
constexpr unsigned declination_cell = 202;
/// A geometry's kind of primitives.
constexpr unsigned geometry_type_cell = 203;

/// The cell a number addresses (16 and 56 are one cell).
unsigned CellNumber(unsigned number) noexcept;
/// Declares the number's column in the table (label and cell type of its role) and returns its index.
unsigned DeclareColumn(Table& table, unsigned number);

/// The default of a boolean cell.
bool BoolDefault(unsigned number) noexcept;
/// The role's default for a never-written cell: false when the role has none (the caller's value stays).
template <class T>
bool Default(unsigned number, T& out)
{
    number = CellNumber(number);
    if constexpr (std::is_same_v<T, bool>)
    {
        out = BoolDefault(number);
        return true;
    }
    else if constexpr (std::is_same_v<T, RGBColor>)
    {
        if (number == 52)
        {
            out = RGBColor(255, 255, 254);
            out.a = 0;
            return true;
        }
        return false;
    }
    else if constexpr (std::is_same_v<T, String>)
    {
        out = String();
        return number != 0;
    }
    else if constexpr (std::is_arithmetic_v<T>)
    {
        out = T(0);
        return true;
    }
    else
    {
        return false;
    }
}
} // namespace PropertyCells
} // namespace KALTO
