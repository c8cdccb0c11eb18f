/*
 * Edits one reading of a deployment, holding only the deployment's handle and the reading's index.
 * setSegment binds the two, and modelUpdatedSlot then loads length and orientation into the
 * fields, as it does again on each update signal. Changes go the other way: a handler looks the
 * deployment up afresh under the write lock and calls one of its editing methods. Deleting and
 * straightening first ask a question and make the change in the answer's callback. The index is
 * the only link to the reading, so it is checked against the current records before values are
 * shown.
 */
#include "KALTO/Tables/DeploymentSegmentWidget.h"

#include "Base/Colors/ColorOptions.h"
#include "Base/Math/Angle.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitCategory.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_DeploymentSegmentWidgetUI.h"

#include <QPalette>
#include <cmath>
#include <numbers>

namespace KALTO
{
namespace
{
// Angle units per radian, with 32768 units to a half turn: pi / 2 radians become 16384 units.
constexpr double SegmentAngleUnits = 32768.0 / std::numbers::pi;

/// The deployment the handle names, read from its registry; an unset one when it is gone.
Deployment SegmentEditorDeployment(DynamicPointer<QTDesignObject> const& handle)
{
    // The lookup goes through the manager, so both must exist first. This function takes no lock:
    // callers hold one, so that the lookup and the read or write after it happen under the same
    // lock.
    if (handle.isNull() || handle->manager() == nullptr)
        return Deployment();
    return Deployment(handle->manager()->modelOrLayer(handle->id()));
}

// Fills the placeholder of a question with index + 1, so index 0 is asked about as reading 1, the
// same number the window title shows.
TranslatedString ReadingNumberText(String const& id, String const& english, std::uint32_t index)
{
    String number;
    StringStream<std::uint32_t>::toString(index + 1, number);
    TranslatedString text(id, english);
    text.replace("[reading_number]", TranslatedString(number));
    return text;
}
} // namespace

DeploymentSegmentWidget::DeploymentSegmentWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui_DeploymentSegmentWidgetUI)
{
    ui->setupUi(this);
    // A general title that stands until setSegment replaces it with one that carries the reading's
    // number.
    TranslatedString const title = _t("Segment Editor");
    setWindowTitle(QString::fromUtf8(title.translation().c_str()));

    ui->length_edit->setup<double>(_t("Segment Length"));
    ui->length_edit->setUnitType(UnitCategory::DISTANCE, 255);
    // The minimum of 0.001 rules out zero and negative lengths.
    if (ui->length_edit->customValidator() != nullptr)
        ui->length_edit->customValidator()->minimum = 0.001;
    connect(ui->length_edit, &QCustomLineEdit::editingFinishedSignal, this, [this]() { lengthEdited(); });

    ui->orientation_editor->setUnitToApplicationOrientationUnit();
    connect(ui->orientation_editor, &PointWidget::editingFinished, this, [this]() { orientationEdited(); });

    ui->delete_segment_button->setup(_t("Delete"), String(), [this](Button* button) { deleteRequested(button); });
    QPalette palette = ui->delete_segment_button->palette();
    palette.setColor(ui->delete_segment_button->backgroundRole(), QTTools::convert(ColorOptions::error_color.get()));
    ui->delete_segment_button->setPalette(palette);
    ui->straighten_segment_button->setup(_t("Straighten"), String(),
                                         [this](Button* button) { straightenRequested(button); });
    // Done has nothing to save, because edits are written as soon as a field is finished.
    ui->done_button->setup(_t("Done"), String(), [this](Button*) { emit requestHideSignal(); });
}

DeploymentSegmentWidget::~DeploymentSegmentWidget()
{
    m_deployment = nullptr;
    // The form object only points to the widgets. They are children of this widget and are deleted
    // with it, while the form object itself came from new and has to be deleted here.
    delete ui;
}

void DeploymentSegmentWidget::setSegment(DynamicPointer<QTDesignObject> const& deployment, std::uint32_t index)
{
    // The old connection has to go before the handle is replaced. Otherwise updates of the former
    // deployment would still refresh this editor, and binding the same deployment again would
    // connect it twice.
    if (!m_deployment.isNull())
        disconnect(m_deployment.get(), &QTDesignObject::updatedSignal, this,
                   &DeploymentSegmentWidget::modelUpdatedSlot);
    m_deployment = deployment;
    if (!m_deployment.isNull())
        connect(m_deployment.get(), &QTDesignObject::updatedSignal, this, &DeploymentSegmentWidget::modelUpdatedSlot);
    // The index must be set before modelUpdatedSlot runs below, since that reads the record at
    // m_index.
    m_index = index;
    String number;
    StringStream<std::uint32_t>::toString(index + 1, number);
    TranslatedString title("segment_editor_title", "Edit Segment [segment_num]");
    title.replace("[segment_num]", TranslatedString(number));
    setWindowTitle(QString::fromUtf8(title.translation().c_str()));
    modelUpdatedSlot();
}

