// The magnetometer calibration dialog on the loopback instrument: the countdown and collection, the apply
// question, ".cal" files, and the module's shared dialog.
#include "Base/Errors/Exception.h"
#include "Base/Logging/Log.h"
#include "Base/Text/StringStream.h"
#include "DevicePanels/Module/DevicePanelsModule.h"
#include "DevicePanels/Orientation/AlignmentWidget.h"
#include "DevicePanels/Orientation/MagnetometerCalibrationDialog.h"
#include "DevicePanels/Orientation/MagnetometerWidget.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Hardware/testing/FakeDevices.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Support/DevicePanelTestSupport.h"
#include "Support/TestConnectionPages.h"
#include "ui_MagnetometerCalibrationUI.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>

using namespace KALTO;
using KALTO::Testing::PanelRig;

namespace
{
/// A fresh rig with the sensor "Gyro", its compass enabled and not calibrated, and a shown dialog on it.
struct ShownDialog
{
    // The sensor is set before the dialog is shown, so its first appearance already has the state
    // fed in AddGyro.
    ShownDialog()
    {
        dialog.setSensor(sensor);
        dialog.show();
    }
    // Static because it runs while the members are still being built; it needs nothing but the
    // finished rig.
    static Testing::ScriptedOrientationSensor* AddGyro(PanelRig& rig)
    {
        Testing::ScriptedOrientationSensor* const sensor = rig.instrument.addOrientationSensor(String("Gyro"));
        rig.feed("orientation Gyro magnetometer_enabled=1 magnetometer_state=2\n");
        return sensor;
    }

    // The order of these members matters: the sensor is added to the rig, and the dialog,
    // destroyed first, lets go of the sensor while the rig still exists.
    PanelRig rig;
    Testing::ScriptedOrientationSensor* const sensor = AddGyro(rig);
    MagnetometerCalibrationDialog dialog{nullptr};
};

/// Shows and hides at once, and points the export folder at a fresh folder.
class CalibrationFixture : public ::testing::Test
{
  protected:
    // Both options are global, so their values are kept here and put back in TearDown. Each test
    // gets its own temporary folder, which is deleted with the fixture.
    void SetUp() override
    {
        m_scale = WidgetOptions::animation_scale.value.get();
        WidgetOptions::animation_scale.value.set(0.0);
        m_export = FileAndFolderOptions::default_export_path.value.get();
        FileAndFolderOptions::default_export_path.value.set(String(folder.path().toUtf8().constData()) + "/");
    }
    void TearDown() override
    {
        FileAndFolderOptions::default_export_path.value.set(m_export);
        WidgetOptions::animation_scale.value.set(m_scale);
    }
    // Moves the system time forward from where it stands: 3.1 seconds add 3,100,000,000 to a count
    // of nanoseconds. The step is cast to an unsigned type, so it must not be negative. Moves add
    // up, as the clock is not put back.
    static void MoveClock(double seconds)
    {
        Time::SetSystemTime(Time(Time::SystemTime().time() + static_cast<std::uint64_t>(seconds * 1e9)));
    }
    /// 64 samples, eight in each octant around the origin.
    static std::string OctantSamples()
    {
        std::string lines;
        for (int k = 0; k < 64; ++k)
        {
            // The three low bits choose the signs of x, y and z. For k = 5 the octant is 5, binary
            // 101, and r is 1.05, which gives 1.05,-1.05,1.05. As r grows with k, no two samples
            // are alike.
            int const octant = k % 8;
            double const r = 1.0 + 0.01 * k;
            String x, y, z;
            StringStream<double>::toString((octant & 1) ? r : -r, x);
            StringStream<double>::toString((octant & 2) ? r : -r, y);
            StringStream<double>::toString((octant & 4) ? r : -r, z);
            lines += std::string("orientation Gyro sample=") + x.c_str() + "," + y.c_str() + "," + z.c_str() + "\n";
        }
        return lines;
    }
    /// Presses Record and lets the 3 s countdown end on the moved clock; false when it does not end.
    static bool CountDown(MagnetometerCalibrationDialog& dialog)
    {
        QTest::mouseClick(dialog.form()->record_bias_button, Qt::LeftButton);
        // Just past the 3 s, so the countdown is over by the clock. The dialog's timer still has
        // to fire to notice it, which is why events are pumped afterwards.
        MoveClock(3.1);
        return Testing::PanelPumpUntil([&] { return !dialog.countdownTimer()->isActive(); }, 3000);
    }
    /// The boxes open now (the question's labelled buttons do not close on Esc, so tests answer them).
    static int OpenBoxes()
    {
        // A box may be opened from a posted event, so those run first. Boxes that are closed but
        // not yet deleted are not counted, as they are no longer visible.
        QCoreApplication::processEvents();
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
                ++count;
        return count;
    }
    static std::size_t Count(std::string const& text, std::string const& needle)
    {
        std::size_t count = 0;
        // The search goes on one character after each match, so overlapping matches count too:
        // "aa" is found twice in "aaa".
        for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++count;
        return count;
    }

