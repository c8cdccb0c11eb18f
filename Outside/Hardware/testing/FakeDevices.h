#pragma once
// Scripted stand-ins of devices: every reading a settable field, every request recorded in order, signals on
// demand. For the tests of the panels that show devices.
#include "Outside/Hardware/Motion/Motor.h"
#include "Outside/Hardware/Orientation/IMUCalibrator.h"
#include "Outside/Hardware/Orientation/MagneticCalibrationData.h"
#include "Outside/Hardware/Orientation/OrientationSensor.h"
#include "Outside/Hardware/Power/Battery.h"
#include "Outside/Hardware/Power/TemperatureSensor.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace KALTO::Testing
{
/// A battery whose readings are set by the test. Each setter emits onUpdated (and, when the group state changed,
/// batteryGroupStateChangedSignal(true)); the quiet setters change the reading alone, for a caller that signals
/// once after several of them.
class FakeBattery : public Battery
{
    Q_OBJECT

  public:
    static constexpr unsigned derived = 0xFFFFFFFFu;

    explicit FakeBattery(String const& name = String("Fake Battery"), QObject* parent = nullptr);

    [[nodiscard]] float percent() const override { return m_percent; }
    [[nodiscard]] BatteryCapacityInfo capacityInfo(std::uint32_t type) const override;
    [[nodiscard]] bool isCharging() const override { return m_charging; }
    [[nodiscard]] unsigned state() const override;
    [[nodiscard]] unsigned groupState() const override;

    void setPercent(float percent);
    void setVolts(float volts);
    void setCharging(bool charging);
    /// Replaces the state derived from the charge; `derived` goes back to it.
    void setState(unsigned state);
    /// Replaces the group state derived from the charge; `derived` goes back to it.
    void setGroupState(unsigned group_state);

    void setPercentQuietly(float percent) { m_percent = percent; }
    void setVoltsQuietly(float volts) { m_volts = volts; }
    void setChargingQuietly(bool charging) { m_charging = charging; }
    void setStateQuietly(unsigned state) { m_state = state; }
    void setGroupStateQuietly(unsigned group_state) { m_group_state = group_state; }
    /// onUpdated, and batteryGroupStateChangedSignal(true) when the group state is no longer `group_before`.
    void announce(unsigned group_before);

  private:
    float m_percent = std::numeric_limits<float>::quiet_NaN();
    float m_volts = std::numeric_limits<float>::quiet_NaN();
    bool m_charging = false;
    unsigned m_state = derived;
    unsigned m_group_state = derived;
};

/// A thermometer whose temperature and state are set by the test; each setter emits onUpdated, the quiet ones
/// nothing.
class FakeTemperatureSensor : public TemperatureSensor
{
    Q_OBJECT

  public:
    explicit FakeTemperatureSensor(String const& name = String("Temperature"), QObject* parent = nullptr);

    [[nodiscard]] double temperature() const override { return m_temperature; }
    [[nodiscard]] unsigned state() const override;
    void setTemperature(double temperature);
    /// Replaces the derived state; all bits set goes back to it.
    void setState(unsigned state);
    void setTemperatureQuietly(double temperature) { m_temperature = temperature; }
    void setStateQuietly(unsigned state) { m_state = state; }
    void emitUpdated() { emit onUpdated(); }

  private:
    double m_temperature = std::numeric_limits<double>::quiet_NaN();
    unsigned m_state = 0xFFFFFFFFu;
};

/// A motor that records the angles it is told to turn by, in order, and tells each turn to its observer as
/// "rotate <units>".
class RecordingMotor : public Motor
{
    Q_OBJECT

  public:
    explicit RecordingMotor(QObject* parent = nullptr);
    explicit RecordingMotor(String const& name, QObject* parent = nullptr);
    void rotate(Angle<double> const& angle) override;

    std::vector<Angle<double>> angles;
    /// Told every request as it is recorded; may be empty.
    std::function<void(std::string const&)> request_observer;
};

/// An orientation sensor whose every query is a field the test sets and whose every request is recorded in order
/// (name and arguments, e.g. "setGyroEnabled(1,0)"). While recording, fed samples go into a real calibration
/// record and announce it.
class ScriptedOrientationSensor : public OrientationSensor
{
    Q_OBJECT

  public:
    explicit ScriptedOrientationSensor(QObject* parent = nullptr);
    explicit ScriptedOrientationSensor(String const& name, QObject* parent = nullptr);

    // Answers of the queries.
    Time alignment_time;
    int magnetometer_state = 1;
    int gyro_state = 0;
    Matrix<double, 4, 4> orientation_matrix;
    bool magnetometer_enabled = true;
    bool gyro_enabled = false;
    bool gyro_flagged = false;
    TranslatedString gyro_alignment_message;
    Vector<3, double> alignment_reference;
    UUID alignment_object_id;
    bool rodded_mode = false;
    bool supports_fixed_heading = true;
    bool supports_rodded_mode = true;
    bool allows_mode_selection = true;
    Angle<double> magnetic_heading;
    Vector<3, double> magnetic_vector;
    bool needs_magnetometer_calibration = false;
    /// Without it magnetometerCalibration() answers null.
    bool has_calibration = true;
    /// The record requests go to.
    MagneticCalibrationData calibration;
    /// The requests in order.
    std::vector<std::string> calls;
    /// Told every request as it is recorded; may be empty.
    std::function<void(std::string const&)> request_observer;

    [[nodiscard]] Time alignmentTime() const override { return alignment_time; }
    [[nodiscard]] int magnetometerState() const override { return magnetometer_state; }
    [[nodiscard]] int gyroState() const override { return gyro_state; }
    [[nodiscard]] Matrix<double, 4, 4> orientationMatrix() const override { return orientation_matrix; }
    [[nodiscard]] bool isMagnetometerEnabled() const override { return magnetometer_enabled; }
    [[nodiscard]] bool isGyroEnabled() const override { return gyro_enabled; }
    [[nodiscard]] bool isGyroFlagged() const override { return gyro_flagged; }
    [[nodiscard]] TranslatedString gyroAlignmentMessage() const override { return gyro_alignment_message; }
    void startGyroAlignment() override;
    [[nodiscard]] Vector<3, double> alignmentReference() const override { return alignment_reference; }
    [[nodiscard]] UUID alignmentObjectId() const override { return alignment_object_id; }
    [[nodiscard]] bool isRoddedMode() const override { return rodded_mode; }
    void setManualHeading(bool manual) override;
    void setMagnetometerEnabled(bool enabled) override;
    void setGyroEnabled(bool enabled, bool realign) override;
    void setRoddedHeading(bool rodded, double const& first, double const& second) override;
    void setFixedHeading(bool fixed, double const& heading) override;
    [[nodiscard]] bool supportsFixedHeading() const override { return supports_fixed_heading; }
    [[nodiscard]] bool supportsRoddedMode() const override { return supports_rodded_mode; }
    [[nodiscard]] bool allowsModeSelection() const override { return allows_mode_selection; }
    [[nodiscard]] Angle<double> magneticHeading() const override { return magnetic_heading; }
    [[nodiscard]] Vector<3, double> magneticVector() const override { return magnetic_vector; }
    [[nodiscard]] bool needsMagnetometerCalibration() const override { return needs_magnetometer_calibration; }
    [[nodiscard]] MagneticCalibrationData* magnetometerCalibration() override;
    void setRecordingMagnetometerCalibration(bool recording) override;
    void applyMagnetometerCalibration() override;

    [[nodiscard]] bool isRecording() const { return m_recording; }
    /// While recording: adds the sample to the record and emits magnetometerCalibrationUpdatedSignal.
    void feedMagnetometerSample(Vector<3, double> const& sample);
    void setAlignmentPercent(float percent) { setCalibrationPercent(percent); }
    void emitUpdated() { emit onUpdated(); }
    void emitDeploymentModeOptionsUpdated() { emit deploymentModeOptionsUpdatedSignal(); }
    void emitMagnetometerCalibrationUpdated() { emit magnetometerCalibrationUpdatedSignal(); }

  private:
    void record(std::string call);

    bool m_recording = false;
};

/// An IMU calibrator whose run the test drives: progress and finish on demand.
class ScriptedIMUCalibrator : public IMUCalibrator
{
    Q_OBJECT

  public:
    explicit ScriptedIMUCalibrator(QObject* parent = nullptr);
    explicit ScriptedIMUCalibrator(String const& name, QObject* parent = nullptr);
    void startCalibration() override;
    void cancelCalibration() override;
    void report(float progress, TranslatedString const& message, String const& icon_id)
    {
        setProgress(progress, message, icon_id);
    }
    void finish(Vertex<3, double> const& bias) { finishCalibration(bias); }
    void emitUpdated() { emit onUpdated(); }

    unsigned starts = 0;
    unsigned cancels = 0;
    /// Told "startCalibration()" and "cancelCalibration()" as they come; may be empty.
    std::function<void(std::string const&)> request_observer;
};
} // namespace KALTO::Testing
