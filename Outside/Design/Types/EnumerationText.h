#pragma once
#include <cstdint>
#include <span>

namespace KALTO
{
class String;
class TranslatedString;

/// The text forms shared by the enumerations of the design library: each named value has a snake_case name
/// and an English display text; values without a name are written as their decimal number.
///
/// Reading takes a name in any case or a decimal number (the whole text) within the enumeration's range;
/// any other text leaves the value as it was.
class EnumerationText
{
  public:
    struct Name
    {
        std::int64_t value;
        char const* name;
        char const* display;
    };
    using Names = std::span<Name const>;

    EnumerationText() = delete;

    /// Appends the value's name, or its decimal number when it has none.
    static void Append(Names names, std::int64_t value, String& text);
    /// True and the value set when the text names a value or is a number from `lowest` to `highest`.
    [[nodiscard]] static bool Read(Names names, String const& text, std::int64_t lowest, std::int64_t highest,
                                   std::int64_t& value);
    /// The translated display text of a named value; any other value leaves the display text unchanged.
    static void Display(Names names, std::int64_t value, TranslatedString& display);
    /// The entry of a named value; null when the value has no name.
    [[nodiscard]] static Name const* Find(Names names, std::int64_t value);
};
} // namespace KALTO