    QTemporaryDir folder;

  private:
    double m_scale = 1.0;
    String m_export;
};
} // namespace

// Follows one whole calibration: Record, countdown, collection, question, Apply. Reading the sent
// commands also empties them, so each check sees only what was sent since the one before.
TEST_F(CalibrationFixture, RecordCountsDownCollectsAsksAndApplies)
{
    ShownDialog setup;
    PanelRig& rig = setup.rig;
    MagnetometerCalibrationDialog& dialog = setup.dialog;
    QSignalSpy close(&dialog, &MagnetometerCalibrationDialog::requestCloseSignal);
    Ui::MagnetometerCalibrationUI* const ui = dialog.form();
    EXPECT_FALSE(ui->record_bias_button->isHidden());
    EXPECT_FALSE(ui->apply_bias_button->isEnabled());
    // Drops the commands sent while the dialog was set up.
    rig.sent();

    QTest::mouseClick(ui->record_bias_button, Qt::LeftButton);
    ASSERT_TRUE(dialog.countdownTimer()->isActive());
    EXPECT_FALSE(ui->save_bias_button->isEnabled());
    MoveClock(3.1);
    ASSERT_TRUE(Testing::PanelPumpUntil([&] { return !dialog.countdownTimer()->isActive(); }, 3000));
    // The comparison is with the whole text: the start command went out when the countdown ended,
    // and nothing else was sent meanwhile.
    EXPECT_EQ(rig.sent(), "setRecordingMagnetometerCalibration(1)\n");

    // Cleared so that the count below holds only sounds made from here on.
    rig.sounds.clear();
    rig.feed("orientation Gyro magnetometer_state=3\n");
    // State 3 is the state while recording, in which files can be neither saved nor opened from
    // the panel.
    EXPECT_TRUE(ui->file_actions->isHidden());
    // These 64 samples are enough for a calibration. The dialog then plays its sound once, tells
    // the sensor to stop, releases the Record button and asks whether to apply.
    rig.feed(OctantSamples().c_str());
    EXPECT_EQ(rig.soundCount("connected_a"), 1u);
    std::string const sent = rig.sent();
    // Counted instead of compared whole, so other commands sent during the collection do not
    // matter.
    EXPECT_EQ(Count(sent, "setRecordingMagnetometerCalibration(0)"), 1u) << sent;
    EXPECT_FALSE(ui->record_bias_button->isChecked());
    EXPECT_EQ(ui->record_count->text(), QString("64"));
    QMessageBox* const box = PanelRig::waitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QString("Apply Calibration"));
    EXPECT_EQ(OpenBoxes(), 1);
    // Later refreshes with the same sufficiency ask nothing more.
    dialog.updateValues();
    // The data are still sufficient after the refresh, so a dialog that asked on every update
    // would have a second box open by now.
    EXPECT_EQ(OpenBoxes(), 1);
    Testing::SaveScreenshot(dialog, "magnetometer_calibration.png");

    // "Apply" sends the calibration to the sensor and asks the dialog to close; so does the Apply button.
    PanelRig::answer(box, QString("Apply"));
    EXPECT_EQ(rig.sent(), "applyMagnetometerCalibration()\n");
    // The dialog only asks to be closed; hiding it is left to whoever listens to this signal.
    EXPECT_EQ(close.count(), 1);
    // State 1 reports a calibrated compass, and the Apply button is enabled again.
    rig.feed("orientation Gyro magnetometer_state=1\n");
    ASSERT_TRUE(ui->apply_bias_button->isEnabled());
    QTest::mouseClick(ui->apply_bias_button, Qt::LeftButton);
    EXPECT_EQ(rig.sent(), "applyMagnetometerCalibration()\n");
    EXPECT_EQ(close.count(), 2);

    // No compass: the whole dialog is disabled.
    rig.feed("orientation Gyro magnetometer_state=0\n");
    EXPECT_FALSE(dialog.isEnabled());
}

