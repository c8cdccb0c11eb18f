/*
 * Lists the heading modes that the current sensor supports and puts the one picked into effect.
 * The sensor's update signal leads to updatedSlot, which numbers the modes, rebuilds the list when
 * it differs and selects the mode from the sensor's state. A user's pick goes the other way:
 * deploymentModeChoosenSlot compares the index with those numbers and applies that mode. Where an
 * earlier heading or calibration could be kept, ask puts the question and the sensor is changed
 * only from the answer.
 */
#include "DevicePanels/Deployment/DeploymentModeCombobox.h"

#include "Base/Text/Translator.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
// Sent as a heading where none is to be set: for a mode being switched off, or when the user wants
// the last heading. NaN equals nothing, itself included, so == cannot test for it.
double const keep = std::numeric_limits<double>::quiet_NaN();
// Sent when the user declines the last heading or no valid one exists.
double const surveyed = 0.0;
} // namespace

DeploymentModeCombobox::DeploymentModeCombobox(QWidget* parent) : QCustomComboBox(parent)
{
    connect(this, &QCustomComboBox::edited, this, &DeploymentModeCombobox::deploymentModeChoosenSlot);
}

DeploymentModeCombobox::~DeploymentModeCombobox() = default;

void DeploymentModeCombobox::setSensor(OrientationSensor* sensor)
{
    if (sensor == m_sensor.data())
        return;
    // Otherwise the former sensor would go on refreshing this box. One already destroyed reads as
    // null here and has no connection left to cut.
    if (OrientationSensor* const old = m_sensor.data())
        disconnect(old, &OrientationSensor::deploymentModeOptionsUpdatedSignal, this,
                   &DeploymentModeCombobox::updatedSlot);
    m_sensor = sensor;
    if (sensor != nullptr)
        connect(sensor, &OrientationSensor::deploymentModeOptionsUpdatedSignal, this,
                &DeploymentModeCombobox::updatedSlot);
    // Also run for null, which leaves no modes to offer; m_sensor has to be set first, as the slot
    // reads it.
    updatedSlot();
}

void DeploymentModeCombobox::updatedSlot()
{
    OrientationSensor* const sensor = m_sensor.data();
    m_mode_count = 0;
    Buffer<TranslatedString> modes;
    auto offer = [&](char const* text, std::uint32_t& position)
    {
        // Each mode gets the count so far as its index: a sensor with a fixed heading and a
        // compass, but no rods or gyro, gives Fixed 0, Compass 1 and a count of 2.
        position = m_mode_count++;
        modes.add(_t(text));
    };
    if (sensor != nullptr)
    {
        bool const compass = sensor->magnetometerState() != 0;
        bool const gyro = sensor->gyroState() != 0;
        if (sensor->supportsFixedHeading())
            offer("Fixed", m_fixed_position);
        if (sensor->supportsRoddedMode())
            offer("Rodded", m_rodded_position);
        if (compass)
            offer("Compass", m_compass_position);
        if (gyro)
            offer("Gyro", m_gyro_position);
        if (compass && gyro)
            offer("Gyro+Compass", m_gyro_compass_position);
    }
    // An unchanged list is left alone, so optionsChangedSignal is not sent for it. Differing sizes
    // end the loop before it starts, which keeps m_labels[i] in range.
    bool differs = modes.size() != m_labels.size();
    for (std::uint32_t i = 0; !differs && i < modes.size(); ++i)
        differs = !(modes[i] == m_labels[i]);
    if (differs)
    {
        setup(_t("Deployment Mode"), modes);
        setCurrentIndex(static_cast<int>(m_mode_count) - 1);
        emit optionsChangedSignal();
    }
    if (sensor == nullptr)
        return;
    bool const gyro_on = sensor->isGyroEnabled();
    bool const compass_on = sensor->isMagnetometerEnabled();
    // The combined mode comes first because the single tests hold for it as well. If both are on
    // but the pair is not offered, the gyro goes before the compass; Fixed is the last resort and
    // is selected without asking the sensor for a fixed heading.
    if (gyro_on && compass_on && m_gyro_compass_position != not_offered)
        setCurrentIndex(static_cast<int>(m_gyro_compass_position));
    else if (gyro_on && m_gyro_position != not_offered)
        setCurrentIndex(static_cast<int>(m_gyro_position));
    else if (compass_on && m_compass_position != not_offered)
        setCurrentIndex(static_cast<int>(m_compass_position));
    else if (sensor->isRoddedMode() && m_rodded_position != not_offered)
        setCurrentIndex(static_cast<int>(m_rodded_position));
    else if (m_fixed_position != not_offered)
        setCurrentIndex(static_cast<int>(m_fixed_position));
    else
        clearValue();
}

void DeploymentModeCombobox::deploymentModeChoosenSlot()
{
    OrientationSensor* const sensor = m_sensor.data();
    int const picked = currentIndex();
    // Index -1 means nothing is picked, and the upper bound keeps out an index beyond the modes
    // numbered last.
    if (sensor == nullptr || picked < 0 || static_cast<std::uint32_t>(picked) >= m_mode_count)
        return;
    auto const i = static_cast<std::uint32_t>(picked);
    int const gyro_state = sensor->gyroState();
    // Worked out before any mode is switched, since switching can turn the sources off. A gyro
    // counts when on and in state 1 or 2, a magnetometer only when on and in state 1.
    bool const heading_valid = (sensor->isGyroEnabled() && (gyro_state == 1 || gyro_state == 2)) ||
                               (sensor->isMagnetometerEnabled() && sensor->magnetometerState() == 1);
    if (i == m_fixed_position)
        fixedHeadingChosen(heading_valid);
    else if (i == m_rodded_position)
        roddedModeChosen(heading_valid);
    else if (i == m_gyro_position)
        gyroModeChosen(false, false);
    else if (i == m_gyro_compass_position)
        gyroModeChosen(true, false);
    else if (i == m_compass_position)
    {
        // All five settings are written, so that no earlier mode stays on beside the compass.
        sensor->setRoddedHeading(false, keep, keep);
        sensor->setFixedHeading(false, keep);
        sensor->setManualHeading(false);
        sensor->setMagnetometerEnabled(true);
        sensor->setGyroEnabled(false, false);
    }
}

