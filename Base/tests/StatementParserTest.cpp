/*
 * Checks how StatementParser::solve turns formula text into a flat list of terms, each an operator
 * character with a value. Nothing is calculated: groups and functions stay in the list as opening
 * and closing terms, and a variable is a NaN term whose position is stored under its name. Terms()
 * reduces a result to comparable pairs, while tests of names and positions read the Equation
 * itself.
 */
#include "Base/Formulas/StatementParser.h"

#include "Base/Text/String.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <vector>

using namespace KALTO;

namespace
{
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct T
{
    char code;
    double value;

    // NaN never equals itself, so two NaN values are matched explicitly. The sign bit is compared
    // as well, which keeps -0 apart from 0.
    bool operator==(T const& other) const
    {
        return code == other.code && (value == other.value || (std::isnan(value) && std::isnan(other.value))) &&
               std::signbit(value) == std::signbit(other.value);
    }
};

// Lets gtest print readable failures; code 0, meaning no operator, is shown as the character 0.
std::ostream& operator<<(std::ostream& out, T const& term)
{
    return out << "(" << (term.code ? term.code : '0') << ", " << term.value << ")";
}

std::vector<T> Terms(char const* text)
{
    Equation<double> const equation = StatementParser::solve(String(text));
    std::vector<T> terms;
    for (Equation<double>::Term const& term : equation.terms)
    {
        // Checked before the cast to char, which would otherwise drop higher bits unnoticed.
        EXPECT_LT(term.code, 256u) << "the code is one character; the other bits stay zero";
        terms.push_back({static_cast<char>(term.code), term.value});
    }
    return terms;
}

using Terms_ = std::vector<T>;
} // namespace

// A first term has code 0, but a leading minus becomes its code and leaves the value positive.
// After another operator the minus goes into the value: "2*-3" gives '*' with -3. A plus there
// replaces the operator, so "3*+5" adds. A lone full stop reads as 0, and an operator at the end
// adds no term.
TEST(StatementParser, OperatorsAndSigns)
{
    EXPECT_EQ(Terms_({{0, 1}, {'+', 2}, {'*', 3}}), Terms("1+2*3"));
    EXPECT_EQ(Terms_({{0, 2}, {'*', -3}}), Terms("2*-3"));
    EXPECT_EQ(Terms_({{0, 2}, {'-', 3}}), Terms("2-3"));
    EXPECT_EQ(Terms_({{'-', 3}}), Terms("-3"));
    EXPECT_EQ(Terms_({{0, 3}, {'+', 5}}), Terms("3*+5"));
    EXPECT_EQ(Terms_({{'-', 0.5}}), Terms("-.5"));
    EXPECT_EQ(Terms_({{0, 2}, {'^', -0.5}}), Terms(" 2 ^\t-.5\n"));
    EXPECT_EQ(Terms_({{0, 0.025}, {'/', 1000}, {'%', 5}}), Terms("2.5E-2/1e3%5."));
    EXPECT_EQ(Terms_({{0, 1}}), Terms("1+"));
    EXPECT_EQ(Terms_({}), Terms(""));
    EXPECT_EQ(Terms_({}), Terms(" \t\n"));
    EXPECT_EQ(Terms_({{0, 0}, {'+', 0}}), Terms(". + ."));
}

// An opening term keeps the operator before it as its value: in "2*(3+4)" the '(' holds '*'. The
// first term inside gets '+'. After a closing bracket a missing operator counts as '*', so "(2)3"
// multiplies. The letters q, s, c and t open sqrt, sin, cos and tan.
TEST(StatementParser, GroupsAndFunctions)
{
    EXPECT_EQ(Terms_({{0, 2}, {'(', '*'}, {'+', 3}, {'+', 4}, {')', 0}}), Terms("2*(3+4)"));
    EXPECT_EQ(Terms_({{'(', 0}, {'+', 2}, {')', 0}, {'(', '*'}, {'+', 3}, {')', 0}}), Terms("(2)(3)"));
    EXPECT_EQ(Terms_({{'(', 0}, {'+', 2}, {')', 0}, {'*', 3}}), Terms("(2)3"));
    EXPECT_EQ(Terms_({{'q', 0}, {'+', 4}, {')', 0}}), Terms("sqrt(4)"));
    EXPECT_EQ(Terms_({{0, 1}, {'c', '-'}, {'+', 0}, {')', 0}, {'t', '*'}, {'s', '+'}, {'+', 1}, {')', 0}, {')', '*'}}),
              Terms("1-cos(0)tan(sin(1))"));
    EXPECT_EQ(Terms_({{0, 2}, {')', '+'}}), Terms("2+)"));

    // The space separates the name from its bracket, so sin is a variable here and the bracket an
    // ordinary group.
    Equation<double> const spaced = StatementParser::solve(String("sin (1)"));
    ASSERT_EQ(4u, spaced.terms.size());
    EXPECT_EQ(0u, spaced.terms[0].code);
    EXPECT_TRUE(std::isnan(spaced.terms[0].value));
    EXPECT_EQ(1u, spaced.variables.count(String("sin")));
    // Function names are lower case; SIN becomes a variable followed by a group.
    EXPECT_EQ(Terms_({{0, NaN}, {'(', 0}, {'+', 1}, {')', 0}}), Terms("SIN(1)"));
    EXPECT_EQ(1u, StatementParser::solve(String("SIN(1)")).variables.count(String("SIN")));
    // A name that merely ends in "cos(" is a variable; an opening cut by the end of the text is a name.
    EXPECT_EQ(1u, StatementParser::solve(String("acos(1)")).variables.count(String("acos")));
    EXPECT_EQ(1u, StatementParser::solve(String("sqrt")).variables.count(String("sqrt")));
}

