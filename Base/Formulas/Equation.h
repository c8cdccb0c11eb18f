#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Text/String.h"

#include <cstdint>

namespace KALTO
{
template <class T> class Equation;

/// An arithmetic expression as a flat list of terms, in the order of its text. A term is an operator code and
/// a number: 0 or one of + - * / % ^ applies the number as an operand (0 adds it); '(' opens a group and 'c',
/// 's', 't', 'q' open a group whose result passes through cos, sin, tan or sqrt, their number being the code
/// of the operator that joins the group's result (0 when none); ')' closes a group. A NaN number stands for a
/// variable that has no value.
template <> class Equation<double>
{
  public:
    struct Term
    {
        std::uint64_t code = 0; // an 8-bit operator character; the other bits are zero
        double value = 0.0;
    };

    /// For each variable name, the indices of its terms in order of appearance.
    Dictionary<String, Buffer<std::uint32_t>> variables;
    /// Values by name; nothing here fills it.
    Dictionary<String, double> namedValues;
    Buffer<Term> terms;

    Equation() = default;
    Equation(Equation const&) = default;
    Equation& operator=(Equation const&) = default;
    /// Takes the terms and dictionaries over and leaves `other` empty.
    Equation(Equation&& other) noexcept;
    Equation& operator=(Equation&& other) noexcept;

    void addTerm(char code, double value);
    /// Records the variable's position under its name, then appends the term (code, NaN).
    void addVariable(char code, String const& name);
    /// The positions of a name, created empty when the name is not yet known.
    Buffer<std::uint32_t>& positions(String const& name);

    /// The value of the whole term list with a start value of 0; NaN unless the walk ends exactly at the end of
    /// the list (a ')' without an open group stops it early), when a group is never closed, or when a term has
    /// no value. No terms give 0.
    double evaluate() const;
    /// Evaluates from `index` with `start` as the first operand, until a ')' at this level, a term without a
    /// value (the result is then NaN) or the end of the list; `index` is left on the term where it stopped.
    /// Operators take the usual precedence, ^ above * / % above + -, and apply left to right within a level;
    /// a group is one operand, joined by its join code at that operator's level. Join code 0 makes the group's
    /// result replace everything before it, as do 'c', 's', 't' and 'q', which pass it through their function
    /// again; any other join code gives NaN.
    double evaluate(double start, std::uint32_t& index) const;
    /// Joins a group's result to the running result by a join code (see `evaluate`).
    static double combine(double result, std::uint8_t join, double group);
};

KALTO_RELOCATABLE(Equation<double>);
} // namespace KALTO
