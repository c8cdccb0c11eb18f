// The alignment row, the magnetometer settings panel, the IMU calibrator and the deployment widget, driven through
// the loopback instrument.
#include "Base/Colors/ColorOptions.h"
#include "Base/Text/StringStream.h"
#include "DevicePanels/Deployment/DeploymentModeCombobox.h"
#include "DevicePanels/Deployment/DeploymentWidget.h"
#include "DevicePanels/Orientation/AlignGyroButton.h"
#include "DevicePanels/Orientation/AlignmentWidget.h"
#include "DevicePanels/Orientation/CalibratorWidget.h"
#include "DevicePanels/Orientation/MagnetometerWidget.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/PropertiesButton.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Hardware/testing/FakeDevices.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Views/QCustomLabel.h"
#include "Support/DevicePanelTestSupport.h"
#include "Support/TestConnectionPages.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace KALTO;
using KALTO::Testing::PanelRig;

namespace
{
/// A model manager that keeps the properties requests instead of opening dialogs.
class AlignmentRecordManager : public QTModelManager
{
  public:
    // Copies the request in call order, so a test can count the openings and read the id of each.
    void ShowProperties(ShowPropertiesSettings const& settings) override { shown.push_back(settings); }
    std::vector<ShowPropertiesSettings> shown;
};

/// A manager without an update thread holding one model, the sensor's alignment record.
class AlignmentRecordFixture : public ::testing::Test
{
  protected:
    // Builds a scene with one layer and keeps that layer's id, which the tests feed to the sensor
    // as its record. The frame rate is a global setting, so its old value is stored first. It must
    // be zero before the manager is constructed, since that is what leaves the manager without an
    // update thread; updates are then requested and run by hand.
    void SetUp() override
    {
        m_fps = ViewportOptions::default_render_engine_fps.value.get();
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        manager = std::make_unique<AlignmentRecordManager>();
        Scene scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        Model record = scene.createSceneLayer(TranslatedString("Alignment 7"));
        manager->addModel(record);
        record_id = record.uuid();
        manager->requestQTUpdate();
        // Lets work queued by the update request run before the test body looks at the manager.
        QCoreApplication::processEvents();
    }
    // Destroys the manager and handles leftover events while the frame rate is still zero, and
    // only then restores the setting for later tests.
    void TearDown() override
    {
        manager.reset();
        QCoreApplication::processEvents();
        ViewportOptions::default_render_engine_fps.value.set(m_fps);
    }
    // Gives the id in the text form that the record_id= key of a fed line carries.
    [[nodiscard]] std::string recordText() const
    {
        String text;
        StringStream<UUID>::toString(record_id, text);
        return text.c_str();
    }

    std::unique_ptr<AlignmentRecordManager> manager;
    UUID record_id;

  private:
    double m_fps = 0.0;
};

/// Shows and hides at once, so that clicks reach buttons that were just shown.
class OrientationNoAnimation
{
  public:
    // The old scale is read in the initializer, before the body overwrites it with zero.
    OrientationNoAnimation() : m_scale(WidgetOptions::animation_scale.value.get())
    {
        WidgetOptions::animation_scale.value.set(0.0);
    }
    // Restoring in the destructor also covers a test that returns early from a failed ASSERT.
    ~OrientationNoAnimation() { WidgetOptions::animation_scale.value.set(m_scale); }

  private:
    double m_scale;
};

// Moves the clock on from its current value, so repeated calls add up. Call it before feeding a
// line whose effect on the gyro button is checked; otherwise the throttle may hold that refresh
// back.
void OrientationAdvance()
{
    // Past the gyro button's refresh throttle without sleeping.
    Time::SetSystemTime(Time(Time::SystemTime().time() + 1000000000ull));
}
} // namespace

