#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Containers/Buffer.h"

#include <QPalette>

class QGridLayout;
class QWidget;

namespace KALTO
{
class ProgressWidget;

/// A new bar of a sensor pop-up, without parent: twice the style's large icon size square.
ProgressWidget* MakeSensorBar();
/// The widget's palette with its foreground role and the highlight in the colour, for all colour groups.
QPalette BarPalette(QWidget const* widget, RGBColor const& color);
/// The widget's palette with its foreground role in the contrasting colour and its background role and the
/// highlight in the colour, for all colour groups.
QPalette ButtonPalette(QWidget const* widget, RGBColor const& color);

/// The layout rule of the battery and temperature pop-ups: the grid is emptied (its widgets kept) and the bars
/// fill columns of `column_count` cells from top to bottom, bar k at row k mod N, column k div N. A count of 0
/// counts as 1.
void LayOutSensorBars(QGridLayout* grid, Buffer<QWidget*> const& bars, unsigned column_count);
} // namespace KALTO
