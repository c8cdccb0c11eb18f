// The grid-magnetic angle dialog: the wrap rule, the angle from a grid reference and a heading, the registered
// dialog shown from any thread, and the lookup page.
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "DevicePanels/Orientation/MagneticDeclinationDialog.h"
#include "KALTO/Editors/OrientationOperationsWidget.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Hardware/Orientation/MagneticDeclinationDialogFactory.h"
#include "Outside/Hardware/testing/FakeDevices.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Support/DevicePanelTestSupport.h"
#include "Support/RecordingOpener.h"
#include "Support/TestConnectionPages.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

using namespace KALTO;

namespace
{
/// Keeps the option's value and restores it.
class DeclinationOptionGuard
{
  public:
    // The option is global. Restoring it in the destructor also covers a test that leaves early
    // through a failed assertion.
    DeclinationOptionGuard() : m_saved(CoordinateOptions::magnetic_declination.value.get()) {}
    ~DeclinationOptionGuard() { CoordinateOptions::magnetic_declination.value.set(m_saved); }

  private:
    Angle<double> m_saved;
};

double DeclinationDegrees()
{
    return CoordinateOptions::magnetic_declination.value.get().degrees();
}
} // namespace

// Angles here are in units of which 32768 make a half turn. Results lie above -32768 and up to
// 32768, so the half turn itself has one form, the positive one.
TEST(MagneticDeclinationTest, DifferencesWrapIntoOneHalfTurnEachWay)
{
    struct Case
    {
        double in;
        double out;
    } const cases[] = {
        {-32768.0, 32768.0},
        {32768.0, 32768.0},
        {-65536.0, 0.0},
        {65536.0 + 100.0, 100.0},
        {-1820.444, -1820.444},
        {-340.0 / 180.0 * 32768.0, 20.0 / 180.0 * 32768.0},
        {0.0, 0.0},
    };
    // For example, -340 degrees comes back as 20 degrees, and a full turn plus 100 units as 100.
    for (Case const& c : cases)
        EXPECT_NEAR(MagneticDeclinationDialog::Wrap(c.in).units(), c.out, 1e-9) << c.in;
}

TEST(MagneticDeclinationTest, AngleFromGridReferenceAndHeading)
{
    DeclinationOptionGuard guard;
    // Plain degrees: a typed heading of 100 is 100 degrees.
    ConstPointer<Unit> const before = UnitManager::DefaultManager().unit(UnitCategory::ORIENTATION);
    // The default manager is shared by the whole program, so the unit taken above is put back at
    // the end.
    UnitManager::DefaultManager().setUnit(UnitCategory::ORIENTATION, UnitDefinitions::Degrees());
    MagneticDeclinationDialog dialog(nullptr, nullptr);
    dialog.show();
    struct Case
    {
        double grid;
        char const* heading;
        // The angle is grid minus heading, wrapped: 90 - 100 = -10, and -170 - 170 = -340, which
        // wraps to 20.
        double angle;
    } const cases[] = {{90.0, "100", -10.0}, {-170.0, "170", 20.0}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.heading);
        // Emitting the widget's own signal plays the part of a new grid reference. The heading
        // typed next and closed with Return then sets the option.
        emit dialog.orientationWidget()->updateMagneticReferenceSignal(Angle<double>::FromDegrees(c.grid));
        QCustomLineEdit* const heading = dialog.headingField();
        heading->setFocus();
        heading->clear();
        QTest::keyClicks(heading, c.heading);
        QTest::keyClick(heading, Qt::Key_Return);
        EXPECT_NEAR(DeclinationDegrees(), c.angle, 1e-6);
    }
    // The other way, heading 170 and angle +20: the orientation widget gets and shows -170, wrapped, not 190.
    std::vector<double> received;
    // Connected only now, so the references emitted in the loop are not among the received ones.
    QObject::connect(dialog.orientationWidget(), &OrientationOperationsWidget::updateMagneticReferenceSignal, &dialog,
                     [&received](Angle<double> const& grid) { received.push_back(grid.degrees()); });
    // The last case left the option at 20. Setting it to zero first makes the 20 typed below a
    // real change.
    CoordinateOptions::magnetic_declination.value.set(Angle<double>());
    // Events already posted run before the typing starts.
    QCoreApplication::processEvents();
    QCustomLineEdit* const angle = dialog.angleField();
    angle->setFocus();
    angle->clear();
    QTest::keyClicks(angle, "20");
    QTest::keyClick(angle, Qt::Key_Return);
    // Exactly one signal: the new reference must not come back as a second update. The heading is
    // still 170 from the last case, so 170 + 20 = 190, which wraps to -170.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NEAR(received[0], -170.0, 1e-6);
    EXPECT_NEAR(DeclinationDegrees(), 20.0, 1e-6);
    // The field is private to the widget's form, so it is looked up by its object name.
    auto* const grid_heading = dialog.orientationWidget()->findChild<QCustomLineEdit*>("heading_line_edit");
    ASSERT_NE(grid_heading, nullptr);
    EXPECT_NEAR(Angle<double>(grid_heading->getUnitValue(true)).degrees(), -170.0, 1e-6);
    // An empty heading leaves the option as it was.
    dialog.headingField()->clear();
    QTest::keyClick(dialog.headingField(), Qt::Key_Return);
    EXPECT_NEAR(DeclinationDegrees(), 20.0, 1e-6);

    Testing::SaveScreenshot(dialog, "magnetic_declination.png");
    UnitManager::DefaultManager().setUnit(UnitCategory::ORIENTATION, before);
}

