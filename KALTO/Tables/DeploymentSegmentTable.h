#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/Tables/DeploymentSegmentWidget.h"
#include "Outside/Widgets/Views/QCustomTableWidget.h"

#include <QPointer>
#include <cstdint>

namespace KALTO
{
class Deployment;
class QTResourceListener;

/// The readings of one deployment, one row per reading: heading, inclination, length along the deployment,
/// distance from the planned deployment (as a length and a percentage of the length), time, the three
/// coordinates and an edit button that opens the reading's editor. A narrow first column shows the quality
/// icon when the deployment carries grades.
///
/// The table follows its deployment's update signal and the orientation, distance and coordinate units, and
/// rebuilds every row each time (nothing is cached between rebuilds). Report mode hides time, the first two
/// coordinates and the edit button and asks for a size that shows every row. Rows = min(polyline vertices - 1,
/// readings). User-interface thread only.
class DeploymentSegmentTable : public QCustomTableWidget
{
    Q_OBJECT
  public:
    enum DeploymentSectionInfo : std::uint32_t
    {
        QUALITY = 0,
        HEADING = 1,
        INCLINATION = 2,
        LENGTH = 3,
        DEVIATION = 4,
        PERCENT_DEVIATION = 5,
        TIME = 6,
        COORDINATE_0 = 7,
        COORDINATE_1 = 8,
        COORDINATE_2 = 9,
        EDIT = 10
    };
    static constexpr int ColumnCount = 11;

    explicit DeploymentSegmentTable(QWidget* parent = nullptr);
    /// Shows and follows the deployment at once.
    DeploymentSegmentTable(DynamicPointer<QTDesignObject> const& deployment, QWidget* parent);
    ~DeploymentSegmentTable() override;

    /// The same object again changes nothing; another one moves the update connection and rebuilds.
    void setDeployment(DynamicPointer<QTDesignObject> const& deployment);
    [[nodiscard]] DynamicPointer<QTDesignObject> const& deployment() const { return m_deployment; }
    void setIsReport(bool report);
    [[nodiscard]] bool isReport() const { return m_is_report; }
    void setShowQuality(bool show);
    void setShowTime(bool show);

    [[nodiscard]] static TranslatedString HeadingTitle(DeploymentSectionInfo column);
    [[nodiscard]] static TranslatedString HeadingTooltip(DeploymentSectionInfo column);
    [[nodiscard]] bool headingVisible(DeploymentSectionInfo column, Deployment const& deployment) const;
    /// The cell's text (column 0: the quality icon name); columns above 9 give an empty text.
    [[nodiscard]] String headingInfo(DeploymentSectionInfo column, std::uint32_t row, Deployment const& deployment,
                                     Deployment const& planned, Matrix<double, 4, 4> const& transform) const;
    /// The smallest squared distance from the point to the polyline; NaN without vertices.
    [[nodiscard]] static double SquaredDistanceToPolyline(Vector<3, double> const& point,
                                                          Buffer<Vector<3, double>> const& polyline);

    /// The editor opened last by an edit button (null once it is gone).
    [[nodiscard]] DeploymentSegmentWidget* openEditor() const { return m_editor.data(); }

  protected:
    void setup();

  protected slots:
    void updateTableView();

  private:
    void openSegmentEditor(std::uint32_t row, QWidget* button);

    DynamicPointer<QTDesignObject> m_deployment;
    QTResourceListener* m_unit_listener = nullptr;
    QPointer<DeploymentSegmentWidget> m_editor;
    bool m_is_report = false;
    bool m_show_quality = true;
    bool m_show_time = true;
};
} // namespace KALTO
