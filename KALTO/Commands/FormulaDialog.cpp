/*
 * Shows a tree of formulas read from a file as pages in one widget and lets the user fill in their
 * variables. The root page has a button for each formula offered there; a click pushes that
 * formula onto m_stack and builds its page, where a variable is either typed in or opened as a
 * formula of its own. Finish pops back one level, down to the root. Every page is rebuilt in
 * m_content, and m_current and m_category hold the formula and category that the input handlers
 * and lookups work on. Each edit writes into m_current and recalculates the displayed result.
 */
#include "KALTO/Commands/FormulaDialog.h"

#include "Base/Files/File.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomScrollArea.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace KALTO
{
namespace
{
// Reads the bytes as UTF-8, so text with non-ASCII symbols survives the conversion.
QString Q(String const& text)
{
    return QString::fromUtf8(text.c_str());
}

// For text taken from the formula file: QLabel would otherwise guess the format and could render
// something like "<b>" as markup. The label has no parent until a layout takes it.
QLabel* PlainLabel(String const& text)
{
    auto* const label = new QLabel(Q(text));
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

FormulaDialog::FormulaDialog(File const& file) : QWidget(nullptr)
{
    auto* const box = new QVBoxLayout(this);
    m_formula_label = new QLabel;
    m_formula_label->setTextFormat(Qt::RichText);
    m_formula_label->setAlignment(Qt::AlignCenter);
    m_formula_label->setFont(QTTools::MultiplyFontSize(font(), 3.0));
    m_value_label = new QLabel;
    m_value_label->setTextFormat(Qt::RichText);
    m_value_label->setAlignment(Qt::AlignCenter);
    m_value_label->setFont(QTTools::MultiplyFontSize(font(), 2.0));
    auto* const scroll = new QCustomScrollArea;
    scroll->setWidgetResizable(true);
    auto* const inner = new QWidget;
    m_content = new QGridLayout(inner);
    scroll->setWidget(inner);
    // Finish sits outside m_content, so rebuilding the page does not delete it and it can call
    // popFormula directly instead of going through openLater.
    m_finish = new Button(_t("Finish"), String(), [this](Button*) { popFormula(); });
    m_finish->setButtonState(Button::e_text_beside_icon_full_width);
    m_finish->setDefault(true);
    box->addWidget(m_formula_label);
    box->addWidget(m_value_label);
    box->addWidget(scroll, 1);
    box->addWidget(m_finish);
    // The tree must be read before the root page is built from it, and the labels, grid and Finish
    // must already exist because setupForRoot ends in updateFormula, which uses them.
    m_tree.readFile(file);
    setupForRoot();
}

FormulaDialog::~FormulaDialog() = default;

// Looks up the category first, then the variable within it; null if either is unknown. The result
// points into m_tree, so delayed handlers keep the names and an index and call this again rather
// than storing the pointer.
Buffer<Formula>* FormulaDialog::formulasOf(String const& category, String const& variable)
{
    auto const group = m_tree.formulas.find(category);
    if (group == m_tree.formulas.end())
        return nullptr;
    auto const found = group.value().find(variable);
    return found == group.value().end() ? nullptr : &found.value();
}

// Runs the action once control is back in the event loop. The dialog is the timer's context, so a
// pending action is dropped if the dialog is destroyed first.
void FormulaDialog::openLater(std::function<void()> open)
{
    // Opening rebuilds the content, which deletes the pressed button: not while its click runs.
    QTimer::singleShot(0, this, std::move(open));
}

// Also resets the page state, so callers must set m_current and m_category after this call, not
// before.
void FormulaDialog::clearLayout()
{
    QTTools::ClearLayout(m_content, true);
    m_current = nullptr;
    m_category = String();
}

void FormulaDialog::setupForRoot()
{
    clearLayout();
    int row = 0;
    for (auto const& [category, ids] : m_tree.roots)
    {
        // Only the copy is reformatted for display; category stays as it is because it is the
        // lookup key.
        String title = category;
        title.formatAsTitleString();
        auto* const group = new QGroupBox(Q(title));
        auto* const grid = new QGridLayout(group);
        grid->setColumnStretch(0, 0);
        grid->setColumnStretch(1, 1);
        int line = 0;
        for (String const& id : ids)
        {
            // An id the file offers at the root but never defines has no row.
            Buffer<Formula>* const list = formulasOf(category, id);
            if (list == nullptr)
                continue;
            for (std::uint32_t k = 0; k < list->size(); ++k)
            {
                // The init capture copies category, since a structured binding cannot be captured
                // by name in C++17. The handler finds the formula again when it runs and does
                // nothing if the index no longer exists.
                auto* const open = new Button((*list)[k].title, String(),
                                              [this, category = category, id, k](Button*)
                                              {
                                                  openLater(
                                                      [this, category, id, k]()
                                                      {
                                                          Buffer<Formula>* const again = formulasOf(category, id);
                                                          if (again != nullptr && k < again->size())
                                                              pushFormula((*again)[k]);
                                                      });
                                              });
                open->setButtonState(Button::e_text_beside_icon_framed);
                grid->addWidget(open, line, 0);
                grid->addWidget(PlainLabel((*list)[k].description), line, 1);
                ++line;
            }
        }
        m_content->addWidget(group, row++, 0);
    }
    updateFormula();
}

// Fills two rows of m_content: the header at row and the box with inputs or buttons at row + 1.
// Needs m_category to be set, as the lookup depends on it.
void FormulaDialog::addVariableRows(String const& variable, int row)
{
    Buffer<Formula>* const list = formulasOf(m_category, variable);
    QString const symbol = Q(Formula::DisplayString(variable));
    auto* const header = new QLabel;
    header->setTextFormat(Qt::RichText);
    header->setFont(m_value_label->font());
    // With exactly one formula its title can name the variable; with several, each title goes
    // beside its own line instead. The title is escaped because the header is rich text, while the
    // symbol is inserted as it is.
    if (list != nullptr && list->size() == 1)
        header->setText(Q((*list)[0].title.translation()).toHtmlEscaped() + " (" + symbol + ")");
    else
        header->setText(symbol);
    m_content->addWidget(header, row, 0);

    auto* const group = new QGroupBox;
    auto* const grid = new QGridLayout(group);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 0);
    grid->setColumnStretch(2, 1);
    auto input = [this, variable](TranslatedString const& title, ConstPointer<Unit> const& unit, double value)
    {
        auto* const edit = new QCustomLineEdit;
        edit->setup<double>(title);
        if (unit)
            edit->setConstantUnit(unit, 255);
        // NaN stands for "no value known" and leaves the field empty.
        if (!std::isnan(value))
            edit->setUnitValue(value);
        QObject::connect(edit, &QCustomLineEdit::editedSignal, this,
                         [this, edit, variable]()
                         {
                             if (m_current == nullptr)
                                 return;
                             // Values are keyed by variable, not by line, so if a variable has
                             // several input lines the one edited last counts.
                             m_current->values[variable] = edit->getValue();
                             updateFormula();
                         });
        return edit;
    };
    if (list == nullptr)
    {
        // The file defines no formula for the variable: it can still be entered.
        grid->addWidget(input(TranslatedString(variable), ConstPointer<Unit>(), std::nan("")), 0, 1);
        m_content->addWidget(group, row + 1, 0);
        return;
    }
    for (std::uint32_t k = 0; k < list->size(); ++k)
    {
        Formula& formula = (*list)[k];
        if (list->size() > 1)
        {
            auto* const name = new QCustomLabel(formula.title);
            name->setTextFormat(Qt::PlainText);
            grid->addWidget(name, int(k), 0);
        }
        // A variable with a formula of its own is worked out on a separate page, so it gets a
        // button; one without gets an input field, prefilled with what solve() returns.
        if (!formula.formula.isEmpty())
        {
            auto* const open = new Button(formula.title, String(),
                                          [this, variable, k](Button*)
                                          {
                                              // The category is read when the click is handled.
                                              openLater(
                                                  [this, category = m_category, variable, k]()
                                                  {
                                                      Buffer<Formula>* const again = formulasOf(category, variable);
                                                      if (again != nullptr && k < again->size())
                                                          pushFormula((*again)[k]);
                                                  });
                                          });
            open->setButtonState(Button::e_text_beside_icon_framed);
            grid->addWidget(open, int(k), 1);
        }
        else
            grid->addWidget(input(formula.title, formula.unit, formula.solve()), int(k), 1);
        QLabel* const description = PlainLabel(formula.description);
        description->setWordWrap(true);
        description->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        grid->addWidget(description, int(k), 2);
    }
    m_content->addWidget(group, row + 1, 0);
}

// Builds the page without touching m_stack, so it serves both pushFormula and popFormula.
// m_category must be set before the variable rows are added, and m_current before updateFormula.
void FormulaDialog::setupForFormula(Formula& formula)
{
    clearLayout();
    m_current = &formula;
    m_category = formula.group;
    int row = 0;
    for (String const& variable : formula.dependentVariables())
    {
        addVariableRows(variable, row);
        // Each variable takes two grid rows, so the second one starts at row 2 and the third at
        // row 4.
        row += 2;
    }
    m_formula_label->setText(Q(formula.displayFormula(false)));
    setWindowTitle(Q(formula.title.translation()));
    updateFormula();
}

// The last stack entry always stands for the page being shown; an empty stack means the root page.
void FormulaDialog::pushFormula(Formula& formula)
{
    m_stack.add(formula);
    setupForFormula(formula);
}

// Drops the current page and shows the one beneath it. After opening A and then B from it, the
// first Finish returns to A and the second to the root; with an empty stack nothing happens.
void FormulaDialog::popFormula()
{
    if (m_stack.isEmpty())
        return;
    m_stack.removeAt(m_stack.size() - 1);
    if (m_stack.isEmpty())
        setupForRoot();
    else
        setupForFormula(m_stack[m_stack.size() - 1]);
}

// Called after every page change and every edit. Without a current formula it stops once the
// visibility is handled, leaving the label texts alone.
void FormulaDialog::updateFormula()
{
    // Only a change of visibility animates: a shown Finish never shrinks back while values are typed.
    bool const visible = m_current != nullptr;
    // The condition holds only for a widget in the wrong state: hidden while it should be shown,
    // or shown while it should be hidden.
    for (QWidget* widget : {static_cast<QWidget*>(m_formula_label), static_cast<QWidget*>(m_value_label),
                            static_cast<QWidget*>(m_finish)})
        if (widget->isHidden() == visible)
            ResizeVisibleAnimation::run(widget, visible, true, -1, 0);
    if (!visible)
        return;
    String line = m_current->displayFormula(true);
    double const value = m_current->solve();
    // The result is appended only if the formula can be solved; while solve() gives NaN, the line
    // shows just the formula.
    if (!std::isnan(value))
    {
        String number;
        StringStream<double>::toString(value, number);
        number.formatNumberString(3);
        line += "=" + number;
    }
    // If the line is no different from the bare formula already in m_formula_label, the second
    // label stays empty rather than repeating it.
    m_value_label->setText(line == m_current->displayFormula(false) ? QString() : Q(line));
}

// Half the screen in each direction, for example 960 by 540 on a 1920 by 1080 screen; falls back
// to Qt's own hint when no screen is found.
QSize FormulaDialog::sizeHint() const
{
    QScreen const* const screen = QTTools::ScreenForWidget(this);
    if (screen == nullptr)
        return QWidget::sizeHint();
    QRect const area = screen->geometry();
    return QSize(int(area.width() / 2.0), int(area.height() / 2.0));
}
} // namespace KALTO
