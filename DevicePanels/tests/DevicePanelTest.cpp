// A device panel of every instrument widget on one loopback instrument: readings, a malformed line and a lost link.
#include "DevicePanels/Deployment/DeploymentLengthCombobox.h"
#include "DevicePanels/Deployment/DeploymentModeCombobox.h"
#include "DevicePanels/Motion/MotorDeploymentWidget.h"
#include "DevicePanels/Orientation/AlignGyroButton.h"
#include "DevicePanels/Power/BatteryWidget.h"
#include "DevicePanels/Power/TemperatureWidget.h"
#include "DevicePanels/Status/ConnectionStatusWidget.h"
#include "Outside/Hardware/testing/FakeDevices.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Views/ProgressWidget.h"
#include "Outside/Widgets/Views/QCustomLabel.h"
#include "Outside/Widgets/Views/QCustomProgressBar.h"
#include "Support/DevicePanelTestSupport.h"
#include "Support/TestConnectionPages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace KALTO;
using KALTO::Testing::BarText;
using KALTO::Testing::PanelRig;

namespace
{
void RunPostedWork()
{
    // Work that a handler posts during the first pass gets its turn in the second.
    QTest::qWait(0);
    QCoreApplication::processEvents();
}
} // namespace

TEST(DevicePanelTest, AMalformedLineChangesNoReadingAndALostLinkShowsNoReadingWhileClicksStillWork)
{
    PanelRig rig;
    // The names given here are the ones the fed lines use to address each device.
    Testing::FakeBattery* const battery = rig.instrument.addBattery(String("Main"));
    Testing::FakeTemperatureSensor* const thermometer = rig.instrument.addThermometer(String("Case"));
    Testing::ScriptedOrientationSensor* const sensor = rig.instrument.addOrientationSensor(String("Gyro"));
    Testing::RecordingMotor* const motor = rig.instrument.addMotor(String("Winch"));

    // Declared after the rig and so destroyed before it: the child widgets are gone by the time
    // the devices they show are.
    QWidget panel;
    auto* const layout = new QVBoxLayout(&panel);
    auto* const status = new ConnectionStatusWidget(&panel);
    layout->addWidget(status);
    auto* const top = new QHBoxLayout();
    auto* const batteries = new BatteryWidget(&panel);
    auto* const thermometers = new TemperatureWidget(&panel);
    auto* const gyro = new AlignGyroButton(&panel);
    top->addWidget(batteries);
    top->addWidget(thermometers);
    top->addWidget(gyro);
    layout->addLayout(top);
    // The motor is passed at construction, while the sensor widgets get their devices through
    // setSensor below.
    auto* const winch = new MotorDeploymentWidget(motor, &panel);
    layout->addWidget(winch);
    auto* const deployment = new QHBoxLayout();
    auto* const length = new DeploymentLengthCombobox(&panel);
    auto* const mode = new DeploymentModeCombobox(&panel);
    deployment->addWidget(length);
    deployment->addWidget(mode);
    layout->addLayout(deployment);

    status->setSensor(rig.instrument.connection());
    batteries->setSensor(battery);
    thermometers->setSensor(thermometer);
    gyro->setShowWide(true);
    gyro->setSensor(sensor);
    mode->setSensor(sensor);
    panel.resize(520, 260);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    // Past the gyro button's 100 ms refresh throttle, without sleeping.
    Time::SetSystemTime(Time(Time::SystemTime().time() + 1000000000ull));
    // The joined string is a temporary that lives until this call ends, so the pointer from c_str
    // stays valid while feed runs.
    rig.feed(("battery Main percent=0.72 volts=12.4\nthermometer Case celsius=21.54\n"
              "orientation Gyro gyro_state=2 gyro_enabled=1 magnetometer_enabled=1 magnetometer_state=1 "
              "alignment_time=" +
              std::to_string(Time::SystemTime().time() - 125000000000ull) + "\n")
                 .c_str());
    RunPostedWork();
    // The readings are shortened for display: 0.72 becomes "72%" and 21.54 becomes "21.5°", each
    // with the device's name on the second line.
    EXPECT_EQ(BarText(batteries->bar(battery)), QString("72%\nMain"));
    EXPECT_EQ(BarText(thermometers->bar(thermometer)), QString::fromUtf8("21.5°\nCase"));
    EXPECT_EQ(mode->currentText(), QString("Gyro+Compass"));
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(std::string(gyro->title().translation().c_str()).rfind("Align: ", 0), 0u);
    Testing::SaveScreenshot(panel, "device_panel.png");

    // Sounds from the set-up are dropped, so the checks below count only what the malformed line
    // and the lost link cause.
    rig.sounds.clear();
    // The percentage is readable and comes before the bad voltage. A parser that applied fields
    // one by one would leave 0.1, so the unchanged 0.72 shows that the line is taken whole or not
    // at all.
    rig.feed("battery Main percent=0.1 volts=oops\n");
    RunPostedWork();
    EXPECT_FLOAT_EQ(battery->percent(), 0.72f);
    EXPECT_EQ(BarText(batteries->bar(battery)), QString("72%\nMain"));
    EXPECT_TRUE(status->messageLabel()->text().startsWith("Malformed device message"))
        << status->messageLabel()->text().toStdString();
    EXPECT_TRUE(rig.sounds.empty());

    rig.instrument.connection()->close();
    RunPostedWork();
    // The bars keep the device names and lose only the values, although the last good readings
    // were never replaced by new ones.
    EXPECT_EQ(BarText(batteries->bar(battery)), QString("N/A\nMain"));
    EXPECT_EQ(BarText(thermometers->bar(thermometer)), QString("N/A\nCase"));
    EXPECT_EQ(gyro->title().translation(), String("No Gyro "));
    // Several widgets follow the same instrument, yet the loss must be heard only once.
    EXPECT_EQ(rig.soundCount("disconnected_b"), 1u);
    EXPECT_EQ(status->progressWidget()->progressBar()->format(), QString("NO CONNECTION"));
    // Without a link the button still toggles, but no command may reach the instrument.
    QTest::mouseClick(winch->deployDownButton(), Qt::LeftButton);
    EXPECT_TRUE(winch->deployDownButton()->isChecked());
    EXPECT_TRUE(rig.sent().empty());
    // The event loop goes on: the next click is handled at once.
    QTest::mouseClick(winch->deployDownButton(), Qt::LeftButton);
    EXPECT_FALSE(winch->deployDownButton()->isChecked());
}
