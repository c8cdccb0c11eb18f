/*
 * Feeds text lines to a LoopbackInstrument and checks the readings, signals, warnings and outgoing
 * lines that follow. Input goes from the hub through the connection to the instrument, which
 * applies each whole line to the device it names by kind and name; requests made on a device
 * travel back as lines that hub.take collects. The hub is declared before the instrument that uses
 * it. Signal counters see only what is emitted after they are created, so where a test creates
 * them decides what it counts.
 */
#include "HardwareTestSupport.h"
#include "Outside/Hardware/Connections/Connection.h"
#include "Outside/Hardware/Connections/LoopbackConnection.h"
#include "Outside/Hardware/testing/FakeDevices.h"
#include "Outside/Hardware/testing/LoopbackInstrument.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace KALTO;
using KALTO::Testing::LogTexts;
using KALTO::Testing::LoopbackInstrument;
using KALTO::Testing::Std;
using KALTO::Testing::WaitForCondition;

namespace
{
/// Sends the text to the instrument and runs events until the connection has handed it over.
void Feed(LoopbackHub& hub, LoopbackInstrument& instrument, char const* text)
{
    (void)instrument;
    // The endpoint is fixed, so an instrument must be built on "probe" to hear this.
    hub.send(String("probe"), String(text));
    // The hand-over is posted to the connection's thread, this one.
    QCoreApplication::processEvents();
}

/// Counts the emissions of a signal (the headless tier has no Qt Test).
class SignalCount : public QObject
{
  public:
    // The slot takes no arguments, so signals with any parameters fit. Using this as the receiver
    // ends the connection with the counter, which may therefore go before the sender.
    template <class Sender, class Signal> SignalCount(Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, this, [this]() { ++m_count; });
    }
    [[nodiscard]] int count() const { return m_count; }

  private:
    int m_count = 0;
};

// Counts the texts that begin with start: rfind() from position 0 can match only there, so a match
// further inside a text does not count.
std::size_t Count(std::vector<std::string> const& texts, std::string const& start)
{
    std::size_t count = 0;
    for (std::string const& text : texts)
        count += text.rfind(start, 0) == 0 ? 1 : 0;
    return count;
}
} // namespace

