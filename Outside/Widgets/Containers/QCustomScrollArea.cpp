#include "Outside/Widgets/Containers/QCustomScrollArea.h"

#include "Outside/Widgets/Layout/TouchScrollManager.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QScrollBar>
#include <algorithm>

namespace KALTO
{
QCustomScrollArea::QCustomScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    if (WidgetOptions::IsTouchOptimized())
        TouchScrollManager::Run(viewport());
}

QSize QCustomScrollArea::sizeHint() const
{
    QWidget* const content = widget();
    if (content == nullptr || !widgetResizable())
        return QScrollArea::sizeHint();
    int const frame = 2 * frameWidth();
    QSize size = content->sizeHint() + QSize(frame, frame);
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        size.rwidth() += verticalScrollBar()->sizeHint().width();
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        size.rheight() += horizontalScrollBar()->sizeHint().height();
    int const line = fontMetrics().height();
    return size.boundedTo(QSize(36 * line, 24 * line));
}
QSize QCustomScrollArea::minimumSizeHint() const
{
    QSize size = QScrollArea::minimumSizeHint();
    QWidget* const content = widget();
    if (content == nullptr || !widgetResizable() || horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        return size;
    int width = content->minimumSizeHint().expandedTo(content->minimumSize()).width() + 2 * frameWidth();
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width += verticalScrollBar()->sizeHint().width();
    size.setWidth(std::max(size.width(), width));
    return size;
}
} // namespace KALTO
