/*
 * Makes the bars of the sensor pop-ups, derives the palettes that colour them and places them in
 * the grid. The palette functions work on a copy of the widget's palette and change no widget, so
 * the caller has to set the result.
 */
#include "DevicePanels/Power/SensorBarGrid.h"

#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ProgressWidget.h"

#include <QApplication>
#include <QGridLayout>
#include <QStyle>
#include <algorithm>

namespace KALTO
{
ProgressWidget* MakeSensorBar()
{
    auto* const bar = new ProgressWidget(nullptr);
    // Measured once, when the bar is made: a large icon size of 32 gives a fixed square of 64 by
    // 64.
    int const side = 2 * QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, nullptr);
    bar->setFixedSize(side, side);
    return bar;
}

QPalette BarPalette(QWidget const* widget, RGBColor const& color)
{
    QPalette palette = widget->palette();
    QBrush const brush(QTTools::convert(color), Qt::SolidPattern);
    palette.setBrush(QPalette::All, widget->foregroundRole(), brush);
    palette.setBrush(QPalette::All, QPalette::Highlight, brush);
    return palette;
}

QPalette ButtonPalette(QWidget const* widget, RGBColor const& color)
{
    QPalette palette = widget->palette();
    QBrush const brush(QTTools::convert(color), Qt::SolidPattern);
    palette.setBrush(QPalette::All, widget->foregroundRole(),
                     QBrush(QTTools::convert(color.contrastingColor()), Qt::SolidPattern));
    palette.setBrush(QPalette::All, widget->backgroundRole(), brush);
    palette.setBrush(QPalette::All, QPalette::Highlight, brush);
    return palette;
}

void LayOutSensorBars(QGridLayout* grid, Buffer<QWidget*> const& bars, unsigned column_count)
{
    QTTools::ClearLayout(grid, false);
    unsigned const count = std::max(column_count, 1u);
    unsigned row = 0;
    unsigned column = 0;
    for (QWidget* const bar : bars)
    {
        // With a count of 2, five bars go to (row, column) (0,0), (1,0), (0,1), (1,1) and (0,2).
        // Adding a bar also makes the grid's widget its parent, by which SensorBarSet's destructor
        // tells the bars it must delete itself.
        grid->addWidget(bar, static_cast<int>(row), static_cast<int>(column));
        ++row;
        if (row >= count)
        {
            row = 0;
            ++column;
        }
    }
}
} // namespace KALTO
