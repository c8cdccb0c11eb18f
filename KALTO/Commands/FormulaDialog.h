#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Formulas/Formula.h"
#include "Base/Formulas/FormulaTree.h"
#include "Base/Text/String.h"

#include <QWidget>
#include <functional>

class QGridLayout;
class QLabel;

namespace KALTO
{
class Button;
class File;

/// A window over a formula file: the root list (the formulas offered first, one group per category), or one
/// formula with a row per variable of its equation. A variable computed by a formula of its own opens in
/// turn; Finish goes back one level. Values typed into an input are kept in the shown formula.
///
/// The shown formula is the tree's own (so typed values stay in the tree) and a copy of each opened formula
/// is stacked; going back shows the copy, with the values the formula had when it was opened. Ids the file
/// does not define never fail a click: a missing root id is skipped, a missing variable is a plain input.
/// Texts of the file reach the labels as plain text or escaped. User-interface thread only.
class FormulaDialog : public QWidget
{
  public:
    explicit FormulaDialog(File const& file);
    ~FormulaDialog() override;

    void setupForRoot();
    void setupForFormula(Formula& formula);
    /// Stacks a copy of the formula and shows the formula itself.
    void pushFormula(Formula& formula);
    /// Drops the innermost level and shows the one before it, or the root; nothing at the root.
    void popFormula();

    [[nodiscard]] FormulaTree const& tree() const { return m_tree; }
    [[nodiscard]] Formula const* currentFormula() const { return m_current; }
    [[nodiscard]] std::uint32_t depth() const { return m_stack.size(); }

  protected:
    void updateFormula();
    void clearLayout();
    /// Half the width and height of the screen that shows the dialog.
    [[nodiscard]] QSize sizeHint() const override;

  private:
    /// The formulas of a variable in a category; null when the file defines none.
    [[nodiscard]] Buffer<Formula>* formulasOf(String const& category, String const& variable);
    void addVariableRows(String const& variable, int row);
    void openLater(std::function<void()> open);

    String m_category;
    Button* m_finish = nullptr;
    Formula* m_current = nullptr;
    FormulaTree m_tree;
    Buffer<Formula> m_stack;
    QLabel* m_formula_label = nullptr;
    QLabel* m_value_label = nullptr;
    QGridLayout* m_content = nullptr;
};
} // namespace KALTO
