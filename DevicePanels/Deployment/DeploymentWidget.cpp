/*
 * Shows the deployment mode box and the alignment row for one watched orientation sensor, and
 * keeps them and the borrowed gyro and magnetometer buttons in step with it. The sensor's update
 * signal, rebuilt modes in the box, the gyro button's own update and the setters that change what
 * is shown all end in updatedSlot, which reads the sensor afresh and sets palettes, enabled states
 * and visibility. Clicks on borrowed buttons go to buttonClicked, which chooses a popup by whether
 * the gyro is in use.
 */
#include "DevicePanels/Deployment/DeploymentWidget.h"

#include "Base/Text/Translator.h"
#include "DevicePanels/Deployment/DeploymentModeCombobox.h"
#include "DevicePanels/Orientation/AlignGyroButton.h"
#include "DevicePanels/Orientation/AlignmentWidget.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QGuiApplication>
#include <QHBoxLayout>

using namespace KALTO;

namespace
{
TranslatedString DeploymentText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), String(english));
}
} // namespace

DeploymentWidget::DeploymentWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    // Both children must exist before the refresh that ends the constructor, because updatedSlot
    // uses them without a null check.
    m_mode_box = new DeploymentModeCombobox(nullptr);
    connect(m_mode_box, &DeploymentModeCombobox::optionsChangedSignal, this, &DeploymentWidget::updatedSlot);
    layout->addWidget(m_mode_box);
    m_mode_box->hide();
    m_alignment_widget = new AlignmentWidget(nullptr, nullptr);
    connect(m_alignment_widget->calibrationButton(), &AlignGyroButton::updatedSignal, this,
            &DeploymentWidget::updatedSlot);
    layout->addWidget(m_alignment_widget);
    // The children were created without a parent; installing the layout makes this widget their
    // parent, and so the one that deletes them.
    setLayout(layout);
    // Without a sensor the widget starts disabled.
    updatedSlot();
}

DeploymentWidget::~DeploymentWidget() = default;

void DeploymentWidget::setSensor(OrientationSensor* sensor)
{
    if (sensor == m_sensor.data())
        return;
    // destroyedSlot does not check which sensor died, so a connection left on the old sensor would
    // later drop the new one.
    if (!m_sensor.isNull())
    {
        disconnect(m_sensor.data(), &Device::onUpdated, this, &DeploymentWidget::updatedSlot);
        disconnect(m_sensor.data(), &QObject::destroyed, this, &DeploymentWidget::destroyedSlot);
    }
    // Set before the children are told, so that a refresh set off by the mode box's
    // optionsChangedSignal already reads the new sensor.
    m_sensor = sensor;
    m_mode_box->setSensor(sensor);
    m_alignment_widget->setSensor(sensor);
    if (sensor != nullptr)
    {
        connect(sensor, &Device::onUpdated, this, &DeploymentWidget::updatedSlot);
        connect(sensor, &QObject::destroyed, this, &DeploymentWidget::destroyedSlot);
    }
    updatedSlot();
}

void DeploymentWidget::setModelManager(QTModelManager* manager)
{
    m_alignment_widget->setModelManager(manager);
}

Button* DeploymentWidget::calibrationButton() const
{
    return m_alignment_widget->calibrationButton();
}