TEST(InstrumentTest, ALineAppliesAllItsFieldsAndSignalsOnce)
{
    LoopbackHub hub;
    LoopbackInstrument instrument(hub, String("probe"));
    ASSERT_TRUE(instrument.connection()->isOpen());
    Testing::FakeBattery* const battery = instrument.addBattery(String("Main"));
    Testing::FakeTemperatureSensor* const thermometer = instrument.addThermometer(String("Case"));
    Testing::ScriptedOrientationSensor* const sensor = instrument.addOrientationSensor(String("Gyro"));
    // Added devices write to the connection's log, which is where the tests below look for
    // warnings.
    EXPECT_EQ(battery->log(), instrument.connection()->log());
    SignalCount battery_updates(battery, &Device::onUpdated);
    SignalCount group_changes(battery, &Battery::batteryGroupStateChangedSignal);
    SignalCount thermometer_updates(thermometer, &Device::onUpdated);
    SignalCount sensor_updates(sensor, &Device::onUpdated);
    SignalCount mode_updates(sensor, &OrientationSensor::deploymentModeOptionsUpdatedSignal);
    SignalCount calibration_updates(sensor, &OrientationSensor::magnetometerCalibrationUpdatedSignal);

    // Two lines in one piece, for two devices. The battery line sets three fields but must signal
    // one update.
    Feed(hub, instrument, "battery Main percent=0.15 volts=11.8 charging=1\nthermometer Case celsius=21.54\n");
    EXPECT_FLOAT_EQ(battery->percent(), 0.15f);
    EXPECT_FLOAT_EQ(battery->capacityInfo(Battery::voltage_capacity).volts, 11.8f);
    EXPECT_TRUE(battery->isCharging());
    // No group was stated, so group_low is worked out from the charge of 0.15.
    EXPECT_EQ(battery->groupState(), Battery::group_low);
    EXPECT_EQ(battery_updates.count(), 1);
    EXPECT_EQ(group_changes.count(), 1);
    EXPECT_DOUBLE_EQ(thermometer->temperature(), 21.54);
    EXPECT_EQ(thermometer_updates.count(), 1);

    // The same group again is no change; a stated group state wins over the charge.
    Feed(hub, instrument, "battery Main percent=0.16\nbattery Main percent=nan\n");
    // Of these two lines only the second changes the group: 0.16 stays low, then nan leaves it, so
    // the count goes from 1 to 2.
    EXPECT_TRUE(std::isnan(battery->percent()));
    EXPECT_EQ(group_changes.count(), 2);
    Feed(hub, instrument, "battery Main volts=11.2 group_state=2 state=1\n");
    EXPECT_EQ(group_changes.count(), 3);
    // The charge is still nan from the line before, so group_low can come only from the stated
    // group_state=2.
    EXPECT_EQ(battery->groupState(), Battery::group_low);
    EXPECT_EQ(battery->state(), Battery::state_valid);

    Feed(hub, instrument,
         "orientation Gyro gyro_state=2 gyro_flagged=1 alignment_time=5000000000 heading=1024 "
         "reference=1,0,0 matrix=0,1,0,0,-1,0,0,0,0,0,1,0,0,0,0,1 record_id=none\n");
    EXPECT_EQ(sensor->gyroState(), 2);
    EXPECT_TRUE(sensor->isGyroFlagged());
    // 5000000000 is more than 32 bits can hold, so this also shows that the time is not cut short
    // on its way.
    EXPECT_EQ(sensor->alignmentTime(), Time(5000000000u));
    EXPECT_DOUBLE_EQ(sensor->magneticHeading().value(), 1024.0);
    // Elements 1 and 4 have opposite signs, so a transposed matrix would fail here: the values are
    // kept in the order they were sent.
    EXPECT_DOUBLE_EQ(sensor->orientationMatrix()[1], 1.0);
    EXPECT_DOUBLE_EQ(sensor->orientationMatrix()[4], -1.0);
    // "none" is accepted as an id and reads as the default UUID.
    EXPECT_EQ(sensor->alignmentObjectId(), UUID());
    // Seven fields, yet one update and one mode signal for the whole line.
    EXPECT_EQ(sensor_updates.count(), 1);
    EXPECT_EQ(mode_updates.count(), 1);
    // Readings that change no mode leave the mode signal alone; samples count only while recording.
    Feed(hub, instrument, "orientation Gyro heading=2048 sample=1,2,3\n");
    EXPECT_EQ(mode_updates.count(), 1);
    EXPECT_EQ(calibration_updates.count(), 0);
    sensor->setRecordingMagnetometerCalibration(true);
    Feed(hub, instrument, "orientation Gyro sample=1,2,3\n");
    EXPECT_EQ(calibration_updates.count(), 1);
    // One sample, not two: the same sample sent before recording was switched on has been dropped,
    // not kept for later.
    EXPECT_EQ(sensor->calibration.data().size(), 1u);
}

TEST(InstrumentTest, TurnsAndRequestsGoOutAsLinesAndNothingGoesOutWhileClosed)
{
    LoopbackHub hub;
    LoopbackInstrument instrument(hub, String("probe"));
    Testing::RecordingMotor* const motor = instrument.addMotor(String("Winch"));
    Testing::ScriptedOrientationSensor* const sensor = instrument.addOrientationSensor(String("Gyro"));
    Testing::ScriptedIMUCalibrator* const calibrator = instrument.addIMUCalibrator(String("IMU"));
    // 65536/360 has no finite decimal form, so the expected line shows that a number goes out with
    // all the digits a double needs; a whole number such as 2 goes out without a decimal point.
    motor->rotate(Angle<double>(65536.0 / 360.0));
    motor->rotate(Angle<double>(-65536.0 / 360.0));
    sensor->setGyroEnabled(true, false);
    sensor->startGyroAlignment();
    calibrator->startCalibration();
    // Requests from three devices share one connection and must come out in the order of the
    // calls, with booleans written as 1 and 0.
    EXPECT_EQ(Std(hub.take(String("probe"))), "rotate 182.04444444444445\nrotate -182.04444444444445\n"
                                              "setGyroEnabled(1,0)\nstartGyroAlignment()\nstartCalibration()\n");

    instrument.connection()->close();
    motor->rotate(Angle<double>(1.0));
    sensor->setManualHeading(true);
    EXPECT_TRUE(hub.take(String("probe")).isEmpty());
    std::vector<std::string> texts = LogTexts(instrument.deviceLog());
    // One "Device not connected" for each of the two refused requests. "Device not responding"
    // comes from the close itself, once, however many devices are attached.
    EXPECT_EQ(Count(texts, "Device not connected"), 2u);
    EXPECT_EQ(Count(texts, "Device not responding"), 1u);

    // Open again, requests go out again; a second close is a second loss.
    ASSERT_TRUE(instrument.reopen());
    motor->rotate(Angle<double>(2.0));
    // Just the new turn: the requests refused while closed were not saved up and sent on
    // reopening.
    EXPECT_EQ(Std(hub.take(String("probe"))), "rotate 2\n");
    instrument.connection()->close();
    texts = LogTexts(instrument.deviceLog());
    // The log keeps its earlier messages, so the second loss brings the total to two.
    EXPECT_EQ(Count(texts, "Device not responding"), 2u);
}

