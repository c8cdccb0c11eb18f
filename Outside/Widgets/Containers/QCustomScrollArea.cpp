#include "Outside/Widgets/Containers/QCustomScrollArea.h"

#include "Outside/Widgets/Layout/TouchScrollManager.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

namespace KALTO
{
QCustomScrollArea::QCustomScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    if (WidgetOptions::IsTouchOptimized())
        TouchScrollManager::Run(viewport());
}
} // namespace KALTO
