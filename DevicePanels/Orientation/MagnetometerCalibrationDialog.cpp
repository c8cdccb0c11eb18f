/*
 * Shows a magnetometer calibration record and lets the user record, apply, undo, save and load
 * one. A recording runs from recordPressed through startRecording and the countdown to the sensor,
 * whose record and state changes come back to updateValues. That method redraws the dialog and,
 * once a recording begun here has enough data, has askToApply put the question. calibrationData
 * finds the record anew on each use, from the edited object or else from the sensor, and the
 * dialog makes its own changes to it under the lookup's write lock when there is a lookup.
 */
#include "DevicePanels/Orientation/MagnetometerCalibrationDialog.h"

#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Painting/ScenePaintEngine.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Services/SoundManager.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ProgressWidget.h"
#include "Outside/Widgets/Views/WidgetIterator.h"
#include "ui_MagnetometerCalibrationUI.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cmath>

using namespace KALTO;

namespace
{
TranslatedString CalibrationText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), String(english));
}

// A function-local static is built on first use, so the group exists by the time the static
// options below are initialised, and both options share one object.
TranslatedString const& CalibrationOptionsGroup()
{
    static TranslatedString const group = CalibrationText("Magnetometer Dialog Options");
    return group;
}

QString CalibrationQt(String const& text)
{
    return QString::fromUtf8(text.c_str(), qsizetype(text.size()));
}

String CalibrationNumber(double value)
{
    String text;
    StringStream<double>::toString(value, text);
    text.formatNumberString(4);
    return text;
}

// The lookup's locks, or none when there is no lookup: the record is still acted on.
WLock CalibrationWriteLock(DesignObjectLookup const* lookup)
{
    return lookup != nullptr ? lookup->writeLock() : WLock(nullptr);
}

RLock CalibrationReadLock(DesignObjectLookup const* lookup)
{
    return lookup != nullptr ? lookup->readLock() : RLock(nullptr);
}
} // namespace

ApplicationOption<bool> MagnetometerCalibrationDialog::default_show_clear(CalibrationOptionsGroup(),
                                                                          CalibrationText("Show Clear"), false);
ApplicationOption<bool> MagnetometerCalibrationDialog::default_show_matrix(CalibrationOptionsGroup(),
                                                                           CalibrationText("Show Mangetometer"), false);

// One format for both directions, because the same file chooser serves Open and Save.
FileFormat MagnetometerCalibrationDialog::CalibrationFileFormat()
{
    FileFormat format(UUID::CreateUUID("cal_file_format"));
    format.name = CalibrationText("Calibration File");
    format.extension = ".cal";
    format.read_supported = true;
    format.write_supported = true;
    return format;
}

// With no object to edit, the values come from the sensor's record once setSensor has supplied a
// sensor.
MagnetometerCalibrationDialog::MagnetometerCalibrationDialog(QWidget* parent)
    : Editor(parent), m_ui(std::make_unique<Ui::MagnetometerCalibrationUI>()), m_countdown_timer(new QTimer(this))
{
    init();
}

// With an object given, calibrationData reads that object and not the sensor's record, even after
// setSensor.
MagnetometerCalibrationDialog::MagnetometerCalibrationDialog(DynamicPointer<QTDesignObject> const& object,
                                                             QWidget* parent)
    : Editor(object, parent), m_ui(std::make_unique<Ui::MagnetometerCalibrationUI>()),
      m_countdown_timer(new QTimer(this))
{
    init();
}

MagnetometerCalibrationDialog::~MagnetometerCalibrationDialog()
{
    // The chooser has no parent: it lives as long as this dialog.
    delete m_file_chooser;
}

