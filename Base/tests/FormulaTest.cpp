/*
 * Follows a Formula from its text to a number and to display mark-up. Names in square brackets are
 * looked up in values and replaced by their text in parentheses; the result is parsed into an
 * Equation and evaluated, with NaN for whatever cannot be computed. DisplayString takes a separate
 * path and turns the text into mark-up without evaluating it. Each test builds its own Formula, so
 * they share no state and can run in any order.
 */
#include "Base/Formulas/Formula.h"
#include "Base/Units/ScaledUnit.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
// A concrete unit for the copy and move test, which needs an object whose shared use can be
// counted.
struct Metre : ScaledUnit
{
    Metre() : ScaledUnit(String("meters"), TranslatedString("meters"), TranslatedString("m"), 1) {}
};

Formula MakeFormula(char const* text)
{
    Formula formula;
    formula.formula = text;
    return formula;
}

// The Formula is a temporary that may be gone before the loop body runs, so this works only while
// dependentVariables returns its list by value.
std::vector<std::string> Names(char const* text)
{
    std::vector<std::string> names;
    for (String const& name : MakeFormula(text).dependentVariables())
        names.emplace_back(name.c_str());
    return names;
}
} // namespace

TEST(Formula, DefaultsCopiesAndMoves)
{
    Formula empty;
    EXPECT_TRUE(empty.name.isEmpty());
    EXPECT_TRUE(empty.formula.isEmpty());
    EXPECT_EQ(UnitCategory::UNDEFINED, empty.category);
    EXPECT_TRUE(empty.unit.isNull());
    EXPECT_TRUE(empty.values.empty());

    Formula source;
    source.title = TranslatedString("Force");
    source.name = "F";
    source.group = "Mechanics";
    source.formula = "[m]*[a]";
    source.category = UnitCategory::FORCE;
    // The pointer takes over the new object with a count of 1. Each further Formula made from this
    // one adds a user, up to 4 below.
    source.unit = ConstPointer<Unit>(new Metre);
    source.values[String("m")] = String("2");

    Formula copy(source);
    EXPECT_EQ(String("F"), copy.name);
    EXPECT_EQ(2, source.unit.useCount());
    EXPECT_EQ(String("2"), copy.values.at(String("m")));
    // The dictionary is copied, not shared, so this change must not reach the source.
    copy.values[String("m")] = String("3");
    EXPECT_EQ(String("2"), source.values.at(String("m")));

    Formula moved(std::move(source));
    EXPECT_EQ(String("[m]*[a]"), moved.formula);
    EXPECT_EQ(UnitCategory::FORCE, moved.category);
    EXPECT_EQ(1u, moved.values.size());
    // A move takes the dictionary away but only shares the unit, so a moved-from Formula has lost
    // its values and still holds its unit and category.
    EXPECT_TRUE(source.values.empty());
    EXPECT_EQ(3, moved.unit.useCount()); // shared, not taken: the source keeps its unit
    EXPECT_EQ(moved.unit.get(), source.unit.get());
    EXPECT_EQ(UnitCategory::FORCE, source.category);

    Formula assigned;
    assigned = std::move(moved);
    EXPECT_EQ(String("F"), assigned.name);
    EXPECT_TRUE(moved.values.empty());
    EXPECT_EQ(4, assigned.unit.useCount());
    assigned = copy;
    EXPECT_EQ(String("3"), assigned.values.at(String("m")));
}

TEST(Formula, DependentVariables)
{
    // Repeated names are kept, in the order of the text; callers that need a set must remove the
    // duplicates.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "a"}), Names("[a]*[b]+[a]"));
    EXPECT_EQ((std::vector<std::string>{}), Names(""));
    EXPECT_EQ((std::vector<std::string>{}), Names("1+2"));
    EXPECT_EQ((std::vector<std::string>{"a"}), Names("[a"));
    EXPECT_EQ((std::vector<std::string>{"a+1"}), Names("[a+1"));
    // A second '[' ends the open name and starts the next. The "c" after the first ']' is outside
    // any bracket and gives no name.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Names("[a[b]c]"));
    EXPECT_EQ((std::vector<std::string>{"v_0", ""}), Names("[v_0]^2+[]"));
}

