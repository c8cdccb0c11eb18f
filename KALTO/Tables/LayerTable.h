#pragma once

#include "KALTO/Tables/DesignPropertyTable.h"

namespace KALTO
{
/// The layers of the open project: editable name, visibility and display settings, and an "Add Layer"
/// button. Rows follow the model manager: a new layer is listed when the manager announces it.
class LayerTable : public DesignPropertyTable
{
    Q_OBJECT
  public:
    LayerTable(QTModelManager* manager, QWidget* parent);
};
} // namespace KALTO
