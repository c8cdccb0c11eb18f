/*
 * Edits a plan as heading, inclination and depth or as an end point, and creates or deletes the
 * plan when the radio buttons change. The field slots pass through changePlan, which takes the
 * write lock, applies the change and refreshes the fields, so both forms of input follow each
 * other. updateValues and plannedToggleChangedSlot call one another until the radio buttons agree
 * with the scene. The plan's world offset from collar to end can also be kept as the default or
 * copied to the other stations, with a question before existing plans are replaced.
 */
#include "KALTO/Editors/PlannedDeploymentWidget.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_PlannedDeploymentUI.h"

#include <QPointer>
#include <cmath>
#include <limits>
#include <numbers>

namespace KALTO
{
namespace
{
// Half a turn is 32768 units, so pi / 2 gives 16384 and pi / 4 gives 8192. The angle fields and
// Angle values here use this scale.
double ToUnits(double radians)
{
    return radians / std::numbers::pi * 32768.0;
}

/// The plan's collar and end in world coordinates.
struct PlanEnds
{
    Vector<3, double> collar;
    Vector<3, double> end;
    [[nodiscard]] Vector<3, double> offset() const { return end - collar; }
};

// Both ends go through the complete transform as points, so the offset between them is in world
// axes and free of the collar's position. The callers hold a lock while the plan is read.
PlanEnds EndsOf(Deployment const& plan)
{
    Matrix<double, 4, 4> const frame = plan.getCompleteTransform();
    Vertex<3, double> const collar = frame * Vertex<3, double>(Vector<3, double>(0.0, 0.0, 0.0));
    Vertex<3, double> const end = frame * Vertex<3, double>(plan.endPoint());
    return PlanEnds{collar, end};
}

/// Each component within 0.001; a NaN component never is.
bool SameOffset(Vector<3, double> const& a, Vector<3, double> const& b)
{
    for (unsigned i = 0; i < 3; ++i)
        if (!(std::abs(a[i] - b[i]) < 0.001))
            return false;
    return true;
}

/// A new planned deployment under the parent, registered with the lookup (under its write lock).
Deployment AddPlanUnder(DesignObjectLookup* lookup, Model const& parent, bool with_segment)
{
    // The plan is set up before the lookup learns of it, so it is registered complete.
    Deployment const plan(parent.createChild());
    plan.setupAsDefaultPlanned(with_segment);
    lookup->addModel(plan);
    return plan;
}
} // namespace

PlannedDeploymentWidget::PlannedDeploymentWidget(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, parent), ui(new Ui_PlannedDeploymentUI)
{
    ui->setupUi(this);
    setWindowTitle(QString::fromUtf8(_t("Planned Deployment").translation().c_str()));

    // Qt emits clicked for the user's clicks but not for setChecked. Code that checks a radio
    // button itself must therefore call plannedToggleChangedSlot afterwards, as updateValues does.
    for (QRadioButton* radio : {ui->target_angles_radio, ui->bottom_target_radio, ui->no_azimuth_offset})
        connect(radio, &QRadioButton::clicked, this, &PlannedDeploymentWidget::plannedToggleChangedSlot);

    ui->make_this_default->setButtonState(Button::ButtonState(1));
    ui->make_this_default->setup(_t("Default"), String(), [this](Button* button) { makeDefault(button); });
    ui->apply_to_all_holes->setButtonState(Button::ButtonState(1));
    ui->apply_to_all_holes->setup(_t("Set For All"), String(), [this](Button* button) { setForAll(button); });

    InterfaceOrientationController* const orientation = orientationController();
    for (QBoxLayout* layout : {static_cast<QBoxLayout*>(ui->dial_layout), static_cast<QBoxLayout*>(ui->bottom_layout),
                               static_cast<QBoxLayout*>(ui->default_button_layout)})
        orientation->run(layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
    for (QBoxLayout* layout : {static_cast<QBoxLayout*>(ui->heading_group_layout),
                               static_cast<QBoxLayout*>(ui->incline_group_layout),
                               static_cast<QBoxLayout*>(ui->azimuth_offset_layout)})
        orientation->run(layout, QBoxLayout::TopToBottom, QBoxLayout::LeftToRight);

    ui->heading_line_edit->setUnitType(UnitCategory::ORIENTATION, 2);
    ui->inclination_line_edit->setUnitType(UnitCategory::ORIENTATION, 1);
    ui->direction_dial->tieToLineEdit(ui->heading_line_edit, false);
    ui->inclination_dial->tieToLineEdit(ui->inclination_line_edit, false);

    ui->heading_line_edit->setup<double>(_t("Heading"));
    ui->inclination_line_edit->setup<double>(_t("Inclination"));
    // A quarter turn either way, straight up at 16384 and straight down at -16384; beyond that the
    // heading would have to flip.
    ui->inclination_line_edit->customValidator()->maximum = 16384.0;
    ui->inclination_line_edit->customValidator()->minimum = -16384.0;

    ui->depth_line_edit->setup<double>(_t("Depth"));
    ui->depth_line_edit->setUnitType(UnitCategory::DISTANCE, 255);
    // A length of zero would leave the segment without a direction to read back.
    ui->depth_line_edit->customValidator()->minimum = 0.001;

    connect(ui->heading_line_edit, &QCustomLineEdit::editingFinishedSignal, this,
            &PlannedDeploymentWidget::angleChangedSlot);
    connect(ui->inclination_line_edit, &QCustomLineEdit::editingFinishedSignal, this,
            &PlannedDeploymentWidget::angleChangedSlot);
    connect(ui->depth_line_edit, &QCustomLineEdit::editingFinishedSignal, this, &PlannedDeploymentWidget::depthChanged);
    connect(ui->end_point, &PointWidget::editingFinished, this, &PlannedDeploymentWidget::endPointChanged);

    ui->end_point->setUnitToApplicationSpatialUnit();

    // The order matters. updateValues first makes the radio buttons match the scene; the toggle
    // slot then only sets the page and the enabled fields. Run the other way round, the slot would
    // act on the form's preset button and could delete an existing plan or create an unwanted one.
    updateValues();
    plannedToggleChangedSlot();
}

PlannedDeploymentWidget::~PlannedDeploymentWidget()
{
    // Frees only the struct of pointers; the widgets it points to are children of this one and are
    // deleted by Qt.
    delete ui;
}

DesignObjectLookup* PlannedDeploymentWidget::lookup() const
{
    return target().isNull() ? nullptr : target()->manager();
}

Model PlannedDeploymentWidget::targetModel() const
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return Model();
    RLock const lock = objects->readLock();
    return objects->model(target()->id(), false);
}

// Takes its own read lock, also when called from changePlan or setForAll, which already hold the
// write lock on the same thread. The lock has to allow that nesting.
Deployment PlannedDeploymentWidget::deployment() const
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return Deployment();
    RLock const lock = objects->readLock();
    return Deployment::GetAssociatedPlan(objects->model(target()->id(), false));
}

