/*
 * Checks battery readings, charge groups and the fake devices. The local battery tests write a
 * small supply tree into a scratch folder, point the system root at it and query the batteries
 * found there, changing files between queries to show that values are not cached. The last test
 * needs no files: it drives the group thresholds directly, then the signals and recorded values of
 * the fakes.
 */
#include "Base/Platform/SystemInfo.h"
#include "FileTestSupport.h"
#include "HardwareTestSupport.h"
#include "Outside/Hardware/Motion/Motor.h"
#include "Outside/Hardware/Power/LocalBattery.h"
#include "Outside/Hardware/testing/FakeDevices.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace KALTO;
using KALTO::Testing::ScratchFolder;

namespace
{
// The folder must end in a slash, since the file name is appended to it directly.
void WriteSupplyValue(std::string const& folder, char const* name, char const* value)
{
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the value is in the file before
    // any battery reads it. Writing to an existing name replaces its content.
    std::ofstream(folder + name) << value;
}

/// Points the system root at a fixture tree for the test's length.
class SystemRootGuard
{
  public:
    // The old root is saved in the initialiser, before the body replaces it.
    explicit SystemRootGuard(std::string const& root) : m_old(Platform::SystemRoot()) { Platform::SetSystemRoot(root); }
    ~SystemRootGuard() { Platform::SetSystemRoot(m_old); }

  private:
    std::string m_old;
};
} // namespace

TEST(LocalBatteryTest, BatteriesOfAFixtureTreeReadTheirValuesAnewAtEachQuery)
{
    ScratchFolder root;
    std::string const supplies = root.path() + "sys/class/power_supply/";
    WriteSupplyValue(supplies + "BAT0/", "type", "Battery\n");
    WriteSupplyValue(supplies + "BAT0/", "capacity", "57\n");
    WriteSupplyValue(supplies + "BAT0/", "voltage_now", "12345000\n");
    WriteSupplyValue(supplies + "BAT0/", "status", "Charging\n");
    WriteSupplyValue(supplies + "BAT1/", "type", "Battery\n");
    WriteSupplyValue(supplies + "BAT1/", "capacity", "250\n");
    WriteSupplyValue(supplies + "BAT1/", "voltage_now", "twelve\n");
    WriteSupplyValue(supplies + "BAT1/", "status", "Discharging\n");
    WriteSupplyValue(supplies + "AC/", "type", "Mains\n");
    WriteSupplyValue(supplies + "AC/", "online", "1\n");
    // Declared after the scratch folder, so it is destroyed first and the system root is restored
    // while the folder object still exists.
    SystemRootGuard const guard(root.path());

    Buffer<Battery*> const batteries = LocalBattery::GetLocalBatteries();
    // The AC entry is left out because its type is Mains.
    ASSERT_EQ(batteries.size(), 2u);
    Battery* const first = batteries[0];
    EXPECT_EQ(first->displayName(), String("BAT0"));
    EXPECT_FLOAT_EQ(first->percent(), 0.57f);
    // The file holds microvolts: 12345000 / 1000000 = 12.345 volts.
    EXPECT_FLOAT_EQ(first->capacityInfo(Battery::voltage_capacity).volts, 12.345f);
    EXPECT_TRUE(std::isnan(first->capacityInfo(1).volts));
    EXPECT_TRUE(first->isCharging());
    EXPECT_EQ(first->state(), Battery::group_good);
    // Values out of bounds or not numbers are unknown.
    Battery* const second = batteries[1];
    EXPECT_TRUE(std::isnan(second->percent()));
    EXPECT_TRUE(std::isnan(second->capacityInfo(Battery::voltage_capacity).volts));
    EXPECT_FALSE(second->isCharging());
    // The capacity of 250 lies above 100 percent, so there is no charge to place in a group, and
    // the group state is 0.
    EXPECT_EQ(second->state(), Battery::state_no_reading);
    EXPECT_EQ(second->groupState(), 0u);
    // One object per entry for the process.
    EXPECT_EQ(LocalBattery::GetLocalBatteries()[0], first);

    // Read anew at each query; the timer's poll announces a change of group state once.
    int updates = 0;
    std::vector<bool> group_changes;
    QObject::connect(first, &Device::onUpdated, [&updates]() { ++updates; });
    QObject::connect(first, &Battery::batteryGroupStateChangedSignal,
                     [&group_changes](bool changed) { group_changes.push_back(changed); });
    WriteSupplyValue(supplies + "BAT0/", "capacity", "8\n");
    // The new 8 percent is seen here without a poll, yet this query does not use up the
    // announcement: the first poll below still reports the change from good to critical.
    EXPECT_EQ(first->groupState(), Battery::group_critical);
    auto* const local = dynamic_cast<LocalBattery*>(first);
    ASSERT_NE(local, nullptr);
    local->poll();
    local->poll();
    // Each poll emits an update, even the second one, where nothing has changed.
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(group_changes, std::vector<bool>{true});
    // The entry's files gone: unknown values, no error.
    std::filesystem::remove_all(supplies + "BAT0");
    EXPECT_TRUE(std::isnan(first->percent()));
    EXPECT_FALSE(first->isCharging());
}

