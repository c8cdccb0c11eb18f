#pragma once

#include "KALTO/Tables/DesignPropertyTable.h"

namespace KALTO
{
/// The lines of sight of the project: a thumbnail, the path of the object each belongs to (titled with the
/// user's word for stations when the table is built) and a "Calculate" button per row that recalculates
/// that line of sight alone, with its current arguments. Rows sort by the owner's name, then by their own,
/// descending. New rows come with the model manager's announcements. User-interface thread only.
class LineOfSightTable : public DesignPropertyTable
{
    Q_OBJECT

  public:
    LineOfSightTable(QTModelManager* manager, QWidget* parent);

  private:
    void calculate(UUID const& id);
};
} // namespace KALTO