// With a plan present the "none" button may not stay checked, and without one it must be. Each
// correction calls the toggle slot, which comes back here once; by then the button matches and the
// recursion ends.
void PlannedDeploymentWidget::updateValues()
{
    Deployment const plan = deployment();
    if (plan.isValid())
    {
        updateFromDeployment(plan);
        if (ui->no_azimuth_offset->isChecked())
        {
            ui->target_angles_radio->setChecked(true);
            plannedToggleChangedSlot();
        }
    }
    else if (!ui->no_azimuth_offset->isChecked())
    {
        ui->no_azimuth_offset->setChecked(true);
        plannedToggleChangedSlot();
    }
}

void PlannedDeploymentWidget::updateFromDeployment(Deployment const& plan)
{
    PlanEnds ends;
    {
        RLock const lock = lookup()->readLock();
        ends = EndsOf(plan);
    }
    ui->end_point->setPoint(ends.end);
    // An offset of (0, 10, -10) shows heading 16384, inclination -8192 and depth about 14.14.
    Vector<3, double> const offset = ends.offset();
    // A cleared default holds NaN components, which SameOffset never matches, so the button then
    // shows unchecked.
    ui->make_this_default->setChecked(SameOffset(offset, DeploymentOptions::default_end_of_deployment.value.get()));
    double const x = offset[0], y = offset[1], z = offset[2];
    double const inclination = ToUnits(std::atan2(z, std::sqrt(x * x + y * y)));
    // A vertical plan has no heading of its own: the field keeps the one typed before.
    if (inclination != -16384.0 && inclination != 16384.0)
        ui->heading_line_edit->setUnitValue(ToUnits(std::atan2(y, x)));
    ui->inclination_line_edit->setUnitValue(inclination);
    ui->depth_line_edit->setUnitValue(std::sqrt(x * x + y * y + z * z));
}

