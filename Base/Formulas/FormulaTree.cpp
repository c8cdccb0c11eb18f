/*
 * Reads tab-separated formula tables into a tree keyed by group and then by formula name, and
 * notes for each group which names are its roots. Each row after the first becomes one Formula,
 * with helpers turning its category and unit cells into their types. Nothing is cleared before
 * reading, so a further file adds to what the tree already holds.
 */
#include "Base/Formulas/FormulaTree.h"

#include "Base/Files/BufferedScanner.h"
#include "Base/Units/UnitManager.h"

#include <utility>

namespace KALTO
{
namespace
{
/// The text without spaces, tabs, carriage returns and line feeds at either end.
String Trimmed(String text)
{
    text.trimWhiteSpace();
    return text;
}

UnitCategory CategoryOf(String const& cell)
{
    String text = Trimmed(cell);
    if (text.isEmpty())
        return UnitCategory::UNDEFINED;
    if (text.isSameNoCase(String("gravity")))
        text = String("acceleration");
    else if (text.isSameNoCase(String("rotation")))
        text = String("orientation");
    else if (text.isSameNoCase(String("mass")))
        text = String("weight");
    // Set beforehand, so the result is defined even if the conversion leaves it alone.
    UnitCategory category = UnitCategory::UNDEFINED;
    StringStream<UnitCategory>::fromString(text, category);
    return category;
}

ConstPointer<Unit> UnitOf(String const& cell)
{
    String const text = Trimmed(cell);
    // Composite units of old files that no unit stands for.
    for (char const* ignored : {"32 fps^2", "lbs-fps", "lbs-mph", "ft-lbs", "fps^2"})
        if (text == ignored)
            return ConstPointer<Unit>();
    if (text.isEmpty())
        return ConstPointer<Unit>();
    return UnitManager::DefaultManager().unit(text);
}

// The first character alone decides, and the cell is not trimmed: "Yes" and "1" mark a root, "
// yes" does not.
bool IsRootFlag(String const& cell)
{
    if (cell.isEmpty())
        return false;
    switch (cell[0])
    {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
    case '1':
        return true;
    default:
        return false;
    }
}
} // namespace

FormulaTree::FormulaTree(FormulaTree&& other) noexcept
    : roots(std::move(other.roots)), formulas(std::move(other.formulas))
{
    other.roots.clear();
    other.formulas.clear();
}

FormulaTree& FormulaTree::operator=(FormulaTree&& other) noexcept
{
    if (this != &other)
    {
        roots = std::move(other.roots);
        formulas = std::move(other.formulas);
        other.roots.clear();
        other.formulas.clear();
    }
    return *this;
}

void FormulaTree::readFile(File const& file)
{
    BufferedScanner scanner(file, '\t', File::READ_BINARY);
    // Passes over the first line, so that it is not stored as a formula. The reads below must keep
    // the column order: title, name, formula, description, group, root flag, category, unit.
    scanner.nextLine();
    String group;
    while (scanner.nextLine())
    {
        Formula record;
        String title;
        scanner.getNext(title);
        title.removeAll('"');
        record.title = TranslatedString(title);
        scanner.getNext(record.name);
        scanner.getNext(record.formula);
        scanner.getNext(record.description);
        record.description.removeAll('"');
        String groupCell;
        scanner.getNext(groupCell);
        // An empty group cell keeps the group of the row above: the cells A, empty, B give the
        // groups A, A, B.
        if (!groupCell.isEmpty())
            group = groupCell;
        record.group = group;
        if (scanner.hasNext())
        {
            String flag;
            scanner.getNext(flag);
            if (IsRootFlag(flag))
                roots[group].add(record.name);
        }
        String categoryCell;
        scanner.getNext(categoryCell);
        record.category = CategoryOf(categoryCell);
        String unitCell;
        scanner.getNext(unitCell);
        record.unit = UnitOf(unitCell);
        // Stored last because the category and unit are filled in just above; rows with the same
        // group and name go into the same entry.
        formulas[group][record.name].add(record);
    }
}
} // namespace KALTO