TEST_F(AlignmentRecordFixture, AnAlignmentStartOpensTheRecordOnceAndTheRowShowsIt)
{
    OrientationNoAnimation no_animation;
    PanelRig rig;
    Testing::ScriptedOrientationSensor* const sensor = rig.instrument.addOrientationSensor(String("Gyro"));
    QWidget window;
    auto* row = new AlignmentWidget(manager.get(), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(row);
    // Fed before the row gets the sensor, so the row has to pick up existing state in setSensor
    // and not just react to changes.
    rig.feed(
        ("orientation Gyro gyro_enabled=1 magnetometer_enabled=1 magnetometer_state=1 record_id=" + recordText() + "\n")
            .c_str());
    row->setSensor(sensor);
    window.show();
    // These two checks separate setup from behaviour: the sensor must have parsed the id and the
    // manager must know the layer, or the counts below would fail for an unrelated reason.
    ASSERT_EQ(sensor->alignmentObjectId(), record_id);
    ASSERT_TRUE(manager->hasLayerID(record_id, false));
    // The sequence reaches 6 twice, with 7 in between, yet only one request is expected: coming
    // back to a state with the same record must not open it again.
    for (int state : {8, 6, 7, 6})
    {
        OrientationAdvance();
        rig.feed(("orientation Gyro gyro_state=" + std::to_string(state) + "\n").c_str());
    }
    ASSERT_EQ(manager->shown.size(), 1u);
    EXPECT_EQ(manager->shown[0].id, record_id);
    EXPECT_FALSE(row->propertiesButton()->isHidden());
    EXPECT_EQ(std::string(row->propertiesButton()->title().translation().c_str()), "Alignment 7");
    Testing::SaveScreenshot(window, "alignment_row.png");

    // Edit in the gyro's options box opens the same record.
    emit row->calibrationButton()->editCalibrationSignal();
    // The explicit edit request is not held to the open-once rule, so the count goes from 1 to 2
    // for the same record.
    ASSERT_EQ(manager->shown.size(), 2u);
    EXPECT_EQ(manager->shown[1].id, record_id);

    // No record, or no manager: the properties button stays hidden and nothing opens.
    rig.feed("orientation Gyro record_id=none gyro_state=8\n");
    EXPECT_TRUE(row->propertiesButton()->isHidden());
    // Built without a manager, so it has nowhere to look the record up even when the sensor names
    // one.
    AlignmentWidget bare;
    OrientationAdvance();
    rig.feed(("orientation Gyro gyro_state=6 record_id=" + recordText() + "\n").c_str());
    bare.setSensor(sensor);
    EXPECT_TRUE(bare.propertiesButton()->isHidden());
    emit bare.calibrationButton()->editCalibrationSignal();
    // The first row is still attached while the record and state 6 are fed again, so a count of 2
    // covers both rows: the bare one cannot open anything, and the first does not reopen the
    // record.
    EXPECT_EQ(manager->shown.size(), 2u);
}

TEST(AlignmentWidgetTest, MagnetometerButtonFollowsStateAndEnableFlag)
{
    PanelRig rig;
    Testing::ScriptedOrientationSensor* const sensor = rig.instrument.addOrientationSensor(String("Gyro"));
    QWidget window;
    auto* row = new AlignmentWidget(&window);
    (new QVBoxLayout(&window))->addWidget(row);
    window.show();
    rig.feed("orientation Gyro gyro_enabled=1 magnetometer_enabled=1 magnetometer_state=2\n");
    row->setSensor(sensor);
    Button* const button = row->magnetometerButton();
    struct Case
    {
        int state;
        bool enabled;
        bool shown;
        // Empty means the button should carry no colour of its own.
        std::optional<RGBColor> colour;
    };
    // Read from the options instead of written out, so the test holds under whatever colours are
    // configured.
    RGBColor const valid = ColorOptions::valid_color.get();
    RGBColor const warning = ColorOptions::warning_color.get();
    // Order matters, as one button goes through all rows. State 3 expects the valid colour only
    // because state 1 came just before it. The second state 2 row follows a hidden one and so
    // checks that the button comes back with its colour. In the last two rows the magnetometer is
    // off: state 0 still hides the button, while state 1 shows it uncoloured.
    std::vector<Case> const cases = {
        {2, true, true, warning},        {1, true, true, valid},
        {3, true, true, valid}, // an unknown state keeps the last colour
        {0, true, false, valid},         {2, true, true, warning},
        {0, false, false, std::nullopt}, {1, false, true, std::nullopt},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.state) + (c.enabled ? " enabled" : " disabled"));
        // Both keys go in one line, so the row under test does not depend on the enable flag left
        // by the row before.
        rig.feed(("orientation Gyro magnetometer_state=" + std::to_string(c.state) +
                  " magnetometer_enabled=" + (c.enabled ? "1" : "0") + "\n")
                     .c_str());
        EXPECT_EQ(!button->isHidden(), c.shown);
        // Off, the button takes its parent's palette again.
        EXPECT_EQ(button->testAttribute(Qt::WA_SetPalette), c.colour.has_value());
        if (c.colour)
        {
            EXPECT_EQ(button->backgroundColor(), c.colour);
        }
    }

    // A destroyed sensor reads as none: the buttons hide and the pop-up is not offered.
    rig.instrument.removeDevice(String("Gyro"));
    // Lets anything queued by the removal arrive before the row is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(row->sensor(), nullptr);
    EXPECT_TRUE(button->isHidden());
    // Called directly because the hidden button can no longer be clicked; the request itself has
    // to refuse.
    row->showMagnetometerOptionsPopup(PopupInfo(button));
    EXPECT_EQ(row->magnetometerPopup(), nullptr);
}

