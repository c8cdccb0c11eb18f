/*
 * Checks the length and mode combo boxes of the deployment settings, and the length unit they rely
 * on. The length tests feed saved lengths as bar-separated text and read the entries back,
 * directly or through the context menu. The mode tests feed text lines to a scripted sensor on a
 * PanelRig, pick an entry with the keyboard, answer the question box if one is due, and compare
 * the calls the rig recorded with an exact, ordered list. The unit manager is shared by the
 * process, so the test that changes the length unit ends by setting metres.
 */
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "DevicePanels/Deployment/DeploymentLengthCombobox.h"
#include "DevicePanels/Deployment/DeploymentModeCombobox.h"
#include "DevicePanels/Deployment/DeploymentUnit.h"
#include "Outside/Hardware/testing/FakeDevices.h"
#include "Support/DevicePanelTestSupport.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace KALTO;
using KALTO::Testing::PanelRig;

namespace
{
/// Picks the entry as a user does with the keyboard: one step onto it from a neighbour.
void Pick(QComboBox& combo, int index)
{
    combo.setFocus();
    if (index > 0)
    {
        // Setting the index in code does not emit the combo's activated signal, whereas the key
        // press does. For index 3 the box is put on 2 and Down moves it to 3; index 0 has no entry
        // above it, so it is reached from 1 with Up. The box therefore needs at least two entries.
        combo.setCurrentIndex(index - 1);
        QTest::keyClick(&combo, Qt::Key_Down);
    }
    else
    {
        combo.setCurrentIndex(1);
        QTest::keyClick(&combo, Qt::Key_Up);
    }
}

QStringList Entries(QComboBox const& combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    return texts;
}

std::vector<std::string> Lines(std::string const& sent)
{
    // Only text closed by a newline counts: "a\nb\nc" gives "a" and "b", and the unfinished "c" is
    // dropped. An empty input gives no lines, so it compares equal to a case that expects no
    // calls.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = sent.find('\n'); end != std::string::npos; end = sent.find('\n', start))
    {
        lines.push_back(sent.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

/// Opens the box's context menu, notes its items and chooses the first one (or none).
QStringList ContextMenu(QWidget& widget, bool choose)
{
    QStringList items;
    // Queued before the event is sent, so that it can still run if the menu holds sendEvent in an
    // event loop of its own.
    QTimer::singleShot(0,
                       [&]()
                       {
                           // Without an open menu the list stays empty, which is how a caller
                           // recognises that none appeared.
                           auto* const menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                           if (menu == nullptr)
                               return;
                           for (QAction* action : menu->actions())
                               items << action->text();
                           if (choose)
                           {
                               // Down highlights the first item and Return triggers it.
                               QTest::keyClick(menu, Qt::Key_Down);
                               QTest::keyClick(menu, Qt::Key_Return);
                           }
                           else
                               menu->close();
                       });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), widget.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(&widget, &event);
    // Gives the timer its turn if no menu ran a loop above; its lambda refers to locals of this
    // function and has to run before they go.
    QCoreApplication::processEvents();
    return items;
}
} // namespace

TEST(DeploymentUnitTest, OneUnitIsMadeOnceForEveryThread)
{
    // Sized before the threads start, so each thread writes an element of its own, nothing is
    // reallocated and no lock is needed. The elements are read only after the joins.
    std::vector<CustomUnit const*> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i]() { seen[i] = DeploymentUnit::DeploymentLengthUnit().get(); });
    for (std::thread& thread : threads)
        thread.join();
    for (CustomUnit const* unit : seen)
        EXPECT_EQ(unit, DeploymentUnit::DeploymentLengthUnit().get());
    EXPECT_EQ(DeploymentUnit::DeploymentLengthUnit()->name, String("DeploymentLengthUnit"));
    EXPECT_STREQ(DeploymentUnit::DeploymentLengthUnitName(), "DeploymentLengthUnit");
}

