/*
 * Fills the winch settings widget from its generated form class during construction and keeps the
 * motor only as a guarded pointer.
 */
#include "DevicePanels/Motion/WinchDeploymentDialog.h"

#include "Outside/Hardware/Motion/Motor.h"
#include "ui_WinchDeploymentDialogUI.h"

namespace KALTO
{
WinchDeploymentDialog::WinchDeploymentDialog(QWidget* parent) : WinchDeploymentDialog(nullptr, parent) {}

WinchDeploymentDialog::WinchDeploymentDialog(Motor* motor, QWidget* parent)
    : QWidget(parent), m_motor(motor), m_ui(std::make_unique<Ui::WinchDeploymentDialogUI>())
{
    m_ui->setupUi(this);
}

// Defined here because the header only forward-declares the form class, and unique_ptr needs the
// complete type to delete it.
WinchDeploymentDialog::~WinchDeploymentDialog() = default;

void WinchDeploymentDialog::setupUI()
{
    m_ui->setupUi(this);
}
} // namespace KALTO