TEST(InstrumentTest, AMalformedLineAppliesNothingWarnsOnceAndTheNextLineApplies)
{
    struct Case
    {
        char const* line;
        // The expected start of the text quoted in the warning, without the line end. Comparing
        // only the start lets the over-long row give just its beginning.
        char const* warning;
    };
    // 24 characters and 4100 spaces with no line end: it has to be rejected for its length, as its
    // end never came. The string must outlive the table, which keeps a pointer into it.
    std::string const long_line = "battery Main percent=0.3" + std::string(4100, ' ');
    // Many rows begin with a good percent=0.3 and go wrong later, so a line has to be checked as a
    // whole before any field is applied. "thermometer Main" fails although a battery has that
    // name: names are looked up within their kind.
    Case const cases[] = {
        {"pump Main percent=0.3\n", "pump Main percent=0.3"},
        {"battery Other percent=0.3\n", "battery Other percent=0.3"},
        {"thermometer Main celsius=3\n", "thermometer Main celsius=3"},
        {"battery Main percent=0.3 colour=2\n", "battery Main percent=0.3 colour=2"},
        {"battery Main percent=0.3 volts=12V\n", "battery Main percent=0.3 volts=12V"},
        {"battery Main percent=0.3 volts=\n", "battery Main percent=0.3 volts="},
        {"battery Main percent=0.3 state=-1\n", "battery Main percent=0.3 state=-1"},
        {"battery Main percent=0.3 state=1e10\n", "battery Main percent=0.3 state=1e10"},
        {"battery Main percent\n", "battery Main percent"},
        {"battery\n", "battery"},
        {"orientation Gyro reference=1,2\n", "orientation Gyro reference=1,2"},
        {"orientation Gyro matrix=1,2,3\n", "orientation Gyro matrix=1,2,3"},
        {long_line.c_str(), "battery Main percent=0.3"},
    };
    for (Case const& c : cases)
    {
        // Shortened so that a failure in the over-long row does not flood the output.
        SCOPED_TRACE(std::string(c.line).substr(0, 60));
        // A fresh hub and instrument for each row, so the warning count starts at zero and no half
        // line is carried over.
        LoopbackHub hub;
        LoopbackInstrument instrument(hub, String("probe"));
        Testing::FakeBattery* const battery = instrument.addBattery(String("Main"));
        instrument.addOrientationSensor(String("Gyro"));
        SignalCount updates(battery, &Device::onUpdated);
        Feed(hub, instrument, c.line);
        // A battery reads nan until a line sets its charge, so nan here means the 0.3 was not
        // applied.
        EXPECT_TRUE(std::isnan(battery->percent()));
        EXPECT_EQ(updates.count(), 0);
        std::vector<std::string> const texts = LogTexts(instrument.deviceLog());
        ASSERT_EQ(Count(texts, "Malformed device message: "), 1u);
        std::string const expected = std::string("Malformed device message: ") + c.warning;
        EXPECT_EQ(texts.back().substr(0, expected.size()), expected);
        // The quoted part is limited to 80 characters, which matters for the row of over 4000.
        EXPECT_LE(texts.back().size(), std::string("Malformed device message: ").size() + 80);
        // The end of an over-long line is dropped with it; the next whole line applies.
        bool const cut = std::string(c.line).back() != '\n';
        // Only the over-long row lacks a line end. There "more of it" still belongs to the
        // rejected line and must be skipped without a second warning.
        Feed(hub, instrument, cut ? "more of it\nbattery Main percent=0.5\n" : "battery Main percent=0.5\n");
        EXPECT_FLOAT_EQ(battery->percent(), 0.5f);
        EXPECT_EQ(Count(LogTexts(instrument.deviceLog()), "Malformed device message: "), 1u);
    }
}

