#pragma once

namespace KALTO
{
struct TypeInfo;

/// The expression that text typed for a value of a run-time type must match.
class TypeInfoRegex
{
  public:
    /// Vectors of two or more components, colours and non-numbers accept any text (".*"); booleans take the
    /// bool expression; numbers the integer expression of their width and sign, or the floating-point one.
    /// The text has static lifetime.
    static char const* ValidRegex(TypeInfo const& type);
};
} // namespace KALTO