void PlannedDeploymentWidget::plannedToggleChangedSlot()
{
    QCustomStackedWidget* const stack = ui->heading_stacked_widget;
    bool const none = ui->no_azimuth_offset->isChecked();
    if (none)
    {
        stack->setEnabled(false);
        ui->depth_line_edit->setEnabled(false);
    }
    else
    {
        stack->setEnabled(true);
        ui->depth_line_edit->setEnabled(true);
        // Page 0 holds the angle fields and page 1 the end point.
        stack->slideInIdx(ui->target_angles_radio->isChecked() ? 0 : 1, 0, StackAnimationDirection(4));
        ResizeVisibleAnimation::run(stack, true, false, -1, 0);
    }
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return;
    Deployment const plan = deployment();
    // Choosing "none" deletes the plan itself, not just its display. Choosing another button later
    // starts from a new default plan, not from the deleted one.
    if (none && plan.isValid())
    {
        objects->deleteObject(plan.uuid());
        return;
    }
    if (!none && !plan.isValid())
    {
        // The lock is held through updateValues below, so the fields show the plan just added. A
        // station gets it as a child, a deployment gets it as a sibling under its own parent. For
        // a target of another type nothing is added, and updateValues puts the choice back to
        // "none".
        WLock const lock = objects->writeLock();
        Model const model = objects->model(target()->id(), false);
        if (model.isOfType(StationModel::TypeName()))
            AddPlanUnder(objects, model, true);
        else if (model.isOfType(Deployment::TypeName()) && model.getParent().isValid())
            AddPlanUnder(objects, model.getParent(), true);
        updateValues();
        return;
    }
    updateValues();
}

// Runs the change at once, under the write lock and with a valid plan, so the callers' lambdas
// need no checks or locks of their own. The refresh follows even if the change did nothing, which
// replaces rejected input with the plan's real values.
void PlannedDeploymentWidget::changePlan(std::function<void(Deployment const&)> const& change)
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return;
    // The refresh runs with the lock still held, so it reads the plan as the change left it.
    WLock const lock = objects->writeLock();
    Deployment const plan = deployment();
    if (!plan.isValid())
        return;
    change(plan);
    updateValues();
}

void PlannedDeploymentWidget::angleChangedSlot()
{
    changePlan([this](Deployment const& plan) { turnPlan(plan); });
}

void PlannedDeploymentWidget::turnPlan(Deployment const& plan)
{
    double const inclination = ui->inclination_line_edit->getUnitValue(true);
    double heading = ui->heading_line_edit->getUnitValue(true);
    // A vertical plan may have no heading yet: it points along x until one is typed.
    if (std::isnan(heading))
        heading = 0.0;
    // Without an inclination there is no direction to set; the plan stays and changePlan restores
    // the fields.
    if (std::isnan(inclination))
        return;
    // The segment's direction is kept in the plan's own frame: the wanted world direction is turned back by
    // the plan's rotation.
    Vector<3, Angle<double>> const wanted(Angle<double>(0.0), Angle<double>(-inclination), Angle<double>(heading));
    // Built from the angles alone, the matrix has no scale or translation, so its transpose is its
    // inverse. In a plan frame turned by a heading of 16384, a level world heading of 16384
    // becomes a local heading of 0.
    Matrix<double, 4, 4> const rotation = Matrix<double, 4, 4>::RotationMatrix(plan.getCompleteTransform().toAngles());
    Ray<3, double> const world(Deployment::DirectionVector(wanted));
    Ray<3, double> const local = rotation.transposed() * world;
    plan.adjustTilt(0, Deployment::DirectionAngles(Vector<3, double>(local[0], local[1], local[2])));
}

void PlannedDeploymentWidget::depthChanged()
{
    changePlan([this](Deployment const& plan) { plan.adjustLength(0, ui->depth_line_edit->getUnitValue(true)); });
}

void PlannedDeploymentWidget::endPointChanged()
{
    changePlan(
        [this](Deployment const& plan)
        {
            Vertex<3, double> const p(ui->end_point->getPoint());
            // The inverse transform already brings the point into the plan's frame, so its angles
            // need no turning back as in turnPlan. With an unrotated, unscaled plan at (100, 200,
            // 0), the end point (100, 210, -10) becomes (0, 10, -10): heading 16384, pitch 8192,
            // length about 14.14.
            Vertex<3, double> const local = plan.getCompleteTransform().invert() * p;
            double const heading = ToUnits(std::atan2(local[1], local[0]));
            double const pitch = -ToUnits(std::atan2(local[2], std::sqrt(local[0] * local[0] + local[1] * local[1])));
            double const length = std::sqrt(local[0] * local[0] + local[1] * local[1] + local[2] * local[2]);
            // An end point at the collar changes nothing but the display.
            if (length > 0.0)
            {
                plan.adjustLength(0, length);
                plan.adjustTilt(
                    0, Vector<3, Angle<double>>(Angle<double>(0.0), Angle<double>(pitch), Angle<double>(heading)));
            }
        });
}

