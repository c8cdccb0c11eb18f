/*
 * Builds the option page from its generated form and swaps in a fresh station editor for each new
 * target.
 */
#include "KALTO/Commands/ModelOffsetCommandWidget.h"

#include "KALTO/Editors/StationEditor.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_ModelOffsetCommandUI.h"

namespace KALTO
{
ModelOffsetCommandWidget::ModelOffsetCommandWidget() : QWidget(nullptr), m_ui(new Ui_ModelOffsetCommandUI())
{
    m_ui->setupUi(this);
}

ModelOffsetCommandWidget::~ModelOffsetCommandWidget()
{
    delete m_ui;
}

void ModelOffsetCommandWidget::addTarget(DynamicPointer<QTDesignObject> const& target)
{
    DesignObjectWidgetInterface::addTarget(target);
    QTTools::ClearLayout(m_ui->location_box_layout, true);
    // The editor starts without a parent; adding it to the layout gives it one, and so an owner.
    m_ui->location_box_layout->addWidget(new StationEditor(target, nullptr));
}
} // namespace KALTO
