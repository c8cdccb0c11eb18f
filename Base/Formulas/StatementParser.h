#pragma once
#include "Base/Formulas/Equation.h"

#include <cstdint>

namespace KALTO
{
class String;

/// Turns the text of an arithmetic expression into the term list of an `Equation<double>`, without doing any
/// arithmetic. Numbers are read with `StringStream<double>::Parse`; + - * / % ^ set the operator of the next
/// operand (the last of several counts, but a '-' after an operator starts a negative number); '(' and the
/// openings "cos(", "sin(", "tan(" and "sqrt(" open groups and ')' closes them (a closing parenthesis followed
/// directly by an operand multiplies it); tabs, line feeds and spaces are skipped; any other character starts
/// a variable name, which runs to the next line feed, space, % ( ) * + - / or ^. No text is an error: what is
/// not an expression becomes variables without a value.
class StatementParser
{
  public:
    static Equation<double> solve(String const& text);

  private:
    /// Appends the terms of `text` from `position` to its end; `position` ends past the end of the text.
    static void calc(std::uint32_t& position, String const& text, Equation<double>& equation);
};
} // namespace KALTO