void MagnetometerCalibrationDialog::init()
{
    // Must come first: the widgets reached through m_ui below do not exist until setupUi has made
    // them.
    m_ui->setupUi(this);
    m_ui->progress_widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setWindowTitle(CalibrationQt(CalibrationText("Magnetic Calibration").translation()));
    m_ui->record_bias_button->setup(CalibrationText("Perform Calibration"), String(),
                                    [this](Button*) { recordPressed(); });
    m_ui->record_bias_button->setButtonState(Button::e_text_beside_icon_flat);
    // Being checkable lets one button do two jobs: recordPressed starts a recording when it is
    // checked and cancels when it is not.
    m_ui->record_bias_button->setCheckable(true);
    m_ui->apply_bias_button->setup(CalibrationText("Apply"), String(), [this](Button*) { applyPressed(); });
    m_ui->apply_bias_button->setDefault(true);
    m_ui->save_bias_button->setup(CalibrationText("Save"), String(),
                                  [this](Button* button)
                                  {
                                      PopupInfo info(button);
                                      info.setFlag(PopupInfo::e_first);
                                      // Save and Open share one chooser, so fileChooser has to set
                                      // it up anew for its purpose before each showing.
                                      fileChooser(true)->autoShowDialog(info);
                                  });
    m_ui->load_bias_button->setup(CalibrationText("Open"), String(),
                                  [this](Button* button)
                                  {
                                      PopupInfo info(button);
                                      info.setFlag(PopupInfo::e_first);
                                      fileChooser(false)->autoShowDialog(info);
                                  });
    m_ui->cancel_button->setup(CalibrationText("Cancel"), String(),
                               [this](Button*)
                               {
                                   // The record is put back before the close request goes out, so
                                   // the undo does not depend on what the receiver does with the
                                   // dialog.
                                   cancel();
                                   emit requestCloseSignal();
                               });
    m_ui->cancel_button->hide();
    connect(m_countdown_timer, &QTimer::timeout, this, &MagnetometerCalibrationDialog::countdownTick);
    // The timer repeats until the countdown ends or is cancelled; each tick moves the progress
    // display.
    m_countdown_timer->setSingleShot(false);
    m_countdown_timer->setInterval(500);
    // Gives the buttons their state for a dialog without a sensor, until setSensor refreshes them.
    updateValues();
}

// The edited object's own manager goes before the one held by the dialog. The result may be null,
// which the lock helpers above accept.
DesignObjectLookup* MagnetometerCalibrationDialog::manager() const
{
    if (target())
        return target()->manager();
    return m_model_manager;
}

// The object goes first, then the sensor's record, and with neither the result is built on an
// empty model. Callers therefore test isValid before they use the data. Starting a recording,
// clearing and opening a file do not come through here: they act on the sensor's record directly.
MagneticCalibrationData MagnetometerCalibrationDialog::calibrationData() const
{
    if (target())
    {
        DesignObjectLookup* const lookup = manager();
        if (lookup == nullptr)
            return MagneticCalibrationData(Model());
        return MagneticCalibrationData(Model(lookup->object(target()->uuid())));
    }
    if (!m_sensor.isNull())
    {
        // A sensor may have no record, so the pointer is tested before it is read.
        MagneticCalibrationData* const record = m_sensor->magnetometerCalibration();
        return record != nullptr ? *record : MagneticCalibrationData(Model());
    }
    return MagneticCalibrationData(Model());
}

bool MagnetometerCalibrationDialog::isFinished() const
{
    MagneticCalibrationData const data = calibrationData();
    // Validity is tested first, so a missing record counts as unfinished and is not asked about
    // its data.
    return data.isValid() && data.hasSufficientData();
}

void MagnetometerCalibrationDialog::setSensor(OrientationSensor* sensor)
{
    // The shown sensor's record and readings reach the dialog through one connection each, however often a
    // sensor is set.
    if (!m_sensor.isNull())
        disconnect(m_sensor.data(), &OrientationSensor::magnetometerCalibrationUpdatedSignal, this, nullptr);
    // A connection to a lambda cannot be named by its slot, so its handle is kept for this. Before
    // the first sensor the handle is empty and the call does nothing.
    disconnect(m_readings);
    m_sensor = sensor;
    if (sensor != nullptr)
    {
        connect(sensor, &OrientationSensor::magnetometerCalibrationUpdatedSignal, this,
                &MagnetometerCalibrationDialog::onDesignObjectUpdateSlot);
        // The state (collecting, no compass) changes with the readings, not with the record; a reading that leaves
        // it as it was needs no refresh (each sample already brings one through the record's signal).
        m_readings = connect(sensor, &Device::onUpdated, this,
                             [this]()
                             {
                                 // Compares with the state that updateValues last showed, so a
                                 // sensor that stays in one state causes no redraw from here.
                                 if (!m_sensor.isNull() && m_sensor->magnetometerState() != m_shown_state)
                                     updateValues();
                             });
    }
    // Also needed when the sensor is null, to hide the recording and apply buttons.
    updateValues();
}

