/*
 * Turns the lighting theme into text and back. A number other than the two named themes survives
 * the round trip.
 */
#include "Outside/Widgets/Style/KALTOLightingTheme.h"

#include "Base/Text/Translator.h"

namespace KALTO
{
void StringStream<KALTOLightingTheme>::toString(KALTOLightingTheme const& value, String& text)
{
    switch (value)
    {
    case e_light_theme:
        text += "Light";
        return;
    case e_dark_theme:
        text += "Dark";
        return;
    }
    text += String(static_cast<int>(value));
}

void StringStream<KALTOLightingTheme>::fromString(String const& text, KALTOLightingTheme& value)
{
    if (text == String("Light"))
        value = e_light_theme;
    else if (text == String("Dark"))
        value = e_dark_theme;
    else
    {
        char const* end = nullptr;
        // The end pointer tells a missing number from 0: "7" keeps the value 7, while "blue"
        // leaves end at the start and reads as light.
        int const number = StringStream<int>::Parse(text.c_str(), &end);
        value = end != text.c_str() ? static_cast<KALTOLightingTheme>(number) : e_light_theme;
    }
}

void StringStream<KALTOLightingTheme>::toDisplayString(KALTOLightingTheme const& value, TranslatedString& display)
{
    String english;
    // toString() appends, so english starts empty; e_dark_theme gives "Dark Theme".
    toString(value, english);
    display = TranslatedString(Translator::DefaultLabel(english + " Theme"), english + " Theme");
}
} // namespace KALTO
