#pragma once

#include "KALTO/Tables/DesignPropertyTable.h"

namespace KALTO
{
/// The list of reference stations of the geo-referencing dialog: each station's name, its three
/// coordinates (editable) and a "Delete" button that removes the station from the scene. Which objects it
/// lists is its owner's filter. User-interface thread only.
class GeoReferenceTable : public DesignPropertyTable
{
    Q_OBJECT

  public:
    explicit GeoReferenceTable(QWidget* parent = nullptr);
};
} // namespace KALTO