void MagnetometerCalibrationDialog::recordPressed()
{
    // Marks the recording as begun by the user; without it updateValues would not ask whether to
    // apply. The cancel branch below clears it again.
    m_user_recording = true;
    if (!m_sensor.isNull())
    {
        if (m_ui->record_bias_button->isChecked())
            startRecording();
        else
            cancel();
    }
    // Runs in either case, so the message and buttons match the new state at once.
    updateValues();
}

void MagnetometerCalibrationDialog::startRecording()
{
    if (m_sensor.isNull())
        return;
    {
        // The lock covers just the clearing and is released before the timer and the widgets are
        // touched.
        WLock const lock = CalibrationWriteLock(manager());
        if (MagneticCalibrationData* const record = m_sensor->magnetometerCalibration(); record != nullptr)
            record->clearData();
    }
    m_countdown_timer->start();
    // Starting from false makes the next sufficient result count as a change, which is what brings
    // up the question in updateValues.
    m_last_sufficient = false;
    // The time is kept because progress is measured from the clock, so late or missed ticks do not
    // lengthen the countdown.
    m_countdown_start = Time::SystemTime();
    m_ui->save_bias_button->setEnabled(false);
}

void MagnetometerCalibrationDialog::countdownTick()
{
    // An invalid start means that no countdown is running, so a tick that arrives after a cancel
    // starts nothing.
    if (!m_countdown_start.isValid())
        return;
    // The fraction of the countdown that has passed: a difference of 1500000000 gives 0.5, and
    // recording begins on the first tick above 3000000000.
    double const x = double(Time::SystemTime().time() - m_countdown_start.time()) / 3000000000.0;
    if (x > 1.0)
    {
        // The start time is cleared and the timer stopped before recording is switched on, so the
        // countdown ends exactly once.
        m_countdown_start = Time();
        m_countdown_timer->stop();
        // The sensor may have been destroyed during the countdown; the countdown then ends without
        // a recording.
        if (!m_sensor.isNull())
            m_sensor->setRecordingMagnetometerCalibration(true);
        // The display starts again from zero, since from here on it measures collected data
        // instead of time.
        m_ui->progress_widget->setPercent(0.0);
    }
    else
    {
        m_ui->progress_widget->setPercent(x);
        m_ui->progress_widget->setMessage(CalibrationText("Move Away From Tablet"));
    }
}

