#include "Outside/Design/Options/StationOptions.h"

#include "Base/Settings/ApplicationOptions.h"
#include "Base/Text/Translator.h"

namespace KALTO
{
TranslatedString const& StationOptions::Group()
{
    static TranslatedString const group(Translator::DefaultLabel("Station Options"), "Station Options");
    return group;
}

void StationOptions::ResetOptionsToDefaults()
{
    ApplicationOptions::UserOptions().setToDefaults(Group());
}
} // namespace KALTO
