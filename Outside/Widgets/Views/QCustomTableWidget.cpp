/*
 * Divides a given width among the columns in whole pixels and colours single column headers,
 * creating a header item where the table has none yet.
 */
#include "Outside/Widgets/Views/QCustomTableWidget.h"

#include "Outside/Widgets/Threads/QTTools.h"

namespace KALTO
{
QCustomTableWidget::QCustomTableWidget(QWidget* parent) : QTableWidget(parent) {}

void QCustomTableWidget::resizeColumnsEvenly(QSize size)
{
    int const columns = columnCount();
    if (columns <= 0 || size.width() < columns)
        return;
    int const share = size.width() / columns;
    for (int column = 0; column < columns - 1; column++)
        setColumnWidth(column, share);
    // The last column takes what the division leaves over: a width of 100 in three columns gives
    // 33, 33 and 34.
    setColumnWidth(columns - 1, size.width() - share * (columns - 1));
}

void QCustomTableWidget::setColumnHeaderColor(int column, RGBColor const& color)
{
    if (column < 0 || column >= columnCount())
        return;
    QTableWidgetItem* item = horizontalHeaderItem(column);
    if (item == nullptr)
    {
        // A column has no header item until one is set. The new item carries the column number
        // counted from 1, the text Qt shows by default.
        item = new QTableWidgetItem(QString::number(column + 1));
        setHorizontalHeaderItem(column, item);
    }
    item->setBackground(QTTools::convert(color));
}
} // namespace KALTO