TEST_F(CalibrationFixture, ApplyAnswerAndCancelWithinTheCountdown)
{
    ShownDialog setup;
    PanelRig& rig = setup.rig;
    MagnetometerCalibrationDialog& dialog = setup.dialog;
    QSignalSpy close(&dialog, &MagnetometerCalibrationDialog::requestCloseSignal);
    Ui::MagnetometerCalibrationUI* const ui = dialog.form();

    // Cancel within the countdown: no collection starts afterwards.
    QTest::mouseClick(ui->record_bias_button, Qt::LeftButton);
    // The second click on Record, made while the countdown still runs, is the cancel.
    QTest::mouseClick(ui->record_bias_button, Qt::LeftButton);
    rig.sent();
    MoveClock(3.1);
    // The clock is already past the end of the countdown. The real wait gives a timer that was
    // left running the time to fire and start a collection.
    QTest::qWait(600);
    EXPECT_EQ(Count(rig.sent(), "setRecordingMagnetometerCalibration(1)"), 0u);

    // Through the question: "Cancel" stops and applies nothing.
    ASSERT_TRUE(CountDown(dialog));
    rig.feed("orientation Gyro magnetometer_state=3\n");
    rig.feed(OctantSamples().c_str());
    QMessageBox* const box = PanelRig::waitForBox();
    ASSERT_NE(box, nullptr);
    // The stop command sent when the data became sufficient is dropped here, so the single one
    // counted below comes from the Cancel answer.
    rig.sent();
    PanelRig::answer(box, QString("Cancel"));
    std::string const sent = rig.sent();
    EXPECT_EQ(Count(sent, "applyMagnetometerCalibration()"), 0u) << sent;
    EXPECT_EQ(Count(sent, "setRecordingMagnetometerCalibration(0)"), 1u) << sent;
    EXPECT_EQ(close.count(), 0);
    EXPECT_EQ(OpenBoxes(), 0);

    // Without a sensor the record's actions are hidden.
    dialog.setSensor(nullptr);
    EXPECT_TRUE(ui->record_bias_button->isHidden());
    EXPECT_TRUE(ui->finish_buttons->isHidden());
}