TEST(MagnetometerWidgetTest, BarStateTextsAndCalibrationAction)
{
    OrientationNoAnimation no_animation;
    PanelRig rig;
    Testing::ScriptedOrientationSensor* const sensor = rig.instrument.addOrientationSensor(String("Gyro"));
    // The values are chosen for easy results. The field length is sqrt(0.3² + 0.4² + 0²) = 0.5,
    // shown as "0.50", and the heading is 16384 / 65536 = 0.25 of a turn, which is the bar's
    // fraction.
    rig.feed("orientation Gyro magnetometer_enabled=1 magnetometer_state=1 field=0.3,0.4,0 heading=16384\n");
    QWidget anchor;
    auto* row = new AlignmentWidget(&anchor);
    (new QVBoxLayout(&anchor))->addWidget(row);
    anchor.show();
    row->setSensor(sensor);
    std::vector<OrientationSensor*> asked;
    // The callback is static, shared by all alignment widgets, and it refers to the local vector.
    // It must therefore be cleared before this test returns.
    AlignmentWidget::SetMagneticCalibrationCallback([&asked](PopupInfo, OrientationSensor* s) { asked.push_back(s); });

    QTest::mouseClick(row->magnetometerButton(), Qt::LeftButton);
    MagnetometerWidget* const panel = row->magnetometerPopup();
    // The pop-up comes from the click above, and everything below uses this pointer, so a missing
    // one ends the test.
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QString("Magnetometer Settings"));
    EXPECT_DOUBLE_EQ(panel->progressWidget()->progressBar()->percent(), 0.25);
    EXPECT_EQ(Testing::BarText(panel->progressWidget()), QString("Valid\n0.50"));
    EXPECT_TRUE(panel->enableButton()->isChecked());
    Testing::SaveScreenshot(*panel, "magnetometer_settings.png");

    struct Case
    {
        char const* line;
        char const* text;
        bool enable_shown;
    };
    // A line changes only the keys it names; the rest carries over from the rows before. The last
    // three rows thus run with the magnetometer on and no calibration needed, and the field stays
    // at 0.50 throughout. A needed calibration takes precedence over "Off" in the text, and the
    // enable button hides only when calibration is needed while the magnetometer is off. State 5
    // has no text, so the first line is empty but the field strength remains.
    std::vector<Case> const cases = {
        {"magnetometer_enabled=0 needs_calibration=1", "Calibration\nNeeded\n0.50", false},
        {"magnetometer_enabled=1 needs_calibration=1", "Calibration\nNeeded\n0.50", true},
        {"magnetometer_enabled=0 needs_calibration=0", "Off\n0.50", true},
        {"magnetometer_enabled=1 magnetometer_state=0", "No Compass\n0.50", true},
        {"magnetometer_state=2", "Invalid\n0.50", true},
        {"magnetometer_state=3", "Calculating\n0.50", true},
        {"magnetometer_state=5", "\n0.50", true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.line);
        rig.feed((std::string("orientation Gyro ") + c.line + "\n").c_str());
        EXPECT_EQ(Testing::BarText(panel->progressWidget()), QString(c.text));
        EXPECT_EQ(!panel->enableButton()->isHidden(), c.enable_shown);
    }

    // Enable switches the sensor's magnetometer; Calibration hands the sensor to the module's action.
    rig.sent();
    // The sent text was emptied just above, so whatever is read next comes from this click.
    QTest::mouseClick(panel->enableButton(), Qt::LeftButton);
    EXPECT_FALSE(rig.sent().empty());
    // The button is found by its title among the panel's children. The single entry expected in
    // the list afterwards also proves that a button with this title was there and was clicked.
    for (Button* button : panel->findChildren<Button*>())
        if (button->title().translation() == "Calibration")
            QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], sensor);
    // Drops the lambda before the vector it refers to goes out of scope.
    AlignmentWidget::SetMagneticCalibrationCallback({});
}

