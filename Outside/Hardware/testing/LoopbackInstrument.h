#pragma once
// An instrument at the far end of a loopback connection, for the tests of the panels that show devices: readings
// come in as text lines, requests go out as text lines, and no panel can tell it from a real device.
#include "Base/Logging/Log.h"
#include "Base/Text/String.h"
#include "Outside/Hardware/Connections/ConnectionState.h"

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <string>

class QTimer;

namespace KALTO
{
class Connection;
class LoopbackHub;
class Device;
} // namespace KALTO

namespace KALTO::Testing
{
class FakeBattery;
class FakeTemperatureSensor;
class RecordingMotor;
class ScriptedIMUCalibrator;
class ScriptedOrientationSensor;

/// Opens a connection of type "LOOP" on an endpoint of the hub and owns named devices whose device log is the
/// connection's device log.
///
/// In: one LF-ended line per reading, `<kind> <name> key=value ...` with the kinds "battery" (percent, volts,
/// charging, state, group_state), "thermometer" (celsius, state), "orientation" (gyro_state, magnetometer_state,
/// gyro_enabled, magnetometer_enabled, gyro_flagged, rodded_mode, supports_fixed_heading, supports_rodded_mode,
/// allows_mode_selection, alignment_time in nanoseconds of Time (negative: none), record_id (a UUID, "none" for the
/// unset one), reference=x,y,z, matrix of 16 numbers in storage order, heading, field=x,y,z, needs_calibration,
/// alignment_percent, sample=x,y,z) and "imu" (progress, bias=x,y,z; message takes the rest of the line). Numbers
/// are read whole by Base's number reader ("NaN" reads as no reading; counts and states must fit their field); flags
/// are numbers, not zero meaning true. A line applies all its fields and then signals once: onUpdated, a changed
/// battery group also batteryGroupStateChangedSignal(true), mode fields deploymentModeOptionsUpdatedSignal, a sample
/// (kept only while recording) magnetometerCalibrationUpdatedSignal.
///
/// Out: each motor turn as "rotate <units>" and each sensor or calibrator request as the device records it, one
/// LF-ended line each through Connection::tx. While closed nothing is sent and "Device not connected" is logged.
///
/// Malformed: an unknown kind, name or key, a value that is no number, or 4 KiB without a line end: nothing of the
/// line applies, nothing is emitted, and one level-50 warning "Malformed device message: <first 80 bytes>" is
/// logged; the next good line applies. A cut line waits for its end.
///
/// Lost: the link leaving the valid state or, with a silence limit, no line in time: every device reads "no
/// reading" (battery charge and volts NaN, temperature NaN, gyro and magnetometer state 0), signals once, and
/// "Device not responding" is logged. Lives on the thread that makes it; readings apply there.
class LoopbackInstrument : public QObject
{
    Q_OBJECT

  public:
    static constexpr std::uint32_t max_line_length = 4096;

    /// Registers a factory for this endpoint alone and opens the connection.
    LoopbackInstrument(LoopbackHub& hub, String const& endpoint, QObject* parent = nullptr);
    ~LoopbackInstrument() override;

    // --- Devices ------------------------------------------------------------------------------------------
    FakeBattery* addBattery(String const& name);
    FakeTemperatureSensor* addThermometer(String const& name);
    ScriptedOrientationSensor* addOrientationSensor(String const& name);
    ScriptedIMUCalibrator* addIMUCalibrator(String const& name);
    RecordingMotor* addMotor(String const& name);
    /// Destroys the device of that name (its panels see it go); nothing when there is none.
    void removeDevice(String const& name);

    // --- Link -----------------------------------------------------------------------------------------------
    [[nodiscard]] Connection* connection() const { return m_connection.get(); }
    /// The device log of the connection and of every device.
    [[nodiscard]] Log& deviceLog() { return m_log; }
    /// Opens the connection again; false when the hub refuses.
    bool reopen();
    /// With a limit above 0, no line for that long reads as a lost device.
    void setSilenceLimit(int milliseconds);
    /// Applies the bytes as if they had arrived from the instrument.
    void receive(String const& bytes);

  private:
    struct Entry
    {
        std::string kind;
        QPointer<Device> device;
    };

    void dataAvailable();
    void stateChanged(ConnectionState state);
    void applyLine(std::string const& line);
    void malformed(std::string const& line);
    void lost();
    void transmit(std::string const& line);
    template <class T> T* adopt(T* device, char const* kind, String const& name);

    class EndpointFactory;
    std::unique_ptr<EndpointFactory> m_factory;
    Log m_log;
    std::unique_ptr<Connection> m_connection;
    std::map<std::string, Entry> m_devices;
    std::string m_pending;
    bool m_skipping = false;
    bool m_lost = false;
    QTimer* m_silence = nullptr;
};
} // namespace KALTO::Testing