// Goes the whole way round: record, save, clear, open again, and at last open a damaged file. One
// chooser serves all three visits, so the state it keeps, such as its recent files, carries over.
TEST_F(CalibrationFixture, SaveAndOpenCalibrationFiles)
{
    ShownDialog setup;
    PanelRig& rig = setup.rig;
    Testing::ScriptedOrientationSensor* const sensor = setup.sensor;
    MagnetometerCalibrationDialog& dialog = setup.dialog;
    Ui::MagnetometerCalibrationUI* const ui = dialog.form();
    ASSERT_TRUE(CountDown(dialog));
    rig.feed(OctantSamples().c_str());
    QMessageBox* const question = PanelRig::waitForBox();
    ASSERT_NE(question, nullptr);
    // The question has to be answered first, so that it does not stand in the way of the chooser.
    PanelRig::answer(question, QString("Apply"));
    rig.feed("orientation Gyro magnetometer_state=1\n");
    MagneticCalibrationData* const record = sensor->magnetometerCalibration();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->hasSufficientData());
    ASSERT_TRUE(ui->save_bias_button->isEnabled());

    auto choose = [](FileChooserDialog* chooser, QString const& name)
    {
        // "fileNameEdit" is the object name that Qt's own file dialog gives its name field.
        auto* edit = chooser->fileDialog()->findChild<QLineEdit*>("fileNameEdit");
        // A failed assertion leaves only this lambda, not the test.
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        // An empty name keeps the text that the chooser already proposes.
        if (!name.isEmpty())
        {
            // Typed names can be completed to a listed file; the name is put in whole.
            edit->clear();
            QTest::keyClicks(edit, name);
            edit->setText(name);
            chooser->fileDialog()->selectFile(name);
        }
        QTest::keyClick(edit, Qt::Key_Return);
        // The wait is bounded, so a chooser that stays open shows up in the checks that follow
        // instead of hanging the test.
        Testing::PanelPumpUntil([chooser] { return !chooser->isVisible(); }, 2000);
    };

    QTest::mouseClick(ui->save_bias_button, Qt::LeftButton);
    auto* const chooser = dialog.findChild<FileChooserDialog*>();
    // The chooser may be a child of the dialog or a window of its own. If it is no child, the
    // visible top-level one is taken.
    FileChooserDialog* const shown = chooser != nullptr ? chooser
                                                        : []
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<FileChooserDialog*>(widget); found != nullptr && found->isVisible())
                return found;
        return static_cast<FileChooserDialog*>(nullptr);
    }();
    ASSERT_NE(shown, nullptr);
    QString const calibrations = folder.path() + "/Calibrations";
    // The folder did not exist in the fresh export folder; pressing Save has created it.
    EXPECT_TRUE(QDir(calibrations).exists());
    EXPECT_EQ(QDir(shown->fileDialog()->directory()).absolutePath(), QDir(calibrations).absolutePath());
    QString const proposed = shown->fileDialog()->findChild<QLineEdit*>("fileNameEdit")->text();
    // Six groups of two digits joined by underscores, for example 01_02_03_04_05_06.cal.
    EXPECT_TRUE(QRegularExpression("^\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.cal$").match(proposed).hasMatch())
        << proposed.toStdString();
    choose(shown, "kept.cal");
    ASSERT_TRUE(QFile::exists(calibrations + "/kept.cal"));
    File const kept(String((calibrations + "/kept.cal").toStdString().c_str()));
    auto const latest_recent = [shown]()
    {
        // The latest file comes first. With no recent files an empty File is returned, which
        // differs from any saved one.
        Buffer<File> const recent = shown->recentFiles();
        return recent.isEmpty() ? File() : recent[0];
    };
    EXPECT_EQ(latest_recent(), kept);

    // Copies, taken before the record is cleared, to compare with what the file brings back.
    std::array<double, 9> const a = record->A();
    Vector<3, double> const b = record->B();
    std::size_t const samples = record->data().size();
    record->clearData();
    ASSERT_EQ(record->data().size(), 0u);

    QTest::mouseClick(ui->load_bias_button, Qt::LeftButton);
    // Opening proposes no name, although the same chooser held one for saving.
    EXPECT_TRUE(shown->fileDialog()->findChild<QLineEdit*>("fileNameEdit")->text().isEmpty());
    choose(shown, "kept.cal");
    EXPECT_EQ(record->data().size(), samples);
    EXPECT_EQ(record->A(), a);
    // Compared exactly and not within a tolerance: the file must keep the numbers without loss.
    EXPECT_EQ(record->B()[0], b[0]);
    EXPECT_EQ(record->B()[2], b[2]);

    // A damaged file: its error is shown, the chooser closes, the record stays as it was and the file is no
    // recent one.
    {
        // The inner block closes the stream, so the text is on disk before the chooser opens the
        // file.
        std::ofstream damaged((calibrations + "/damaged.cal").toStdString());
        damaged << "not a calibration\n1,2\n";
    }
    QTest::mouseClick(ui->load_bias_button, Qt::LeftButton);
    choose(shown, "damaged.cal");
    EXPECT_EQ(PanelRig::closeBoxes(), 1);
    EXPECT_FALSE(shown->isVisible());
    // The count is still that of the good file, so the failed reading has not emptied or partly
    // filled the record.
    EXPECT_EQ(record->data().size(), samples);
    EXPECT_EQ(latest_recent(), kept);
}

