/*
 * Drives the winch motor row with simulated clicks and presses, and checks two results together:
 * which toggle button is checked and which text was sent over the link. A rig supplies a fake
 * instrument that owns the motor, while the widget merely points at it, so the tests can remove
 * the motor or close the link under a live widget. Reading the sent text also empties it, so a
 * check covers what happened since the previous read. The last test leaves motors aside and opens
 * the settings form from the properties button.
 */
#include "DevicePanels/Motion/MotorDeploymentWidget.h"

#include "DevicePanels/Motion/WinchDeploymentDialog.h"
#include "Outside/Hardware/testing/FakeDevices.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Views/QCustomLabel.h"
#include "Support/DevicePanelTestSupport.h"
#include "Support/TestConnectionPages.h"
#include "ui_WinchDeploymentDialogUI.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <gtest/gtest.h>

using namespace KALTO;
using KALTO::Testing::PanelRig;

namespace
{
// One degree where a full turn is 65536 units: 65536 / 360 = 182.0444... The comparison is on
// exact text, so the digits, the sign and the closing newline all count.
std::string const down = "rotate 182.04444444444445\n";
std::string const up = "rotate -182.04444444444445\n";
} // namespace

TEST(MotorDeploymentWidgetTest, ClicksAndPressesTurnOneDegreeInTheTablesOrderAndReleasesSendNothing)
{
    // Declared before the widget so that it is destroyed after it; the motor still exists while
    // the widget goes away.
    PanelRig rig;
    Testing::RecordingMotor* const motor = rig.instrument.addMotor(String("Winch"));
    MotorDeploymentWidget widget(motor, nullptr);
    widget.show();
    Button* const deploy = widget.deployDownButton();
    Button* const retract = widget.retractButton();
    struct Case
    {
        char const* what;
        std::function<void()> act;
        bool deploy_checked;
        bool retract_checked;
        std::string sent;
    };
    // The rows run in order on one widget, so the expected state builds on the row before. "deploy
    // on while retracting" needs retract left on by the second row, and "deploy off" is a click on
    // a button that is already checked. Going straight from one direction to the other sends only
    // the new turn, with no stop in between. The two startMotor rows show its arguments: the first
    // picks up over down, the second decides whether the matching button becomes checked.
    std::vector<Case> const cases = {
        {"deploy on", [&] { QTest::mouseClick(deploy, Qt::LeftButton); }, true, false, down},
        {"retract on while deploying", [&] { QTest::mouseClick(retract, Qt::LeftButton); }, false, true, up},
        {"deploy on while retracting", [&] { QTest::mouseClick(deploy, Qt::LeftButton); }, true, false, down},
        {"deploy off", [&] { QTest::mouseClick(deploy, Qt::LeftButton); }, false, false, ""},
        {"move down pressed", [&] { QTest::mousePress(widget.moveDownButton(), Qt::LeftButton); }, true, false, down},
        {"move down released", [&] { QTest::mouseRelease(widget.moveDownButton(), Qt::LeftButton); }, false, false, ""},
        {"move up pressed", [&] { QTest::mousePress(widget.moveUpButton(), Qt::LeftButton); }, false, true, up},
        {"move up released", [&] { QTest::mouseRelease(widget.moveUpButton(), Qt::LeftButton); }, false, false, ""},
        {"start down untoggled", [&] { widget.startMotor(false, false); }, false, false, down},
        {"start up toggled", [&] { widget.startMotor(true, true); }, false, true, up},
        {"stop", [&] { widget.stopWinch(); }, false, false, ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(deploy->isChecked(), c.deploy_checked);
        EXPECT_EQ(retract->isChecked(), c.retract_checked);
        // An empty expectation works only because the read in the previous row drained the text
        // that row sent.
        EXPECT_EQ(rig.sent(), c.sent);
    }
}

TEST(MotorDeploymentWidgetTest, WithoutAMotorOrLinkOnlyTheTogglesChange)
{
    PanelRig rig;
    Testing::RecordingMotor* const motor = rig.instrument.addMotor(String("Winch"));
    // The motor exists in the rig but is held back until setMotor below, so the first half runs
    // with none.
    MotorDeploymentWidget widget(nullptr);
    widget.show();
    QTest::mouseClick(widget.deployDownButton(), Qt::LeftButton);
    EXPECT_TRUE(widget.deployDownButton()->isChecked());
    QTest::mousePress(widget.moveUpButton(), Qt::LeftButton);
    EXPECT_TRUE(widget.retractButton()->isChecked());
    QTest::mouseRelease(widget.moveUpButton(), Qt::LeftButton);
    EXPECT_TRUE(rig.sent().empty());

    // Both toggles are off again after the release, so the next click switches deploy on rather
    // than off.
    widget.setMotor(motor);
    rig.instrument.connection()->close();
    QTest::mouseClick(widget.deployDownButton(), Qt::LeftButton);
    EXPECT_TRUE(widget.deployDownButton()->isChecked());
    EXPECT_TRUE(rig.sent().empty());
    // Exactly one angle: the clicks made before setMotor were not kept and replayed, and the one
    // after it reached the motor object although the link was closed.
    EXPECT_EQ(motor->angles.size(), 1u) << "told, but nothing reached the link";
}

TEST(MotorDeploymentWidgetTest, AMotorDestroyedWhileSetIsNoMotorAnyMore)
{
    PanelRig rig;
    MotorDeploymentWidget widget(rig.instrument.addMotor(String("Winch")), nullptr);
    widget.show();
    // The instrument drops the motor without telling the row.
    rig.instrument.removeDevice(String("Winch"));
    // From here the widget must notice by itself that its motor is gone; a click that used the old
    // pointer would touch a destroyed object.
    QTest::mouseClick(widget.deployDownButton(), Qt::LeftButton);
    EXPECT_TRUE(widget.deployDownButton()->isChecked());
    QTest::mousePress(widget.moveUpButton(), Qt::LeftButton);
    EXPECT_TRUE(widget.retractButton()->isChecked());
    QTest::mouseRelease(widget.moveUpButton(), Qt::LeftButton);
    EXPECT_EQ(rig.sent(), "") << "nothing turns";

    // A new motor is used again.
    widget.setMotor(rig.instrument.addMotor(String("Spare Winch")));
    // The release above left retract unchecked, so this click turns it on. A single turn in the
    // sent text shows that the earlier clicks were not stored for the new motor.
    QTest::mouseClick(widget.retractButton(), Qt::LeftButton);
    EXPECT_EQ(rig.sent(), up);
}

TEST(MotorDeploymentWidgetTest, PropertiesShowsHidesAndShowsAgainTheOneSettingsForm)
{
    PanelRig rig;
    QWidget panel;
    // Owned by the panel, which deletes it at the end of the test.
    auto* const widget = new MotorDeploymentWidget(&panel);
    panel.resize(400, 60);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTest::mouseClick(widget->propertiesButton(), Qt::LeftButton);
    WinchDeploymentDialog* const dialog = widget->deploymentDialog();
    // Opening may take several passes of the event loop, so visibility is polled. An assertion
    // stops the test here rather than reading the form of a dialog that did not open.
    ASSERT_TRUE(Testing::PanelPumpUntil([&] { return dialog->isVisible(); }));
    Ui::WinchDeploymentDialogUI* const form = dialog->form();
    EXPECT_TRUE(form->checkBox->isChecked());
    EXPECT_EQ(form->checkBox->text(), QString("Auto Detect Breakout"));
    EXPECT_EQ(form->horizontalSlider->value(), 20);
    EXPECT_EQ(form->horizontalSlider->maximum(), 100);
    EXPECT_EQ(form->label_5->text(), QString("Speed"));
    EXPECT_EQ(form->label->text(), QString("Max Tension"));
    std::vector<std::pair<QLineEdit*, char const*>> const texts = {{form->lineEdit_5, "20m/s"},
                                                                   {form->lineEdit_4, "100m"},
                                                                   {form->lineEdit_3, "1m"},
                                                                   {form->lineEdit_2, "20m/kg"},
                                                                   {form->lineEdit, "1m/kg"}};
    for (auto const& [edit, text] : texts)
        EXPECT_EQ(edit->text(), QString(text));
    EXPECT_EQ(form->verticalLayout->contentsMargins().bottom(), 0);
    Testing::SaveScreenshot(*dialog, "winch_settings.png");

    // Typing into the form reaches no motor.
    QTest::keyClicks(form->lineEdit_5, "5");
    EXPECT_TRUE(rig.sent().empty());
    QTest::mouseClick(widget->propertiesButton(), Qt::LeftButton);
    EXPECT_TRUE(Testing::PanelPumpUntil([&] { return !dialog->isVisible(); }));
    QTest::mouseClick(widget->propertiesButton(), Qt::LeftButton);
    EXPECT_TRUE(Testing::PanelPumpUntil([&] { return dialog->isVisible(); }));
    // The pointer was taken before the form was hidden, so equality means the same dialog came
    // back and not a fresh copy.
    EXPECT_EQ(widget->deploymentDialog(), dialog);
    dialog->hide();
}
