#pragma once

#include "KALTO/Tables/DesignPropertyTable.h"

namespace KALTO
{
class QTModelManager;

/// The list of the project's stations: name and X, Y, Z, the drill-pattern row when the project has rows, a
/// line-of-sight button when that feature is on and one button per registered planned-deployment request.
/// Stations can be imported, added and, when stations are holes, drill patterns made. The columns and buttons
/// are fixed when the table is built; the rows follow the model manager. User-interface thread only.
class StationTable : public DesignPropertyTable
{
    Q_OBJECT

  public:
    StationTable(QTModelManager* manager, QWidget* parent = nullptr);
};
} // namespace KALTO
