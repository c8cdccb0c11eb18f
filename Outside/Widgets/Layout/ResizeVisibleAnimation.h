#pragma once

class QWidget;

namespace KALTO
{
/// Shows and hides widgets by growing them out of or shrinking them into their place (static members
/// only). The visibility asked for holds when a call returns; only the drawing is animated, and not at
/// all while WidgetOptions::animation_scale is 0 or the top-level widget is hidden. User-interface
/// thread only.
class ResizeVisibleAnimation
{
  public:
    ResizeVisibleAnimation() = delete;

    /// Shows or hides the widget, growing it along the width (horizontal) or the height. A duration of
    /// -1 is the default length times the animation scale; the growth starts after the delay.
    static void run(QWidget* widget, bool visible, bool horizontal, int duration_ms = -1, int delay_ms = 0);
    /// Hides the widget, then takes it out of its parent; the caller owns it afterwards.
    static void runRemove(QWidget* widget, bool horizontal, int duration_ms = -1, int delay_ms = 0);
    /// No animation is drawn while this widget is hidden; null: always drawn.
    static void setTopLevelWidget(QWidget* widget);
    /// The length of a slide with duration -1 at animation scale 1.
    static constexpr int c_default_duration_ms = 200;
};
} // namespace KALTO
