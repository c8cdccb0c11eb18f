/*
 * Puts a vertex model into a table view and forwards the view's configuration calls to it. Both
 * constructors create the model as a child of the view and then share init(), which attaches the
 * model and the delegate. Setting a target or a parameter set is followed by updateHeaderSizes().
 */
#include "KALTO/Editors/VertexTable.h"

#include "KALTO/Editors/QTVertexManagerView.h"
#include "KALTO/Editors/VertexTableDelegate.h"

#include <QEvent>
#include <QHeaderView>

namespace KALTO
{
VertexTable::VertexTable(QWidget* parent) : QTableView(parent), m_model(new QTVertexManagerView(this))
{
    init();
}

VertexTable::VertexTable(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : QTableView(parent), m_model(new QTVertexManagerView(target, this))
{
    init();
}

void VertexTable::init()
{
    setModel(m_model);
    setItemDelegate(new VertexTableDelegate(this));
    // The delegate shows the marker as the pointer moves over the cells.
    setMouseTracking(true);
    updateHeaderSizes();
}

void VertexTable::setTarget(DynamicPointer<QTDesignObject> const& target)
{
    m_model->setTarget(target);
    updateHeaderSizes();
}

void VertexTable::setParametersToGlobalLocations()
{
    m_model->setParametersToGlobalLocations();
    updateHeaderSizes();
}

void VertexTable::setParametersToGlobalLinework()
{
    m_model->setParametersToGlobalLinework();
    updateHeaderSizes();
}

void VertexTable::setParameters(Buffer<DesignParameter> const& parameters, bool edit_column, bool segment_column)
{
    m_model->setParameters(parameters, edit_column, segment_column);
    updateHeaderSizes();
}

void VertexTable::autoPopulateColumns()
{
    m_model->autoPopulateColumns();
}

void VertexTable::setEditable(bool editable)
{
    m_model->setEditable(editable);
}

// The mode is set section by section and reaches just the sections the header has at that moment,
// so it has to run after the model's columns have changed.
void VertexTable::updateHeaderSizes()
{
    QHeaderView* const header = horizontalHeader();
    for (int section = 0; section < header->count(); ++section)
        header->setSectionResizeMode(section, QHeaderView::Stretch);
}

bool VertexTable::event(QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
    {
        // An invalid index with an empty rectangle tells the model that no cell is under the
        // pointer.
        m_model->onHovered(QModelIndex(), QRect());
        // A view has no selection model until a model has been set on it.
        if (selectionModel() != nullptr)
            selectionModel()->clearSelection();
    }
    return QAbstractItemView::event(event);
}
} // namespace KALTO
