/*
 * Drives an AlignGyroButton through a scripted orientation sensor and checks what the user would
 * see, hear and send. The tests feed text lines to the rig, which change the sensor; the button
 * follows and its title, colour, sound, timer and message boxes are read back. Fields not named in
 * a line keep the value from an earlier one, so the order of the lines matters. Ages and the 100
 * ms throttle run on the settable system clock, which the tests move on by hand between lines.
 * Alignment commands are read from what the rig's instrument was sent.
 */
#include "DevicePanels/Orientation/AlignGyroButton.h"

#include "Base/Colors/ColorOptions.h"
#include "Base/Text/StringStream.h"
#include "Base/Time/TimeSpan.h"
#include "Outside/Hardware/testing/FakeDevices.h"
#include "Support/DevicePanelTestSupport.h"
#include "Support/TestConnectionPages.h"

#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using namespace KALTO;
using KALTO::Testing::PanelRig;

namespace
{
/// Moves the system clock on, so throttled refreshes pass without sleeping.
void Advance(double seconds)
{
    // The clock counts nanoseconds, so 0.15 s adds 150000000. The step must not be negative, as it
    // is converted to an unsigned number.
    Time::SetSystemTime(Time(Time::SystemTime().time() + static_cast<std::uint64_t>(seconds * 1e9)));
}

// Gives the point in time that many seconds before now, as decimal nanoseconds for an
// alignment_time field. It is worked out from the clock at the moment of the call, so it has to be
// called again after Advance to keep the same age.
std::string Ago(double seconds)
{
    return std::to_string(
        static_cast<long long>(Time::SystemTime().time() - static_cast<std::uint64_t>(seconds * 1e9)));
}

std::string NewRecordId()
{
    String text;
    StringStream<UUID>::toString(UUID::CreateUUID(), text);
    return text.c_str();
}

std::string Title(Button const& button)
{
    String const& text = button.title().translation();
    return std::string(text.c_str(), text.size());
}

/// A line turning the sensor's orientation by the angle (angle units) about the vertical.
std::string Turned(double units)
{
    // A full turn is 65536 units, so 32768 units are pi: 16384 units give a quarter turn.
    double const a = units / 32768.0 * M_PI;
    String c;
    String s;
    String minus_s;
    StringStream<double>::toString(std::cos(a), c);
    StringStream<double>::toString(std::sin(a), s);
    // The negated sine is converted on its own instead of putting a minus sign before s: for a
    // negative angle s already has one, and the text would hold two.
    StringStream<double>::toString(-std::sin(a), minus_s);
    // Sixteen numbers, row by row: the turn fills the upper left two by two, and the rest is the
    // identity, so the third axis and the position stay put.
    return std::string("orientation Gyro reference=1,0,0 matrix=") + c.c_str() + "," + s.c_str() + ",0,0," +
           minus_s.c_str() + "," + c.c_str() + ",0,0,0,0,1,0,0,0,0,1\n";
}
} // namespace

