/*
 * Checks when a BatteryAlertWatcher opens a warning box and plays the error sound as batteries
 * change their charge group. Batteries are changed by fed lines or directly, and the boxes are
 * then closed and counted, which also clears them for the next step. The last test covers the
 * shared watcher and signals from another thread, where the box appears only after the
 * application's events are run.
 */
#include "DevicePanels/Power/BatteryAlertWatcher.h"

#include "Outside/Design/Objects/DesignObjectBase.h"
#include "Outside/Hardware/testing/FakeDevices.h"
#include "Support/DevicePanelTestSupport.h"

#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace KALTO;
using KALTO::Testing::PanelRig;

namespace
{
using Boxes = std::vector<std::pair<QString, QString>>;
}

// One battery passes through the rows in order, so each row is judged against the group the row
// before left behind.
TEST(BatteryAlertWatcherTest, EachFallIntoALowerGroupGivesOneBoxAndOneErrorSound)
{
    PanelRig rig;
    BatteryAlertWatcher watcher;
    Testing::FakeBattery* const battery = rig.instrument.addBattery(String("Main"));
    // Added twice: still one box per change.
    watcher.addSensors(Buffer<Battery*>{battery, battery});
    struct Case
    {
        char const* line;
        char const* title;
        char const* message;
    };
    // The text takes the percentage if there is one, else the voltage, else just the name, as the
    // two rows with nan show. The row with group_state=2 follows the shutdown row and still gives
    // a box, so moving from there to low counts as a change worth telling.
    Case const cases[] = {
        {"battery Main percent=0.50\n", nullptr, nullptr},
        {"battery Main percent=0.15\n", "Low Battery Warning",
         "Low Battery\nMain (15.00%)\nPlease ensure device is charged."},
        {"battery Main percent=0.08\n", "Critical Battery Warning",
         "Critical Battery\nMain (8.00%)\nPlease ensure device is charged."},
        {"battery Main percent=0.04\n", "Battery Shutdown",
         "Critical Battery\nMain (4.00%): Device may shutdown at any time."},
        {"battery Main percent=nan volts=11.2 group_state=2\n", "Low Battery Warning",
         "Low Battery\nMain (11.20V)\nPlease ensure device is charged."},
        {"battery Main volts=nan group_state=3\n", "Critical Battery Warning",
         "Critical Battery\nMain\nPlease ensure device is charged."},
        // Good again, or told the same group: nothing.
        {"battery Main group_state=1\n", nullptr, nullptr},
        {"battery Main percent=0.9\n", nullptr, nullptr},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.line);
        rig.sounds.clear();
        rig.feed(c.line);
        Boxes boxes;
        PanelRig::closeBoxes(&boxes);
        if (c.title == nullptr)
        {
            EXPECT_TRUE(boxes.empty());
            EXPECT_TRUE(rig.sounds.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].first, QString(c.title));
        EXPECT_EQ(boxes[0].second, QString(c.message));
        EXPECT_EQ(rig.sounds, std::vector<std::string>{"error"});
    }
}

// Covers the bookkeeping of watched batteries: removing one that was never added, removing and
// adding again, and a battery that is destroyed while watched.
TEST(BatteryAlertWatcherTest, RemovedBatteriesAreSilentAndANewBatteryWithADeadOnesIdIsWatched)
{
    PanelRig rig;
    BatteryAlertWatcher watcher;
    Testing::FakeBattery* const battery = rig.instrument.addBattery(String("Main"));
    UUID const id = battery->uuid();
    watcher.addSensors(Buffer<Battery*>{battery});
    Testing::FakeBattery stranger(String("Stranger"));
    // Removing a battery that is not watched must leave the others alone; the box for Main below
    // proves it.
    watcher.removeSensors(Buffer<Battery*>{&stranger});
    battery->setPercent(0.15f);
    EXPECT_EQ(PanelRig::closeBoxes(), 1);

    watcher.removeSensors(Buffer<Battery*>{battery});
    battery->setPercent(0.05f - 0.01f);
    EXPECT_EQ(PanelRig::closeBoxes(), 0);
    // Told again without a change: nothing.
    watcher.addSensors(Buffer<Battery*>{battery});
    // The battery was added while already in the lowest group. Its present group counts as known,
    // so a signal without a change opens nothing.
    emit battery->batteryGroupStateChangedSignal(false);
    EXPECT_EQ(PanelRig::closeBoxes(), 0);

    // The battery goes without removeSensors. What the watcher noted under its id must not keep
    // the next battery with that id from being watched.
    rig.instrument.removeDevice(String("Main"));
    Testing::FakeBattery successor(String("Successor"));
    successor.setProperty(DesignObjectBase::id_cell, id);
    ASSERT_EQ(successor.uuid(), id);
    watcher.addSensors(Buffer<Battery*>{&successor});
    successor.setPercent(0.09f);
    Boxes boxes;
    EXPECT_EQ(PanelRig::closeBoxes(&boxes), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, QString("Critical Battery Warning"));
}

TEST(BatteryAlertWatcherTest, TheProcessWatcherMadeOnADeviceThreadLivesOnTheApplicationsThread)
{
    BatteryAlertWatcher* made = nullptr;
    // The first call makes the shared watcher, so it has to happen on this thread for the test to
    // mean anything; the tests above build their own.
    std::thread device([&made]() { made = &BatteryAlertWatcher::Default(); });
    device.join();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, &BatteryAlertWatcher::Default());
    EXPECT_EQ(made->thread(), QCoreApplication::instance()->thread());

    // A battery signalling from its own thread has its box opened here.
    PanelRig rig;
    Testing::FakeBattery battery(String("Remote"));
    BatteryAlertWatcher::Default().addSensors(Buffer<Battery*>{&battery});
    std::thread worker([&battery]() { battery.setPercent(0.12f); });
    worker.join();
    // The signal came from the worker thread, so the box is opened only when this thread runs its
    // events.
    QCoreApplication::processEvents();
    Boxes boxes;
    EXPECT_EQ(PanelRig::closeBoxes(&boxes), 1);
    // The shared watcher outlives the local battery and must let go of it first.
    BatteryAlertWatcher::Default().removeSensors(Buffer<Battery*>{&battery});
}