// Follows one calibrator through a run that reports progress, one that ends in an unusable bias,
// one that is cancelled and one that succeeds. Start and Cancel are the same button, so its title
// shows which action the next click takes. Saving depends on the bias, not on whether a run has
// ended.
TEST(CalibratorWidgetTest, StartCancelProgressAndSavesOnlyWithAFullBias)
{
    PanelRig rig;
    Testing::ScriptedIMUCalibrator* const calibrator = rig.instrument.addIMUCalibrator(String("IMU"));
    CalibratorWidget widget(calibrator);
    widget.show();
    auto title = [](Button* button) { return std::string(button->title().translation().c_str()); };
    EXPECT_EQ(title(widget.startButton()), "Start");
    EXPECT_FALSE(widget.saveButton()->isEnabled());

    QTest::mouseClick(widget.startButton(), Qt::LeftButton);
    EXPECT_TRUE(calibrator->isActive());
    EXPECT_EQ(title(widget.startButton()), "Cancel");
    // The message contains a space and is expected whole, so it is the last key on the line.
    rig.feed("imu IMU progress=0.4 message=Hold still\n");
    // The progress passes through a float. 0.4f widened to double is about 0.400000006, too far
    // from the double 0.4 for EXPECT_DOUBLE_EQ, so the expected value takes the same route.
    EXPECT_DOUBLE_EQ(widget.progress()->progressBar()->percent(), double(0.4f));
    EXPECT_EQ(widget.progress()->progressBar()->format(), QString("Hold still"));
    EXPECT_FALSE(widget.saveAsButton()->isEnabled());
    Testing::SaveScreenshot(widget, "imu_calibrator.png");

    // A NaN in one axis still ends the run and brings Start back, but the bias is incomplete and
    // both save buttons stay disabled.
    rig.feed("imu IMU bias=0.1,NaN,0.2\n");
    EXPECT_FALSE(calibrator->isActive());
    EXPECT_EQ(title(widget.startButton()), "Start");
    EXPECT_FALSE(widget.saveButton()->isEnabled());
    EXPECT_FALSE(widget.saveAsButton()->isEnabled());

    QTest::mouseClick(widget.startButton(), Qt::LeftButton);
    // The second click falls on Cancel, because the first has already made the calibrator active.
    QTest::mouseClick(widget.startButton(), Qt::LeftButton);
    EXPECT_FALSE(calibrator->isActive());
    EXPECT_EQ(title(widget.startButton()), "Start");

    QTest::mouseClick(widget.startButton(), Qt::LeftButton);
    rig.feed("imu IMU bias=0.1,-0.3,0.2\n");
    EXPECT_TRUE(widget.saveButton()->isEnabled());
    // Asserted, since the clicks on this button below would do nothing if it were disabled.
    ASSERT_TRUE(widget.saveAsButton()->isEnabled());

    // Save As: one chosen file receives the settings; the chooser is made once and lists no recents.
    QTemporaryDir folder;
    // The second round goes through the chooser again after it has been used and closed, and must
    // leave a second file behind.
    for (int round = 0; round < 2; ++round)
    {
        QTest::mouseClick(widget.saveAsButton(), Qt::LeftButton);
        FileChooserDialog* const chooser = widget.fileChooser();
        ASSERT_NE(chooser, nullptr);
        ASSERT_TRUE(chooser->isVisible());
        chooser->setCurrentDirectory(File(String(folder.path().toUtf8().constData()) + "/"));
        // "fileNameEdit" is the object name of the name field inside Qt's own file dialog. A
        // native system dialog has no such child, in which case the assertion below stops the
        // test.
        auto* name = chooser->fileDialog()->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setFocus();
        name->clear();
        // Typed without an extension; the checks below look for gyro.ini and again.ini, so saving
        // has to add it.
        QTest::keyClicks(name, round == 0 ? "gyro" : "again");
        QTest::keyClick(name, Qt::Key_Return);
        // Return closes the chooser through the event loop, so this waits with a limit. The result
        // is not used here because the next line reports a chooser that stayed open.
        Testing::PanelPumpUntil([chooser] { return !chooser->isVisible(); }, 2000);
        EXPECT_FALSE(chooser->isVisible());
    }
    std::ifstream in((folder.path() + "/gyro.ini").toStdString());
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("gyro_bias_x"), std::string::npos) << text;
    EXPECT_NE(text.find("gyro_bias_z"), std::string::npos) << text;
    EXPECT_TRUE(QFile::exists(folder.path() + "/again.ini"));

    FileFormat const format = CalibratorWidget::CalibrationTemplateFormat();
    EXPECT_EQ(format.id, UUID::CreateUUID("imu_calibration_file"));
    EXPECT_EQ(format.extension, ".ini");
    // The format is for export only: it can be written but is not offered for reading.
    EXPECT_FALSE(format.read_supported);
    EXPECT_TRUE(format.write_supported);

    // Without a calibrator every action does nothing.
    CalibratorWidget none;
    QTest::mouseClick(none.startButton(), Qt::LeftButton);
    none.saveToLocation();
    // Saving gives up before a chooser is made, so the pointer is still null.
    EXPECT_EQ(none.fileChooser(), nullptr);
}