void DeploymentModeCombobox::ask(char const* title, TranslatedString const& message,
                                 std::function<void(QMessageBox::StandardButton, OrientationSensor&)> act)
{
    // The answer may come after this box or the sensor is gone, so the callback holds guarded
    // pointers that turn null on deletion. self is tested first because the last comparison reads
    // through it.
    QPointer<DeploymentModeCombobox> const self(this);
    QPointer<OrientationSensor> const asked(m_sensor);
    PopupInfo info(QRect(mapToGlobal(QPoint(0, 0)), size()));
    QTTools::ShowMessageBox(
        _t(title), String("orient"), message, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        [self, asked, act](QMessageBox::StandardButton answer, PopupInfo)
        {
            // The sensor cleared or replaced meanwhile is not the one the user answered for.
            if (self.isNull() || asked.isNull() || asked != self->m_sensor)
                return;
            act(answer, *asked);
        },
        info);
}

void DeploymentModeCombobox::fixedHeadingChosen(bool heading_valid)
{
    OrientationSensor* const sensor = m_sensor.data();
    if (sensor == nullptr || !sensor->supportsFixedHeading())
        return;
    // With no valid heading there is nothing to ask about, so the surveyed one is set at once.
    if (!heading_valid)
    {
        sensor->setFixedHeading(true, surveyed);
        sensor->setManualHeading(true);
        sensor->setRoddedHeading(false, keep, keep);
        sensor->setMagnetometerEnabled(false);
        sensor->setGyroEnabled(false, false);
        return;
    }
    ask("Use Last Heading?",
        _td("preserve_surveyed_azimuth", "If last heading is not used, device will assume heading to match surveyed "
                                         "azimuth.\nDo you want to use the last heading?"),
        [](QMessageBox::StandardButton answer, OrientationSensor& target)
        {
            if (answer == QMessageBox::Yes)
                target.setFixedHeading(true, keep);
            else if (answer == QMessageBox::No)
                target.setFixedHeading(true, surveyed);
            target.setRoddedHeading(false, keep, keep);
            target.setMagnetometerEnabled(false);
            target.setGyroEnabled(false, false);
            target.setManualHeading(true);
        });
}

void DeploymentModeCombobox::roddedModeChosen(bool heading_valid)
{
    OrientationSensor* const sensor = m_sensor.data();
    if (sensor == nullptr || !sensor->supportsRoddedMode())
        return;
    if (!heading_valid)
    {
        sensor->setRoddedHeading(true, surveyed, surveyed);
        sensor->setFixedHeading(false, keep);
        sensor->setMagnetometerEnabled(false);
        sensor->setManualHeading(true);
        sensor->setGyroEnabled(false, false);
        return;
    }
    ask("Use Last Heading?",
        _td("preserve_surveyed_azimuth_rods", "If last heading is not used, device will assume heading to match rod "
                                              "rack with surveyed azimuth.\nDo you want to use the last heading?"),
        [](QMessageBox::StandardButton answer, OrientationSensor& target)
        {
            // Yes and No differ in the headings sent, NaN or 0 for both values; Cancel matches
            // neither, so nothing is sent to the sensor.
            if (answer == QMessageBox::Yes)
            {
                target.setRoddedHeading(true, keep, keep);
                target.setFixedHeading(false, keep);
                target.setMagnetometerEnabled(false);
                target.setManualHeading(true);
                target.setGyroEnabled(false, false);
            }
            else if (answer == QMessageBox::No)
            {
                target.setRoddedHeading(true, surveyed, surveyed);
                target.setMagnetometerEnabled(false);
                target.setManualHeading(true);
                target.setGyroEnabled(false, false);
                target.setFixedHeading(false, keep);
            }
        });
}

void DeploymentModeCombobox::gyroModeChosen(bool with_compass, bool)
{
    OrientationSensor* const sensor = m_sensor.data();
    if (sensor == nullptr || sensor->gyroState() == 0)
        return;
    // Captures with_compass by value because it may run from the answer, after this method has
    // returned.
    auto switch_to_gyro = [with_compass](OrientationSensor& target, bool realign)
    {
        target.setRoddedHeading(false, keep, keep);
        target.setFixedHeading(false, keep);
        target.setManualHeading(false);
        target.setMagnetometerEnabled(with_compass);
        target.setGyroEnabled(true, realign);
    };
    int const state = sensor->gyroState();
    // States 1 and 2 are those with a calibration to keep; in the others the gyro is realigned
    // without a question.
    if (state != 1 && state != 2)
    {
        switch_to_gyro(*sensor, true);
        return;
    }
    ask("Keep last Calibration?",
        _td("previous_gyro_calibration", "Gyro was previously calibrated. Do you wish to use this calibration?"),
        [switch_to_gyro](QMessageBox::StandardButton answer, OrientationSensor& target)
        {
            // Yes keeps the calibration (realign false), No realigns; Cancel sends nothing to the
            // sensor.
            if (answer == QMessageBox::Yes || answer == QMessageBox::No)
                switch_to_gyro(target, answer == QMessageBox::No);
        });
}
} // namespace KALTO