TEST(DeploymentLengthComboboxTest, SavedLengthsFollowTheBuiltInOnesAndTheSecondIsSelected)
{
    DeploymentLengthCombobox combo;
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.getValue(), String("2"));
    // Between the bars stand "3.5", "x" and "4"; "x" is not a number and is skipped, so two
    // built-in lengths and two saved ones make four entries.
    combo.setCustomDeploymentSettings(String("|3.5|x|4|"));
    ASSERT_EQ(combo.count(), 4);
    std::vector<std::string> values;
    for (int i = 0; i < combo.count(); ++i)
    {
        // getValue reports the selected entry, so each one is selected in turn to read the whole
        // list.
        combo.setCurrentIndex(i);
        values.emplace_back(combo.getValue().c_str());
    }
    EXPECT_EQ(values, (std::vector<std::string>{"1", "2", "3.5", "4"}));
    // A value of its own survives a rebuild.
    combo.setCurrentIndex(2);
    combo.setCustomDeploymentSettings(String("|3.5|"));
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.getValue(), String("3.5"));

    // Unlike the custom settings, setLengths replaces the built-in lengths too, so an empty buffer
    // leaves no entries.
    combo.setLengths(Buffer<double>{});
    EXPECT_EQ(combo.count(), 0);
    combo.setLengths(Buffer<double>{5.0, 10.0});
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), DeploymentLengthCombobox::DistanceValueString(5.0, false).translation().c_str());
}

TEST(DeploymentLengthComboboxTest, FeetShowTheirTextWithTheMetresBesideIt)
{
    UnitManager& manager = UnitManager::DefaultManager();
    String const name(DeploymentUnit::DeploymentLengthUnitName());
    // Another test in the same process may already have added the unit, so it is added only when
    // missing.
    if (!manager.hasSpecialUnit(name))
        manager.addSpecialUnit(DeploymentUnit::DeploymentLengthUnit());
    manager.specialUnitResource(name).set(UnitDefinitions::Feet());
    // The expected feet text is made with 2 as the fourth argument here and with 1 for the short
    // form below, so the two forms differ in more than the bracketed metres.
    String const feet = UnitDefinitions::Feet()->convertToString(3.0, false, 0, 2, 0, true, 0);
    String const metres = UnitDefinitions::Meters()->convertToString(3.0, false, 0, 1, 0, true, 0);
    EXPECT_EQ(DeploymentLengthCombobox::DistanceValueString(3.0, false).translation(), feet + " (" + metres + ")");
    EXPECT_EQ(DeploymentLengthCombobox::DistanceValueString(3.0, true).translation(),
              UnitDefinitions::Feet()->convertToString(3.0, false, 0, 1, 0, true, 0));
    // With metres as the unit there is no second text in brackets. This also leaves the shared
    // manager on metres for tests that follow.
    manager.specialUnitResource(name).set(UnitDefinitions::Meters());
    EXPECT_EQ(DeploymentLengthCombobox::DistanceValueString(3.0, false).translation(), metres);
}

