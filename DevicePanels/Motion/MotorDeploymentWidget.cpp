/*
 * Shows a row of five buttons that turn a motor in steps of one degree. Toggle clicks and presses
 * of the move buttons all end in turn(), which picks the sign and skips a missing motor. The two
 * toggles exclude each other and also serve as the direction display for the move buttons. Nothing
 * repeats while a button is held: one press is one step.
 */
#include "DevicePanels/Motion/MotorDeploymentWidget.h"

#include "Base/Math/Angle.h"
#include "Base/Text/Translator.h"
#include "DevicePanels/Motion/WinchDeploymentDialog.h"
#include "Outside/Hardware/Motion/Motor.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QHBoxLayout>

namespace KALTO
{
namespace
{
/// One degree in angle units (65536 to a full turn).
double const one_degree = 65536.0 / 360.0;
} // namespace

MotorDeploymentWidget::MotorDeploymentWidget(QWidget* parent) : MotorDeploymentWidget(nullptr, parent) {}

MotorDeploymentWidget::MotorDeploymentWidget(Motor* motor, QWidget* parent) : QWidget(parent), m_motor(motor)
{
    setupUI();
}

MotorDeploymentWidget::~MotorDeploymentWidget() = default;

// Meant to run once, from the constructor: a second call would create five more buttons, and Qt
// refuses a second layout on the same widget.
void MotorDeploymentWidget::setupUI()
{
    m_deploy_down = new Button(
        _t("Deploy Down"), String("r:180+double_up_arrow"),
        [this](Button* button)
        {
            bool const on = button->isChecked();
            // m_retract is created further down; the callback looks it up through this when it
            // runs, so the creation order does no harm. Only switching the toggle on turns the
            // motor, switching it off just clears it.
            m_retract->setChecked(false);
            if (on)
                turn(false);
        },
        this);
    m_deploy_down->setCheckable(true);
    m_move_down = new Button(_t("Move Down"), String("r:180+single_up_arrow"), this);
    m_move_up = new Button(_t("Move Up"), String("single_up_arrow"), this);
    m_retract = new Button(
        _t("Retract"), String("double_up_arrow"),
        [this](Button* button)
        {
            bool const on = button->isChecked();
            m_deploy_down->setChecked(false);
            if (on)
                turn(true);
        },
        this);
    m_retract->setCheckable(true);
    m_properties = new Button(
        _t("Properties"), String("edit_options"),
        [this](Button* button)
        {
            WinchDeploymentDialog* const dialog = deploymentDialog();
            // The button works as a switch: pressing it while the form is visible hides the form
            // again.
            if (QTTools::IsVisibleToUser(dialog))
                QTTools::HideDialog(dialog, PopupInfo(button));
            else
                button->showPopupMenu(dialog, true);
        },
        this);
    // Held buttons show their direction on the toggles while pressed.
    connect(m_move_down, &QAbstractButton::pressed, this, [this]() { startMotor(false, true); });
    connect(m_move_up, &QAbstractButton::pressed, this, [this]() { startMotor(true, true); });
    // A release clears both toggles, so a toggle that was latched before the press does not come
    // back.
    connect(m_move_down, &QAbstractButton::released, this, &MotorDeploymentWidget::stopWinch);
    connect(m_move_up, &QAbstractButton::released, this, &MotorDeploymentWidget::stopWinch);

    auto* const layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    for (Button* const button : {m_deploy_down, m_move_down, m_move_up, m_retract, m_properties})
    {
        button->setButtonState(Button::ButtonState(3));
        button->setIconSizeMultiplier(1.5f);
        layout->addWidget(button);
    }
    setLayout(layout);
}

void MotorDeploymentWidget::setMotor(Motor* motor)
{
    // No signals of the motor are connected, so there is nothing to undo for the old one.
    m_motor = motor;
}

void MotorDeploymentWidget::turn(bool up)
{
    // The guarded pointer is null both when no motor was set and after it was destroyed. One
    // degree is 65536 / 360, about 182.04 units, so up sends about -182.04.
    if (!m_motor.isNull())
        m_motor->rotate(Angle<double>(up ? -one_degree : one_degree));
}

void MotorDeploymentWidget::startMotor(bool up, bool toggle)
{
    // Both toggles are set from the same two flags, so at most one ends up checked: (up, toggle)
    // checks Retract, and without toggle both are cleared. The motor turns either way.
    m_deploy_down->setChecked(toggle && !up);
    m_retract->setChecked(toggle && up);
    turn(up);
}

void MotorDeploymentWidget::stopWinch()
{
    m_deploy_down->setChecked(false);
    m_retract->setChecked(false);
}

WinchDeploymentDialog* MotorDeploymentWidget::deploymentDialog()
{
    // The form receives neither a parent nor this widget's motor.
    if (m_dialog == nullptr)
        m_dialog = new WinchDeploymentDialog(nullptr);
    return m_dialog;
}
} // namespace KALTO