TEST(Formula, DisplayString)
{
    struct Case
    {
        char const* text;
        char const* display;
    };
    // Brackets are dropped. An operator or a space ends a subscript, but '=' does not, which gives
    // "g=m" in one. A second '^' closes the superscript and is shown as itself, while a second '_'
    // stays inside the subscript. A subscript within a superscript ends at the space, and the
    // superscript runs on.
    for (Case const& c : {
             Case{"a_1", "a<sub>1</sub>"},
             Case{"x^2+1", "x<sup>2</sup>+1"},
             Case{"v_0^2", "v<sub>0</sub><sup>2</sup>"},
             Case{"sqrt([a]*[b])", "\u221A(a\u00D7b)"},
             Case{"a/b", "a\u00F7b"},
             Case{"e^x^2", "e<sup>x</sup>^2"},
             Case{"x_ab c", "x<sub>ab</sub> c"},
             Case{"x_a_b", "x<sub>a_b</sub>"},
             Case{"x^a_b c", "x<sup>a<sub>b</sub> c</sup>"},
             Case{"a\\b", "a/b"},
             Case{"", ""},
             Case{"_", "<sub></sub>"},
             Case{"[F_g]=[m]*[g]", "F<sub>g=m</sub>\u00D7g"},
             // The text's own mark-up characters are shown, never taken as mark-up.
             Case{"<b>x</b>", "&lt;b&gt;x&lt;\u00F7b&gt;"},
             Case{"a&b_<i>", "a&amp;b<sub>&lt;i&gt;</sub>"},
         })
        EXPECT_EQ(String(c.display), Formula::DisplayString(String(c.text))) << c.text;
}

TEST(Formula, SubstitutionAndSolving)
{
    Formula formula = MakeFormula("[a]*[b]");
    formula.values[String("a")] = String("3");
    // [b] has no value yet, so its reference stays in the text and makes the result NaN.
    EXPECT_TRUE(std::isnan(formula.solve()));
    formula.values[String("b")] = String("4");
    EXPECT_EQ(String("(3)*(4)"), formula.simplifiedFormula());
    EXPECT_EQ(12.0, formula.solve());
    EXPECT_EQ(String("(3)\u00D7(4)"), formula.displayFormula(true));
    EXPECT_EQ(String("a\u00D7b"), formula.displayFormula(false));
    // The '*' has no term of its own: it is kept in the opening term of the second group, so the
    // count is two times opening, number and closing.
    EXPECT_EQ(6u, formula.equation().terms.size()); // two groups of one number

    formula.values[String("c")] = String("100"); // not referenced: changes nothing
    EXPECT_EQ(String("(3)*(4)"), formula.simplifiedFormula());

    // A value may be an expression; it is put in as one group.
    formula.values[String("a")] = String("1+2");
    // The parentheses keep the value together: (1+2)*(4) is 12, while 1+2*4 would be 9.
    EXPECT_EQ(String("(1+2)*(4)"), formula.simplifiedFormula());
    EXPECT_EQ(12.0, formula.solve());

    EXPECT_EQ(7.0, MakeFormula("1+2*3").solve());
    EXPECT_EQ(11.0, MakeFormula("2+3^2").solve());
    EXPECT_EQ(8.0, MakeFormula("2^3").solve());
    // An empty formula is 0, not NaN; the unbalanced and unresolved ones below are NaN.
    EXPECT_EQ(0.0, MakeFormula("").solve());
    EXPECT_TRUE(std::isnan(MakeFormula("(1+2").solve()));
    EXPECT_TRUE(std::isnan(MakeFormula("1)+2").solve()));
    EXPECT_TRUE(std::isnan(MakeFormula("[x]").solve()));
    EXPECT_DOUBLE_EQ(5.0, MakeFormula("sqrt(3^2+4^2)").solve());
}

TEST(Formula, ReferencesInsideGivenValues)
{
    // Each entry is applied once; a reference that a value brings in is replaced only when its own entry
    // comes later in the dictionary's order.
    Formula formula = MakeFormula("[a]");
    formula.values[String("a")] = String("[b]+1");
    formula.values[String("b")] = String("2");
    String const simplified = formula.simplifiedFormula();
    // The dictionary's order is asked for, not assumed. With "b" first its entry finds nothing in
    // "[a]", and the later "([b]+1)" stays unresolved. With "a" first, "b" still follows and gives
    // "((2)+1)", which is 3.
    bool bFirst = formula.values.begin()->first == String("b");
    EXPECT_EQ(String(bFirst ? "([b]+1)" : "((2)+1)"), simplified);
    if (bFirst)
        EXPECT_TRUE(std::isnan(formula.solve()));
    else
        EXPECT_EQ(3.0, formula.solve());
}
