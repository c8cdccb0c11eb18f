/*
 * Defines the options of the 3D views: frame rate, line thickness, sampling, Vulkan switches,
 * background and the initial state of the rulers. They are static objects built at load, and the
 * two numeric options that have limits get them from an initializer placed right after them. The
 * background uses a reserved colour as its default, which UnsetBackground supplies.
 */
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
    // Created on first use, so the title is ready for the initializers below at load.
    static TranslatedString const group = Text("Viewport Options");
    return group;
}

ApplicationOption<double> ViewportOptions::default_render_engine_fps(Group(), Text("Default Render Engine FPS"), 30.0);
ApplicationOption<float> ViewportOptions::pixel_thickness(Group(), Text("Pixel Thickness"), 1.0f);
namespace
{
// What the graphics page can set: a frame rate above 0 (the list runs from 10 to 240, others may be
// typed) and the thickness slider's 0.1 to 10.
[[maybe_unused]] bool const s_ranges_set = []
{
    // This initializer must stay below the two options it changes, as they have to be constructed
    // before setRange is called on them. Both defaults, 30 and 1, lie inside their ranges.
    ViewportOptions::default_render_engine_fps.setRange(1.0, 1000.0);
    ViewportOptions::pixel_thickness.setRange(0.1f, 10.0f);
    return true;
}();
} // namespace
// Holds the number of the theme in one byte, not the enumeration itself.
ApplicationOption<std::uint8_t> ViewportOptions::viewport_layout_theme(Group(), Text("Viewport Layout Theme"),
                                                                       std::uint8_t(1));
ApplicationOption<unsigned> ViewportOptions::default_multisample(Group(), Text("Default Multisample"), 4u);
ApplicationOption<bool> ViewportOptions::use_vulkan_fallback(Group(), Text("Use Vulkan Fallback"), false);
ApplicationOption<bool> ViewportOptions::use_vulkan_debug_layers(Group(), Text("Use Vulkan Debug Layers"), false);
ApplicationOption<bool> ViewportOptions::default_multithreaded_render(Group(), Text("Default Multithreaded Render"),
                                                                      true);
// As the unset colour is the default, resetting the group also returns the views to the theme's
// background.
ApplicationOption<RGBColor> ViewportOptions::camera_background(Group(), Text("Camera Background"),
                                                               ViewportOptions::UnsetBackground());
ApplicationOption<bool>
    ViewportOptions::default_show_inclination_ruler_physical(Group(), Text("Default Show Inclination Ruler Physical"),
                                                             false);
ApplicationOption<bool>
    ViewportOptions::default_show_heading_ruler_physical(Group(), Text("Default Show Heading Ruler Physical"), false);
ApplicationOption<bool>
    ViewportOptions::default_show_heading_ruler_virtual(Group(), Text("Default Show Heading Ruler Virtual"), false);
ApplicationOption<bool>
    ViewportOptions::default_show_inclination_ruler_virtual(Group(), Text("Default Show Inclination Ruler Virtual"),
                                                            false);
ApplicationOption<bool>
    ViewportOptions::default_show_x_spacing_ruler_virtual(Group(), Text("Default Show X Spacing Ruler Virtual"), false);
ApplicationOption<bool>
    ViewportOptions::default_show_y_spacing_ruler_virtual(Group(), Text("Default Show Y Spacing Ruler Virtual"), false);

RGBColor ViewportOptions::UnsetBackground() noexcept
{
    // Chosen so that no ordinary pick matches it: opaque white is (255, 255, 255, alpha 255) and
    // differs in both blue and alpha. Settings already saved hold these numbers, so changing them
    // would make an old unset value look like a chosen colour.
    RGBColor unset;
    unset.r = 255;
    unset.g = 255;
    unset.b = 254;
    unset.a = 0;
    return unset;
}

void ViewportOptions::ResetOptionsToDefaults()
{
    ApplicationOptions::UserOptions().setToDefaults(Group());
}
} // namespace KALTO