// Two sensors ask for calibration one after the other, each from its own alignment row. Both
// requests must reach the same dialog, which then shows the sensor that asked last.
TEST_F(CalibrationFixture, ModuleSharesOneDialogAndClosesItByHiding)
{
    PanelRig rig;
    Testing::ScriptedOrientationSensor* const first = rig.instrument.addOrientationSensor(String("Gyro"));
    Testing::ScriptedOrientationSensor* const second = rig.instrument.addOrientationSensor(String("Second"));
    rig.feed("orientation Gyro magnetometer_enabled=1 magnetometer_state=1\n"
             "orientation Second magnetometer_enabled=1 magnetometer_state=1\n");
    // Sets up the module, which links the rows' calibration request to the shared dialog.
    DevicePanelsSetupUIForKALTO(nullptr, nullptr);
    auto shared = []
    {
        std::vector<MagnetometerCalibrationDialog*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<MagnetometerCalibrationDialog*>(widget); dialog != nullptr)
                found.push_back(dialog);
        return found;
    };
    for (Testing::ScriptedOrientationSensor* sensor : {first, second})
    {
        // The window and its row are destroyed at the end of each round, so the shared dialog must
        // not belong to either of them.
        QWidget window;
        auto* row = new AlignmentWidget(&window);
        (new QVBoxLayout(&window))->addWidget(row);
        window.show();
        row->setSensor(sensor);
        // The popup with the Calibration button is there only after this click, and the button is
        // found by its title.
        QTest::mouseClick(row->magnetometerButton(), Qt::LeftButton);
        ASSERT_NE(row->magnetometerPopup(), nullptr);
        for (Button* button : row->magnetometerPopup()->findChildren<Button*>())
            if (button->title().translation() == "Calibration")
                QTest::mouseClick(button, Qt::LeftButton);
    }
    std::vector<MagnetometerCalibrationDialog*> const dialogs = shared();
    ASSERT_EQ(dialogs.size(), 1u);
    MagnetometerCalibrationDialog* const dialog = dialogs[0];
    EXPECT_EQ(dialog->sensor(), second);
    EXPECT_TRUE(dialog->isVisible());
    // Both options are off by default: no matrix boxes and no Clear button.
    EXPECT_TRUE(dialog->form()->soft_iron_box->isHidden());
    EXPECT_EQ(dialog->clearButton(), nullptr);
    // Closing only hides the dialog: it is no longer visible below, yet there is still one
    // instance for the next request.
    emit dialog->requestCloseSignal();
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(shared().size(), 1u);
    AlignmentWidget::SetMagneticCalibrationCallback({});
    // The shared dialog outlives this test, while the rig and its sensors do not, so it must let
    // the sensor go here.
    dialog->setSensor(nullptr);
}

namespace
{
/// An orientation sensor that tells how many connections its record and reading signals have.
class ListenedSensor : public Testing::ScriptedOrientationSensor
{
  public:
    using Testing::ScriptedOrientationSensor::ScriptedOrientationSensor;
    // The count comes from a protected method of QObject, hence the derived class. The signature
    // text must match the signal's, or the answer is 0.
    [[nodiscard]] int readingListeners() const { return receivers(SIGNAL(onUpdated())); }
    [[nodiscard]] int recordListeners() const { return receivers(SIGNAL(magnetometerCalibrationUpdatedSignal())); }
};
} // namespace