void PlannedDeploymentWidget::makeDefault(Button* button)
{
    auto& option = DeploymentOptions::default_end_of_deployment.value;
    if (!button->isChecked())
    {
        // NaN stands for "no default": updateFromDeployment compares the option with the plan's
        // offset, and NaN equals nothing.
        double const nan = std::numeric_limits<double>::quiet_NaN();
        option.set(Vertex<3, double>(Vector<3, double>(nan, nan, nan)), false);
        return;
    }
    Deployment const plan = deployment();
    if (!plan.isValid())
        return;
    Vector<3, double> offset;
    {
        RLock const lock = lookup()->readLock();
        offset = EndsOf(plan).offset();
    }
    Vector<3, double> const current = option.get();
    if (!(offset == current))
        option.set(Vertex<3, double>(offset), false);
}

// Works in two steps. Under the write lock, stations without a plan get one at once and the ids of
// existing plans are collected. The lock is then released and the user is asked about the
// collected ones, so the scene is not locked while the question is open. Keeping the existing
// plans does not take back those already added.
void PlannedDeploymentWidget::setForAll(Button* button)
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return;
    Buffer<UUID> existing;
    Vector<3, double> offset;
    {
        WLock const lock = objects->writeLock();
        Deployment const plan = deployment();
        if (!plan.isValid())
            return;
        offset = EndsOf(plan).offset();
        UUID const self = target()->id();
        for (Model const& station : objects->getModelsByType(StationModel::TypeName()))
        {
            // The target station already has the plan that is being copied.
            if (station.uuid() == self)
                continue;
            Deployment found;
            for (Model const& child : StationModel(station).getChildren())
            {
                // The first planned child counts as the station's plan; deployments that are not
                // planned do not stop a new one from being added.
                if (child.isOfType(Deployment::TypeName()) && Deployment(child).isPlanned())
                {
                    found = Deployment(child);
                    break;
                }
            }
            if (found.isValid())
                existing.add(found.uuid());
            else
            {
                Deployment const added(station.createChild());
                // Set up without the default segment, so the copied offset becomes the plan's only
                // one.
                added.setupAsDefaultPlanned(false);
                added.addSegment(offset, false, true);
                objects->addModel(added);
            }
        }
    }
    if (existing.size() == 0)
        return;
    TranslatedString message = _td("override_existing_planned_holes_message",
                                   "[existing_hole_count] existing plans have been detected. Do you want to "
                                   "override these planned holes with this information?");
    message.replace("[existing_hole_count]", String(std::to_string(existing.size()).c_str()));
    Buffer<TranslatedString> answers;
    answers.add(_t("Override"));
    answers.add(_t("Keep Existing"));
    QPointer<PlannedDeploymentWidget> const self(this);
    // The answer handler owns copies of the ids and the offset, because this method's locals may
    // be gone when it runs. Any answer other than "Override" leaves the collected plans as they
    // are.
    QTTools::ShowMessageBox(
        _t("Override Existing Planned Holes"), message, answers,
        [self, existing, offset](TranslatedString answer, PopupInfo)
        {
            // The pane may have closed before the answer: then nothing is written.
            if (self && answer == _t("Override"))
                self->overridePlans(existing, offset);
        },
        PopupInfo(button));
}

// Takes ids and looks each one up again under a new write lock, since the scene may have changed
// after setForAll released its own.
void PlannedDeploymentWidget::overridePlans(Buffer<UUID> const& plans, Vector<3, double> const& offset)
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return;
    WLock const lock = objects->writeLock();
    for (UUID const& id : plans)
    {
        // Plans deleted while the question was open are skipped.
        Model const model = objects->model(id, false);
        if (!model.isValid() || !model.isOfType(Deployment::TypeName()))
            continue;
        Deployment const plan(model);
        // Removing from the end keeps the index valid as the count falls: three records go as 2,
        // 1, 0. A plan of several segments ends up with the single copied one, and an empty plan
        // simply receives it.
        while (plan.recordCount() > 0)
            plan.removeSegment(plan.recordCount() - 1, true);
        plan.addSegment(offset, false, true);
    }
}
} // namespace KALTO
