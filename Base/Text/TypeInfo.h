#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;

/// Describes a value type known only at run time (table columns, option values, buffers): its sizes and a few
/// flags. A plain value; the fields are in their stored order.
///
/// Examples: a float is {4, 4, 0, number, floating point}; three floats {12, 4, 3, number, floating point};
/// an unsigned byte {1, 1, 0, number, unsigned}; the RGBA colour {4, 1, 4, colour}; an 84-byte record
/// {84, 84, 0} without flags.
struct TypeInfo
{
    /// Bytes of one whole value (all components of a vector).
    std::uint32_t size = 0;
    /// Bytes of one component: 1, 2, 4 or 8 for numbers, the whole size for a plain record.
    std::uint16_t componentSize = 0;
    /// Components of a vector type; 0 for a plain scalar.
    std::uint16_t componentCount = 0;
    bool isNumber = false;
    bool isUnsigned = false;
    /// A float (size 4) or a double (size 8).
    bool isFloat = false;
    /// When set, text for the type is not checked as a number.
    bool fourthFlag = false;
    bool fifthFlag = false;
    bool isColor = false;
    bool isBool = false;

    constexpr bool operator==(TypeInfo const&) const = default;
};

/// The ten fields joined by '^': the three sizes as unsigned numbers, then the seven flags as 'T' or 'F' (a
/// float is "4^4^0^T^F^T^F^F^F^F"). Text that does not split into exactly ten pieces leaves the value as it was.
template <> class StringStream<TypeInfo>
{
  public:
    static void toString(TypeInfo const& value, String& text);
    static void fromString(String const& text, TypeInfo& value);
    static char const* getValidRegex();
};
} // namespace KALTO