void DeploymentWidget::updatedSlot()
{
    // Without a sensor all four flags are false: the borrowed buttons are disabled and get the
    // application palette, and both the row and the box are hidden.
    OrientationSensor* const sensor = m_sensor.data();
    bool const has_gyro = sensor != nullptr && sensor->gyroState() != 0;
    bool const has_magnetometer = sensor != nullptr && sensor->magnetometerState() != 0;
    bool const gyro_in_use = sensor != nullptr && sensor->isGyroEnabled();
    bool const magnetometer_in_use = sensor != nullptr && sensor->isMagnetometerEnabled();
    for (QPointer<Button> const& button : m_gyro_buttons)
    {
        if (button.isNull())
            continue;
        button->setPalette(gyro_in_use ? calibrationButton()->palette() : QGuiApplication::palette());
        button->setEnabled(m_enabled && has_gyro);
    }
    for (QPointer<Button> const& button : m_magnetometer_buttons)
    {
        if (button.isNull())
            continue;
        button->setPalette(magnetometer_in_use ? m_alignment_widget->magnetometerButton()->palette()
                                               : QGuiApplication::palette());
        button->setEnabled(m_enabled && has_magnetometer);
    }
    setEnabled(m_enabled && has_gyro);
    int const duration = isVisible() ? -1 : 0;
    ResizeVisibleAnimation::run(m_alignment_widget, gyro_in_use, false, duration, 0);
    // With one mode the mode box is hidden and the gyro button is set wide; with two the button is
    // not wide, and the box appears if the sensor allows a selection. With two modes and no
    // selection allowed, neither happens.
    m_alignment_widget->calibrationButton()->setShowWide(m_mode_box->modeCount() < 2);
    ResizeVisibleAnimation::run(m_mode_box,
                                sensor != nullptr && sensor->allowsModeSelection() && m_mode_box->modeCount() > 1,
                                false, duration, 0);
}

void DeploymentWidget::destroyedSlot()
{
    // The guarded pointer is already clear here, so setSensor(nullptr) would see no change.
    m_sensor.clear();
    m_mode_box->setSensor(nullptr);
    m_alignment_widget->setSensor(nullptr);
    updatedSlot();
}

void DeploymentWidget::setupGyroButton(Button* button)
{
    button->setup(DeploymentText("Orientation"), "orient", [this](Button* clicked) { buttonClicked(clicked, true); });
    m_gyro_buttons.add(QPointer<Button>(button));
}

void DeploymentWidget::setupMagnetometerButton(Button* button)
{
    button->setup(DeploymentText("Magnetometer"), "compass",
                  [this](Button* clicked) { buttonClicked(clicked, false); });
    m_magnetometer_buttons.add(QPointer<Button>(button));
}

// While the gyro is in use, either kind of button opens its own options popup; the magnetometer
// button, too, depends on the gyro here. Otherwise this whole widget serves as the popup: a click
// hides it when it is visible and shows it at the button when it is not.
void DeploymentWidget::buttonClicked(Button* button, bool gyro)
{
    if (!m_sensor.isNull() && m_sensor->isGyroEnabled())
    {
        if (gyro)
            showCalibrationOptionsPopup(PopupInfo(button));
        else
            showMagnetometerOptionsPopup(PopupInfo(button));
    }
    else if (isVisible())
        QTTools::HideDialog(this, PopupInfo(button));
    else
        button->showPopupMenu(this, true);
}

void DeploymentWidget::showCalibrationOptionsPopup(PopupInfo info)
{
    m_alignment_widget->showCalibrationOptionsPopup(info);
}

void DeploymentWidget::showMagnetometerOptionsPopup(PopupInfo info)
{
    m_alignment_widget->showMagnetometerOptionsPopup(info);
}

void DeploymentWidget::setAllowNewCalibration(bool allow)
{
    m_alignment_widget->calibrationButton()->setAllowNewCalibration(allow);
    updatedSlot();
}

void DeploymentWidget::setAllowVerifyCalibration(bool allow)
{
    m_alignment_widget->calibrationButton()->setAllowVerifyCalibration(allow);
    updatedSlot();
}

void DeploymentWidget::setAllowEditCalibration(bool allow)
{
    m_alignment_widget->calibrationButton()->setAllowEditCalibration(allow);
    updatedSlot();
}

void DeploymentWidget::setIgnoreSounds(bool ignore)
{
    m_alignment_widget->calibrationButton()->setIgnoreSounds(ignore);
}

// Only enables or disables the box; whether it is visible still follows from the sensor and the
// mode count.
void DeploymentWidget::setAllowModeSwitch(bool allow)
{
    m_mode_box->setEnabled(allow);
    updatedSlot();
}

void DeploymentWidget::setDeploymentWidgetEnabled(bool enabled)
{
    // Kept in a member because each refresh combines it with the sensor's state; a plain
    // setEnabled call from outside would be overwritten by the next refresh.
    m_enabled = enabled;
    updatedSlot();
}