void MagnetometerCalibrationDialog::updateValues()
{
    OrientationSensor* const sensor = m_sensor.data();
    bool const has_sensor = sensor != nullptr;
    int const state = has_sensor ? sensor->magnetometerState() : -1;
    // Stored before the early return below, so the handler for readings compares with the right
    // state even when there is no valid record.
    m_shown_state = state;
    bool const collecting = has_sensor && state == 3;
    m_ui->record_bias_button->setVisible(has_sensor);
    m_ui->apply_bias_button->setVisible(has_sensor);
    m_ui->finish_buttons->setVisible(has_sensor);
    // Only a sensor in state 0 disables the whole dialog. Without a sensor the state is -1 and the
    // dialog stays usable, for example to view an edited object.
    setEnabled(!(has_sensor && state == 0));

    MagneticCalibrationData const data = calibrationData();
    if (!data.isValid())
        return;
    auto show = [](QCustomLineEdit* field, double value)
    {
        // A field the user is typing in is left alone, or each new sample would overwrite the
        // input.
        if (!field->hasUserFocus())
            field->setValue(CalibrationNumber(value));
    };
    Vector<3, double> const b = data.B();
    show(m_ui->hard_iron_x, b[0]);
    show(m_ui->hard_iron_y, b[1]);
    show(m_ui->hard_iron_z, b[2]);
    std::array<double, 9> const a = data.A();
    // The matrix is stored row by row, so element 3 * row + column belongs to the field with those
    // two digits: a[5] goes to soft_iron_12.
    QCustomLineEdit* const soft[9] = {m_ui->soft_iron_00, m_ui->soft_iron_01, m_ui->soft_iron_02,
                                      m_ui->soft_iron_10, m_ui->soft_iron_11, m_ui->soft_iron_12,
                                      m_ui->soft_iron_20, m_ui->soft_iron_21, m_ui->soft_iron_22};
    for (int k = 0; k < 9; ++k)
        show(soft[k], a[std::size_t(k)]);
    // The samples are the points of the record's geometry: their count, without copying them out.
    m_ui->record_count->setText(QString::number(data.getGeometry().vertexCount()));
    m_ui->mean_vector_length->setText(CalibrationQt(CalibrationNumber(data.meanVectorLength())));
    m_ui->std_dev->setText(CalibrationQt(CalibrationNumber(data.stdDev())));

    bool const sufficient = data.hasSufficientData();
    m_ui->apply_bias_button->setEnabled(sufficient);
    m_ui->save_bias_button->setEnabled(sufficient);
    m_ui->progress_widget->setPercent(double(data.calibrationPercent()));
    // File actions need a sensor and are hidden while samples are collected, so a file cannot be
    // opened over a record that is being filled.
    ResizeVisibleAnimation::run(m_ui->file_actions, has_sensor && !collecting, true, -1, 0);
    // The two matrix boxes return after collecting only if showMatrix asked for them.
    ResizeVisibleAnimation::run(m_ui->soft_iron_box, !collecting && m_show_matrix, true, -1, 0);
    ResizeVisibleAnimation::run(m_ui->hard_iron_box, !collecting && m_show_matrix, true, -1, 0);
    if (collecting)
        m_ui->progress_widget->setMessage(sufficient ? CalibrationText("Sufficient Data")
                                                     : CalibrationText("%p%\nCollecting Data"));
    else
        m_ui->progress_widget->setMessage(sufficient ? CalibrationText("Valid Calibration")
                                                     : CalibrationText("Needs More Data"));

    // Acts on a change, not on the state itself, so a record that stays sufficient brings up one
    // question and not one per sample.
    if (has_sensor && sufficient != m_last_sufficient)
    {
        // Must be stored before askToApply, which calls updateValues again: the inner call then
        // finds no change and returns instead of asking without end.
        m_last_sufficient = sufficient;
        if (sufficient && m_user_recording)
            askToApply();
    }
}

void MagnetometerCalibrationDialog::askToApply()
{
    SoundManager::PlaySound("connected_a");
    // Recording stops before the question is put, so that the user decides about a set of samples
    // that no longer grows.
    if (!m_sensor.isNull())
        m_sensor->setRecordingMagnetometerCalibration(false);
    m_ui->record_bias_button->setChecked(false);
    updateValues();
    Buffer<TranslatedString> labels;
    labels.add(CalibrationText("Cancel"));
    labels.add(CalibrationText("Apply"));
    // The answer may arrive after the dialog has been destroyed, so the callback holds a guarded
    // pointer instead of this.
    QPointer<MagnetometerCalibrationDialog> const self(this);
    QTTools::ShowMessageBox(
        CalibrationText("Apply Calibration"),
        TranslatedString(String("calibration_save_message"), String("Do you wish to apply this magnetic calibration?")),
        labels,
        [self](TranslatedString answer, PopupInfo)
        {
            if (self.isNull())
                return;
            // Compared in English, so the choice is recognised whatever language the buttons are
            // shown in.
            if (answer.englishTranslation() == "Apply")
            {
                if (!self->m_sensor.isNull())
                    self->m_sensor->applyMagnetometerCalibration();
                emit self->requestCloseSignal();
            }
            else
                self->cancel();
        },
        PopupInfo());
    m_user_recording = false;
}

