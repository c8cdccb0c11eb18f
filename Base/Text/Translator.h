#pragma once
#include "Base/Text/String.h"

namespace KALTO
{
/// One language of the user interface. The translation id of an English text is made here,
/// so that source texts, the language files and the lookups agree on the keys.
class Translator
{
  public:
    /// The translation id of an English text: lower case, trimmed, and every character that
    /// would break an INI key line (space, ':', '=', '-', line breaks, tab, '.') spelt out.
    static String DefaultLabel(String const& english);
};
}  // namespace KALTO
