#include "Base/Formulas/Equation.h"

#include <cmath>
#include <limits>
#include <utility>

namespace KALTO
{
namespace
{
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

bool IsGroupCode(std::uint64_t code)
{
    return code == '(' || code == 'c' || code == 's' || code == 't' || code == 'q';
}

// The join code of a group term: its value truncated to an integer, low 8 bits. fmod is exact, so this holds
// for every finite value; a value without integer part bits (infinite) gives a code outside the table.
unsigned JoinCode(double value)
{
    double const low = std::fmod(std::trunc(value), 256.0);
    if (std::isnan(low))
        return 0x100;
    return static_cast<unsigned>(low < 0 ? low + 256.0 : low);
}

double ApplyFunction(std::uint64_t code, double value)
{
    switch (code)
    {
    case 'c':
        return std::cos(value);
    case 's':
        return std::sin(value);
    case 't':
        return std::tan(value);
    case 'q':
        return std::sqrt(value);
    default:
        return value;
    }
}

// One level of the walk (the whole expression, or one group): operands are gathered by precedence into
// the sum of finished additive terms, the product of finished factors of the current term, and the
// current factor, which takes the powers.
struct Level
{
    double sum = 0.0;
    double product = 0.0;
    double factor = 0.0;
    char addOperator = '+';
    char mulOperator = '*';
    bool hasSum = false;
    bool hasProduct = false;
    std::uint64_t groupCode = 0; // the term that opened this group
    unsigned join = 0;

    explicit Level(double start) : factor(start) {}

    void finishFactor()
    {
        product = hasProduct ? Equation<double>::combine(product, mulOperator, factor) : factor;
        hasProduct = true;
    }

    void finishTerm()
    {
        finishFactor();
        sum = hasSum ? Equation<double>::combine(sum, addOperator, product) : product;
        hasSum = true;
        hasProduct = false;
    }

    void operand(std::uint64_t code, double value)
    {
        switch (code)
        {
        case '^':
            factor = std::pow(factor, value);
            break;
        case '*':
        case '/':
        case '%':
            finishFactor();
            mulOperator = static_cast<char>(code);
            factor = value;
            break;
        default: // 0, '+', '-'
            finishTerm();
            addOperator = code == '-' ? '-' : '+';
            factor = value;
            break;
        }
    }

    // Everything so far is dropped; the value is the first operand of what follows.
    void replace(double value)
    {
        hasSum = false;
        hasProduct = false;
        factor = value;
    }

    void joinGroup(unsigned code, double group)
    {
        switch (code)
        {
        case '+':
        case '-':
        case '*':
        case '/':
        case '%':
        case '^':
            operand(code, group);
            break;
        default:
            replace(code > 0xFF ? NaN : Equation<double>::combine(value(), static_cast<std::uint8_t>(code), group));
            break;
        }
    }

    double value() const
    {
        Level copy = *this;
        copy.finishTerm();
        return copy.sum;
    }
};
} // namespace

Equation<double>::Equation(Equation&& other) noexcept
    : variables(std::move(other.variables)), namedValues(std::move(other.namedValues)), terms(std::move(other.terms))
{
    other.variables.clear();
    other.namedValues.clear();
    other.terms.clear();
}

Equation<double>& Equation<double>::operator=(Equation&& other) noexcept
{
    if (this != &other)
    {
        variables = std::move(other.variables);
        namedValues = std::move(other.namedValues);
        terms = std::move(other.terms);
        other.variables.clear();
        other.namedValues.clear();
        other.terms.clear();
    }
    return *this;
}

void Equation<double>::addTerm(char code, double value)
{
    terms.add(Term{static_cast<unsigned char>(code), value});
}

void Equation<double>::addVariable(char code, String const& name)
{
    positions(name).add(terms.size());
    addTerm(code, NaN);
}

Buffer<std::uint32_t>& Equation<double>::positions(String const& name)
{
    return variables[name];
}

double Equation<double>::evaluate() const
{
    std::uint32_t index = 0;
    double const result = evaluate(0.0, index);
    return index == terms.size() ? result : NaN;
}

double Equation<double>::evaluate(double start, std::uint32_t& index) const
{
    // Groups are kept on an explicit stack, so deep nesting cannot exhaust the call stack.
    Buffer<Level> levels;
    levels.add(Level(start));
    for (; index < terms.size(); ++index)
    {
        Term const& term = terms[index];
        if (std::isnan(term.value))
            return NaN;
        Level& level = levels.last();
        if (IsGroupCode(term.code))
        {
            Level group(0.0);
            group.groupCode = term.code;
            group.join = JoinCode(term.value);
            levels.add(group);
        }
        else if (term.code == ')')
        {
            if (levels.size() == 1)
                return level.value();
            double const result = ApplyFunction(level.groupCode, level.value());
            unsigned const join = level.join;
            levels.removeLast();
            levels.last().joinGroup(join, result);
        }
        else if (term.code == 0 || term.code == '+' || term.code == '-' || term.code == '*' || term.code == '/' ||
                 term.code == '%' || term.code == '^')
        {
            level.operand(term.code, term.value);
        }
        // Any other code is skipped.
    }
    // A group that was never closed has no value.
    return levels.size() == 1 ? levels.first().value() : NaN;
}

double Equation<double>::combine(double result, std::uint8_t join, double group)
{
    switch (join)
    {
    case 0:
        return group;
    case '+':
        return result + group;
    case '-':
        return result - group;
    case '*':
        return result * group;
    case '/':
        return result / group;
    case '%':
        return std::fmod(result, group);
    case '^':
        return std::pow(result, group);
    case 'c':
    case 's':
    case 't':
    case 'q':
        return ApplyFunction(join, group);
    default:
        return NaN;
    }
}
} // namespace KALTO
