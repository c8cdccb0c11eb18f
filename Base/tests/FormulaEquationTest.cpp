#include "Base/Formulas/Equation.h"
#include "Base/Formulas/StatementParser.h"
#include "Base/Text/String.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace KALTO;

namespace
{
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

double Evaluate(char const* text)
{
    return StatementParser::solve(String(text)).evaluate();
}

Equation<double> Terms(std::initializer_list<Equation<double>::Term> terms)
{
    Equation<double> equation;
    for (Equation<double>::Term const& term : terms)
        equation.addTerm(static_cast<char>(term.code), term.value);
    return equation;
}

struct Case
{
    char const* text;
    double value;
};
} // namespace

TEST(FormulaEquation, OperatorPrecedence)
{
    for (Case const& c : {
             Case{"1+2*3", 7},    Case{"2+3^2", 11},   Case{"2^3", 8},     Case{"2*3+4", 10},
             Case{"10-4-3", 3},   Case{"2*3^2*2", 36}, Case{"2^3^2", 64}, // one level applies left to right
             Case{"100/10/5", 2}, Case{"7%4*2", 6},    Case{"1+7%4", 4},   Case{"2*3%4", 2},
             Case{"-2^2", -4}, // a leading minus subtracts from the start value
             Case{"2^-1", 0.5},   Case{"1-2+3", 2},    Case{"3*-2+1", -5}, Case{"1+2*3-4/2", 5},
             Case{"2 3", 5}, // operands without operator add
             Case{"2*3 4", 10},   Case{"*3", 0},
         })
        EXPECT_DOUBLE_EQ(c.value, Evaluate(c.text)) << c.text;
}

TEST(FormulaEquation, GroupsAreOneOperandAtTheirJoinLevel)
{
    for (Case const& c : {
             Case{"2*(3+4)", 14},
             Case{"(1+2)*3", 9},
             Case{"2+(3)^2", 11},
             Case{"2^(1+2)", 8},
             Case{"(2)(3)", 6},
             Case{"(2)3+1", 7},
             Case{"1+(2)3", 7},
             Case{"((1+2)*(3+4))", 21},
             Case{"sqrt(16)+1", 5},
             Case{"2*sqrt(9)^2", 18},
             Case{"cos(0)+sin(0)*5", 1},
             Case{"tan(0)", 0},
             Case{"3+2(5)", 5},    // join code 0: the group replaces what came before
             Case{"3+2(5)*2", 10}, // and is the first operand of what follows
             Case{"", 0},
             Case{"(4)", 4},
             Case{"()", 0},
         })
        EXPECT_DOUBLE_EQ(c.value, Evaluate(c.text)) << c.text;
}

TEST(FormulaEquation, MissingValuesAndUnbalancedGroupsGiveNaN)
{
    for (char const* text :
         {"[a]", "1+[a]*0", "2*(3+[b])", "sqrt([a])", "(1+2", "1)+2", "2+)", "((1)", "2*-x", "[a](3)", "([a])2(3)"})
        EXPECT_TRUE(std::isnan(Evaluate(text))) << text;

    // A term without value stops the walk on itself, also inside a group.
    Equation<double> const equation = StatementParser::solve(String("1+(2*[a])"));
    std::uint32_t index = 0;
    EXPECT_TRUE(std::isnan(equation.evaluate(0.0, index)));
    EXPECT_EQ(3u, index);

    // A ')' at the outer level ends the walk on it with the value so far.
    Equation<double> const early = StatementParser::solve(String("1+2)*3"));
    index = 0;
    EXPECT_EQ(3.0, early.evaluate(0.0, index));
    EXPECT_EQ(2u, index);
    EXPECT_TRUE(std::isnan(early.evaluate()));
}

