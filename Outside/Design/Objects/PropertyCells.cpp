#include "Outside/Design/Objects/PropertyCells.h"

#include "Base/Text/TypeInfo.h"
#include "Outside/Database/Tables/Table.h"

namespace KALTO::PropertyCells
{
unsigned CellNumber(unsigned number) noexcept
{
    return number == 16 ? 56 : number;
}

unsigned DeclareColumn(Table& table, unsigned number)
{
    String label;
    label.append(number);
    return table.addColumn(label, TypeInfo{});
}

bool BoolDefault(unsigned number) noexcept
{
    switch (CellNumber(number))
    {
        case 15:
        case 56:
        case 59:
        case 75:
            return true;
        default:
            return false;
    }
}
} // namespace KALTO::PropertyCells
