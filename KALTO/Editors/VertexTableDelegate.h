#pragma once

#include <QItemDelegate>

namespace KALTO
{
/// The item delegate of the vertex table: turns mouse events on a QTVertexManagerView's cells into its
/// clicks (button columns) and hovers (the marker), passing the cell's screen rectangle at its top-right
/// corner as the pop-up origin. On any other model it behaves as QItemDelegate.
class VertexTableDelegate : public QItemDelegate
{
    Q_OBJECT

  public:
    using QItemDelegate::QItemDelegate;

    /// The role of a button cell's pressed state (changes nothing in the vertex model).
    static constexpr int StateRole = Qt::UserRole + 1;

  protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, QStyleOptionViewItem const& option,
                     QModelIndex const& index) override;
};
} // namespace KALTO
