/*
 * Translates mouse events on table cells into calls on the vertex model; the returned flag tells
 * the view whether the event was consumed. Cells the model reports as special callback cells get
 * pressed-state, click and hover handling, while the others report a hover on release and
 * otherwise mostly fall back to QItemDelegate.
 */
#include "KALTO/Editors/VertexTableDelegate.h"

#include "KALTO/Editors/QTVertexManagerView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace KALTO
{
bool VertexTableDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, QStyleOptionViewItem const& option,
                                      QModelIndex const& index)
{
    auto* const vertices = qobject_cast<QTVertexManagerView*>(model);
    if (vertices == nullptr)
        return QItemDelegate::editorEvent(event, model, option, index);
    QRect screen = option.rect;
    // The rectangle keeps its size but starts at the cell's right edge. For an 80 by 20 cell at
    // (100, 40) in a widget whose origin maps to (500, 300), topRight() is (179, 40), so it moves
    // to (679, 340).
    if (option.widget != nullptr)
        screen.moveTopLeft(option.widget->mapToGlobal(option.rect.topRight()));
    bool const right_button =
        event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
    if (vertices->isSpecialCallbackIndex(index))
    {
        switch (event->type())
        {
        case QEvent::MouseButtonPress:
            vertices->setData(index, true, StateRole);
            return false;
        case QEvent::MouseButtonRelease:
            vertices->setData(index, false, StateRole);
            // A right-button release still clears the pressed state above, but it does not count
            // as a click.
            if (right_button)
                return false;
            vertices->onClicked(index, screen);
            return true;
        case QEvent::MouseMove:
            vertices->onHovered(index, screen);
            return true;
        case QEvent::Leave:
            vertices->setData(index, false, StateRole);
            return true;
        default:
            return true;
        }
    }
    switch (event->type())
    {
    case QEvent::MouseButtonRelease:
        if (right_button)
            return true;
        vertices->onHovered(index, screen);
        return QItemDelegate::editorEvent(event, model, option, index);
    case QEvent::MouseMove:
    case QEvent::Leave:
        vertices->setData(index, false, StateRole);
        return true;
    default:
        return QItemDelegate::editorEvent(event, model, option, index);
    }
}
} // namespace KALTO