TEST(InstrumentTest, ACutLineWaitsForItsEnd)
{
    LoopbackHub hub;
    LoopbackInstrument instrument(hub, String("probe"));
    Testing::FakeBattery* const battery = instrument.addBattery(String("Main"));
    SignalCount updates(battery, &Device::onUpdated);
    // The cuts fall inside the words "percent" and "volts", so the pieces make sense only when
    // joined.
    Feed(hub, instrument, "battery Main perc");
    Feed(hub, instrument, "ent=0.4 vol");
    // percent=0.4 has arrived complete by now, but nothing may be applied before the line end.
    EXPECT_EQ(updates.count(), 0);
    EXPECT_TRUE(std::isnan(battery->percent()));
    Feed(hub, instrument, "ts=12\n");
    EXPECT_FLOAT_EQ(battery->percent(), 0.4f);
    EXPECT_FLOAT_EQ(battery->capacityInfo(Battery::voltage_capacity).volts, 12.0f);
    // Three pieces, one line, one update.
    EXPECT_EQ(updates.count(), 1);
}

TEST(InstrumentTest, ALostLinkOrSilenceReadsNoReadingOnEveryDeviceOnce)
{
    // Way 0 closes the link, way 1 also fails to reopen it, and way 2 leaves it open but silent.
    // All three must end in the same state.
    for (int way = 0; way < 3; ++way)
    {
        SCOPED_TRACE(way);
        LoopbackHub hub;
        LoopbackInstrument instrument(hub, String("probe"));
        Testing::FakeBattery* const battery = instrument.addBattery(String("Main"));
        Testing::FakeTemperatureSensor* const thermometer = instrument.addThermometer(String("Case"));
        Testing::ScriptedOrientationSensor* const sensor = instrument.addOrientationSensor(String("Gyro"));
        Feed(hub, instrument,
             "battery Main percent=0.8 volts=12 state=1\nthermometer Case celsius=20 state=2\n"
             "orientation Gyro gyro_state=2 magnetometer_state=1\n");
        // Created after the first readings, so they count only the updates caused by the loss.
        SignalCount battery_updates(battery, &Device::onUpdated);
        SignalCount sensor_updates(sensor, &Device::onUpdated);
        if (way == 0)
            instrument.connection()->close();
        else if (way == 1)
        {
            instrument.connection()->close();
            hub.setRefusal(String("probe"), ConnectionState::TIMEOUT);
            // The failed reopen is not a new loss: the checks below still expect one update and
            // one warning.
            EXPECT_FALSE(instrument.reopen());
        }
        else
        {
            // Nothing is fed from here on, so the limit runs out while the link itself stays open.
            instrument.setSilenceLimit(30);
            ASSERT_TRUE(WaitForCondition([&] { return sensor_updates.count() > 0; }));
        }
        EXPECT_TRUE(std::isnan(battery->percent()));
        EXPECT_TRUE(std::isnan(battery->capacityInfo(Battery::voltage_capacity).volts));
        EXPECT_EQ(battery->state(), Battery::state_no_reading);
        EXPECT_TRUE(std::isnan(thermometer->temperature()));
        EXPECT_EQ(sensor->gyroState(), 0);
        EXPECT_EQ(sensor->magnetometerState(), 0);
        // Charge, volts and state are all cleared under a single update signal.
        EXPECT_EQ(battery_updates.count(), 1);
        EXPECT_EQ(sensor_updates.count(), 1);
        EXPECT_EQ(Count(LogTexts(instrument.deviceLog()), "Device not responding"), 1u);
    }
}

TEST(InstrumentTest, ALineResetsTheSilenceLimit)
{
    LoopbackHub hub;
    LoopbackInstrument instrument(hub, String("probe"));
    Testing::FakeBattery* const battery = instrument.addBattery(String("Main"));
    instrument.setSilenceLimit(200);
    for (int i = 0; i < 4; ++i)
    {
        Feed(hub, instrument, "battery Main percent=0.7\n");
        // The condition is never true, so this simply runs events for 60 ms, giving the silence
        // timer its chance to fire.
        WaitForCondition([] { return false; }, 60);
    }
    EXPECT_FLOAT_EQ(battery->percent(), 0.7f);
    // Four waits of 60 make 240, more than the limit of 200, so a limit that did not start again
    // with each line would have run out.
    EXPECT_EQ(Count(LogTexts(instrument.deviceLog()), "Device not responding"), 0u);
}
