#pragma once
#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui
{
class WinchDeploymentDialogUI;
}

namespace KALTO
{
class Motor;

/// The winch settings form (breakout detection, speed, cable lengths, tensions). Its fields are shown and edited
/// only: nothing typed there is read or sent to the motor.
class WinchDeploymentDialog : public QWidget
{
    Q_OBJECT

  public:
    explicit WinchDeploymentDialog(QWidget* parent = nullptr);
    /// The motor is kept (guarded: a destroyed one reads as none), not used.
    WinchDeploymentDialog(Motor* motor, QWidget* parent);
    ~WinchDeploymentDialog() override;

    [[nodiscard]] Ui::WinchDeploymentDialogUI* form() const { return m_ui.get(); }

  protected:
    void setupUI();

  private:
    QPointer<Motor> m_motor;
    std::unique_ptr<Ui::WinchDeploymentDialogUI> m_ui;
};
} // namespace KALTO
