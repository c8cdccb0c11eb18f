#include "Outside/Design/Options/ViewportOptions.h"

#include "Base/Settings/ApplicationOptions.h"
#include "Base/Text/Translator.h"

namespace KALTO
{
namespace
{
TranslatedString Text(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}
} // namespace

TranslatedString const& ViewportOptions::Group()
{
    static TranslatedString const group = Text("Viewport Options");
    return group;
}

ApplicationOption<double> ViewportOptions::default_render_engine_fps(Group(), Text("Default Render Engine FPS"), 30.0);
ApplicationOption<float> ViewportOptions::pixel_thickness(Group(), Text("Pixel Thickness"), 1.0f);

void ViewportOptions::ResetOptionsToDefaults()
{
    ApplicationOptions::UserOptions().setToDefaults(Group());
}
} // namespace KALTO