TEST(FormulaEquation, IEEEArithmetic)
{
    EXPECT_EQ(Inf, Evaluate("1/0"));
    EXPECT_EQ(-Inf, Evaluate("-1/0"));
    EXPECT_TRUE(std::isnan(Evaluate("0/0")));
    EXPECT_TRUE(std::isnan(Evaluate("sqrt(-1)")));
    EXPECT_TRUE(std::isnan(Evaluate("5%0")));
    EXPECT_EQ(1.0, Evaluate("-7%4+4")); // the leading minus subtracts 7%4
    EXPECT_EQ(0.0, Evaluate("1e-400"));
}

TEST(FormulaEquation, HandBuiltTermsAndJoinCodes)
{
    // Start value and index: the walk continues from the given term with the start as first operand.
    Equation<double> const tail = Terms({{'+', 1}, {'*', 10}, {'+', 2}});
    std::uint32_t index = 1;
    EXPECT_EQ(52.0, tail.evaluate(5.0, index));
    EXPECT_EQ(3u, index);
    index = 7;
    EXPECT_EQ(5.0, tail.evaluate(5.0, index));
    EXPECT_EQ(7u, index);

    // Join codes are the group term's value truncated, low 8 bits.
    EXPECT_EQ(12.0, Terms({{0, 3}, {'(', '*' + 0.9}, {'+', 4}, {')', 0}}).evaluate());
    EXPECT_EQ(12.0, Terms({{0, 3}, {'(', '*' + 256.0 * 3}, {'+', 4}, {')', 0}}).evaluate());
    EXPECT_EQ(12.0, Terms({{0, 3}, {'(', '*' - 256.0}, {'+', 4}, {')', 0}}).evaluate());
    EXPECT_EQ(1.0, Terms({{0, 3}, {'(', 'c'}, {'+', 0}, {')', 0}}).evaluate()); // cos(0), old result dropped
    EXPECT_DOUBLE_EQ(std::cos(2.0), Terms({{0, 3}, {'(', 'c'}, {'+', 2}, {')', 0}}).evaluate());
    EXPECT_DOUBLE_EQ(2.0, Terms({{0, 3}, {'q', 'q'}, {'+', 16}, {')', 0}}).evaluate()); // sqrt(sqrt(16))
    EXPECT_EQ(4.0, Terms({{0, 3}, {'(', 1e300}, {'+', 4}, {')', 0}}).evaluate());       // low 8 bits 0: join 0
    for (double join : {double('x'), Inf, -Inf})
        EXPECT_TRUE(std::isnan(Terms({{0, 3}, {'(', join}, {'+', 4}, {')', 0}}).evaluate())) << join;
    // A group joined by an unknown code is NaN until a later group replaces the result.
    EXPECT_EQ(5.0, Terms({{'(', 'x'}, {')', 0}, {'(', 0}, {'+', 5}, {')', 0}}).evaluate());

    // Codes outside the table are skipped; a NaN in any term stops the walk.
    EXPECT_EQ(3.0, Terms({{0, 1}, {'?', 100}, {'+', 2}}).evaluate());
    EXPECT_TRUE(std::isnan(Terms({{0, 1}, {'?', NaN}, {'+', 2}}).evaluate()));
    Equation<double> wide;
    wide.terms.add({std::uint64_t(0x100) | '+', 7});
    wide.addTerm('+', 1);
    EXPECT_EQ(1.0, wide.evaluate());

    EXPECT_EQ(7.0, Equation<double>::combine(3, '+', 4));
    EXPECT_EQ(4.0, Equation<double>::combine(3, 0, 4));
    EXPECT_EQ(81.0, Equation<double>::combine(3, '^', 4));
    EXPECT_TRUE(std::isnan(Equation<double>::combine(3, '!', 4)));
}

TEST(FormulaEquation, DeepNestingNeedsNoCallStack)
{
    String text;
    for (int i = 0; i < 200000; ++i)
        text.append("(");
    text.append("1");
    for (int i = 0; i < 200000; ++i)
        text.append(")");
    EXPECT_EQ(1.0, StatementParser::solve(text).evaluate());
}
