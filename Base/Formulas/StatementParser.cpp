/*
 * Cuts an expression into terms in one left-to-right pass, evaluating nothing. solve starts calc
 * at position 0 with an empty equation; calc looks at the character at the position, appends a
 * term or variable where one begins, and moves on. Between tokens the only memory is the pending
 * operator, which goes out with the next term; 0 means that none is waiting.
 */
#include "Base/Formulas/StatementParser.h"

#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"

#include <cstring>
#include <limits>

namespace KALTO
{
namespace
{
bool IsOperator(char c)
{
    return c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == '^';
}

// An opening parenthesis ends a name too, so "f(2)" gives the variable f followed by a group.
bool EndsName(char c)
{
    return c == '\n' || c == ' ' || c == '(' || c == ')' || IsOperator(c);
}

// The code of a function opening at `p` ("cos(", "sin(", "sqrt(", "tan("), 0 when there is none; `length`
// receives its length. `remaining` is the number of characters from `p` to the end of the text.
char FunctionOpening(char const* p, std::uint32_t remaining, std::uint32_t& length)
{
    struct Opening
    {
        char const* text;
        std::uint32_t length;
        char code;
    };
    static constexpr Opening Openings[] = {{"cos(", 4, 'c'}, {"sin(", 4, 's'}, {"sqrt(", 5, 'q'}, {"tan(", 4, 't'}};
    for (Opening const& opening : Openings)
    {
        // The length is compared first so that memcmp stays within the text.
        if (remaining >= opening.length && std::memcmp(p, opening.text, opening.length) == 0)
        {
            length = opening.length;
            return opening.code;
        }
    }
    return 0;
}
} // namespace

Equation<double> StatementParser::solve(String const& text)
{
    Equation<double> equation;
    std::uint32_t position = 0;
    calc(position, text, equation);
    return equation;
}

void StatementParser::calc(std::uint32_t& position, String const& text, Equation<double>& equation)
{
    char const* const begin = text.c_str();
    std::uint32_t const size = text.size();
    char pending = 0;
    while (position < size)
    {
        char const c = begin[position];
        // A '-' is a sign only while an operator waits: "5*-3" gives the term -3 with '*', but in
        // "5-3" nothing waits after the 5, so the '-' becomes the operator of 3.
        if ((c == '-' && pending != 0) || (c >= '0' && c <= '9') || c == '.')
        {
            char const* end = nullptr;
            double const value =
                StringStream<double>::Parse(begin + position, &end, std::numeric_limits<double>::quiet_NaN());
            equation.addTerm(pending, value);
            // The reader stops at the terminating zero at the latest; it always takes the first character.
            position = static_cast<std::uint32_t>(end - begin);
            pending = 0;
        }
        else if (c == '\t' || c == '\n' || c == ' ')
        {
            ++position;
        }
        else if (IsOperator(c))
        {
            pending = c;
            ++position;
        }
        else if (c == '(')
        {
            // The parenthesis takes the place of the operator in the term, so the operator travels
            // as the value: "2*(3" appends 2, then '(' with the character code of '*', then 3 with
            // the '+' set here.
            equation.addTerm('(', static_cast<unsigned char>(pending));
            pending = '+';
            ++position;
        }
        else if (c == ')')
        {
            equation.addTerm(')', static_cast<unsigned char>(pending));
            pending = '*';
            ++position;
        }
        else
        {
            std::uint32_t length = 0;
            if (char const code = FunctionOpening(begin + position, size - position, length))
            {
                equation.addTerm(code, static_cast<unsigned char>(pending));
                pending = '+';
                position += length;
                continue;
            }
            // Taking the first character untested makes every name at least one long, so the loop
            // moves on.
            std::uint32_t nameEnd = position + 1;
            while (nameEnd < size && !EndsName(begin[nameEnd]))
                ++nameEnd;
            equation.addVariable(pending, String(begin + position, nameEnd - position));
            pending = 0;
            position = nameEnd;
        }
    }
}
} // namespace KALTO