TEST(DeploymentLengthComboboxTest, TheContextMenuSavesANewLengthOnceAndClearsSavedOnes)
{
    DeploymentLengthCombobox combo;
    combo.show();
    int changes = 0;
    QObject::connect(&combo, &DeploymentLengthCombobox::customDeploymentSettingsChangedSignal, [&] { ++changes; });
    EXPECT_TRUE(ContextMenu(combo, false).isEmpty()) << "2 is built in: no menu";
    // 2.5 is neither built in nor saved yet, so the menu offers to save it.
    combo.setValue(String("2.5"));
    EXPECT_EQ(ContextMenu(combo, true), QStringList{"Save Distance"});
    EXPECT_EQ(combo.customDeploymentSettings(), String("|2.5|"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(combo.count(), 3);
    // The same value is now a saved length, so the menu offers clearing instead of saving it
    // twice.
    combo.setValue(String("2.5"));
    EXPECT_EQ(ContextMenu(combo, true), QStringList{"Clear Custom Distances"});
    EXPECT_TRUE(combo.customDeploymentSettings().isEmpty());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(combo.count(), 3) << "cleared lengths stay until the next rebuild";
}

TEST(DeploymentModeComboboxTest, TheModesOfferedFollowTheSensorAndTheModeInUseIsSelected)
{
    PanelRig rig;
    Testing::ScriptedOrientationSensor* const sensor = rig.instrument.addOrientationSensor(String("Gyro"));
    // Without support for a fixed or a rodded heading, three of the five modes remain. Gyro and
    // magnetometer are both enabled, so the last one, "Gyro+Compass" at index 2, is in use.
    rig.feed("orientation Gyro supports_fixed_heading=0 supports_rodded_mode=0 gyro_state=2 magnetometer_state=1 "
             "gyro_enabled=1 magnetometer_enabled=1\n");
    DeploymentModeCombobox combo;
    int rebuilt = 0;
    QObject::connect(&combo, &DeploymentModeCombobox::optionsChangedSignal, [&] { ++rebuilt; });
    combo.setSensor(sensor);
    EXPECT_EQ(Entries(combo), (QStringList{"Compass", "Gyro", "Gyro+Compass"}));
    EXPECT_EQ(combo.modeCount(), 3u);
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(rebuilt, 1);
    // Only the gyro is left on, which moves the selection to index 1. The entries are the same, so
    // optionsChangedSignal must not fire again.
    rig.feed("orientation Gyro magnetometer_enabled=0\n");
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(rebuilt, 1) << "the same modes are not set up again";
    // The new support puts "Fixed" in front, and with both gyro and magnetometer off it becomes
    // the mode in use.
    rig.feed("orientation Gyro supports_fixed_heading=1 gyro_enabled=0\n");
    EXPECT_EQ(Entries(combo), (QStringList{"Fixed", "Compass", "Gyro", "Gyro+Compass"}));
    EXPECT_EQ(combo.currentText(), QString("Fixed"));
    // The link lost: neither gyro nor compass.
    rig.instrument.connection()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(Entries(combo), (QStringList{"Fixed"}));
    combo.setSensor(nullptr);
    EXPECT_EQ(combo.count(), 0);
}

TEST(DeploymentModeComboboxTest, EachPickSendsItsCallsInOrderAskingWhereAHeadingIsValid)
{
    // One row per pick: the sensor's state, the mode picked, the question expected with its
    // answer, and the exact calls in order.
    struct Case
    {
        char const* what;
        char const* state; // the sensor before the pick
        char const* mode;
        char const* question; // null: none asked
        QMessageBox::StandardButton answer;
        std::vector<std::string> calls;
    };
    // In the aligned state a pick of Fixed, Rodded, Gyro or Gyro+Compass raises a question, while
    // Compass does not. None of the unaligned rows expects one.
    char const* const aligned = "gyro_state=2 gyro_enabled=1 magnetometer_enabled=0";
    char const* const unaligned = "gyro_state=8 gyro_enabled=0 magnetometer_enabled=0 magnetometer_state=2";
    // The arguments carry the answer: Yes to the last heading sends setFixedHeading(1,NaN), while
    // a pick without a heading sends 0. Keeping the calibration sends setGyroEnabled(1,0), while a
    // gyro that is not aligned gets (1,1). The order of calls also varies between rows, so a
    // change in sequence alone fails the test.
    std::vector<Case> const cases = {
        {"fixed, no heading",
         unaligned,
         "Fixed",
         nullptr,
         QMessageBox::NoButton,
         {"setFixedHeading(1,0)", "setManualHeading(1)", "setRoddedHeading(0,NaN,NaN)", "setMagnetometerEnabled(0)",
          "setGyroEnabled(0,0)"}},
        {"fixed, cancel",
         aligned,
         "Fixed",
         "Use Last Heading?",
         QMessageBox::Cancel,
         {"setRoddedHeading(0,NaN,NaN)", "setMagnetometerEnabled(0)", "setGyroEnabled(0,0)", "setManualHeading(1)"}},
        {"fixed, yes",
         aligned,
         "Fixed",
         "Use Last Heading?",
         QMessageBox::Yes,
         {"setFixedHeading(1,NaN)", "setRoddedHeading(0,NaN,NaN)", "setMagnetometerEnabled(0)", "setGyroEnabled(0,0)",
          "setManualHeading(1)"}},
        {"rodded, no heading",
         unaligned,
         "Rodded",
         nullptr,
         QMessageBox::NoButton,
         {"setRoddedHeading(1,0,0)", "setFixedHeading(0,NaN)", "setMagnetometerEnabled(0)", "setManualHeading(1)",
          "setGyroEnabled(0,0)"}},
        {"rodded, no",
         aligned,
         "Rodded",
         "Use Last Heading?",
         QMessageBox::No,
         {"setRoddedHeading(1,0,0)", "setMagnetometerEnabled(0)", "setManualHeading(1)", "setGyroEnabled(0,0)",
          "setFixedHeading(0,NaN)"}},
        {"rodded, cancel", aligned, "Rodded", "Use Last Heading?", QMessageBox::Cancel, {}},
        {"gyro, not aligned",
         unaligned,
         "Gyro",
         nullptr,
         QMessageBox::NoButton,
         {"setRoddedHeading(0,NaN,NaN)", "setFixedHeading(0,NaN)", "setManualHeading(0)", "setMagnetometerEnabled(0)",
          "setGyroEnabled(1,1)"}},
        {"gyro and compass, keep",
         aligned,
         "Gyro+Compass",
         "Keep last Calibration?",
         QMessageBox::Yes,
         {"setRoddedHeading(0,NaN,NaN)", "setFixedHeading(0,NaN)", "setManualHeading(0)", "setMagnetometerEnabled(1)",
          "setGyroEnabled(1,0)"}},
        {"gyro, cancel", aligned, "Gyro", "Keep last Calibration?", QMessageBox::Cancel, {}},
        {"compass",
         aligned,
         "Compass",
         nullptr,
         QMessageBox::NoButton,
         {"setRoddedHeading(0,NaN,NaN)", "setFixedHeading(0,NaN)", "setManualHeading(0)", "setMagnetometerEnabled(1)",
          "setGyroEnabled(0,0)"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A rig of its own for each row, so neither recorded calls nor sensor state carry over.
        PanelRig rig;
        Testing::ScriptedOrientationSensor* const sensor = rig.instrument.addOrientationSensor(String("Gyro"));
        rig.feed((std::string("orientation Gyro magnetometer_state=1 ") + c.state + "\n").c_str());
        DeploymentModeCombobox combo;
        combo.show();
        combo.setSensor(sensor);
        // Has to stop the test on a mismatch, since the pick below looks the mode up by its text
        // and a missing one would give index -1.
        ASSERT_EQ(Entries(combo), (QStringList{"Fixed", "Rodded", "Compass", "Gyro", "Gyro+Compass"}));
        Pick(combo, static_cast<int>(Entries(combo).indexOf(c.mode)));
        if (c.question != nullptr)
        {
            QMessageBox* const box = PanelRig::waitForBox();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QString(c.question));
            EXPECT_TRUE(rig.sent().empty()) << "nothing before the answer";
            PanelRig::answer(box, c.answer);
        }
        else
            EXPECT_EQ(PanelRig::closeBoxes(), 0);
        // The whole record is compared, so a call sent while Pick put the box on the neighbouring
        // entry would show up here as an extra line.
        EXPECT_EQ(Lines(rig.sent()), c.calls);
    }
}

TEST(DeploymentModeComboboxTest, AnAnswerForASensorClearedMeanwhileDoesNothing)
{
    PanelRig rig;
    Testing::ScriptedOrientationSensor* const sensor = rig.instrument.addOrientationSensor(String("Gyro"));
    rig.feed("orientation Gyro gyro_state=1 gyro_enabled=1\n");
    DeploymentModeCombobox combo;
    combo.show();
    combo.setSensor(sensor);
    Pick(combo, 0);
    QMessageBox* const box = PanelRig::waitForBox();
    ASSERT_NE(box, nullptr);
    // The device goes while the question is still open, so the later answer finds the combo
    // without a sensor.
    rig.instrument.removeDevice(String("Gyro"));
    PanelRig::answer(box, QMessageBox::Yes);
    // A Yes to this question normally sends five calls, as the "fixed, yes" row above shows, so an
    // empty record means the answer was dropped.
    EXPECT_TRUE(rig.sent().empty());
}
