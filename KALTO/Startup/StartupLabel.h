#pragma once
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"

namespace KALTO
{
/// The text of the start-up dialogs under the id that Translator::DefaultLabel makes of its English text.
[[nodiscard]] inline TranslatedString StartupLabel(char const* english)
{
    String const text(english);
    return TranslatedString(Translator::DefaultLabel(text), text);
}
} // namespace KALTO