TEST(DeploymentWidgetTest, CapabilitiesSetModeBoxWideTextsAndEnabling)
{
    OrientationNoAnimation no_animation;
    PanelRig rig;
    Testing::ScriptedOrientationSensor* const sensor = rig.instrument.addOrientationSensor(String("Gyro"));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* deployment = new DeploymentWidget(&window);
    // The two outside buttons are siblings of the widget, not children. Disabling the widget
    // therefore does not disable them through Qt, and it has to set their state itself.
    auto* gyro_outside = new Button(&window);
    auto* compass_outside = new Button(&window);
    layout->addWidget(deployment);
    layout->addWidget(gyro_outside);
    layout->addWidget(compass_outside);
    deployment->setupGyroButton(gyro_outside);
    deployment->setupMagnetometerButton(compass_outside);
    window.show();
    // With no sensor set there is nothing to deploy, so the widget starts disabled.
    EXPECT_FALSE(deployment->isEnabled());

    OrientationAdvance();
    rig.feed("orientation Gyro gyro_state=2 gyro_enabled=1 magnetometer_state=1 magnetometer_enabled=1 "
             "allows_mode_selection=1 supports_fixed_heading=0 supports_rodded_mode=0\n");
    deployment->setSensor(sensor);
    EXPECT_TRUE(deployment->isEnabled());
    // Three modes remain when selection is allowed but fixed heading and rodded mode are both
    // unsupported.
    EXPECT_EQ(deployment->modeBox()->modeCount(), 3u);
    EXPECT_FALSE(deployment->modeBox()->isHidden());
    EXPECT_FALSE(deployment->alignmentWidget()->isHidden());
    EXPECT_TRUE(gyro_outside->isEnabled());
    EXPECT_TRUE(compass_outside->isEnabled());
    // The outside button copies the look of the widget's own calibration button, so the comparison
    // needs no fixed colour.
    EXPECT_EQ(gyro_outside->palette(), deployment->calibrationButton()->palette());
    EXPECT_EQ(std::string(gyro_outside->title().translation().c_str()), "Orientation");
    EXPECT_EQ(std::string(compass_outside->title().translation().c_str()), "Magnetometer");
    Testing::SaveScreenshot(window, "deployment_widget.png");

    // Compass mode: the alignment row hides and an outside magnetometer button opens the widget itself.
    OrientationAdvance();
    rig.feed("orientation Gyro gyro_enabled=0\n");
    EXPECT_TRUE(deployment->alignmentWidget()->isHidden());
    // With the gyro off the outside button falls back to the application's default palette.
    EXPECT_EQ(gyro_outside->palette(), QGuiApplication::palette());

    // One mode offered: the box hides and the gyro button's texts are wide.
    OrientationAdvance();
    rig.feed("orientation Gyro gyro_enabled=1 allows_mode_selection=0 magnetometer_state=0\n");
    EXPECT_TRUE(deployment->modeBox()->isHidden());
    // State 0 disables the outside magnetometer button, independently of the gyro, which is on
    // here.
    EXPECT_FALSE(compass_outside->isEnabled());

    // The owner's switch wins; a sensor without a gyro disables the whole widget.
    deployment->setDeploymentWidgetEnabled(false);
    EXPECT_FALSE(deployment->isEnabled());
    EXPECT_FALSE(gyro_outside->isEnabled());
    deployment->setDeploymentWidgetEnabled(true);
    // The sensor did not change while the switch was off, so switching back on is enough to enable
    // the button again.
    EXPECT_TRUE(gyro_outside->isEnabled());
    OrientationAdvance();
    rig.feed("orientation Gyro gyro_state=0 magnetometer_state=1\n");
    // The owner's switch is still on here, so it is gyro_state=0 that disables the widget and the
    // gyro button. The magnetometer button follows its own state, 1 in the same line, and stays
    // enabled.
    EXPECT_FALSE(deployment->isEnabled());
    EXPECT_FALSE(gyro_outside->isEnabled());
    EXPECT_TRUE(compass_outside->isEnabled());

    // A deleted outside button is skipped; a destroyed sensor clears the widget.
    delete gyro_outside;
    OrientationAdvance();
    rig.feed("orientation Gyro gyro_state=2\n");
    // The gyro's return triggers a refresh that would also have updated the deleted button; the
    // widget must get through it and enable itself.
    EXPECT_TRUE(deployment->isEnabled());
    rig.instrument.removeDevice(String("Gyro"));
    QCoreApplication::processEvents();
    EXPECT_EQ(deployment->sensor(), nullptr);
    EXPECT_FALSE(deployment->isEnabled());
    // The magnetometer button was enabled until now, so losing the sensor has to disable it
    // actively.
    EXPECT_FALSE(compass_outside->isEnabled());
}
