#include "Outside/Design/Objects/PropertyCells.h"

#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Database/Tables/Table.h"

#include <cstring>

namespace KALTO::PropertyCells
{
namespace
{
/// The labels of the named cells live in the program's tables: every record's column refers to them rather
/// than keeping a copy of its own.
template <unsigned N> String CellLabel(char const (&text)[N]) noexcept
{
    return String::Unowned(text, N - 1);
}
} // namespace

unsigned CellNumber(unsigned number) noexcept
{
    DesignPropertyRole const* role = DesignPropertyRoles::Find(number);
    return role ? role->cell : number;
}

unsigned DeclareColumn(Table& table, unsigned number, TypeInfo const& fallback, bool material)
{
    if (DesignPropertyRole const* role = DesignPropertyRoles::Find(number))
        return table.addColumn(String::Unowned(role->name, static_cast<unsigned>(std::strlen(role->name))), role->type);
    switch (number)
    {
    case project_temp_cell:
        return table.addColumn(CellLabel("temporary"), ColumnTypes::Bool);
    case projection_cell:
        return table.addColumn(CellLabel("projection"), ColumnTypes::UUID);
    case declination_cell:
        return table.addColumn(CellLabel("magnetic_declination"), ColumnTypes::Double);
    case geometry_type_cell:
        return table.addColumn(CellLabel("geometry_type"), ColumnTypes::UInt8);
    case capture_flag_15_cell:
        return table.addColumn(CellLabel("capture_flag_15"), ColumnTypes::Bool);
    case capture_flag_16_cell:
        return table.addColumn(CellLabel("capture_flag_16"), ColumnTypes::Bool);
    case capture_flag_80_cell:
        return table.addColumn(CellLabel("capture_flag_80"), ColumnTypes::Bool);
    default:
    {
        String label;
        label.append(number);
        // Declared without a value to go by (a column asked for by number): a material property's own type.
        TypeInfo own;
        if (material && fallback == ColumnTypes::Text && MaterialCellType(number, own))
            return table.addColumn(label, own);
        return table.addColumn(label, fallback);
    }
    }
}
} // namespace KALTO::PropertyCells
