#pragma once

#include "Base/Colors/RGBColor.h"

#include <QSize>
#include <QTableWidget>

namespace KALTO
{
/// A table widget that can share a width evenly among its columns and colour column headers.
/// User-interface thread only.
class QCustomTableWidget : public QTableWidget
{
    Q_OBJECT

  public:
    explicit QCustomTableWidget(QWidget* parent = nullptr);

    /// Gives every column the same share of the width, the remainder to the last. Nothing happens without
    /// columns or when the width is narrower than the column count.
    void resizeColumnsEvenly(QSize size);
    /// The background of the column's header; a column outside the table is ignored.
    void setColumnHeaderColor(int column, RGBColor const& color);
};
} // namespace KALTO
