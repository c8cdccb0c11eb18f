/*
 * Turns the state of an IMU calibrator into a progress display and buttons, and button presses
 * into calls on the calibrator. State comes back through onUpdated to onUpdatedSlot, which decides
 * whether the first button starts or cancels and whether saving is possible. Save writes at once,
 * while Save As goes through a file chooser that is made on first use and reports to
 * chooserFinished. The guarded pointer is tested before each use, since the calibrator may be
 * destroyed while the widget lives on.
 */
#include "DevicePanels/Orientation/CalibratorWidget.h"

#include "Base/Files/File.h"
#include "Base/Text/Translator.h"
#include "Outside/Hardware/Orientation/IMUCalibrator.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ProgressWidget.h"
#include "Outside/Widgets/Views/QCustomProgressBar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

using namespace KALTO;

namespace
{
TranslatedString CalibratorText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), String(english));
}
} // namespace

CalibratorWidget::CalibratorWidget(IMUCalibrator* calibrator, QWidget* parent)
    : QWidget(parent), m_calibrator(calibrator)
{
    init();
}

CalibratorWidget::CalibratorWidget(QWidget* parent) : CalibratorWidget(nullptr, parent) {}

CalibratorWidget::~CalibratorWidget()
{
    // The chooser has no parent: it lives as long as this widget.
    delete m_file_chooser;
}

FileFormat CalibratorWidget::CalibrationTemplateFormat()
{
    FileFormat format(UUID::CreateUUID("imu_calibration_file"));
    format.name = CalibratorText("Calibration");
    format.extension = ".ini";
    format.read_supported = false;
    format.write_supported = true;
    format.uses_template = false;
    return format;
}

void CalibratorWidget::init()
{
    // The layout is installed on this widget, so adding the parentless progress widget to it also
    // makes that widget a child.
    auto* layout = new QVBoxLayout(this);
    m_progress = new ProgressWidget(nullptr);
    m_progress->setSizeMultiplier(3);
    layout->addWidget(m_progress);
    m_start_button = new Button(this);
    setupStart();
    layout->addWidget(m_start_button);
    auto* row = new QHBoxLayout;
    m_save_button = new Button(this);
    m_save_button->setup(CalibratorText("Save"), String(), [this](Button*) { saveCalibration(); });
    m_save_as_button = new Button(this);
    m_save_as_button->setup(CalibratorText("Save As"), String(), [this](Button*) { saveToLocation(); });
    // Both stay disabled until an update brings a usable bias, even when a calibrator was passed
    // to the constructor.
    m_save_button->setEnabled(false);
    m_save_as_button->setEnabled(false);
    row->addWidget(m_save_button);
    row->addWidget(m_save_as_button);
    layout->addLayout(row);
    // Connected last, when all the widgets that onUpdatedSlot touches exist.
    if (!m_calibrator.isNull())
        connect(m_calibrator.data(), &Device::onUpdated, this, &CalibratorWidget::onUpdatedSlot);
}

// Kept apart because the button gets this label and action in three places: at construction, on an
// idle update and after a cancel.
void CalibratorWidget::setupStart()
{
    m_start_button->setup(CalibratorText("Start"), String(), [this](Button*) { startCalibration(); });
}

void CalibratorWidget::setCalibrator(IMUCalibrator* calibrator)
{
    // Dropping the connection first means that setting the same calibrator again leaves one
    // connection, not two.
    if (!m_calibrator.isNull())
        disconnect(m_calibrator.data(), &Device::onUpdated, this, &CalibratorWidget::onUpdatedSlot);
    m_calibrator = calibrator;
    if (calibrator != nullptr)
        connect(calibrator, &Device::onUpdated, this, &CalibratorWidget::onUpdatedSlot);
}

void CalibratorWidget::onUpdatedSlot()
{
    IMUCalibrator* const calibrator = m_calibrator.data();
    if (calibrator == nullptr)
        return;
    bool const active = calibrator->isActive();
    // Label and action are set together, so what the button says and what a press does stay in
    // agreement.
    if (active)
        m_start_button->setup(CalibratorText("Cancel"), String(), [this](Button*) { cancelCalibration(); });
    else
        setupStart();
    m_progress->progressBar()->setPercent(double(calibrator->calibrationProgress()));
    m_progress->progressBar()->setMessage(calibrator->calibrationMessage());
    m_progress->setIconID(calibrator->calibrationIconId(), true);
    Vertex<3, double> const bias = calibrator->gyroBias();
    // A single NaN blocks saving: a bias of (0.1, NaN, 0.2) keeps both buttons disabled, and so
    // does a running calibration with three good numbers.
    bool const savable = !active && !std::isnan(bias[0]) && !std::isnan(bias[1]) && !std::isnan(bias[2]);
    m_save_button->setEnabled(savable);
    m_save_as_button->setEnabled(savable);
}

void CalibratorWidget::startCalibration()
{
    if (m_calibrator.isNull())
        return;
    m_calibrator->startCalibration();
    // Refreshes at once, so the button can turn to Cancel without waiting for the calibrator's
    // next update.
    onUpdatedSlot();
}

void CalibratorWidget::cancelCalibration()
{
    if (m_calibrator.isNull())
        return;
    m_calibrator->cancelCalibration();
    // Only the button is reset here; the progress, message and save buttons follow with the next
    // update.
    setupStart();
}

void CalibratorWidget::saveCalibration()
{
    if (!m_calibrator.isNull())
        m_calibrator->saveINIOptions(false);
}

void CalibratorWidget::saveToLocation()
{
    if (m_calibrator.isNull())
        return;
    // The connection belongs to the creation: made at each opening, it would run chooserFinished
    // several times for one choice.
    if (m_file_chooser == nullptr)
    {
        m_file_chooser = new FileChooserDialog(false, nullptr);
        connect(m_file_chooser, &FileChooserDialog::finishedSignal, this, &CalibratorWidget::chooserFinished);
        Buffer<FileFormat> formats;
        formats.add(CalibrationTemplateFormat());
        m_file_chooser->setOptions(formats, true);
    }
    PopupInfo info(m_save_as_button);
    info.setFlag(PopupInfo::e_first);
    m_file_chooser->setShowRecents(false);
    m_file_chooser->autoShowDialog(info);
}

void CalibratorWidget::chooserFinished()
{
    Buffer<File> const selected = m_file_chooser->getSelected();
    // No file or several files write nothing, and neither does a calibrator destroyed while the
    // chooser was open; the chooser is hidden in each case.
    if (selected.size() == 1 && !m_calibrator.isNull())
    {
        File file = selected[0];
        m_calibrator->saveINIOptions(file, false);
    }
    QTTools::HideDialog(m_file_chooser, PopupInfo());
}
