/*
 * Places a window in the middle of a chosen screen, shrinking it first if it would not fit with
 * its frame.
 */
#include "Outside/Widgets/Windows/KALTOWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace KALTO
{
KALTOWindow::KALTOWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void KALTOWindow::centerToMonitor(unsigned int monitor)
{
    QList<QScreen*> const screens = QGuiApplication::screens();
    QScreen* const screen = monitor < static_cast<unsigned int>(screens.size()) ? screens[static_cast<int>(monitor)]
                                                                                : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QRect const area = screen->availableGeometry();
    QRect frame = frameGeometry();
    // What the title bar and borders add around the content; resize counts without them, so they
    // are taken off the available area.
    QSize const margins = frame.size() - size();
    QSize const inner = size().boundedTo(area.size() - margins);
    if (inner != size())
        resize(inner);
    // Read again because the resize may have changed the frame.
    frame = frameGeometry();
    frame.moveCenter(area.center());
    // If the frame is still larger than the area, its left and top edges stay on the screen and
    // the excess runs off to the right and below.
    frame.moveLeft(std::max(frame.left(), area.left()));
    frame.moveTop(std::max(frame.top(), area.top()));
    move(frame.topLeft());
}

void KALTOWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}
} // namespace KALTO
