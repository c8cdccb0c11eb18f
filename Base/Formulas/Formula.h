#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Formulas/Equation.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Units/Unit.h"
#include "Base/Units/UnitCategory.h"

namespace KALTO
{
/// One quantity of a calculation: its title for people, the symbol by which other formulas of its group refer
/// to it (written in square brackets), the expression that computes it (empty for a quantity that is entered),
/// and the values given so far for the names it refers to.
class Formula
{
  public:
    TranslatedString title;
    String name;
    String description;
    String group;
    String formula;
    UnitCategory category = UnitCategory::UNDEFINED;
    ConstPointer<Unit> unit;
    /// Given values: a referenced name without brackets, and the text (a number or an expression) for it.
    Dictionary<String, String> values;

    Formula() = default;
    Formula(Formula const&) = default;
    Formula& operator=(Formula const&) = default;
    /// Moves take the title, the texts and the values; the category and the unit are shared with the source,
    /// which is left with no values.
    Formula(Formula&& other) noexcept;
    Formula& operator=(Formula&& other) noexcept;

    /// The names referenced in `formula` in order of appearance, duplicates kept: the text after each '['
    /// up to the next ']' (or to the end of the text).
    Buffer<String> dependentVariables() const;
    /// The rich-text form of a formula or name text: '_' starts a subscript and '^' a superscript that end
    /// at the next line feed, space, % ( ) * + - / or ^, or at the end; "sqrt" shows as √, * as ×, / as ÷ and
    /// a backslash as a slash; brackets are dropped. The text's own '<', '>' and '&' are escaped, so nothing
    /// of it is taken as mark-up.
    static String DisplayString(String const& text);
    String displayFormula(bool simplified) const;
    /// `formula` with each given value, in parentheses, in place of its reference.
    String simplifiedFormula() const;
    Equation<double> equation() const;
    /// The value of the simplified formula in the formula's unit; NaN when it cannot be computed (a reference
    /// without a value, unbalanced parentheses). An empty formula is 0.
    double solve() const;
};

KALTO_RELOCATABLE(Formula);
} // namespace KALTO
