/*
 * Keeps a row of three controls in step with one orientation sensor. setSensor moves the
 * connections from the old sensor to the new one and then calls updatedSlot, which shows, hides
 * and colours the buttons, so a device update and the sensor's destruction take the same path. The
 * design record is reached through the sensor's alignment id and the model manager, while the
 * magnetometer panel is handed the sensor each time it opens. Every refresh ends with
 * updatedSignal, even when there is no sensor.
 */
#include "DevicePanels/Orientation/AlignmentWidget.h"

#include "Base/Colors/ColorOptions.h"
#include "Base/Text/Translator.h"
#include "DevicePanels/Orientation/AlignGyroButton.h"
#include "DevicePanels/Orientation/MagnetometerWidget.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/PropertiesButton.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QGridLayout>

using namespace KALTO;

std::function<void(PopupInfo, OrientationSensor*)> AlignmentWidget::s_magnetic_calibration_function;

namespace
{
TranslatedString AlignmentText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), String(english));
}
} // namespace

AlignmentWidget::AlignmentWidget(QTModelManager* manager, QWidget* parent)
    : QWidget(parent), m_gyro_button(new AlignGyroButton(this)), m_magnetometer_button(new Button(this)),
      m_properties_button(new PropertiesButton(this)), m_manager(manager)
{
    init();
}

// With no manager, editRecord does nothing and updatedSlot keeps the properties button hidden;
// setModelManager can supply one later, and the next update then picks it up.
AlignmentWidget::AlignmentWidget(QWidget* parent) : AlignmentWidget(nullptr, parent) {}

AlignmentWidget::~AlignmentWidget()
{
    // The panel has no parent: it lives as long as this row.
    delete m_magnetometer_popup;
}

void AlignmentWidget::init()
{
    auto* layout = new QGridLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_gyro_button, 0, 0);
    m_properties_button->setButtonState(Button::e_icon_only);
    connect(m_gyro_button, &AlignGyroButton::editCalibrationSignal, this, &AlignmentWidget::editRecord);
    m_magnetometer_button->setup(AlignmentText("Magnetometer"), "compass",
                                 [this](Button* button) { showMagnetometerOptionsPopup(PopupInfo(button)); });
    m_magnetometer_button->setButtonState(Button::e_icon_only);
    layout->addWidget(m_magnetometer_button, 0, 1);
    layout->addWidget(m_properties_button, 0, 2);
    // Spare width goes to the gyro button in column 0; the two icon buttons take only what they
    // need.
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 0);
    layout->setColumnStretch(2, 0);
    setLayout(layout);
}

void AlignmentWidget::editRecord()
{
    // Edit needs both the manager and the sensor; without either there is nothing to open.
    if (m_manager == nullptr || m_sensor.isNull())
        return;
    m_manager->ShowProperties(
        ShowPropertiesSettings(m_sensor->alignmentObjectId(), DesignDialogStyle::finish_only, PopupInfo()));
}

void AlignmentWidget::setSensor(OrientationSensor* sensor)
{
    // Connecting the same sensor twice would run updatedSlot twice for each update. A destroyed
    // sensor already reads as null, so passing null after it also returns here; its destroyed
    // signal has refreshed the row by then.
    if (sensor == m_sensor.data())
        return;
    // The null signal and null slot drop both connections made below in one call.
    if (!m_sensor.isNull())
        disconnect(m_sensor.data(), nullptr, this, nullptr);
    m_gyro_button->setSensor(sensor);
    m_sensor = sensor;
    if (sensor != nullptr)
    {
        connect(sensor, &Device::onUpdated, this, &AlignmentWidget::updatedSlot);
        // By then the guarded pointer reads as none: the row hides what needs a sensor.
        connect(sensor, &QObject::destroyed, this, &AlignmentWidget::updatedSlot);
    }
    // Called directly so that the row is right before the new sensor sends its first update.
    updatedSlot();
}

void AlignmentWidget::updatedSlot()
{
    OrientationSensor* const sensor = m_sensor.data();
    if (sensor == nullptr)
    {
        m_properties_button->setTarget(DynamicPointer<QTDesignObject>());
        ResizeVisibleAnimation::run(m_properties_button, false, false, -1, 0);
        ResizeVisibleAnimation::run(m_magnetometer_button, false, false, -1, 0);
        emit updatedSignal();
        return;
    }
    UUID const id = sensor->alignmentObjectId();
    // The order matters: the manager is tested for null before it is asked about the id.
    bool const shown = id != UUID() && m_manager != nullptr && m_manager->hasLayerID(id, false);
    if (!shown)
        ResizeVisibleAnimation::run(m_properties_button, false, false, -1, 0);
    else
    {
        // Only a change of state counts, otherwise each update in state 6 would open the
        // properties again. Going from 4 to 6 opens them once; going on to 7 and back to 6 does
        // not open them a second time.
        int const state = sensor->gyroState();
        if (state != m_last_gyro_state)
        {
            if (state == 6 && m_last_gyro_state != 7)
                m_manager->ShowProperties(ShowPropertiesSettings(id, DesignDialogStyle::finish_only, PopupInfo(this)));
            m_last_gyro_state = std::uint8_t(state);
        }
        DynamicPointer<QTDesignObject> const record = m_manager->getQTObject(id);
        // The manager may know the id and still return no object; the button is then hidden as
        // well.
        if (record)
        {
            m_properties_button->setPalette(m_gyro_button->palette());
            m_properties_button->setTarget(record);
            m_properties_button->setTitle(record->displayName());
            ResizeVisibleAnimation::run(m_properties_button, true, false, -1, 0);
        }
        else
            ResizeVisibleAnimation::run(m_properties_button, false, false, -1, 0);
    }
    int const magnetometer = sensor->magnetometerState();
    // States 1 and 2 choose a colour, other states leave it as it was, and a disabled magnetometer
    // clears it. Visibility is decided separately below, where only state 0 hides the button.
    if (sensor->isMagnetometerEnabled())
    {
        if (magnetometer == 1)
            m_magnetometer_button->setBackgroundColor(ColorOptions::valid_color.get(), true);
        else if (magnetometer == 2)
            m_magnetometer_button->setBackgroundColor(ColorOptions::warning_color.get(), true);
    }
    else
        QTTools::ClearPallete(m_magnetometer_button);
    ResizeVisibleAnimation::run(m_magnetometer_button, magnetometer != 0, false, -1, 0);
    emit updatedSignal();
}

void AlignmentWidget::showCalibrationOptionsPopup(PopupInfo info)
{
    m_gyro_button->showCalibrationOptionsPopup(info);
}

void AlignmentWidget::showMagnetometerOptionsPopup(PopupInfo info)
{
    if (m_sensor.isNull())
        return;
    // The panel is made once and reused, so it needs the sensor at each opening: it may last have
    // shown another one.
    if (m_magnetometer_popup == nullptr)
        m_magnetometer_popup = new MagnetometerWidget(nullptr);
    m_magnetometer_popup->setSensor(m_sensor.data());
    info.setFlag(PopupInfo::e_first);
    QTTools::ShowDialog(m_magnetometer_popup, info, PopupInfo());
}

void AlignmentWidget::SetMagneticCalibrationCallback(std::function<void(PopupInfo, OrientationSensor*)> const& function)
{
    s_magnetic_calibration_function = function;
    // Passed on to the panel class as well, so that callers register the action once.
    MagnetometerWidget::SetMagneticCalibrationCallback(function);
}