// Walks one button through the gyro states in a fixed order, then checks the wide titles and the
// loss of the link. The rows build on each other, since sound and colour depend on the state
// before.
TEST(AlignGyroButtonTest, EachGyroStateHasItsTitleColourSoundEnabledAndTimer)
{
    PanelRig rig;
    Testing::ScriptedOrientationSensor* const sensor = rig.instrument.addOrientationSensor(String("Gyro"));
    AlignGyroButton button;
    EXPECT_EQ(Title(button), "Align Gyro");
    // The half second keeps the age away from a full second, so the little time a test takes does
    // not change the text it is compared with.
    rig.feed(("orientation Gyro gyro_enabled=1 magnetometer_enabled=0 alignment_time=" + Ago(65.5) + "\n").c_str());
    button.setSensor(sensor);
    ASSERT_NE(button.refreshTimer(), nullptr);
    std::string const since = TimeSpan(65.5).getTimeString(String("mmm:ss")).c_str();
    enum Colour
    {
        valid,
        warning,
        error,
        unchanged
    };
    // What one state must show. A null sound means that none is played, and a NaN progress means
    // that the button shows no progress.
    struct Case
    {
        int state;
        std::string title;
        bool enabled;
        Colour colour;
        bool timer;
        char const* sound;
        float progress;
    };
    float const none = std::nanf("");
    // State 8 is listed twice because its sound depends on where it comes from: after heating (5)
    // it is the connected sound, after verifying (7) the disconnected one. States 9 and -1 are
    // outside the known range and give a blank title, no sound and the colour already there.
    // Moving a row can therefore change what its neighbours must expect.
    std::vector<Case> const cases = {
        {3, "Initializing ", false, warning, true, "disconnected_b", none},
        {0, "No Gyro ", false, error, false, "disconnected_b", none},
        {1, since + "*", true, valid, true, "connected_b", none},
        {2, since + " ", true, valid, true, "connected_b", none},
        {4, "Disabled ", false, error, false, "disconnected_b", none},
        {5, "Heating ", false, warning, true, "connected_b", none},
        {8, "Align ", true, error, false, "connected_b", none},
        {6, "Aligning ", true, warning, true, "connected_b", 0.25f},
        {7, "Verifying ", true, warning, true, "connected_b", 0.25f},
        {8, "Align ", true, error, false, "disconnected_b", none},
        {9, " ", true, unchanged, false, nullptr, none},
        {-1, " ", true, unchanged, false, nullptr, none},
    };
    std::optional<RGBColor> last_colour;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.state);
        // One second is well past the throttle, so no row is held back because of the one before.
        Advance(1.0);
        rig.sounds.clear();
        // The percentage is sent with every row, yet only states 6 and 7 may show it; the others
        // must come out as NaN.
        rig.feed(("orientation Gyro alignment_percent=0.25 alignment_time=" + Ago(65.5) +
                  " gyro_state=" + std::to_string(c.state) + "\n")
                     .c_str());
        EXPECT_EQ(Title(button), c.title);
        EXPECT_EQ(button.isEnabled(), c.enabled);
        EXPECT_EQ(button.refreshTimer()->isActive(), c.timer);
        // For an unknown state the expected colour is the one read at the end of the row before,
        // here the error colour left by state 8.
        if (c.colour == unchanged)
            EXPECT_EQ(button.backgroundColor(), last_colour);
        else
            EXPECT_EQ(button.backgroundColor(), (c.colour == valid     ? ColorOptions::valid_color
                                                 : c.colour == warning ? ColorOptions::warning_color
                                                                       : ColorOptions::error_color)
                                                    .get());
        EXPECT_EQ(rig.sounds, c.sound ? std::vector<std::string>{c.sound} : std::vector<std::string>{});
        // NaN is not equal to itself, so it needs a test of its own.
        if (std::isnan(c.progress))
            EXPECT_TRUE(std::isnan(button.progressPercent()));
        else
            EXPECT_FLOAT_EQ(button.progressPercent(), c.progress);
        last_colour = button.backgroundColor();
    }

    // Wide titles; a ready gyro whose magnetometer is in use but invalid.
    button.setShowWide(true);
    Advance(1.0);
    rig.feed("orientation Gyro gyro_state=6\n");
    EXPECT_EQ(Title(button), "Aligning Gyro ");
    Advance(1.0);
    // State 8 alone gives an enabled button; with the magnetometer in use and in state 2 the same
    // gyro state must disable it.
    rig.feed("orientation Gyro gyro_state=8 magnetometer_enabled=1 magnetometer_state=2\n");
    EXPECT_EQ(Title(button), "Magnet Invalid ");
    EXPECT_FALSE(button.isEnabled());
    Advance(1.0);
    // The magnetometer fields still hold from the line before, but they do not affect an aligned
    // gyro: the time since alignment is shown as usual.
    rig.feed(("orientation Gyro gyro_state=1 alignment_time=" + Ago(65.5) + "\n").c_str());
    EXPECT_EQ(Title(button), "Align: " + since + "*");
    EXPECT_EQ(button.toolTip().toStdString(), "Time Since Alignment: " + since);
    Advance(1.0);
    // A negative alignment time means there is no age to show, so a dash takes its place, without
    // the "Align: " prefix even in wide mode.
    rig.feed("orientation Gyro gyro_state=2 alignment_time=-1\n");
    EXPECT_EQ(Title(button), "- ");

    // The link lost: no gyro.
    Advance(1.0);
    rig.sounds.clear();
    rig.instrument.connection()->close();
    // Runs whatever the close has posted before the title and the sound are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(Title(button), "No Gyro ");
    EXPECT_EQ(rig.sounds, std::vector<std::string>{"disconnected_b"});
}

