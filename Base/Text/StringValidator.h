#pragma once

namespace KALTO
{
class String;
struct TypeInfo;

/// Checks typed text against the expression of its type, or against a given expression. Every call compiles
/// its expression: meant for single edits, not for bulk checking.
class StringValidator
{
  public:
    /// The expression for a type: only a plain numeric scalar (no components, fourth flag clear) has one,
    /// by component size and the unsigned and floating-point flags; everything else gives ".*".
    static char const* regex(TypeInfo const& type);
    /// Whether the whole text matches regex(type).
    static bool isValid(char const* text, TypeInfo const& type);
    static bool isValid(String const& text, TypeInfo const& type);
    /// Whether the expression matches, completely, a part of the text: the count units from start when count
    /// is below the text's length, else everything from start. Positions count UTF-16 units. A text longer
    /// (in bytes) than maxLength is not checked and passes; so does an expression that does not compile.
    static bool checkRegex(String const& text, String const& expression, unsigned int start, unsigned int count,
                           unsigned int maxLength);
};
} // namespace KALTO