void MagnetometerCalibrationDialog::applyPressed()
{
    if (!m_sensor.isNull())
        m_sensor->applyMagnetometerCalibration();
    // Sent without a sensor too, so the button closes the dialog in either case.
    emit requestCloseSignal();
}

void MagnetometerCalibrationDialog::cancel()
{
    // A cancel also ends a running countdown, so no collection starts after the user stopped.
    m_countdown_timer->stop();
    // Clearing the start time also makes countdownTick ignore a tick that still gets through.
    m_countdown_start = Time();
    MagneticCalibrationData const data = calibrationData();
    if (data.isValid())
    {
        // The reset and the new modification time share one lock, so a reader that takes the
        // lookup's lock does not see one without the other.
        WLock const lock = CalibrationWriteLock(manager());
        data.resetToActive();
        data.updateModifiedTime(Time::SystemTime());
    }
    if (!m_sensor.isNull())
        m_sensor->setRecordingMagnetometerCalibration(false);
    // Cleared before the refresh: the restored calibration may well be sufficient where the
    // discarded one was not, and updateValues would take that change for a finished recording and
    // ask to apply it.
    m_user_recording = false;
    updateValues();
}

void MagnetometerCalibrationDialog::clearPressed()
{
    Buffer<TranslatedString> labels;
    labels.add(CalibrationText("Cancel"));
    labels.add(CalibrationText("Clear Calibration"));
    QPointer<MagnetometerCalibrationDialog> const self(this);
    QTTools::ShowMessageBox(
        CalibrationText("Clear Magnetic Calibration?"),
        TranslatedString(String("clear_magnetic_calibration"),
                         String("Are you sure you want to clear the current magnetic calibration?")),
        labels,
        [self](TranslatedString answer, PopupInfo)
        {
            // Checked when the answer arrives, since the dialog or the sensor may have gone while
            // the question was open.
            if (self.isNull() || self->m_sensor.isNull() || answer.englishTranslation() != "Clear Calibration")
                return;
            {
                WLock const lock = CalibrationWriteLock(self->manager());
                if (MagneticCalibrationData* const record = self->m_sensor->magnetometerCalibration();
                    record != nullptr)
                    record->clearData();
            }
            // Clearing the record is followed by an apply, so that the sensor is asked to take
            // over the emptied calibration; this runs after the lock is released.
            self->m_sensor->applyMagnetometerCalibration();
        },
        PopupInfo(m_clear_button));
}

// Calling it twice with the same value changes nothing: the button is made only when missing and
// removed only when present.
void MagnetometerCalibrationDialog::showClear(bool show)
{
    if (show && m_clear_button == nullptr)
    {
        m_clear_button = new Button(this);
        m_clear_button->setup(CalibrationText("Clear"), String(), [this](Button*) { clearPressed(); });
        m_ui->file_actions_box->addWidget(m_clear_button);
    }
    else if (!show && m_clear_button != nullptr)
    {
        // Deletion waits for the event loop, so the button may be removed even while its own click
        // is being handled. The pointer is cleared at once, and a later call makes a new button.
        m_clear_button->deleteLater();
        m_clear_button = nullptr;
    }
}

void MagnetometerCalibrationDialog::showMatrix(bool show)
{
    m_ui->soft_iron_box->setVisible(show);
    m_ui->hard_iron_box->setVisible(show);
    // Remembered because updateValues sets the visibility of both boxes again at each refresh and
    // hides them while collecting.
    m_show_matrix = show;
}

void MagnetometerCalibrationDialog::toPDF()
{
    // 800 pixels of the application font each way, given in its points.
    QFont const font = QApplication::font();
    // Pixels per point of the font: at 16 pixels for 12 points the ratio is 1.333, and 800 pixels
    // become 600 points.
    double const ratio = QTTools::PixelSize(font) / QTTools::PointSize(font);
    auto const side = static_cast<int>(std::lround(800.0 / ratio));
    // The name is fixed, so each report goes to the same file.
    File const file(FileResource::ProgramTempPath().getPath() + "Reports" + File::PathSepS +
                    "Magnetometer Calibration.pdf");
    ScenePaintEngine::AutoWidgetsToPDF(file, WidgetIterator(Buffer<QWidget*>{this}), QSize(side, side), false);
}