// Reads everything it needs under the read lock, then fills the fields after the lock is released.
void DeploymentSegmentWidget::modelUpdatedSlot()
{
    Deployment deployment;
    Buffer<DeploymentRecord> records;
    Matrix<double, 4, 4> transform = Matrix<double, 4, 4>::Identity();
    double roll = 0.0;
    {
        QTModelManager* const manager = m_deployment.isNull() ? nullptr : m_deployment->manager();
        if (manager != nullptr)
        {
            auto const lock = manager->readLock();
            deployment = SegmentEditorDeployment(m_deployment);
            // A reading that is gone leaves the records empty. With index 2 and only two records
            // left, 2 > 2 fails, nothing is read, and the size test below asks for hiding.
            if (deployment.recordCount() > m_index)
            {
                records = deployment.records();
                transform = deployment.getCompleteTransform();
                roll = Deployment::SegmentDirection(deployment.segment(m_index))[0].units();
            }
        }
    }
    if (records.size() <= m_index)
    {
        emit requestHideSignal();
        return;
    }
    DeploymentRecord const& record = records[m_index];
    ui->length_edit->setUnitValue(record.segment_length);
    // The stored direction is turned by the deployment's complete transform first, so heading and
    // inclination describe the reading as placed, not in the deployment's own frame.
    Ray<3, double> const d = transform * Ray<3, double>(record.direction);
    // Heading is measured from the x axis towards the y axis: a direction of (0, 1, 0) gives pi /
    // 2, or 16384 units. Inclination is the angle above the horizontal plane, so (0, 0, -1) gives
    // -16384.
    double const heading = std::atan2(d[1], d[0]) * SegmentAngleUnits;
    double const inclination = std::atan2(d[2], std::sqrt(d[0] * d[0] + d[1] * d[1])) * SegmentAngleUnits;
    ui->orientation_editor->setPoint(Vector<3, double>(heading, inclination, roll));
}

void DeploymentSegmentWidget::lengthEdited()
{
    double const value = ui->length_edit->getUnitValue(true);
    // An entry that does not read as a number ends here, before the write lock is taken, and the
    // deployment stays as it was.
    if (std::isnan(value) || m_deployment.isNull() || m_deployment->manager() == nullptr)
        return;
    auto const lock = m_deployment->manager()->writeLock();
    SegmentEditorDeployment(m_deployment).adjustLength(m_index, value);
}

void DeploymentSegmentWidget::orientationEdited()
{
    Vector<3, double> point = ui->orientation_editor->getPoint();
    // An emptied field must not turn the reading into NaN angles: show the reading again instead.
    bool const finite = std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(point[2]);
    if (finite && !m_deployment.isNull() && m_deployment->manager() != nullptr)
    {
        point[1] = std::fabs(point[1]);
        // The deployment takes (roll, depression, heading); the editor shows (heading, inclination, roll).
        Vector<3, Angle<double>> const angles(Angle<double>(point[2]), Angle<double>(-point[1]),
                                              Angle<double>(point[0]));
        auto const lock = m_deployment->manager()->writeLock();
        SegmentEditorDeployment(m_deployment).adjustTilt(m_index, angles);
    }
    // The write lock ended with the block above, so the read lock can be taken here. The refresh
    // also runs after a refused entry, which puts the stored values back in the fields.
    modelUpdatedSlot();
}

void DeploymentSegmentWidget::deleteRequested(Button* button)
{
    TranslatedString const text = ReadingNumberText("remove_deployment_segment_confirm",
                                                    "Do you want to delete reading [reading_number]?", m_index);
    // The answer can arrive after the editor has been destroyed. The guarded pointer turns null in
    // that case, and the callback then does nothing.
    QPointer<DeploymentSegmentWidget> self(this);
    QTTools::ShowMessageBox(
        _t("Delete"), "delete", text, QMessageBox::Yes | QMessageBox::No,
        [self](QTTools::StandardButton answer, PopupInfo)
        {
            if (self.isNull() || answer != QMessageBox::Yes || self->m_deployment.isNull() ||
                self->m_deployment->manager() == nullptr)
                return;
            {
                // The inner block releases the write lock before requestHideSignal is emitted, so
                // slots connected to the signal do not run under it.
                auto const lock = self->m_deployment->manager()->writeLock();
                SegmentEditorDeployment(self->m_deployment).removeSegment(self->m_index, true);
            }
            emit self->requestHideSignal();
        },
        PopupInfo(button));
}

void DeploymentSegmentWidget::straightenRequested(Button* button)
{
    String const english = "Do you want to straighten reading [reading_number]?";
    // The text's id is derived from the English question, unlike the deletion question, which
    // names its id outright.
    TranslatedString const text = ReadingNumberText(Translator::DefaultLabel(english), english, m_index);
    QPointer<DeploymentSegmentWidget> self(this);
    QTTools::ShowMessageBox(
        _t("Straighten"), "merge_horizontal", text, QMessageBox::Yes | QMessageBox::No,
        [self](QTTools::StandardButton answer, PopupInfo)
        {
            // The deployment and its manager are tested again, because either may have gone while
            // the question was open.
            if (self.isNull() || answer != QMessageBox::Yes || self->m_deployment.isNull() ||
                self->m_deployment->manager() == nullptr)
                return;
            auto const lock = self->m_deployment->manager()->writeLock();
            SegmentEditorDeployment(self->m_deployment).straightenSegment(self->m_index);
        },
        PopupInfo(button));
}
} // namespace KALTO
