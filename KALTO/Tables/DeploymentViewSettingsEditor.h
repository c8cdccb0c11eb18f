#pragma once

#include "KALTO/Editors/Editor.h"

class Ui_DeploymentViewSettingsUI;

namespace KALTO
{
/// The pane that sets how deployments are drawn: the deployment layer's colour (and its colour ramp when
/// the layer's material ramps by value) and the edited deployment's drawing: hidden, model, polyline or a
/// tube of a diameter. Every choice is written at once; the pane follows the deployment and its layer.
class DeploymentViewSettingsEditor : public Editor
{
    Q_OBJECT
  public:
    DeploymentViewSettingsEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~DeploymentViewSettingsEditor() override;

    void updateValues() override;

    [[nodiscard]] Ui_DeploymentViewSettingsUI* form() const { return m_form; }

  protected:
    void init();

  private:
    /// Runs the change on the deployment under the lookup's write lock, then shows the result.
    void changeDeployment(std::function<void(class Deployment const&, void const*)> const& change);
    /// The diameter the edit holds, or the deployment's current one when it gives no finite positive number.
    [[nodiscard]] double enteredDiameter() const;

    Ui_DeploymentViewSettingsUI* m_form;
};
} // namespace KALTO