// Counts the updates the button signals, to tell a refresh that was held back from one that merely
// changed nothing visible.
TEST(AlignGyroButtonTest, RefreshesOfThrottledStatesWithin100msChangeNothing)
{
    PanelRig rig;
    Testing::ScriptedOrientationSensor* const sensor = rig.instrument.addOrientationSensor(String("Gyro"));
    AlignGyroButton button;
    int refreshes = 0;
    QObject::connect(&button, &AlignGyroButton::updatedSignal, [&] { ++refreshes; });
    Advance(1.0);
    // Fed before the button has the sensor, so the single refresh counted below comes from
    // setSensor.
    rig.feed("orientation Gyro gyro_state=6 gyro_enabled=1 alignment_percent=0.1\n");
    button.setSensor(sensor);
    button.setSensor(sensor);
    EXPECT_EQ(refreshes, 1) << "the same sensor again refreshes nothing";
    // The clock has not been moved since the last refresh, so this value is held back and 0.1
    // stays on the button.
    rig.feed("orientation Gyro alignment_percent=0.5\n");
    EXPECT_FLOAT_EQ(button.progressPercent(), 0.1f);
    EXPECT_EQ(refreshes, 1);
    // 150 ms is past the 100 ms limit, so the next line gets through.
    Advance(0.15);
    rig.feed("orientation Gyro alignment_percent=0.6\n");
    EXPECT_FLOAT_EQ(button.progressPercent(), 0.6f);
    EXPECT_EQ(refreshes, 2);
    // Initializing is never throttled.
    rig.feed("orientation Gyro gyro_state=3\n");
    // The same state twice with no time between: both count, taking the refreshes from 2 to 4.
    rig.feed("orientation Gyro gyro_state=3\n");
    EXPECT_EQ(refreshes, 4);

    // Without a sensor the button must also stop its timer, or it would go on refreshing for
    // nothing.
    button.setSensor(nullptr);
    EXPECT_EQ(Title(button), "-");
    EXPECT_FALSE(button.isEnabled());
    EXPECT_FALSE(button.refreshTimer()->isActive());
}

// Goes through the whole verify dialogue once for each angle, with a fresh rig and button, and
// checks both the verdict and the degrees printed in the last box.
TEST(AlignGyroButtonTest, TheDriftCheckReadsTheTurnSinceAlignmentAgainstTwoDegrees)
{
    struct Case
    {
        double turn;
        bool inside;
        char const* shown;
    };
    // 364 units are 364 * 360 / 65536 = 1.9995 degrees: inside, though printed as 2.00. The
    // tolerance itself is already outside and prints the same, so the limit is exclusive and the
    // number alone does not tell the verdict. 359 degrees must be read the short way round, as 1
    // degree, and -30 degrees is shown without its sign.
    Case const cases[] = {
        {364.0, true, "2.00"},
        {AlignGyroButton::drift_tolerance, false, "2.00"},
        {359.0 * 65536.0 / 360.0, true, "1.00"},
        {-30.0 * 65536.0 / 360.0, false, "30.00"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.turn);
        PanelRig rig;
        Testing::ScriptedOrientationSensor* const sensor = rig.instrument.addOrientationSensor(String("Gyro"));
        AlignGyroButton button;
        button.show();
        // Verify is offered only when there is an alignment record, hence the record id. The turn
        // is fed afterwards, and is what the last box reports as drift.
        rig.feed(("orientation Gyro gyro_state=2 gyro_enabled=1 record_id=" + NewRecordId() +
                  " alignment_time=" + Ago(30) + "\n")
                     .c_str());
        button.setSensor(sensor);
        rig.feed(Turned(c.turn).c_str());
        QTest::mouseClick(&button, Qt::LeftButton);
        QMessageBox* box = PanelRig::waitForBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QString("Alignment Options"));
        PanelRig::answer(box, QString("Verify"));
        box = PanelRig::waitForBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QString("Verify Alignment"));
        // The button stays disabled from the choice of Verify until the result box is answered, so
        // a second check cannot be started meanwhile.
        EXPECT_FALSE(button.isEnabled());
        PanelRig::answer(box, QMessageBox::Ok);
        box = PanelRig::waitForBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QString("Alignment Drift"));
        QString const text = box->text();
        EXPECT_EQ(text.contains("within recommended tolerance"), c.inside) << text.toStdString();
        EXPECT_EQ(text.startsWith("Warning:"), !c.inside) << text.toStdString();
        EXPECT_TRUE(text.contains(c.shown)) << text.toStdString();
        PanelRig::answer(box, QMessageBox::Ok);
        EXPECT_TRUE(button.isEnabled());
        // The whole check works on the orientation already received; no command goes to the
        // instrument.
        EXPECT_TRUE(rig.sent().empty());
    }
}