bool MagnetometerCalibrationDialog::event(QEvent* event)
{
    // Showing or hiding the dialog also shows or hides the record's design. The lock ends with
    // this block, and the event then goes on to the base class in every case.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && !m_sensor.isNull())
    {
        WLock const lock = CalibrationWriteLock(manager());
        MagneticCalibrationData const data = calibrationData();
        if (data.isValid())
            data.updateDesignVisible(event->type() == QEvent::Show, static_cast<DesignObject const*>(nullptr));
    }
    return Editor::event(event);
}

void MagnetometerCalibrationDialog::createFileChooser()
{
    m_file_chooser = new FileChooserDialog(
        File(FileResource::PathToUserSettings().getPath() + "calibration_recents.ini"), true, nullptr);
    // Connected here and not in fileChooser, which runs at each opening and would add a connection
    // each time.
    connect(m_file_chooser, &FileChooserDialog::onFileChoosenSignal, this, &MagnetometerCalibrationDialog::fileChosen);
}

FileChooserDialog* MagnetometerCalibrationDialog::fileChooser(bool save)
{
    if (m_file_chooser == nullptr)
        createFileChooser();
    // The export folder goes first, then the project folder; if both are empty, the path is just
    // the relative folder Calibrations.
    String folder = FileAndFolderOptions::default_export_path.value.get();
    if (folder.isEmpty())
        folder = FileAndFolderOptions::default_project_path.value.get();
    // The separator is added only when missing: with "/" as separator, "/jobs" and "/jobs/" both
    // lead to "/jobs/Calibrations/".
    if (!folder.isEmpty() && !folder.endsWith(File::PathSepS))
        folder += File::PathSepS;
    folder += "Calibrations";
    folder += File::PathSepS;
    File const directory(folder);
    directory.create(false);
    m_file_chooser->setCurrentDirectory(directory);
    Buffer<FileFormat> formats;
    formats.add(CalibrationFileFormat());
    // Mode and file name are set on each call, because the previous use may have been for the
    // other direction.
    m_file_chooser->setOptions(formats, save);
    // 24-hour hours: a 12-hour clock gives 01:05 and 13:05 one name.
    m_file_chooser->setCurrentFileName(save ? Time::SystemTime().toString(true, "YY_MM_DD_HH_mm_ss") + ".cal"
                                            : String());
    return m_file_chooser;
}

void MagnetometerCalibrationDialog::fileChosen()
{
    Buffer<File> const selected = m_file_chooser->getSelected();
    if (selected.size() == 0 || m_sensor.isNull())
        return;
    File file = selected[0];
    bool stored = true;
    if (m_file_chooser->isSaveMode())
    {
        // Saving only reads the record, so a read lock is enough; it is held until the file is
        // written, which keeps writers that take the lock from changing the record halfway.
        RLock const lock = CalibrationReadLock(manager());
        MagneticCalibrationData const data = calibrationData();
        if (!data.isValid())
            return;
        stored = data.writeToFile(file, false);
        if (!stored)
            QTErrorDialog::CreateErrorDialog(Exception(CalibrationText("Save Calibration"),
                                                       CalibrationText("Could not write the calibration file")));
    }
    else if (file.exists())
    {
        // Loading replaces the record's contents and therefore needs the write lock.
        WLock const lock = CalibrationWriteLock(manager());
        if (MagneticCalibrationData* const record = m_sensor->magnetometerCalibration(); record != nullptr)
        {
            // A damaged file leaves the record as it was; the reader says what is wrong.
            try
            {
                record->readFromFile(file, false);
            }
            catch (Exception const& error)
            {
                // A failed read or write keeps the file out of the recent list, while the refresh
                // and the hiding of the chooser below still take place.
                stored = false;
                QTErrorDialog::CreateErrorDialog(error);
            }
        }
    }
    if (stored)
        m_file_chooser->addToRecents(file);
    updateValues();
    QTTools::HideDialog(m_file_chooser, PopupInfo());
}