TEST(StatementParser, VariablesAndTheirPositions)
{
    // Not const, because positions() adds an empty entry for an unknown name. The size is
    // therefore checked before that happens.
    Equation<double> equation = StatementParser::solve(String("[a]*[a]+[b_1]"));
    EXPECT_EQ(Terms_({{0, NaN}, {'*', NaN}, {'+', NaN}}), Terms("[a]*[a]+[b_1]"));
    ASSERT_EQ(2u, equation.variables.size());
    // Positions count terms, not characters: [a] is terms 0 and 1, [b_1] is term 2.
    Buffer<std::uint32_t> const& a = equation.positions(String("[a]"));
    ASSERT_EQ(2u, a.size());
    EXPECT_EQ(0u, a[0]);
    EXPECT_EQ(1u, a[1]);
    EXPECT_EQ(2u, equation.positions(String("[b_1]"))[0]);
    EXPECT_TRUE(equation.positions(String("unknown")).isEmpty()); // created empty on request
    EXPECT_TRUE(equation.namedValues.empty());

    // Digits, full stops, tabs, brackets and carriage returns belong to names; spaces end them.
    EXPECT_EQ(1u, StatementParser::solve(String("x\t+1")).variables.count(String("x\t")));
    // Only the line feed separates here, so each carriage return becomes a variable named "\r".
    Equation<double> const crlf = StatementParser::solve(String("1\r\n+2\r\n"));
    EXPECT_EQ(Terms_({{0, 1}, {0, NaN}, {'+', 2}, {0, NaN}}), Terms("1\r\n+2\r\n"));
    EXPECT_EQ(2u, crlf.variables.at(String("\r")).size());
    EXPECT_EQ(1u, StatementParser::solve(String("a.b2[c] 1")).variables.count(String("a.b2[c]")));
    EXPECT_EQ(1u, StatementParser::solve(String("\xc3\xa9t\xc3\xa9")).variables.count(String("\xc3\xa9t\xc3\xa9")));
}

// Input that cannot be read as a number raises no error; it yields NaN terms or splits into
// further terms.
TEST(StatementParser, UnreadableAndLongNumbers)
{
    // A minus sign after an operator that no digit follows gives a term without value; the walk goes on
    // after the sign.
    Equation<double> const equation = StatementParser::solve(String("2*-x"));
    EXPECT_EQ(Terms_({{0, 2}, {'*', NaN}, {0, NaN}}), Terms("2*-x"));
    EXPECT_EQ(1u, equation.variables.count(String("x")));
    EXPECT_EQ(Terms_({{0, 2}, {'-', NaN}}), Terms("2--"));

    // Integer parts of any length are read whole and correctly rounded.
    EXPECT_EQ(Terms_({{0, 123456789012345678901.0}, {'+', 1}}), Terms("123456789012345678901+1"));
    // This is 2^64 - 1, the largest 64-bit integer; the value above is past that range, so both
    // must be read as doubles.
    EXPECT_EQ(Terms_({{0, 18446744073709551615.0}}), Terms("18446744073709551615"));

    // Exponents: a marker without digits keeps the mantissa; the rest of the text goes on as usual.
    EXPECT_EQ(Terms_({{0, 2}, {0, NaN}}), Terms("2ex"));
    // The marker and its sign are consumed, so 1 follows as a separate term with code 0.
    EXPECT_EQ(Terms_({{0, 2}, {0, 1}}), Terms("2e+ 1"));
    EXPECT_EQ(Terms_({{0, std::numeric_limits<double>::infinity()}, {0, 9}}), Terms("1e99999"));
    EXPECT_EQ(Terms_({{0, 1e12}, {0, 2}}), Terms("1e000012"));
}

TEST(StatementParser, EquationMovesLeaveTheSourceEmpty)
{
    Equation<double> source = StatementParser::solve(String("[a]+1"));
    Equation<double> moved(std::move(source));
    EXPECT_EQ(2u, moved.terms.size());
    EXPECT_EQ(1u, moved.variables.size());
    EXPECT_TRUE(source.terms.isEmpty());
    EXPECT_TRUE(source.variables.empty());

    Equation<double> assigned;
    // An existing term shows that move assignment replaces the old content: 2 terms are expected
    // afterwards, not 3.
    assigned.addTerm('+', 1);
    assigned = std::move(moved);
    EXPECT_EQ(2u, assigned.terms.size());
    EXPECT_TRUE(moved.terms.isEmpty());
    EXPECT_TRUE(moved.variables.empty());
}
