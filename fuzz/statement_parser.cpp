// Parses the input as an expression and evaluates it, reads a number at every position, and shows it as rich
// text. A byte 0x01 splits the input: the part after it is given as the value of the first referenced name.
// Checks that every walk ends inside the term list and that variable positions name value-less terms.
#include "Base/Formulas/Formula.h"
#include "Base/Formulas/StatementParser.h"
#include "Base/Text/StringStream.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 100000)
        return 0;
    char const* const bytes = reinterpret_cast<char const*>(data);
    char const* const split = static_cast<char const*>(std::memchr(bytes, 1, size));
    std::size_t const textSize = split ? std::size_t(split - bytes) : size;
    String const text(bytes, static_cast<unsigned int>(textSize));

    Equation<double> const equation = StatementParser::solve(text);
    for (Equation<double>::Term const& term : equation.terms)
        if (term.code > 0xFF)
            std::abort();
    for (auto const& [name, positions] : equation.variables)
        for (std::uint32_t position : positions)
            if (position >= equation.terms.size() || !std::isnan(equation.terms[position].value))
                std::abort();
    double const value = equation.evaluate();
    (void)value;
    for (std::uint32_t start = 0; start <= equation.terms.size() && start < 64; ++start)
    {
        std::uint32_t index = start;
        equation.evaluate(1.0, index);
        if (index > equation.terms.size())
            std::abort();
    }

    for (unsigned int position = 0; position < text.size(); ++position)
    {
        char const* end = nullptr;
        StringStream<double>::Parse(text.c_str() + position, &end, std::numeric_limits<double>::quiet_NaN());
        if (end < text.c_str() + position || end > text.c_str() + text.size())
            std::abort();
    }

    Formula formula;
    formula.formula = text;
    Buffer<String> const names = formula.dependentVariables();
    if (split && !names.isEmpty())
        formula.values[names.first()] = String(split + 1, static_cast<unsigned int>(size - textSize - 1));
    formula.solve();
    Formula::DisplayString(text);
    formula.displayFormula(true);
    return 0;
}
