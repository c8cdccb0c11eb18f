#pragma once
#include <QPointer>
#include <QWidget>

namespace KALTO
{
class Button;
class Motor;
class WinchDeploymentDialog;

/// The winch row of a device panel: "Deploy Down" and "Retract" toggles, "Move Down" and "Move Up" press-and-hold
/// buttons, and "Properties", which opens the winch settings. Each start turns the motor by one degree (down
/// positive, up negative); releases and stops send nothing. Without a motor only the toggles change. The motor is
/// not owned: it is held by a guarded pointer, so a motor destroyed while set is no motor any more.
/// User-interface thread only.
class MotorDeploymentWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit MotorDeploymentWidget(QWidget* parent = nullptr);
    MotorDeploymentWidget(Motor* motor, QWidget* parent);
    ~MotorDeploymentWidget() override;

    /// Replaces the motor; nothing else changes.
    void setMotor(Motor* motor);
    /// Shows the direction (checked only with toggle) and turns the motor one degree that way.
    void startMotor(bool up, bool toggle);
    /// Unchecks both toggles; sends nothing.
    void stopWinch();

    [[nodiscard]] Button* deployDownButton() const { return m_deploy_down; }
    [[nodiscard]] Button* retractButton() const { return m_retract; }
    [[nodiscard]] Button* moveDownButton() const { return m_move_down; }
    [[nodiscard]] Button* moveUpButton() const { return m_move_up; }
    [[nodiscard]] Button* propertiesButton() const { return m_properties; }
    /// The settings form, made by the first call; lives to the end of the process.
    WinchDeploymentDialog* deploymentDialog();

  protected:
    void setupUI();

  private:
    void turn(bool up);

    QPointer<Motor> m_motor;
    Button* m_deploy_down = nullptr;
    Button* m_retract = nullptr;
    Button* m_move_down = nullptr;
    Button* m_move_up = nullptr;
    Button* m_properties = nullptr;
    WinchDeploymentDialog* m_dialog = nullptr;
};
} // namespace KALTO
