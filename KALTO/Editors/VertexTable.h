#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "Outside/Design/Parameters/DesignParameter.h"

#include <QTableView>

namespace KALTO
{
class QTVertexManagerView;

/// The table view of a design object's vertices: owns its QTVertexManagerView and a VertexTableDelegate,
/// stretches every column, and hides the hover marker (and clears the selection) when shown or hidden.
class VertexTable : public QTableView
{
  public:
    /// Global locations, no target.
    explicit VertexTable(QWidget* parent = nullptr);
    /// The columns the target suggests.
    VertexTable(DynamicPointer<QTDesignObject> const& target, QWidget* parent = nullptr);

    [[nodiscard]] QTVertexManagerView* vertexModel() const { return m_model; }
    void setTarget(DynamicPointer<QTDesignObject> const& target);
    void setParametersToGlobalLocations();
    void setParametersToGlobalLinework();
    void setParameters(Buffer<DesignParameter> const& parameters, bool edit_column, bool segment_column);
    void autoPopulateColumns();
    void setEditable(bool editable);
    /// Every column stretches.
    void updateHeaderSizes();

  protected:
    void init();
    bool event(QEvent* event) override;

  private:
    QTVertexManagerView* m_model = nullptr;
};
} // namespace KALTO