TEST(LocalBatteryTest, ATreeWithoutBatteriesGivesNone)
{
    ScratchFolder root;
    WriteSupplyValue(root.path() + "sys/class/power_supply/AC/", "type", "Mains\n");
    {
        // The inner scope restores the real root before the second guard saves it; otherwise that
        // guard would put back the fixture's path.
        SystemRootGuard const guard(root.path());
        EXPECT_TRUE(LocalBattery::GetLocalBatteries().isEmpty());
    }
    ScratchFolder empty;
    SystemRootGuard const guard(empty.path());
    EXPECT_TRUE(LocalBattery::GetLocalBatteries().isEmpty());
}

TEST(BatteryTest, GroupStatesFollowTheCharge)
{
    struct Case
    {
        float percent;
        unsigned group;
    };
    // Both sides of each threshold: from 0.2 up is group 1, from 0.1 group 2, from 0.05 group 3,
    // below that group 4. NaN, no reading, is group 0.
    Case const cases[] = {{1.0f, 1},  {0.2f, 1},  {0.19f, 2}, {0.1f, 2}, {0.09f, 3},
                          {0.05f, 3}, {0.04f, 4}, {0.0f, 4},  {NAN, 0}};
    for (Case const& c : cases)
        EXPECT_EQ(Battery::GroupStateOf(c.percent), c.group) << c.percent;

    Testing::FakeBattery battery;
    std::vector<bool> changes;
    QObject::connect(&battery, &Battery::batteryGroupStateChangedSignal,
                     [&changes](bool changed) { changes.push_back(changed); });
    EXPECT_EQ(battery.state(), Battery::state_no_reading);
    battery.setPercent(0.5f);
    battery.setPercent(0.4f);
    battery.setPercent(0.15f);
    // No reading to 0.5 is one change, 0.5 to 0.4 stays in the good group, and 0.4 to 0.15 enters
    // the low group: two in all.
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(battery.groupState(), Battery::group_low);
    battery.setVolts(3.7f);
    EXPECT_FLOAT_EQ(battery.capacityInfo(2).volts, 3.7f);

    Testing::FakeTemperatureSensor thermometer;
    EXPECT_EQ(thermometer.state(), TemperatureSensor::state_no_reading);
    thermometer.setTemperature(21.5);
    EXPECT_EQ(thermometer.state(), TemperatureSensor::state_valid);
    EXPECT_EQ(thermometer.temperature(), 21.5);

    Testing::RecordingMotor motor;
    // The calls go through the base class reference, so they test the interface that callers of a
    // motor use.
    Motor& turned = motor;
    turned.rotate(Angle<double>(182.044));
    turned.rotate(Angle<double>(-182.044));
    ASSERT_EQ(motor.angles.size(), 2u);
    EXPECT_EQ(motor.angles[1], Angle<double>(-182.044));
}
