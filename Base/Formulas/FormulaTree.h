#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Formulas/Formula.h"
#include "Base/Text/String.h"

namespace KALTO
{
class File;

/// Every formula of a formula file by group: per group the formulas by the name of the quantity they
/// compute (several may compute one name), and the names offered first (the roots).
class FormulaTree
{
  public:
    /// Group to the names marked as roots, in file order (a name marked twice is listed twice).
    Dictionary<String, Buffer<String>> roots;
    /// Group to (name to the formulas that compute that name, in file order).
    Dictionary<String, Dictionary<String, Buffer<Formula>>> formulas;

    FormulaTree() = default;
    FormulaTree(FormulaTree const&) = default;
    FormulaTree& operator=(FormulaTree const&) = default;
    /// Leaves the source empty.
    FormulaTree(FormulaTree&& other) noexcept;
    FormulaTree& operator=(FormulaTree&& other) noexcept;

    /// Adds the records of a tab-separated formula file (a header line, then one formula per line:
    /// title, name, formula, description, group, root flag, category, unit) to the tree. Units are looked
    /// up by name in the default unit manager. A file that cannot be opened raises FileException and adds
    /// nothing.
    void readFile(File const& file);
};
} // namespace KALTO
