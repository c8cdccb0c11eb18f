#include "Outside/Design/Objects/PropertyCells.h"

#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Database/Tables/Table.h"

namespace KALTO::PropertyCells
{
unsigned CellNumber(unsigned number) noexcept
{
    DesignPropertyRole const* role = DesignPropertyRoles::Find(number);
    return role ? role->cell : number;
}

unsigned DeclareColumn(Table& table, unsigned number, TypeInfo const& fallback, bool material)
{
    if (DesignPropertyRole const* role = DesignPropertyRoles::Find(number))
        return table.addColumn(String(role->name), role->type);
    switch (number)
    {
    case project_temp_cell:
        return table.addColumn("temporary", ColumnTypes::Bool);
    case projection_cell:
        return table.addColumn("projection", ColumnTypes::UUID);
    case declination_cell:
        return table.addColumn("magnetic_declination", ColumnTypes::Double);
    case geometry_type_cell:
        return table.addColumn("geometry_type", ColumnTypes::UInt8);
    case capture_flag_15_cell:
        return table.addColumn("capture_flag_15", ColumnTypes::Bool);
    case capture_flag_16_cell:
        return table.addColumn("capture_flag_16", ColumnTypes::Bool);
    case capture_flag_80_cell:
        return table.addColumn("capture_flag_80", ColumnTypes::Bool);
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
