/*
 * Implements devices whose readings a test sets and whose requests it can check afterwards. The
 * battery and thermometer setters store a value and emit onUpdated; a stored state with all bits
 * set hands the answer back to the base class. The motor, orientation sensor and calibrator note
 * each request first and then pass it as text to request_observer, if one is set. Requests to the
 * orientation sensor do not alter its query fields, so a test that expects a new answer has to set
 * it.
 */
#include "Outside/Hardware/testing/FakeDevices.h"

#include "Base/Text/StringStream.h"
#include "Outside/Design/Objects/DesignObjectBase.h"

#include <sstream>

namespace KALTO::Testing
{
namespace
{
Model FakeDeviceModel(char const* type, String const& name)
{
    Model model = Model::Create(type);
    model.setProperty(DesignObjectBase::name_cell, TranslatedString(name));
    return model;
}

std::string FakeNumber(double value)
{
    String text;
    StringStream<double>::toString(value, text);
    return std::string(text.c_str(), text.size());
}
} // namespace

FakeBattery::FakeBattery(String const& name, QObject* parent)
    : Battery(FakeDeviceModel("battery", name), nullptr, parent)
{
}

BatteryCapacityInfo FakeBattery::capacityInfo(std::uint32_t type) const
{
    BatteryCapacityInfo info;
    if (type == voltage_capacity)
        info.volts = m_volts;
    return info;
}

unsigned FakeBattery::state() const
{
    // The qualified call runs the base derivation from percent(); an unqualified state() would
    // enter this override again.
    return m_state == derived ? Battery::state() : m_state;
}

unsigned FakeBattery::groupState() const
{
    return m_group_state == derived ? Battery::groupState() : m_group_state;
}

void FakeBattery::announce(unsigned group_before)
{
    emit onUpdated();
    // With derived states, a charge going from 0.50 to 0.30 stays in group_good and sends
    // onUpdated alone; going from 0.50 to 0.15 reaches group_low and sends both signals.
    if (groupState() != group_before)
        emit batteryGroupStateChangedSignal(true);
}

void FakeBattery::setPercent(float percent)
{
    // Must be read before m_percent changes, or announce would find no difference. While a group
    // state is set by hand, a new charge does not move it.
    unsigned const group = groupState();
    m_percent = percent;
    announce(group);
}

void FakeBattery::setGroupState(unsigned group_state)
{
    unsigned const group = groupState();
    m_group_state = group_state;
    // Going back to `derived` counts as a change only when the charge gives another group than the
    // one set by hand.
    announce(group);
}

void FakeBattery::setVolts(float volts)
{
    m_volts = volts;
    emit onUpdated();
}

void FakeBattery::setCharging(bool charging)
{
    m_charging = charging;
    emit onUpdated();
}

void FakeBattery::setState(unsigned state)
{
    m_state = state;
    emit onUpdated();
}

FakeTemperatureSensor::FakeTemperatureSensor(String const& name, QObject* parent)
    : TemperatureSensor(FakeDeviceModel("temperature_sensor", name), nullptr, parent)
{
}

unsigned FakeTemperatureSensor::state() const
{
    return m_state == 0xFFFFFFFFu ? TemperatureSensor::state() : m_state;
}

void FakeTemperatureSensor::setTemperature(double temperature)
{
    m_temperature = temperature;
    emit onUpdated();
}

void FakeTemperatureSensor::setState(unsigned state)
{
    m_state = state;
    emit onUpdated();
}

RecordingMotor::RecordingMotor(QObject* parent) : RecordingMotor(String("Motor"), parent) {}

RecordingMotor::RecordingMotor(String const& name, QObject* parent)
    : Motor(FakeDeviceModel("motor", name), nullptr, parent)
{
}

void RecordingMotor::rotate(Angle<double> const& angle)
{
    // Stored before the observer is told, so an observer that looks at angles finds this turn as
    // the last one.
    angles.push_back(angle);
    if (request_observer)
        request_observer("rotate " + FakeNumber(angle.value()));
}

ScriptedOrientationSensor::ScriptedOrientationSensor(QObject* parent)
    : ScriptedOrientationSensor(String("Orientation Sensor"), parent)
{
}

ScriptedOrientationSensor::ScriptedOrientationSensor(String const& name, QObject* parent)
    : OrientationSensor(FakeDeviceModel("orientation_sensor", name), nullptr, parent),
      orientation_matrix(Matrix<double, 4, 4>::Identity())
{
}

void ScriptedOrientationSensor::record(std::string call)
{
    // The request is in the list before the observer hears of it, which keeps calls complete from
    // the observer's point of view.
    calls.push_back(call);
    if (request_observer)
        request_observer(calls.back());
}

void ScriptedOrientationSensor::startGyroAlignment()
{
    record("startGyroAlignment()");
}

void ScriptedOrientationSensor::setManualHeading(bool manual)
{
    record("setManualHeading(" + std::to_string(manual) + ")");
}

void ScriptedOrientationSensor::setMagnetometerEnabled(bool enabled)
{
    record("setMagnetometerEnabled(" + std::to_string(enabled) + ")");
}

void ScriptedOrientationSensor::setGyroEnabled(bool enabled, bool realign)
{
    record("setGyroEnabled(" + std::to_string(enabled) + "," + std::to_string(realign) + ")");
}

void ScriptedOrientationSensor::setRoddedHeading(bool rodded, double const& first, double const& second)
{
    record("setRoddedHeading(" + std::to_string(rodded) + "," + FakeNumber(first) + "," + FakeNumber(second) + ")");
}

void ScriptedOrientationSensor::setFixedHeading(bool fixed, double const& heading)
{
    record("setFixedHeading(" + std::to_string(fixed) + "," + FakeNumber(heading) + ")");
}

MagneticCalibrationData* ScriptedOrientationSensor::magnetometerCalibration()
{
    // The pointer leads to this sensor's own member, so it must not be used after the sensor is
    // gone.
    return has_calibration ? &calibration : nullptr;
}

void ScriptedOrientationSensor::setRecordingMagnetometerCalibration(bool recording)
{
    // Set before the request is recorded, so an observer that asks isRecording() gets the new
    // answer.
    m_recording = recording;
    record("setRecordingMagnetometerCalibration(" + std::to_string(recording) + ")");
}

void ScriptedOrientationSensor::applyMagnetometerCalibration()
{
    record("applyMagnetometerCalibration()");
    // The record is marked before the signal goes out, so listeners that read it see it as
    // applied.
    calibration.markApplied();
    emit magnetometerCalibrationUpdatedSignal();
}

void ScriptedOrientationSensor::feedMagnetometerSample(Vector<3, double> const& sample)
{
    // A sample fed outside recording is dropped without a signal.
    if (!m_recording)
        return;
    calibration.addSample(sample);
    emit magnetometerCalibrationUpdatedSignal();
}

ScriptedIMUCalibrator::ScriptedIMUCalibrator(QObject* parent) : ScriptedIMUCalibrator(String("IMU Calibrator"), parent)
{
}

ScriptedIMUCalibrator::ScriptedIMUCalibrator(String const& name, QObject* parent)
    : IMUCalibrator(FakeDeviceModel("imu_calibrator", name), nullptr, parent)
{
}

void ScriptedIMUCalibrator::startCalibration()
{
    // Counted before the base class runs, so code reached from there sees the new count; the
    // observer is told last, when the base call has returned.
    ++starts;
    IMUCalibrator::startCalibration();
    if (request_observer)
        request_observer("startCalibration()");
}

void ScriptedIMUCalibrator::cancelCalibration()
{
    ++cancels;
    IMUCalibrator::cancelCalibration();
    if (request_observer)
        request_observer("cancelCalibration()");
}
} // namespace KALTO::Testing
