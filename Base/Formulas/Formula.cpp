/*
 * Turns the text of a formula into a value or into rich text. For a value, the given values
 * replace the bracketed references, StatementParser makes an Equation of the resulting text, and
 * that is evaluated; nothing is cached, so a changed formula or value counts at the next call.
 * Rich text comes from one pass over the characters, followed by replacements whose order matters.
 */
#include "Base/Formulas/Formula.h"

#include "Base/Formulas/StatementParser.h"

#include <utility>

namespace KALTO
{
namespace
{
// Letters, digits and square brackets are not among these, so a subscript runs on through them: in
// "v_ab+1" it covers "ab" and ends before the '+'.
bool EndsMarkup(char c)
{
    return c == '\n' || c == ' ' || c == '%' || c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '/' ||
           c == '^';
}

// Closing tags are written with a backslash first, so that the replacement of '/' by '÷' leaves them alone;
// the last replacement turns the backslash into the slash.
constexpr char const* CloseSub = "<\\sub>";
constexpr char const* CloseSup = "<\\sup>";
} // namespace

Formula::Formula(Formula&& other) noexcept
    : title(std::move(other.title)), name(std::move(other.name)), description(std::move(other.description)),
      group(std::move(other.group)), formula(std::move(other.formula)), category(other.category), unit(other.unit),
      values(std::move(other.values))
{
    other.values.clear();
}

Formula& Formula::operator=(Formula&& other) noexcept
{
    // Without this test, assigning a formula to itself would clear its own values below.
    if (this != &other)
    {
        title = std::move(other.title);
        name = std::move(other.name);
        description = std::move(other.description);
        group = std::move(other.group);
        formula = std::move(other.formula);
        category = other.category;
        unit = other.unit;
        values = std::move(other.values);
        other.values.clear();
    }
    return *this;
}

Buffer<String> Formula::dependentVariables() const
{
    Buffer<String> names;
    bool inside = false;
    for (char c : formula)
    {
        // A '[' starts a new name even inside an open one, so there is a last name to append to
        // whenever inside is set. "[m]*[v]+[m]" gives m, v, m, and "[]" gives an empty name.
        if (c == '[')
        {
            names.add(String());
            inside = true;
        }
        else if (c == ']')
            inside = false;
        else if (inside)
            names.last().append(c);
    }
    return names;
}

String Formula::DisplayString(String const& text)
{
    String result;
    result.ensureCapacity(text.size() + 16);
    bool subscript = false;
    bool superscript = false;
    for (char c : text)
    {
        if (!subscript && c == '_')
        {
            result.append("<sub>");
            subscript = true;
        }
        else if (!superscript && c == '^')
        {
            // The subscript ends before the superscript starts, so they stand side by side instead
            // of nested. In "x_1^2/3" the '^' ends the subscript 1, and the '/' ends the
            // superscript 2 and later becomes ÷.
            if (subscript)
            {
                result.append(CloseSub);
                subscript = false;
            }
            result.append("<sup>");
            superscript = true;
        }
        else if ((subscript || superscript) && EndsMarkup(c))
        {
            // One mark-up ends per terminator, the subscript first.
            if (subscript)
            {
                result.append(CloseSub);
                subscript = false;
            }
            else
            {
                result.append(CloseSup);
                superscript = false;
            }
            result.append(c);
        }
        else if (c == '<')
            result.append("&lt;");
        else if (c == '>')
            result.append("&gt;");
        else if (c == '&')
            result.append("&amp;");
        else
            result.append(c);
    }
    if (subscript)
        result.append(CloseSub);
    else if (superscript)
        result.append(CloseSup);

    result.replace(String("sqrt"), String("\u221A"));
    result.replace(String("["), String());
    result.replace(String("]"), String());
    result.replace(String("*"), String("\u00D7"));
    result.replace(String("/"), String("\u00F7"));
    result.replace(String("\\"), String("/"));
    return result;
}

String Formula::displayFormula(bool simplified) const
{
    return DisplayString(simplified ? simplifiedFormula() : formula);
}

String Formula::simplifiedFormula() const
{
    String result = formula;
    // The parentheses keep a given expression together: with "1+2" for a, "2*[a]" becomes
    // "2*(1+2)", which is 6 and not 4. A reference without a value keeps its brackets.
    for (auto const& [key, value] : values)
        result.replace("[" + key + "]", "(" + value + ")");
    return result;
}

Equation<double> Formula::equation() const
{
    return StatementParser::solve(simplifiedFormula());
}

double Formula::solve() const
{
    return equation().evaluate();
}
} // namespace KALTO