// Follows one button through its choices: the age text in the options box, Cancel and Yes for a
// new alignment, then fewer and fewer options, and last a sensor that vanishes under an open box.
// Later steps use the state the earlier ones leave.
TEST(AlignGyroButtonTest, TheOptionsBoxOffersWhatIsAllowedAndANewAlignmentStartsOnlyAfterYes)
{
    PanelRig rig;
    Testing::ScriptedOrientationSensor* const sensor = rig.instrument.addOrientationSensor(String("Gyro"));
    AlignGyroButton button;
    button.resize(160, 40);
    button.show();
    std::string const record = NewRecordId();
    rig.feed(("orientation Gyro gyro_state=1 gyro_enabled=1 record_id=" + record + "\n").c_str());
    button.setSensor(sensor);

    struct Age
    {
        double seconds;
        std::string shown;
    };
    // Below one hour the age is given in minutes and seconds, from one hour in hours, and at 48
    // hours in days. 3600.5 s lies just past the first change.
    std::vector<Age> const ages = {
        {59 * 60.0 + 0.5, TimeSpan(59 * 60.0 + 0.5).getTimeString(String("mmm:ss")).c_str()},
        {3600.5, TimeSpan(3600.5).getTimeString(String("hhh:mm:ss")).c_str()},
        {48 * 3600.0 + 0.5, std::string(TimeSpan(48 * 3600.0 + 0.5).getTimeString(String("DD")).c_str()) + " days"},
    };
    for (Age const& age : ages)
    {
        SCOPED_TRACE(age.shown);
        rig.feed(("orientation Gyro alignment_time=" + Ago(age.seconds) + "\n").c_str());
        QTest::mouseClick(&button, Qt::LeftButton);
        QMessageBox* const box = PanelRig::waitForBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text().toStdString(), "Gyro is currently active.\nTime Since Alignment: " + age.shown);
        QStringList labels;
        for (QAbstractButton* choice : box->buttons())
            labels << choice->text();
        EXPECT_EQ(labels, (QStringList{"New", "Verify", "Edit"}));
        if (age.seconds < 3600)
            Testing::SaveScreenshot(*box, "gyro_alignment_options.png");
        PanelRig::answer(box, QString("Edit"));
    }

    // New, then Yes: the alignment starts; Cancel: nothing is sent and the button comes back.
    int requested = 0;
    QObject::connect(&button, &AlignGyroButton::requestedCalibrationSignal, [&] { ++requested; });
    // Cancel has to come first: after Yes the button stays disabled and would take no further
    // click.
    for (auto answer : {QMessageBox::Cancel, QMessageBox::Yes})
    {
        QTest::mouseClick(&button, Qt::LeftButton);
        PanelRig::answer(PanelRig::waitForBox(), QString("New"));
        QMessageBox* const box = PanelRig::waitForBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QString("Gyro Alignment"));
        // Choosing New alone sends nothing; the command goes out only once the second box is
        // answered with Yes.
        EXPECT_TRUE(rig.sent().empty());
        PanelRig::answer(box, answer);
        EXPECT_EQ(rig.sent(), answer == QMessageBox::Yes ? "startGyroAlignment()\n" : "");
        EXPECT_EQ(button.isEnabled(), answer != QMessageBox::Yes);
    }
    EXPECT_EQ(requested, 1);

    // Without a record only New; with no option allowed nothing; not aligned: a new alignment whatever is allowed.
    Advance(1.0);
    rig.feed("orientation Gyro record_id=none\n");
    // The Yes above left the button disabled, and a disabled button ignores the click.
    button.setEnabled(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    QMessageBox* box = PanelRig::waitForBox();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons()[0]->text(), QString("New"));
    box->close();
    QCoreApplication::processEvents();
    button.setAllowNewCalibration(false);
    button.setAllowVerifyCalibration(false);
    button.setAllowEditCalibration(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    // The count of boxes closed is 0: with the three options off, the click opens no box.
    EXPECT_EQ(PanelRig::closeBoxes(), 0);
    Advance(1.0);
    // The options are still switched off, yet in state 8 the click skips the options box and asks
    // directly for a new alignment.
    rig.feed("orientation Gyro gyro_state=8\n");
    QTest::mouseClick(&button, Qt::LeftButton);
    box = PanelRig::waitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QString("Gyro Alignment"));

    // The sensor goes while the box is open: the button shows none and the late Yes does nothing.
    rig.instrument.removeDevice(String("Gyro"));
    EXPECT_EQ(Title(button), "-");
    // The box outlives the sensor, so its answer must not reach the removed device. The earlier
    // start command was already read through sent(), so anything found below would be new.
    PanelRig::answer(box, QMessageBox::Yes);
    EXPECT_TRUE(rig.sent().empty());
}