// A connection made twice would run every update twice, and one left behind would keep an old
// sensor driving the dialog. The test counts listeners to find both.
TEST(MagnetometerCalibrationDialogTest, EachShownSensorHasOneConnectionHoweverOftenItIsSet)
{
    ListenedSensor first(String("First"));
    ListenedSensor second(String("Second"));
    // The sensor may have listeners of its own, so later counts are compared with these. The
    // second sensor is of the same class and is measured against the same numbers.
    int const readings = first.readingListeners();
    int const records = first.recordListeners();
    {
        MagnetometerCalibrationDialog dialog(nullptr);
        // The module sets the sensor again at every calibration request.
        for (int request = 0; request < 5; ++request)
            dialog.setSensor(&first);
        // Five calls with the same sensor add one connection, not five.
        EXPECT_EQ(first.readingListeners(), readings + 1);
        EXPECT_EQ(first.recordListeners(), records + 1);

        dialog.setSensor(&second);
        EXPECT_EQ(first.readingListeners(), readings) << "the sensor shown before lets the dialog go";
        EXPECT_EQ(first.recordListeners(), records);
        EXPECT_EQ(second.readingListeners(), readings + 1);
        EXPECT_EQ(second.recordListeners(), records + 1);

        dialog.setSensor(nullptr);
        EXPECT_EQ(second.readingListeners(), readings);
        EXPECT_EQ(second.recordListeners(), records);
        // Set once more, so that the destructor at the end of the block has connections to remove.
        dialog.setSensor(&second);
    }
    EXPECT_EQ(second.readingListeners(), readings) << "a dialog gone leaves nothing behind";
}

// Works on a dialog that never gets a sensor, so showing and removing the button must not depend
// on one.
TEST(MagnetometerCalibrationDialogTest, ClearButtonComesOnceAndGoes)
{
    MagnetometerCalibrationDialog dialog(nullptr);
    dialog.showClear(true);
    Button* const clear = dialog.clearButton();
    ASSERT_NE(clear, nullptr);
    dialog.showClear(true);
    // The same pointer: a second request keeps the button instead of adding another.
    EXPECT_EQ(dialog.clearButton(), clear);
    dialog.showClear(false);
    EXPECT_EQ(dialog.clearButton(), nullptr);
    // Without a sensor or record nothing is shown beyond the visibility.
    EXPECT_TRUE(dialog.form()->record_bias_button->isHidden());
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_EQ(MagnetometerCalibrationDialog::default_show_clear.value.get(), false);
    // The id is made from a fixed name, and the same name gives the same id each time.
    EXPECT_EQ(MagnetometerCalibrationDialog::CalibrationFileFormat().id, UUID::CreateUUID("cal_file_format"));
}

// Disturbs a running collection twice, first with an unreadable line and then with a closed
// connection. The samples taken so far must survive both.
TEST_F(CalibrationFixture, MalformedSampleAndLostLinkDuringCollection)
{
    ShownDialog setup;
    PanelRig& rig = setup.rig;
    Testing::ScriptedOrientationSensor* const sensor = setup.sensor;
    MagnetometerCalibrationDialog& dialog = setup.dialog;
    ASSERT_TRUE(CountDown(dialog));
    rig.feed("orientation Gyro magnetometer_state=3\n"
             "orientation Gyro sample=1,1,1\norientation Gyro sample=-1,-1,-1\n");
    // Two samples are far from sufficient, so the collection is still running and no question is
    // open.
    EXPECT_EQ(dialog.form()->record_count->text(), QString("2"));

    // A malformed line adds nothing and leaves one warning in the device log.
    Log const& log = rig.instrument.deviceLog();
    // The size before the bad line is also the index of the next message, which is read below.
    std::size_t const logged = log.size();
    rig.feed("orientation Gyro sample=1,oops,1\n");
    // The first and third numbers are readable, but the sample is dropped as a whole.
    EXPECT_EQ(sensor->magnetometerCalibration()->data().size(), 2u);
    EXPECT_EQ(dialog.form()->record_count->text(), QString("2"));
    ASSERT_EQ(log.size(), logged + 1);
    EXPECT_EQ(log[logged].logRecordLevel(), 50);
    EXPECT_EQ(log[logged].rawMessage(), String("Malformed device message: orientation Gyro sample=1,oops,1"));

    // A lost link: the sensor reads no compass, the panel disables itself, the samples stay and nothing waits.
    rig.instrument.connection()->close();
    // Lets anything posted by the closed connection reach the panel before it is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.isEnabled());
    EXPECT_EQ(sensor->magnetometerCalibration()->data().size(), 2u);
    EXPECT_FALSE(dialog.countdownTimer()->isActive());
    EXPECT_EQ(OpenBoxes(), 0);
}
