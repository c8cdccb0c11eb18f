#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "KALTO/ModelManager/QTDesignObject.h"

#include <QWidget>
#include <cstdint>

class Ui_DeploymentSegmentWidgetUI;

namespace KALTO
{
class Button;

/// The pop-up editor of one reading of a deployment: its length and orientation (heading, inclination and
/// the reading's roll), written straight back to the deployment under the registry's write lock, and the
/// straightening or deletion of the reading after a question.
///
/// The editor follows the deployment's update signal; when the reading no longer exists it asks to be
/// hidden (requestHideSignal) instead of showing stale values. An edit that does not read as a finite
/// number changes nothing. User-interface thread only.
class DeploymentSegmentWidget : public QWidget
{
    Q_OBJECT
  public:
    explicit DeploymentSegmentWidget(QWidget* parent = nullptr);
    ~DeploymentSegmentWidget() override;

    /// Binds the editor to the reading of that index (shown as index + 1) and shows it.
    void setSegment(DynamicPointer<QTDesignObject> const& deployment, std::uint32_t index);
    [[nodiscard]] std::uint32_t readingIndex() const { return m_index; }

  signals:
    void requestHideSignal();

  public slots:
    void modelUpdatedSlot();

  private:
    void lengthEdited();
    void orientationEdited();
    void deleteRequested(Button* button);
    void straightenRequested(Button* button);

    DynamicPointer<QTDesignObject> m_deployment;
    std::uint32_t m_index = 0;
    Ui_DeploymentSegmentWidgetUI* ui;
};
} // namespace KALTO
