/*
 * Plays an instrument at the end of a loopback connection: arriving text lines set the readings of
 * fake devices, and requests made of those devices go back out as lines. Bytes pass from
 * dataAvailable to receive, which cuts them into lines, and on to applyLine, which checks a whole
 * line before it changes a device and signals. The request observers lead the other way, into
 * transmit. Silence or a failed link ends in lost, which resets readings and sets m_lost until an
 * accepted line or a VALID link clears it.
 */
#include "Outside/Hardware/testing/LoopbackInstrument.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Outside/Hardware/Connections/Connection.h"
#include "Outside/Hardware/Connections/ConnectionInfo.h"
#include "Outside/Hardware/Connections/LoopbackConnection.h"
#include "Outside/Hardware/testing/FakeDevices.h"

#include <QTimer>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace KALTO::Testing
{
/// A loopback factory that opens this instrument's endpoint only, so instruments on other hubs never take it.
class LoopbackInstrument::EndpointFactory : public LoopbackConnectionFactory
{
  public:
    EndpointFactory(LoopbackHub& hub, String const& endpoint) : LoopbackConnectionFactory(hub), m_endpoint(endpoint) {}
    [[nodiscard]] bool canConnectTo(ConnectionInfo const& info) const override
    {
        return LoopbackConnectionFactory::canConnectTo(info) && info.address == m_endpoint;
    }

  private:
    String m_endpoint;
};

namespace
{
unsigned char const warning_level = 50;
double const nan = std::numeric_limits<double>::quiet_NaN();

String Text(std::string const& text)
{
    return String(text.c_str(), static_cast<std::uint32_t>(text.size()));
}

std::string Std(String const& text)
{
    return std::string(text.c_str(), text.size());
}

/// The whole token as one number ("NaN" or "nan": no reading), or nothing.
std::optional<double> Number(std::string const& token)
{
    // The two accepted spellings of "no reading" are answered first, because further down a NaN
    // means a refused token.
    if (token == "NaN" || token == "nan")
        return nan;
    if (token.empty())
        return std::nullopt;
    char const* end = nullptr;
    double const value = StringStream<double>::Parse(token.c_str(), &end, nan);
    // The parse must use up the whole token, so "12x" is refused instead of being read as 12.
    if (end != token.c_str() + token.size() || std::isnan(value))
        return std::nullopt;
    return value;
}

/// Comma-separated numbers, exactly count of them.
std::optional<std::vector<double>> Numbers(std::string const& token, std::size_t count)
{
    std::vector<double> values;
    std::size_t start = 0;
    while (true)
    {
        std::size_t const comma = token.find(',', start);
        // For the last piece comma is npos, and the length npos - start still reaches past the
        // end, so substr takes the rest. An empty piece, as in "1,,3" or after a trailing comma,
        // fails in Number and refuses the list.
        std::optional<double> const value = Number(token.substr(start, comma - start));
        if (!value)
            return std::nullopt;
        values.push_back(*value);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (values.size() != count)
        return std::nullopt;
    return values;
}

Vector<3, double> Vector3(std::vector<double> const& values)
{
    Vector<3, double> v;
    // Reads three elements unchecked; the callers pass lists that Numbers has already held to a
    // count of 3.
    for (unsigned i = 0; i < 3; ++i)
        v[i] = values[i];
    return v;
}

std::vector<std::string> Tokens(std::string const& line)
{
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while (at < line.size())
    {
        // A carriage return counts as a blank, so lines ending in "\r\n" give the same tokens as
        // lines ending in "\n".
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
            ++at;
        std::size_t const start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r')
            ++at;
        // Blanks at the end of the line leave at equal to start, and no empty token is added.
        if (at > start)
            tokens.push_back(line.substr(start, at - start));
    }
    return tokens;
}

/// One field of a line, applied only once the whole line has been read.
using Change = std::function<void()>;
} // namespace

LoopbackInstrument::LoopbackInstrument(LoopbackHub& hub, String const& endpoint, QObject* parent)
    : QObject(parent), m_factory(std::make_unique<EndpointFactory>(hub, endpoint))
{
    // The factory is registered before the connection is made and opened; the destructor goes the
    // opposite way and unregisters it only after the connection is gone.
    ConnectionFactory::RegisterConnectionFactory(m_factory.get());
    ConnectionInfo info;
    info.type = String(LoopbackConnectionFactory::LoopbackType);
    info.address = endpoint;
    info.name = TranslatedString(String("Loopback ") + endpoint);
    m_connection = std::make_unique<Connection>(info, Model(), &m_log, nullptr, nullptr);
    // Both signals are connected before open(), so data or a state change announced while opening
    // is not missed.
    connect(m_connection.get(), &Connection::dataAvailableSignal, this, &LoopbackInstrument::dataAvailable);
    connect(m_connection.get(), &Connection::connectionStateChangedSignal, this, &LoopbackInstrument::stateChanged);
    m_connection->open();
}

LoopbackInstrument::~LoopbackInstrument()
{
    // Panels may still watch the devices: they go first, while the log they write to stands.
    for (auto& [name, entry] : m_devices)
        delete entry.device.data();
    m_devices.clear();
    // From here on, closing the connection can no longer call stateChanged, and through it lost,
    // on a half-destroyed instrument.
    disconnect(m_connection.get(), nullptr, this, nullptr);
    m_connection.reset();
    ConnectionFactory::UnregisterConnectionFactory(m_factory.get());
}

// Takes over a device made without a parent: the instrument deletes it in removeDevice or in its
// destructor. The kind stored here decides which static_cast applyLine and lost use, so it must
// match T. It is also the first word of the lines meant for the device.
template <class T> T* LoopbackInstrument::adopt(T* device, char const* kind, String const& name)
{
    // A name stands for one device at a time; adding another under the same name deletes the
    // first, and pointers to it go stale.
    removeDevice(name);
    device->setLog(&m_log);
    m_devices[Std(name)] = Entry{kind, QPointer<Device>(device)};
    return device;
}

FakeBattery* LoopbackInstrument::addBattery(String const& name)
{
    return adopt(new FakeBattery(name), "battery", name);
}

FakeTemperatureSensor* LoopbackInstrument::addThermometer(String const& name)
{
    return adopt(new FakeTemperatureSensor(name), "thermometer", name);
}

ScriptedOrientationSensor* LoopbackInstrument::addOrientationSensor(String const& name)
{
    auto* const sensor = adopt(new ScriptedOrientationSensor(name), "orientation", name);
    // The observer holds a bare pointer to this instrument, which stays valid because the
    // destructor deletes the devices before the connection they transmit through.
    sensor->request_observer = [this](std::string const& call) { transmit(call); };
    return sensor;
}

ScriptedIMUCalibrator* LoopbackInstrument::addIMUCalibrator(String const& name)
{
    auto* const calibrator = adopt(new ScriptedIMUCalibrator(name), "imu", name);
    calibrator->request_observer = [this](std::string const& call) { transmit(call); };
    return calibrator;
}

RecordingMotor* LoopbackInstrument::addMotor(String const& name)
{
    auto* const motor = adopt(new RecordingMotor(name), "motor", name);
    motor->request_observer = [this](std::string const& call) { transmit(call); };
    return motor;
}

void LoopbackInstrument::removeDevice(String const& name)
{
    auto const found = m_devices.find(Std(name));
    if (found == m_devices.end())
        return;
    // The QPointer is null when the device was already deleted elsewhere, and deleting null does
    // nothing.
    delete found->second.device.data();
    m_devices.erase(found);
}

bool LoopbackInstrument::reopen()
{
    return m_connection->open();
}

void LoopbackInstrument::setSilenceLimit(int milliseconds)
{
    // Zero or a negative limit ends the watch. The pointer must become null as well, because
    // applyLine restarts any timer it finds.
    if (milliseconds <= 0)
    {
        delete m_silence;
        m_silence = nullptr;
        return;
    }
    if (m_silence == nullptr)
    {
        m_silence = new QTimer(this);
        // Fires once per silence; applyLine starts it again with each accepted line.
        m_silence->setSingleShot(true);
        connect(m_silence, &QTimer::timeout, this, &LoopbackInstrument::lost);
    }
    // Also restarts a timer that is already running, so a new limit counts from now.
    m_silence->start(milliseconds);
}

void LoopbackInstrument::dataAvailable()
{
    receive(m_connection->rx(4294967295u));
}

void LoopbackInstrument::receive(String const& bytes)
{
    // Bytes may be split anywhere, so an unfinished line waits here for the next call: "battery A
    // per" followed by "cent=0.5\n" is applied as one line.
    m_pending.append(bytes.c_str(), bytes.size());
    std::size_t start = 0;
    while (true)
    {
        std::size_t const end = m_pending.find('\n', start);
        if (end == std::string::npos)
            break;
        std::string const line = m_pending.substr(start, end - start);
        start = end + 1;
        if (m_skipping)
        {
            // The end of a line already refused as too long.
            m_skipping = false;
            continue;
        }
        if (line.size() >= max_line_length)
        {
            malformed(line);
            continue;
        }
        applyLine(line);
    }
    // The finished lines are cut off together after the loop; without a newline start is still 0
    // and nothing is removed.
    m_pending.erase(0, start);
    // A tail this long can no longer become an acceptable line. It is reported once and dropped,
    // and m_skipping discards the remainder up to its newline. This keeps m_pending below
    // max_line_length between calls, however long the sender goes on without a newline.
    if (m_pending.size() >= max_line_length)
    {
        if (!m_skipping)
            malformed(m_pending);
        m_skipping = true;
        m_pending.clear();
    }
}

void LoopbackInstrument::malformed(std::string const& line)
{
    String message("Malformed device message: ");
    // At most 80 characters of the line reach the log.
    message.append(line.c_str(), static_cast<std::uint32_t>(std::min<std::size_t>(line.size(), 80)));
    m_log.addMessage(message, warning_level);
}

void LoopbackInstrument::applyLine(std::string const& line)
{
    std::vector<std::string> const tokens = Tokens(line);
    // Blank lines are passed over without a warning, but they do not count as a sign of life
    // either.
    if (tokens.empty())
        return;
    if (tokens.size() < 2)
        return malformed(line);
    auto const found = m_devices.find(tokens[1]);
    // The kind in the line must equal the stored one, since the casts below depend on it: "imu A"
    // is refused when A is a battery. A device deleted elsewhere is refused too, although its
    // entry is still in the map.
    if (found == m_devices.end() || found->second.kind != tokens[0] || found->second.device.isNull())
        return malformed(line);
    Device* const device = found->second.device.data();
    std::string const& kind = tokens[0];

    // Collected here and run only after the loop has found no error, so "battery A percent=0.5
    // volts=x" leaves the charge as it was.
    std::vector<Change> changes;
    bool mode_changed = false;
    bool sample_added = false;
    bool bad = false;

    // The rest of the line after "message=" is the message, spaces and all.
    std::size_t token_count = tokens.size();
    std::optional<std::string> message;
    if (kind == "imu")
    {
        std::size_t const at = line.find("message=");
        if (at != std::string::npos)
        {
            // The 8 is the length of "message=". For "imu A progress=0.5 message=Hold still" the
            // message is "Hold still" and token_count is 3, so the loop below never meets "still",
            // which has no '=' and would spoil the line.
            message = line.substr(at + 8);
            token_count = Tokens(line.substr(0, at)).size();
        }
    }

    for (std::size_t i = 2; i < token_count && !bad; ++i)
    {
        std::string const& token = tokens[i];
        std::size_t const equals = token.find('=');
        if (equals == std::string::npos)
        {
            bad = true;
            break;
        }
        std::string const key = token.substr(0, equals);
        std::string const text = token.substr(equals + 1);
        // Stays empty for a list or an id, which is no error by itself; only number and whole
        // insist on it.
        std::optional<double> const value = Number(text);
        // Accepts "nan", so "percent=nan" takes a reading away. The change keeps its own copies of
        // the value and the function, because the locals of this round are gone when it runs.
        auto number = [&](auto apply)
        {
            if (!value)
                bad = true;
            else
                changes.push_back([apply, v = *value]() { apply(v); });
        };
        // Counts and states must fit their field: a value outside is no reading of it.
        auto whole = [&](double low, double high, auto apply)
        {
            // The range test is written in the negative so that NaN, which compares false both
            // ways, is refused. Converting NaN or a value out of range to an integer would be
            // undefined behaviour.
            if (!value || !(*value >= low && *value <= high))
                bad = true;
            else
                changes.push_back([apply, v = *value]() { apply(v); });
        };
        auto numbers = [&](std::size_t count, auto apply)
        {
            std::optional<std::vector<double>> const values = Numbers(text, count);
            if (!values)
                bad = true;
            else
                changes.push_back([apply, v = *values]() { apply(v); });
        };

        if (kind == "battery")
        {
            auto* const battery = static_cast<FakeBattery*>(device);
            if (key == "percent")
                number([battery](double v) { battery->setPercentQuietly(static_cast<float>(v)); });
            else if (key == "volts")
                number([battery](double v) { battery->setVoltsQuietly(static_cast<float>(v)); });
            else if (key == "charging")
                number([battery](double v) { battery->setChargingQuietly(v != 0); });
            else if (key == "state")
                whole(0, 4294967295.0, [battery](double v) { battery->setStateQuietly(static_cast<unsigned>(v)); });
            else if (key == "group_state")
                whole(0, 4294967295.0,
                      [battery](double v) { battery->setGroupStateQuietly(static_cast<unsigned>(v)); });
            else
                bad = true;
        }
        else if (kind == "thermometer")
        {
            auto* const thermometer = static_cast<FakeTemperatureSensor*>(device);
            if (key == "celsius")
                number([thermometer](double v) { thermometer->setTemperatureQuietly(v); });
            else if (key == "state")
                whole(0, 4294967295.0,
                      [thermometer](double v) { thermometer->setStateQuietly(static_cast<unsigned>(v)); });
            else
                bad = true;
        }
        else if (kind == "orientation")
        {
            auto* const sensor = static_cast<ScriptedOrientationSensor*>(device);
            auto flag = [&](bool ScriptedOrientationSensor::*field, bool mode)
            {
                // Set even when the new value equals the old one. However many such keys a line
                // holds, the options signal goes out once, after all changes.
                mode_changed = mode_changed || mode;
                number([sensor, field](double v) { sensor->*field = v != 0; });
            };
            auto integer = [&](int ScriptedOrientationSensor::*field)
            {
                mode_changed = true;
                whole(-2147483648.0, 2147483647.0, [sensor, field](double v) { sensor->*field = static_cast<int>(v); });
            };
            if (key == "gyro_state")
                integer(&ScriptedOrientationSensor::gyro_state);
            else if (key == "magnetometer_state")
                integer(&ScriptedOrientationSensor::magnetometer_state);
            else if (key == "gyro_enabled")
                flag(&ScriptedOrientationSensor::gyro_enabled, true);
            else if (key == "magnetometer_enabled")
                flag(&ScriptedOrientationSensor::magnetometer_enabled, true);
            else if (key == "gyro_flagged")
                flag(&ScriptedOrientationSensor::gyro_flagged, false);
            else if (key == "rodded_mode")
                flag(&ScriptedOrientationSensor::rodded_mode, true);
            else if (key == "supports_fixed_heading")
                flag(&ScriptedOrientationSensor::supports_fixed_heading, true);
            else if (key == "supports_rodded_mode")
                flag(&ScriptedOrientationSensor::supports_rodded_mode, true);
            else if (key == "allows_mode_selection")
                flag(&ScriptedOrientationSensor::allows_mode_selection, true);
            else if (key == "needs_calibration")
                flag(&ScriptedOrientationSensor::needs_magnetometer_calibration, false);
            else if (key == "alignment_time")
                whole(-1.0e300, 1.8e19,
                      [sensor](double v)
                      { sensor->alignment_time = v < 0 ? Time() : Time(static_cast<std::uint64_t>(v)); });
            else if (key == "alignment_percent")
                number([sensor](double v) { sensor->setAlignmentPercent(static_cast<float>(v)); });
            else if (key == "heading")
                number([sensor](double v) { sensor->magnetic_heading = Angle<double>(v); });
            else if (key == "record_id")
            {
                if (text == "none")
                    changes.push_back([sensor]() { sensor->alignment_object_id = UUID(); });
                else
                {
                    UUID id;
                    StringStream<UUID>::fromString(Text(text), id);
                    // An id still equal to a default-made one counts as unreadable; clearing the
                    // id is done with "none".
                    if (id == UUID())
                        bad = true;
                    else
                        changes.push_back([sensor, id]() { sensor->alignment_object_id = id; });
                }
            }
            else if (key == "reference")
                numbers(3, [sensor](std::vector<double> const& v) { sensor->alignment_reference = Vector3(v); });
            else if (key == "field")
                numbers(3, [sensor](std::vector<double> const& v) { sensor->magnetic_vector = Vector3(v); });
            else if (key == "matrix")
                numbers(16,
                        [sensor](std::vector<double> const& v)
                        {
                            // The sixteen numbers fill the matrix in the order of its own flat
                            // index.
                            for (unsigned k = 0; k < 16; ++k)
                                sensor->orientation_matrix[k] = v[k];
                        });
            else if (key == "sample")
            {
                // Adds to the record directly instead of calling feedMagnetometerSample, which
                // would signal for each sample; a line with several samples signals once.
                numbers(3,
                        [sensor, &sample_added](std::vector<double> const& v)
                        {
                            // Asked when the change runs. A sample outside recording is accepted
                            // but has no effect. Capturing sample_added by reference works because
                            // the changes run before this call returns.
                            if (sensor->isRecording())
                            {
                                sensor->calibration.addSample(Vector3(v));
                                sample_added = true;
                            }
                        });
            }
            else
                bad = true;
        }
        else if (kind == "imu")
        {
            // Checked here, applied below as one report.
            if (key == "progress")
                number([](double) {});
            else if (key == "bias")
                numbers(3, [](std::vector<double> const&) {});
            else
                bad = true;
        }
        else
            bad = true;
    }
    // Leaves before anything is touched: a malformed line changes no reading, does not clear
    // m_lost and does not restart the silence timer.
    if (bad)
        return malformed(line);

    // Any accepted line shows that the instrument is alive, even a bare "battery A", which changes
    // no reading.
    m_lost = false;
    // Without an argument the timer runs again with the limit last given to setSilenceLimit.
    if (m_silence != nullptr)
        m_silence->start();
    unsigned group_before = 0;
    // Has to be taken before the changes run, because announce compares against it. With a derived
    // group state, a charge going from 0.5 to 0.08 moves the group from 1 to 3, and both battery
    // signals go out.
    if (kind == "battery")
        group_before = static_cast<FakeBattery*>(device)->groupState();
    // Runs in the order of the line, so the later of two equal keys wins.
    for (Change const& change : changes)
        change();

    // The changes above used quiet setters and plain fields, so listeners hear of a line only now
    // and see all of its values together. A motor accepts no keys, and its bare line signals
    // nothing.
    if (kind == "battery")
        static_cast<FakeBattery*>(device)->announce(group_before);
    else if (kind == "thermometer")
        static_cast<FakeTemperatureSensor*>(device)->emitUpdated();
    else if (kind == "orientation")
    {
        auto* const sensor = static_cast<ScriptedOrientationSensor*>(device);
        sensor->emitUpdated();
        if (mode_changed)
            sensor->emitDeploymentModeOptionsUpdated();
        if (sample_added)
            sensor->emitMagnetometerCalibrationUpdated();
    }
    else if (kind == "imu")
    {
        // One announcement per line: a bias ends the run, else the progress and message are reported.
        auto* const calibrator = static_cast<ScriptedIMUCalibrator*>(device);
        std::optional<float> progress;
        std::optional<std::vector<double>> bias;
        for (std::size_t i = 2; i < token_count; ++i)
        {
            std::string const& token = tokens[i];
            // Reading the number without a check relies on the first loop, which has already
            // refused a line whose progress cannot be parsed. The 9 and the 5 below are the
            // lengths of "progress=" and "bias=".
            if (token.rfind("progress=", 0) == 0)
                progress = static_cast<float>(*Number(token.substr(9)));
            else if (token.rfind("bias=", 0) == 0)
                bias = Numbers(token.substr(5), 3);
        }
        // With a bias, progress and message on the same line go unused. Without one, whichever of
        // the two is absent is filled in from the calibrator, so a line with a message alone keeps
        // the progress where it was.
        if (bias)
            calibrator->finish(Vertex<3, double>(Vector3(*bias)));
        else if (progress || message)
            calibrator->report(progress ? *progress : calibrator->calibrationProgress(),
                               message ? TranslatedString(Text(*message)) : calibrator->calibrationMessage(),
                               calibrator->calibrationIconId());
        else
            calibrator->emitUpdated();
    }
}

// ATTEMPTING changes nothing, so a loss already announced stays announced while the link is being
// tried again.
void LoopbackInstrument::stateChanged(ConnectionState state)
{
    // A link that opens again can be lost again.
    if (state == ConnectionState::VALID)
        m_lost = false;
    else if (state != ConnectionState::ATTEMPTING)
        lost();
}

void LoopbackInstrument::lost()
{
    // The silence timer and the connection can both report the same loss; only the first report
    // gets through. The flag is set before the devices signal, so a listener that causes another
    // report does not start a second round.
    if (m_lost)
        return;
    m_lost = true;
    // Half a line from before the loss must not be joined to bytes that arrive after it; for the
    // same reason a skipped line is forgotten.
    m_pending.clear();
    m_skipping = false;
    m_log.addMessage("Device not responding", warning_level);
    for (auto& [name, entry] : m_devices)
    {
        Device* const device = entry.device.data();
        if (device == nullptr)
            continue;
        if (entry.kind == "battery")
        {
            auto* const battery = static_cast<FakeBattery*>(device);
            unsigned const group_before = battery->groupState();
            battery->setPercentQuietly(std::numeric_limits<float>::quiet_NaN());
            battery->setVoltsQuietly(std::numeric_limits<float>::quiet_NaN());
            battery->setChargingQuietly(false);
            // With both overrides removed, the states follow the NaN charge: state() gives
            // state_no_reading and groupState() gives 0.
            battery->setStateQuietly(FakeBattery::derived);
            battery->setGroupStateQuietly(FakeBattery::derived);
            // A battery whose group state was not 0 before also sends the group signal here; one
            // that had no reading sends onUpdated alone.
            battery->announce(group_before);
        }
        else if (entry.kind == "thermometer")
        {
            auto* const thermometer = static_cast<FakeTemperatureSensor*>(device);
            thermometer->setTemperatureQuietly(nan);
            // All bits set brings back the derived state, which is state_no_reading for the NaN
            // just stored.
            thermometer->setStateQuietly(0xFFFFFFFFu);
            thermometer->emitUpdated();
        }
        else if (entry.kind == "orientation")
        {
            auto* const sensor = static_cast<ScriptedOrientationSensor*>(device);
            // Only the two states are reset; heading, matrix and the other fields keep their last
            // values.
            sensor->gyro_state = 0;
            sensor->magnetometer_state = 0;
            sensor->emitUpdated();
            sensor->emitDeploymentModeOptionsUpdated();
        }
    }
}

void LoopbackInstrument::transmit(std::string const& line)
{
    // The newline ends the request for the receiver, so a calibrator's start goes out as
    // "startCalibration()\n". When tx reports failure the request is logged and not kept for a
    // later try, though the device has already recorded it.
    if (!m_connection->tx(Text(line + "\n")))
        m_log.addMessage("Device not connected", warning_level);
}
} // namespace KALTO::Testing
