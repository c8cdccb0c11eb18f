#include "Outside/Widgets/Layout/TouchScrollManager.h"

#include <QScroller>
#include <QWidget>

namespace KALTO
{
void TouchScrollManager::Run(QWidget* widget)
{
    if (widget == nullptr)
        return;
    // Touches reach the widget as mouse presses too, so this gesture serves both.
    QScroller::grabGesture(widget, QScroller::LeftMouseButtonGesture);
}
} // namespace KALTO
