#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Colors/StringStreamColor.h"
#include "Base/Text/String.h"
#include "Base/Text/StringStreamTime.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Properties/DesignPropertyRoles.h"

#include <cstdint>
#include <type_traits>

namespace KALTO
{
class Table;

/// Where a property number lives in an object's table: the cell it shares, the column it is declared as,
/// and the value a never-written cell reads as.
namespace PropertyCells
{
/// Cells of roles without a number of their own, outside the numbered range.
constexpr unsigned project_temp_cell = 200;
constexpr unsigned projection_cell = 201;
constexpr unsigned declination_cell = 202;
/// A geometry's kind of primitives.
constexpr unsigned geometry_type_cell = 203;
/// Three flags an off-screen capture writes on the material it shows on its sphere; nothing reads them.
constexpr unsigned capture_flag_15_cell = 240;
constexpr unsigned capture_flag_16_cell = 241;
constexpr unsigned capture_flag_80_cell = 242;

/// A material's property cell (Material::PropertyCell): its column type; false for a number that is no
/// material property.
bool MaterialCellType(unsigned number, TypeInfo& type) noexcept;
/// The default of a material's number or flag cell; false for one without.
bool MaterialCellDefault(unsigned number, double& value) noexcept;

/// The cell a number addresses (16 and 56 are one cell).
unsigned CellNumber(unsigned number) noexcept;
/// Declares the number's column in the table (its role's label and cell type; for a number without a
/// role, the given type; a material property given as text takes its own type) and returns its index.
unsigned DeclareColumn(Table& table, unsigned number, TypeInfo const& fallback, bool material = false);

/// The role's default for a never-written cell: false when the role has none (the caller's value stays).
template <class T> bool Default(unsigned number, T& out)
{
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, String> || std::is_same_v<T, RGBColor> ||
                  std::is_same_v<T, Time> || std::is_arithmetic_v<T>)
    {
        if (DesignPropertyRoles::DefaultValue(number, out))
            return true;
        if constexpr (std::is_same_v<T, bool> || std::is_arithmetic_v<T>)
        {
            if (double material = 0.0; MaterialCellDefault(number, material))
            {
                if constexpr (std::is_same_v<T, bool>)
                    out = material != 0.0;
                else
                    out = static_cast<T>(material);
                return true;
            }
            // The cells outside the numbered range start at zero (false).
            if (number >= project_temp_cell && number != declination_cell)
            {
                out = T(0);
                return true;
            }
        }
    }
    return false;
}
} // namespace PropertyCells
} // namespace KALTO
