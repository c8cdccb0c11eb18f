#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Colors/StringStreamColor.h"
#include "Base/Settings/ApplicationOption.h"
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
/// How the 3D views draw: user options of the group "Viewport Options" (static members only).
class ViewportOptions
{
  public:
    ViewportOptions() = delete;

    /// Frames per second of the scene's update loop.
    static ApplicationOption<double> default_render_engine_fps;
    /// The width of a drawn point or line in pixels; the application makes the screen's pixel ratio the
    /// default on its first run.
    static ApplicationOption<float> pixel_thickness;
    /// The ViewportLayoutTheme new main windows lay out their views by.
    static ApplicationOption<std::uint8_t> viewport_layout_theme;
    /// Samples per pixel of the 3D views (1: no anti-aliasing).
    static ApplicationOption<unsigned> default_multisample;
    /// Take effect at the next start.
    static ApplicationOption<bool> use_vulkan_fallback;
    static ApplicationOption<bool> use_vulkan_debug_layers;
    static ApplicationOption<bool> default_multithreaded_render;
    /// The background of the camera views; the unset colour (255, 255, 254, alpha 0) follows the theme.
    static ApplicationOption<RGBColor> camera_background;
    static ApplicationOption<bool> default_show_inclination_ruler_physical;
    static ApplicationOption<bool> default_show_heading_ruler_physical;
    /// Initial ruler states of a virtual (rendered) view.
    static ApplicationOption<bool> default_show_heading_ruler_virtual;
    static ApplicationOption<bool> default_show_inclination_ruler_virtual;
    static ApplicationOption<bool> default_show_x_spacing_ruler_virtual;
    static ApplicationOption<bool> default_show_y_spacing_ruler_virtual;

    /// The colour camera_background holds while the views follow the theme.
    [[nodiscard]] static RGBColor UnsetBackground() noexcept;

    /// The group of these options.
    static TranslatedString const& Group();
    /// Sets every option of the group to its default.
    static void ResetOptionsToDefaults();
};
} // namespace KALTO
