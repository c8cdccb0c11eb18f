#pragma once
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

    /// The group of these options.
    static TranslatedString const& Group();
    /// Sets every option of the group to its default.
    static void ResetOptionsToDefaults();
};
} // namespace KALTO
