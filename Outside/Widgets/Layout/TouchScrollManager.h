#pragma once

class QWidget;

namespace KALTO
{
/// Lets a scrolling widget be scrolled by dragging with a finger or the left mouse button
/// (static members only).
class TouchScrollManager
{
  public:
    TouchScrollManager() = delete;

    static void Run(QWidget* widget);
};
} // namespace KALTO
