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
    return m_state == 0xFFFFFFFFu ? Battery::state() : m_state;
}

void FakeBattery::setPercent(float percent)
{
    unsigned const group = groupState();
    m_percent = percent;
    emit onUpdated();
    if (groupState() != group)
        emit batteryGroupStateChangedSignal(true);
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

RecordingMotor::RecordingMotor(QObject* parent) : Motor(FakeDeviceModel("motor", String("Motor")), nullptr, parent) {}

ScriptedOrientationSensor::ScriptedOrientationSensor(QObject* parent)
    : OrientationSensor(FakeDeviceModel("orientation_sensor", String("Orientation Sensor")), nullptr, parent),
      orientation_matrix(Matrix<double, 4, 4>::Identity())
{
}

void ScriptedOrientationSensor::startGyroAlignment()
{
    calls.push_back("startGyroAlignment()");
}

void ScriptedOrientationSensor::setManualHeading(bool manual)
{
    calls.push_back("setManualHeading(" + std::to_string(manual) + ")");
}

void ScriptedOrientationSensor::setMagnetometerEnabled(bool enabled)
{
    calls.push_back("setMagnetometerEnabled(" + std::to_string(enabled) + ")");
}

void ScriptedOrientationSensor::setGyroEnabled(bool enabled, bool realign)
{
    calls.push_back("setGyroEnabled(" + std::to_string(enabled) + "," + std::to_string(realign) + ")");
}

void ScriptedOrientationSensor::setRoddedHeading(bool rodded, double const& first, double const& second)
{
    calls.push_back("setRoddedHeading(" + std::to_string(rodded) + "," + FakeNumber(first) + "," + FakeNumber(second) +
                    ")");
}

void ScriptedOrientationSensor::setFixedHeading(bool fixed, double const& heading)
{
    calls.push_back("setFixedHeading(" + std::to_string(fixed) + "," + FakeNumber(heading) + ")");
}

MagneticCalibrationData* ScriptedOrientationSensor::magnetometerCalibration()
{
    return has_calibration ? &calibration : nullptr;
}

void ScriptedOrientationSensor::setRecordingMagnetometerCalibration(bool recording)
{
    calls.push_back("setRecordingMagnetometerCalibration(" + std::to_string(recording) + ")");
    m_recording = recording;
}

void ScriptedOrientationSensor::applyMagnetometerCalibration()
{
    calls.push_back("applyMagnetometerCalibration()");
    calibration.markApplied();
    emit magnetometerCalibrationUpdatedSignal();
}

void ScriptedOrientationSensor::feedMagnetometerSample(Vector<3, double> const& sample)
{
    if (!m_recording)
        return;
    calibration.addSample(sample);
    emit magnetometerCalibrationUpdatedSignal();
}

ScriptedIMUCalibrator::ScriptedIMUCalibrator(QObject* parent)
    : IMUCalibrator(FakeDeviceModel("imu_calibrator", String("IMU Calibrator")), nullptr, parent)
{
}

void ScriptedIMUCalibrator::startCalibration()
{
    ++starts;
    IMUCalibrator::startCalibration();
}

void ScriptedIMUCalibrator::cancelCalibration()
{
    ++cancels;
    IMUCalibrator::cancelCalibration();
}
} // namespace KALTO::Testing