// The sensor is set on the class, not on one dialog. The test changes the sensor's state by fed
// lines and then calls the refresh itself before it looks at the buttons.
TEST(MagneticDeclinationTest, SensorColoursTheButtons)
{
    Testing::PanelRig rig;
    Testing::ScriptedOrientationSensor* const sensor = rig.instrument.addOrientationSensor(String("Gyro"));
    // Without a sensor the measure button is hidden and the magnetometer button is disabled.
    MagneticDeclinationDialog::SetSensor(nullptr);
    MagneticDeclinationDialog dialog(nullptr, nullptr);
    EXPECT_TRUE(dialog.measureButton()->isHidden());
    EXPECT_FALSE(dialog.magnetometerButton()->isEnabled());
    MagneticDeclinationDialog::SetSensor(sensor);
    struct Case
    {
        char const* line;
        bool measure_enabled;
        std::optional<RGBColor> colour;
    };
    // States 1 and 3 allow measuring and show the valid colour; 2 and 0 forbid it and show the
    // warning colour. Only the first line enables the magnetometer and the later ones rely on
    // that, so the order matters.
    std::vector<Case> const cases = {
        {"magnetometer_enabled=1 magnetometer_state=1", true, ColorOptions::valid_color.get()},
        {"magnetometer_state=3", true, ColorOptions::valid_color.get()},
        {"magnetometer_state=2", false, ColorOptions::warning_color.get()},
        {"magnetometer_state=0", false, ColorOptions::warning_color.get()},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.line);
        rig.feed((std::string("orientation Gyro ") + c.line + "\n").c_str());
        dialog.updateMagnetReadingButton();
        EXPECT_FALSE(dialog.measureButton()->isHidden());
        EXPECT_EQ(dialog.measureButton()->isEnabled(), c.measure_enabled);
        EXPECT_EQ(dialog.magnetometerButton()->backgroundColor(), c.colour);
    }
    // With the magnetometer switched off the button has no colour of its own, which shows as a
    // palette that is no longer set on the widget.
    rig.feed("orientation Gyro magnetometer_enabled=0\n");
    dialog.updateMagnetReadingButton();
    EXPECT_FALSE(dialog.measureButton()->isEnabled());
    EXPECT_FALSE(dialog.magnetometerButton()->testAttribute(Qt::WA_SetPalette));
    // Once its device is removed, the dialog must behave as it does without a sensor.
    rig.instrument.removeDevice(String("Gyro"));
    dialog.updateMagnetReadingButton();
    EXPECT_TRUE(dialog.measureButton()->isHidden());
}

TEST(MagneticDeclinationTest, RequestFromAnyThreadShowsTheRegisteredDialog)
{
    DeclinationOptionGuard guard;
    MagneticDeclinationDialog::RegisterDialog(nullptr);
    CoordinateOptions::magnetic_declination.value.set(Angle<double>::FromDegrees(7.5));
    std::thread worker([] { MagneticDeclinationDialogFactory::OnRequestMagneticDeclination(); });
    // The worker is joined before any event is pumped, so the request must return without waiting
    // for this thread. The dialog appears only when the loop below runs the events.
    worker.join();
    ASSERT_TRUE(Testing::PanelPumpUntil(
        []
        {
            return MagneticDeclinationDialog::SharedDialog() != nullptr &&
                   MagneticDeclinationDialog::SharedDialog()->isVisible();
        },
        3000));
    MagneticDeclinationDialog* const dialog = MagneticDeclinationDialog::SharedDialog();
    EXPECT_EQ(dialog->windowTitle(), QString("Grid-Magnetic Angle"));

    // Lookup opens the fixed https page with the desktop's opener.
    {
        Testing::RecordingOpener const opener;
        QTest::mouseClick(dialog->lookupButton(), Qt::LeftButton);
        // The result is not checked here; if nothing was opened in time, the comparison of the
        // arguments fails.
        Testing::PanelPumpUntil([&] { return opener.opened(); }, 3000);
        EXPECT_EQ(opener.arguments(), std::string(MagneticDeclinationDialog::lookup_address) + "\n");
    }
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(std::string(MagneticDeclinationDialog::lookup_address).rfind("https://", 0), 0u);

    // Accept hides the dialog; the option keeps its value.
    QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_NEAR(DeclinationDegrees(), 7.5, 1e-9);
    // The registration is static and outlasts the test, so it is reset for the tests that follow.
    MagneticDeclinationDialogFactory::SetMagneticDeclination({});
}
