/*
 * Shows and edits where a station, layer, deployment or point measurement stands, and registers
 * the panes of a station's dialog. updateValues copies the model into the fields; a finished edit
 * goes through updatePositionFromDialogSlot, which writes an absolute position or a placement
 * relative to another station. The reference combo holds which of the two applies, and the
 * position fields change meaning with it: a world position, or the offset of the active prism. The
 * values last shown are remembered, so that display rounding is not taken for an edit. Models are
 * read and written under the lookup's locks.
 */
#include "KALTO/Editors/StationEditor.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Editors/LineOfSightEditor.h"
#include "KALTO/Editors/OrientationOperationsWidget.h"
#include "KALTO/Editors/PlannedDeploymentWidget.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Properties/DesignObjectPaneTable.h"
#include "KALTO/Tables/DeploymentTable.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Design/Survey/LocationOperations.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_StationEditorUI.h"

#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <cmath>
#include <limits>
#include <numbers>

namespace KALTO
{
namespace
{
// Stands for "no value" in coordinates and distances. It never equals itself, so comparisons with
// shown values go through SameValue or SamePoint rather than a plain ==.
constexpr double StationNaN = std::numeric_limits<double>::quiet_NaN();
// Turns radians into the units handed to Angle: half a turn is 32768, so a quarter turn from atan2
// (pi / 2) becomes 16384 and a full turn is 65536.
constexpr double StationUnitsPerRadian = 32768.0 / std::numbers::pi;

// One coordinate without a value is enough to make the whole triple unusable as a position or
// offset.
bool HasNaN(Vector<3, double> const& v)
{
    return std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]);
}

/// The same number, or both not a number (a field that holds no value).
bool SameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Coordinates that are both without a value count as equal, so leaving an empty field empty does
// not look like an edit.
bool SamePoint(Vector<3, double> const& a, Vector<3, double> const& b)
{
    return SameValue(a[0], b[0]) && SameValue(a[1], b[1]) && SameValue(a[2], b[2]);
}

// Checks the 16 elements one by one. A single infinity or not-a-number, as a division by a zero
// determinant gives, rejects the matrix.
bool IsFinite(Matrix<double, 4, 4> const& m)
{
    for (unsigned i = 0; i < 16; ++i)
        if (!std::isfinite(m[i]))
            return false;
    return true;
}


// Reads the option at each call, so panes set up after the label was changed use the new word.
TranslatedString StationLabel()
{
    return StationOptions::station_label.value.get();
}

/// The station's panes: the station editor with its heading and planned-hole tools, the deployments page
/// and, when asked for, the line of sight.
void AddStationPanes(DesignObjectDialog& dialog, DynamicPointer<QTDesignObject> const& target)
{
    // Made before the tools, because the choices below ask it whether the station has several
    // prisms and whether it can be placed relative to another.
    auto* const editor = new StationEditor(target, nullptr);
    StationModel station;
    if (!target.isNull() && target->manager() != nullptr)
    {
        RLock const lock = target->manager()->readLock();
        station = StationModel(target->manager()->model(target->id(), false));
    }
    // Any one of three grounds brings the heading tool: the general option, the station's own
    // permission, or more than one prism.
    bool const orientation = StationOptions::allow_station_orientation.value.get() ||
                             station.allowHeadingAdjustment() || editor->isPrismStation();
    bool const plan =
        station.allowPlannedDeployment() && StationOptions::enable_planned_hole_control.value.get();
    Buffer<Editor*> tools;
    if (orientation)
        tools.add(new OrientationOperationsWidget(2, target, nullptr));
    if (plan)
        tools.add(new PlannedDeploymentWidget(target, nullptr));
    // The tools go inside the station editor only on a desktop layout without relative placement.
    // Otherwise they follow it as editors of the dialog in their own right, heading first and
    // planned holes second.
    if (!WidgetOptions::IsTouchOptimized() && !editor->supportsRelative())
    {
        for (Editor* tool : tools)
            editor->addStationToolWidget(tool);
        dialog.addEditor(editor, 0);
    }
    else
    {
        dialog.addEditor(editor, 0);
        for (Editor* tool : tools)
            dialog.addEditor(tool);
    }
    auto* const deployments = new DeploymentTable(target, nullptr);
    // With the Ignored policy the table's size hint has no say in the layout, so a wide table does
    // not force the dialog to grow.
    deployments->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    dialog.addTabDialog(deployments);
    if (StationOptions::station_line_of_sight.value.get())
        dialog.addEditor(new LineOfSightEditor(target));
}

// Fills the pane table from its constructor, so the dialog code can reach these panes through the
// table without naming StationEditor.
struct StationEditorPaneRegistrar
{
    StationEditorPaneRegistrar()
    {
        DesignObjectPaneTable::Fill(DesignObjectPaneTable::Get().station_panes,
                                    DesignObjectPaneTable::Procedure(&AddStationPanes));
        // A point measurement gets the same editor, but alone: no tools, deployments page or line
        // of sight are added for it.
        DesignObjectPaneTable::Fill(DesignObjectPaneTable::Get().point_measurement_editor,
                                    DesignObjectPaneTable::EditorSlot(
                                        [](DesignObjectDialog&, DynamicPointer<QTDesignObject> const& target) -> Editor*
                                        { return new StationEditor(target, nullptr); }));
    }
};
// Exists for what its constructor does. It runs during static initialization, so
// DesignObjectPaneTable::Get() has to work that early, whatever the order of the other files.
StationEditorPaneRegistrar const station_editor_pane_registrar;
} // namespace

// Without a target the fields are set up but stay unfilled; setTarget completes the pane later.
// The shown values start as not-a-number because nothing has been displayed yet.
StationEditor::StationEditor(QWidget* parent)
    : Editor(parent), ui(new Ui_StationEditorUI), m_shown_position(Vector<3, double>::Filled(StationNaN)),
      m_shown_lat_lon(Vector<3, double>::Filled(StationNaN))
{
    init();
}

StationEditor::StationEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, parent), ui(new Ui_StationEditorUI), m_shown_position(Vector<3, double>::Filled(StationNaN)),
      m_shown_lat_lon(Vector<3, double>::Filled(StationNaN))
{
    init();
}

// Frees only the struct of pointers. The widgets it points to are children in the pane's Qt tree
// and go with it.
StationEditor::~StationEditor()
{
    delete ui;
}

// Null when there is no target or the target has no manager. Callers test for it before taking a
// lock, since the locks come from this object.
DesignObjectLookup* StationEditor::lookup() const
{
    return target().isNull() ? nullptr : target()->manager();
}

// The lock covers finding the model and is released on return. Code that goes on to read station
// data from the result, as updateValues does for the prism, takes the read lock again.
Model StationEditor::targetModel() const
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return Model();
    RLock const lock = objects->readLock();
    return objects->modelOrLayer(target()->id(), false);
}

// Shared by both constructors. setupUi has to come first, since everything after it uses the
// widgets, and setupForNewTarget last, since it fills fields whose units and modes are set here.
void StationEditor::init()
{
    ui->setupUi(this);
    resize(440, 426);
    // Both boxes start hidden and are shown on demand: this one by addStationToolWidget, the
    // relative box when a station allows relative placement. The relative box's visibility later
    // serves as the answer of supportsRelative.
    ui->stations_group->hide();
    ui->relative_box->hide();

    ui->position_widget->setNumberOfLines(orientationController()->isHorizontalMode() ? 2 : 3);
    if (!CoordinateOptions::allow_gnss_readings.value.get() && !WidgetOptions::IsTouchOptimized())
    {
        auto* const set_button = new Button(_t("Set"), "mouse", [this](Button*) { moveTargetWithMouse(); });
        set_button->setButtonState(Button::ButtonState(1));
        ui->position_widget->setSurveySettings(set_button);
    }

    ui->use_as_georeference->setup(_t("Make Geo-Reference"), String(),
                                   [this](Button* button) { onGeoReferenceToggled(button->isChecked()); });
    ui->use_as_georeference->setCheckable(true);
    ui->use_as_georeference->setChecked(false);
    ui->use_as_georeference->setButtonState(Button::ButtonState(1));
    ui->use_as_georeference->setVisible(StationOptions::allow_station_scene_reference.value.get());

    ui->position_widget->setUnitToApplicationSpatialUnit();
    ui->position_widget->requestGNSSSupport(UUID::CreateUUID("station_postion_gnss"));
    ui->lat_long_widget->setupAsLatLon();

    CoordinateOptions::current_projection.value.addListener(
        new QTResourceListener([this]() { updateLatLonVisible(); }, this));
    // A new unit or projection shows the same point with other texts: what they read back is taken once the
    // fields have been written again.
    auto* const shown_listener =
        new QTResourceListener([this]() { QTimer::singleShot(0, this, [this]() { keepShownPosition(); }); }, this);
    // One listener serves the coordinate unit, the latitude and longitude unit and the projection.
    // It only queues the read-back with a zero timer, which fires once control returns to the
    // event loop.
    UnitManager::DefaultManager().unitResource(UnitCategory::COORDINATE).addListener(shown_listener, true);
    UnitManager::DefaultManager().unitResource(UnitCategory::LATLON).addListener(shown_listener, true);
    CoordinateOptions::current_projection.value.addListener(shown_listener, true);

    // Direction 0 is left to right and 2 is top to bottom, for the horizontal and the upright
    // arrangement of the main layout.
    orientationController()->run(ui->main_layout, QBoxLayout::Direction(0), QBoxLayout::Direction(2));

    ui->prism_settings->hide();
    StationOptions::enable_custom_prism_offset.value.addListener(new QTResourceListener(
        [this]() { ui->custom_prism_radio->setVisible(StationOptions::enable_custom_prism_offset.value.get()); },
        this));

    connect(ui->lat_long_widget, &PointWidget::editingFinished, this, &StationEditor::onLatLonEdited);
    connect(ui->position_widget, &PointWidget::editingFinished, this, &StationEditor::updatePositionFromDialogSlot);
    // Uses clicked, which Qt emits for the user's action but not for setChecked. updateValues can
    // therefore set the radios without writing the prism choice back to the model.
    for (QRadioButton* radio : {ui->front_radio, ui->rear_radio, ui->none_radio, ui->custom_prism_radio})
        connect(radio, &QRadioButton::clicked, this, &StationEditor::setPrismOffsetSlot);

    setupForNewTarget();
}

// Latitude and longitude are shown only when they are valid and the station is placed absolutely.
// In relative mode the position fields hold a prism offset, which has no latitude or longitude.
void StationEditor::updateLatLonVisible()
{
    bool const relative = ui->relative_box->isVisibleTo(this) && !ui->reference_combo->isNewSelected();
    ui->lat_long_widget->setVisible(ui->lat_long_widget->isLatLonValid() && !relative);
}

// The base class takes the new target first, because setupForNewTarget reads it back through
// target().
void StationEditor::setTarget(DynamicPointer<QTDesignObject> const& new_target)
{
    Editor::setTarget(new_target);
    setupForNewTarget();
}

// Chooses titles and labels by the kind of model, then fills the fields. It runs again for each
// new target, so connections made from here use Qt::UniqueConnection, or one edit would call its
// slot several times.
void StationEditor::setupForNewTarget()
{
    ui->station_name_line_edit->setTarget(target());
    ui->station_name_line_edit->setDesignProperty(DesignObject::DesignProperty(5));
    if (target().isNull())
        return;
    // Found as a model or a layer, since layers are edited here too: for them the position is the
    // layer's global offset.
    Model const model = targetModel();
    auto const title = [this](TranslatedString const& text)
    { setWindowTitle(QString::fromUtf8(text.translation().c_str())); };
    if (model.isLayer())
    {
        ui->station_name_line_edit->setTitle(_t("Layer Name"));
        ui->station_name_label->setText(_t("Layer Name"));
        ui->pos_group->setTitle(QString::fromUtf8(_t("Layer Global Offset").translation().c_str()));
    }
    else if (model.isOfType(StationModel::TypeName()))
    {
        TranslatedString name = _td("station_editor_name", "[station_label] Name");
        name.replace("[station_label]", StationLabel());
        ui->station_name_line_edit->setTitle(name);
        title(StationLabel());
        ui->station_name_label->setText(StationLabel());
        ui->pos_group->setTitle(QString::fromUtf8(_t("Survey Point").translation().c_str()));
        bool relative = false;
        {
            // A station was found, so there is a target with a manager and lookup() cannot be null
            // here.
            RLock const lock = lookup()->readLock();
            relative = StationModel(model).allowRelativePositionAdjustment();
        }
        if (relative)
        {
            ui->relative_box->show();
            setupRelativePosition();
        }
    }
    else if (model.isOfType(Deployment::TypeName()))
    {
        ui->station_name_label->hide();
        ui->station_name_line_edit->hide();
        ui->pos_group->setTitle(QString::fromUtf8(_t("Collar Offset").translation().c_str()));
        title(_t("Deployment Setup"));
    }
    else if (model.isOfType(PointMeasureModel::TypeName()))
    {
        ui->station_name_label->setText(_t("Measurement Label"));
        ui->station_name_line_edit->setTitle(_t("Measurement Label"));
        ui->pos_group->setTitle(QString::fromUtf8(_t("Measurement Location").translation().c_str()));
        title(_t("Point Measurement"));
        connect(ui->station_name_line_edit, &QCustomLineEdit::editedSignal, this, &StationEditor::onLabelEdited,
                Qt::UniqueConnection);
    }
    else
        title(_t("Location"));
    // Comes after the relative box has been shown, because updateRelativePosition does nothing
    // while that box is hidden.
    updateValues();
}

// Brings the tools, prism choice and position fields in line with the model. It only reads the
// model; setting the radios here triggers no write.
void StationEditor::updateValues()
{
    for (int i = 0; i < ui->station_group_layout->count(); ++i)
        if (auto* const tool = qobject_cast<Editor*>(ui->station_group_layout->itemAt(i)->widget()))
            tool->updateValues();
    int const duration = isVisible() ? -1 : 0;
    if (isPrismStation())
    {
        ui->pos_group->setTitle(QString::fromUtf8(_t("Prism Position").translation().c_str()));
        ui->station_name_label->setText(StationLabel());
        // The index and the editable flag are copied under one read lock, so they belong to the
        // same state, and the widgets are changed after its release.
        LocationOperations const lo(targetModel());
        bool editable = false;
        std::int32_t index = -1;
        {
            RLock const lock = lookup()->readLock();
            editable = lo.activePrismEditable();
            index = lo.activePrismIndex();
        }
        if (editable)
            ui->custom_prism_radio->setChecked(true);
        else
        {
            // Index 0 is the front prism, 1 the rear, a negative one means none is active, and the
            // rest are custom. setPrismOffsetSlot writes the same numbers, with 2 for custom.
            QRadioButton* const radio = index == 0   ? ui->front_radio
                                        : index == 1 ? ui->rear_radio
                                        : index < 0  ? ui->none_radio
                                                     : ui->custom_prism_radio;
            radio->setChecked(true);
            ResizeVisibleAnimation::run(ui->prism_settings, true, false, duration, 0);
        }
        ui->position_widget->setNumberOfLines(3);
    }
    else
    {
        ui->custom_prism_radio->setChecked(true);
        ResizeVisibleAnimation::run(ui->prism_settings, false, false, duration, 0);
    }
    // The order matters: the world position is written first, then updateRelativePosition replaces
    // it with the prism offset if the station is placed relative to another.
    updateComputedPosition();
    updateRelativePosition();
}

// Gives both widgets the same world point, then records what they read back. Without a valid model
// the point is not-a-number and the fields show no value.
void StationEditor::updateComputedPosition()
{
    Vertex<3, double> const location = currentLocation();
    ui->position_widget->setPoint(location);
    ui->lat_long_widget->setPoint(location);
    keepShownPosition();
}

// Reads the fields instead of keeping the exact location, because edits are compared in rounded
// form. With three decimals, 12.34567 is remembered as 12.346; a field still reading 12.346 was
// not edited.
void StationEditor::keepShownPosition()
{
    m_shown_position = ui->position_widget->getPoint();
    m_shown_lat_lon = ui->lat_long_widget->getPoint();
}

// The translation of the complete transform, parents included, so a point below a moved layer
// shows its place in the world. setPositionFromDialog takes the parents out again when it writes.
Vertex<3, double> StationEditor::currentLocation() const
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return Vertex<3, double>(Vector<3, double>::Filled(StationNaN));
    RLock const lock = objects->readLock();
    Model const model = objects->modelOrLayer(target()->id(), false);
    if (!model.isValid())
        return Vertex<3, double>(Vector<3, double>::Filled(StationNaN));
    return Vertex<3, double>(model.getCompleteTransform().translation());
}

// Needs more than one prism, so a station with a single one counts as an ordinary station. The
// type is tested before LocationOperations looks at the model.
bool StationEditor::isPrismStation() const
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return false;
    RLock const lock = objects->readLock();
    Model const model = objects->model(target()->id(), false);
    return model.isValid() && model.isOfType(StationModel::TypeName()) && LocationOperations(model).prismCount() > 1;
}

// Asks whether the box would be visible if the pane were, so the answer is right even before the
// pane is first shown, which AddStationPanes relies on.
bool StationEditor::supportsRelative() const
{
    return ui->relative_box->isVisibleTo(this);
}

// The combo's "new" entry is labelled "None" here and means an absolute position; a chosen station
// means relative mode.
bool StationEditor::isInRelativeMode() const
{
    return supportsRelative() && !ui->reference_combo->isNewSelected();
}

bool StationEditor::allowDocking() const
{
    return !WidgetOptions::IsTouchOptimized();
}

// Needs at least one tool inside the editor and a position group that is not hidden, so
// showEditingControls(false) turns it off.
bool StationEditor::fullscreenTouch() const
{
    return m_tool_widgets.size() > 0 && ui->pos_group->isVisibleTo(this);
}

Buffer<QWidget*> StationEditor::printableWidgets()
{
    return m_printable_widgets;
}

// Two lines are used only in horizontal mode with neither a prism choice nor tools in the pane;
// otherwise the coordinates take three.
void StationEditor::setHorizontal(bool horizontal)
{
    orientationController()->setHorizontal(horizontal);
    ui->position_widget->setNumberOfLines(horizontal && !isPrismStation() && m_tool_widgets.size() == 0 ? 2 : 3);
}

QSize StationEditor::sizeHint() const
{
    return QWidget::sizeHint();
}

void StationEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

void StationEditor::showEditingControls(bool show)
{
    ui->attributes_container->setVisible(show);
    ui->pos_group->setVisible(show);
    ui->stations_group->setVisible(show);
}

// Emptied fields read as not-a-number, which makes the next updateRelativePositionFromDialog
// measure distance and angles from the present positions.
void StationEditor::clearReferenceInformation()
{
    ui->relative_incline_edit->setValue(String());
    ui->relative_heading_edit->setValue(String());
    ui->relative_distance_edit->setValue(String());
}

// Runs the change and the stamp under one write lock, so no reader sees a changed model with its
// old time. The change is not called when the target is gone, so it may count on a valid model.
void StationEditor::changeTarget(std::function<void(Model const&)> const& change)
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return;
    WLock const lock = objects->writeLock();
    Model const model = objects->model(target()->id(), false);
    if (!model.isValid())
        return;
    change(model);
    // Stamped, so that the views and the other panes of the object hear of the change.
    model.updateModifiedTime(Time::SystemTime());
}

// Writes the checked radio as the active prism. If neither front, rear nor custom is checked, the
// index stays -1, meaning no active prism.
void StationEditor::setPrismOffsetSlot()
{
    changeTarget(
        [this](Model const& model)
        {
            LocationOperations const lo(model);
            std::int32_t index = -1;
            if (ui->front_radio->isChecked())
                index = 0;
            else if (ui->rear_radio->isChecked())
                index = 1;
            else if (ui->custom_prism_radio->isChecked())
            {
                // The custom offset is stored in slot 2 before that slot is made active, so the
                // active prism has its offset from the start.
                lo.setPrismLocation(2, StationOptions::custom_prism_offset.value.get(), true);
                index = 2;
            }
            lo.setActivePrismIndex(index);
        });
}

// The common end of position edits. The write lock spans the mode test and the write, and both
// branches take it again, so the lock must allow repeated locking by the same thread.
void StationEditor::updatePositionFromDialogSlot()
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return;
    WLock const lock = objects->writeLock();
    if (isInRelativeMode())
        updateRelativePositionFromDialog();
    else
        setPositionFromDialog();
}

// Moves the target to the typed world position and keeps its rotation and scale. With the
// geo-reference button checked, the whole project is shifted instead.
void StationEditor::setPositionFromDialog()
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return;
    Vector<3, double> p = ui->position_widget->getPoint();
    // One empty coordinate cancels the edit; no default is put in its place.
    if (HasNaN(p))
        return;
    WLock const lock = objects->writeLock();
    Model const model = objects->modelOrLayer(target()->id(), false);
    if (!model.isValid())
        return;
    Vector<3, double> scale, t;
    Vector<3, Angle<double>> angles;
    // Scale and angles are kept for composing the new transform, and t is the exact position that
    // the rounded fields are compared with.
    model.getCompleteTransform().decompose(scale, angles, t);
    // The fields show the position rounded to their decimals: a coordinate that still reads as it was shown is
    // the exact one, so confirming the shown position changes nothing.
    for (unsigned i = 0; i < 3; ++i)
        if (SameValue(p[i], m_shown_position[i]))
            p[i] = t[i];
    if (p == t)
        return;
    if (ui->use_as_georeference->isChecked())
    {
        // The whole project moves rigidly: only the top-level models are moved, each once, so nothing moves
        // twice through its parent.
        Matrix<double, 4, 4> const move = Matrix<double, 4, 4>::Translation(p - t);
        // A point at (10, 0, 0) typed as (15, 0, 0) gives a shift of (5, 0, 0), which moves every
        // valid top-level model 5 along x. Their children follow through their parents.
        Time const now = Time::SystemTime();
        for (UUID const& id : objects->getRootObjectIDs(false))
        {
            Model const root = objects->model(id, false);
            if (!root.isValid())
                continue;
            // Multiplied from the left, the shift acts in world axes after the model's own
            // transform, so a rotated model moves in the same direction as the rest.
            root.setTransform(move * root.getTransform());
            root.updateModifiedTime(now);
        }
        return;
    }
    // The typed position is a world position, but a model stores its transform relative to its
    // parent. As world = parent * local, the local one is the parent's inverse times world.
    Matrix<double, 4, 4> const world = Matrix<double, 4, 4>::compose(p, angles, scale);
    Matrix<double, 4, 4> const parent_inverse = model.getParentTransform().invert();
    Matrix<double, 4, 4> const local = parent_inverse * world;
    // A singular parent has no inverse: nothing sensible can be placed below it.
    if (!IsFinite(parent_inverse) || !IsFinite(local))
        return;
    // A single target is moved by a posted command that names it by id, unlike the project shift
    // above, which writes the models directly and stamps them itself.
    DynamicPointer<DesignCommand> const command = ManagedDesignCommand::SetTransform(local);
    command->target_ids.add(model.uuid());
    objects->postCommand(command);
}

// Passes the state on to the heading tools inside this editor, then applies the fields. If they
// still read as shown, the absolute position equals the present one and nothing moves.
void StationEditor::onGeoReferenceToggled(bool checked)
{
    for (QWidget* tool : m_tool_widgets)
        if (auto* const orientation = qobject_cast<OrientationOperationsWidget*>(tool))
            orientation->setIsGeoReference(checked);
    updatePositionFromDialogSlot();
}

// An absolute edit is copied into the position fields and applied from there. In relative mode the
// copy is skipped, since it would overwrite the prism offset those fields hold.
void StationEditor::onLatLonEdited()
{
    if (!isInRelativeMode())
    {
        Vector<3, double> const lat_lon = ui->lat_long_widget->getPoint();
        // The latitude and longitude as they were shown: the position stays where it is.
        if (SamePoint(lat_lon, m_shown_lat_lon))
            return;
        // Only the first two coordinates come from the latitude and longitude widget; the height
        // stays as the position fields have it. Both widgets use the same point coordinates, as
        // updateComputedPosition fills them alike.
        Vector<3, double> point = ui->position_widget->getPoint();
        point[0] = lat_lon[0];
        point[1] = lat_lon[1];
        ui->position_widget->setPoint(point);
    }
    updatePositionFromDialogSlot();
}

void StationEditor::onLabelEdited()
{
    changeTarget([this](Model const& model)
                 { PointMeasureModel(model).setLabel(ui->station_name_line_edit->getValue()); });
}

// The first tool sits directly in the group, whose title it supplies. The second brings in tabs
// and moves the first one there; later tools just add a tab.
void StationEditor::addStationToolWidget(QWidget* widget)
{
    ui->position_widget->setNumberOfLines(3);
    int const m = style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, nullptr);
    auto const margins = [m](QWidget* tool)
    {
        if (tool->layout() != nullptr)
            tool->layout()->setContentsMargins(m, m, m, m);
    };
    if (m_tool_widgets.size() == 0)
    {
        ui->station_group_layout->addWidget(widget);
        ui->stations_group->setTitle(widget->windowTitle());
    }
    else
    {
        if (m_tool_tabs == nullptr)
        {
            // Only empties the layout: the earlier tool is put into a tab right below, so it has
            // to survive this call.
            QTTools::ClearLayout(ui->station_group_layout, false);
            m_tool_tabs = new QCustomTabWidget(nullptr);
            for (QWidget* earlier : m_tool_widgets)
            {
                margins(earlier);
                m_tool_tabs->addTab(earlier);
            }
            ui->station_group_layout->addWidget(m_tool_tabs);
            ui->stations_group->setTitle(QString());
        }
        margins(widget);
        m_tool_tabs->addTab(widget);
    }
    // Recorded last, because the code above uses the list as the tools already placed: its size
    // picks the layout and its entries are moved into the tabs.
    m_tool_widgets.add(widget);
    ui->stations_group->show();
    ui->stations_group->updateGeometry();
    updateGeometry();
}

// --- Relative placement --------------------------------------------------------------------------------------

void StationEditor::setupRelativePosition()
{
    ui->relative_box->show();
    ModelChooserCombo* const combo = ui->reference_combo;
    combo->setAllowNew(true, _t("None"));
    Buffer<UUID> excluded;
    // The station itself is left out of the choice, so it cannot become its own reference. Longer
    // loops are caught in updateFromReferenceCombo.
    excluded.add(target()->id());
    combo->setExclusionList(excluded);
    combo->setManager(target()->manager());
    combo->setModelType(StationModel::TypeName());
    connect(combo, &QCustomComboBox::edited, this, &StationEditor::updateFromReferenceCombo, Qt::UniqueConnection);

    ui->relative_heading_edit->setup<double>(_t("Relative Heading"));
    ui->relative_heading_edit->setUnitType(UnitCategory::ORIENTATION, 2);
    connect(ui->relative_heading_edit, &QCustomLineEdit::editingFinishedSignal, this,
            &StationEditor::updateRelativePositionFromDialog, Qt::UniqueConnection);
    ui->relative_incline_edit->setup<double>(_t("Relative Incline"));
    ui->relative_incline_edit->setUnitType(UnitCategory::ORIENTATION, 1);
    connect(ui->relative_incline_edit, &QCustomLineEdit::editingFinishedSignal, this,
            &StationEditor::updateRelativePositionFromDialog, Qt::UniqueConnection);
    ui->relative_distance_edit->setup<double>(_t("Relative Distance"));
    ui->relative_distance_edit->setUnitType(UnitCategory::DISTANCE, 255);
    // The distance has a slot of its own, which changes only the stored distance, while heading
    // and incline go through the full update.
    connect(ui->relative_distance_edit, &QCustomLineEdit::editingFinishedSignal, this,
            &StationEditor::onRelativeDistanceEdited, Qt::UniqueConnection);
}

// Stores the new distance and places the station again from the reference, leaving the stored
// angles as they are.
void StationEditor::onRelativeDistanceEdited()
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return;
    WLock const lock = objects->writeLock();
    LocationOperations const lo(objects->model(target()->id(), false));
    // In internal units, as the other relative fields, whatever unit the field shows.
    lo.setReferenceDistance(ui->relative_distance_edit->getUnitValue(true));
    lo.updateLocation(objects);
}

// Shows the stored placement: reference, distance, angles and prism offset for a relative station,
// the world position for an absolute one. It leaves at once when relative placement is not
// offered.
void StationEditor::updateRelativePosition()
{
    if (!ui->relative_box->isVisibleTo(this))
        return;
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return;
    bool relative = false;
    UUID reference;
    double distance = StationNaN;
    Vector<3, Angle<double>> angles;
    Vector<3, double> prism;
    {
        // The values are copied in one go under the read lock, and the widgets are filled after it
        // is released.
        RLock const lock = objects->readLock();
        LocationOperations const lo(objects->model(target()->id(), false));
        relative = lo.locationType() == LocationOperations::RELATIVE_LOCATION;
        reference = lo.referenceID();
        distance = lo.relativeDistance();
        angles = lo.relativeAngle();
        prism = lo.activePrismOffset();
    }
    if (relative)
    {
        ui->reference_combo->setCurrentSelection(reference);
        ui->relative_distance_edit->setUnitValue(distance);
        ui->relative_heading_edit->setUnitValue(angles[2].value());
        ui->relative_incline_edit->setUnitValue(angles[1].value());
        // In relative mode these fields show the prism offset, and
        // updateRelativePositionFromDialog reads them back as such.
        ui->position_widget->setPoint(prism);
    }
    else
    {
        ui->reference_combo->setToNew();
        updateComputedPosition();
    }
    // Comes after the combo has been set, since the visibility depends on its selection.
    updateLatLonVisible();
}

// Acts on a newly chosen reference. A circular choice is refused, existing relative values lead to
// a question, a station without them is measured where it stands, and "None" makes it absolute.
void StationEditor::updateFromReferenceCombo()
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return;
    UUID const reference = ui->reference_combo->selectedID();
    // An empty id means "None" was chosen.
    bool const valid = reference != UUID();
    Model station, reference_model;
    {
        RLock const lock = objects->readLock();
        station = objects->model(target()->id(), false);
        reference_model = valid ? objects->model(reference, false) : Model();
    }
    if (valid)
    {
        bool circular = false;
        String station_name, reference_name;
        {
            RLock const lock = objects->readLock();
            // Asks whether the reference already depends on this station. If A is placed relative
            // to B, choosing A as the reference of B would leave neither with a fixed position.
            circular = LocationOperations::HasDependency(reference_model, station, objects);
            station_name = station.displayName();
            reference_name = reference_model.displayName();
        }
        if (circular)
        {
            TranslatedString message = _td("station_circular_dependency_message",
                                           "A circular dependency was found between [station_a] and [station_b]. "
                                           "Dependency not applied");
            message.replace("[station_a]", station_name);
            message.replace("[station_b]", reference_name);
            QTErrorDialog::CreateErrorDialog(Exception(_t("Circular Dependency Detected"), message, false), nullptr);
            RLock const lock = objects->readLock();
            // Nothing has been written yet, so reading the model again puts the combo back to the
            // former reference.
            updateRelativePosition();
            return;
        }
    }

    bool const show_lat_lon = CoordinateOptions::allow_gnss_readings.value.get() &&
                              ui->lat_long_widget->isLatLonValid() &&
                              (!ui->relative_box->isVisibleTo(this) || ui->reference_combo->isNewSelected());
    ResizeVisibleAnimation::run(ui->lat_long_widget, show_lat_lon, true, -1, 0);

    ui->relative_distance_edit->setEnabled(valid);
    ui->relative_heading_edit->setEnabled(valid);
    ui->relative_incline_edit->setEnabled(valid);

    // A distance in the field means there is relative information worth keeping, and it may
    // contradict the present coordinates. The user has to choose which of the two holds.
    if (valid && !std::isnan(ui->relative_distance_edit->getUnitValue(true)))
    {
        QPointer<StationEditor> const self(this);
        Buffer<TranslatedString> answers;
        answers.add(_t("Keep Coordinates"));
        answers.add(_t("Keep Relative Info"));
        answers.add(_t("Cancel"));
        QTTools::ShowMessageBox(
            _t("Keep Coordinates or Relative Info"),
            _t("Would you like to preserve the current coordinates or the current relative information?"), answers,
            [self, reference](TranslatedString answer, PopupInfo)
            {
                // The pane may have closed while the question was open: then the answer changes nothing.
                if (self)
                    self->answerReferencePrompt(reference, answer);
            },
            PopupInfo(ui->reference_combo));
        // Nothing is written until the answer arrives; answerReferencePrompt then finishes the
        // work.
        return;
    }

    clearReferenceInformation();
    if (valid)
    {
        {
            // The read lock has its own block, so it is released before
            // updateRelativePositionFromDialog takes the write lock. The position fields switch
            // from world position to prism offset here.
            RLock const lock = objects->readLock();
            ui->position_widget->setPoint(LocationOperations(station).activePrismOffset());
        }
        updateRelativePositionFromDialog();
    }
    else
    {
        {
            // The type is changed before the fields are refilled below, and the station is stamped
            // under the same lock.
            WLock const lock = objects->writeLock();
            LocationOperations(station).setLocationType(LocationOperations::ABSOLUTE_LOCATION);
            station.updateModifiedTime(Time::SystemTime());
        }
        updateComputedPosition();
        updateRelativePositionFromDialog();
    }
}

// Completes the choice of a reference after the question. The models are looked up again by id,
// because either may have been deleted while it was open.
void StationEditor::answerReferencePrompt(UUID const& reference, TranslatedString const& answer)
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return;
    bool reference_gone = false;
    {
        RLock const lock = objects->readLock();
        if (!objects->model(target()->id(), false).isValid())
            return;
        reference_gone = !objects->model(reference, false).isValid();
    }
    // Answers are recognised by their translated text, so the words here must match those offered
    // in updateFromReferenceCombo. Cancel, or a reference that is gone, puts the fields back to
    // the stored state.
    if (reference_gone || !(answer == _t("Keep Coordinates") || answer == _t("Keep Relative Info")))
    {
        updateValues();
        return;
    }
    // Selected again because a refresh while the question was open may have put the stored
    // reference back into the combo.
    ui->reference_combo->setCurrentSelection(reference);
    if (answer == _t("Keep Coordinates"))
    {
        updateComputedPosition();
        // With the relative fields empty, the update below computes them from the present
        // coordinates, so the station stays where it is.
        clearReferenceInformation();
    }
    else
    {
        // Here distance and angles stay in their fields. The position fields must hold the prism
        // offset, because the update below stores what they contain as that offset.
        RLock const lock = objects->readLock();
        ui->position_widget->setPoint(LocationOperations(objects->model(target()->id(), false)).activePrismOffset());
    }
    updateRelativePositionFromDialog();
}

// Places the station relative to the chosen reference, working in one of two directions: complete
// fields are taken as typed, while any missing one makes all of them be measured from the present
// positions. It does nothing when "None" is selected.
void StationEditor::updateRelativePositionFromDialog()
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return;
    WLock const lock = objects->writeLock();
    UUID const reference = ui->reference_combo->selectedID();
    if (reference == UUID())
        return;
    Model const station = objects->model(target()->id(), false);
    if (!station.isValid())
        return;
    LocationOperations const lo(station);
    Model const reference_model = objects->model(reference, false);
    // The order is fixed: index 1 is the incline and index 2 the heading, as
    // updateRelativePosition reads them. Index 0 has no field and starts at zero.
    Vector<3, Angle<double>> angles(Angle<double>(0.0), Angle<double>(ui->relative_incline_edit->getUnitValue(true)),
                                    Angle<double>(ui->relative_heading_edit->getUnitValue(true)));
    double distance = ui->relative_distance_edit->getUnitValue(true);
    if (!std::isnan(distance) && !std::isnan(angles[0].value()) && !std::isnan(angles[1].value()) &&
        !std::isnan(angles[2].value()))
        lo.setPrismOffset(ui->position_widget->getPoint(), true);
    else
    {
        // Measured from the reference's position to the station's position less its prism offset (none
        // without an active prism, as the placement itself counts it).
        Vector<3, double> prism = lo.activePrismOffset();
        // Without this, a missing offset would turn the difference, and with it the angles and
        // distance, into not-a-number.
        if (HasNaN(prism))
            prism = Vector<3, double>(0.0, 0.0, 0.0);
        Matrix<double, 4, 4> const reference_frame = reference_model.getCompleteTransform();
        Vector<3, double> const d =
            station.getCompleteTransform().translation() - prism - reference_frame.translation();
        // The direction in the horizontal plane, counted from the x axis towards y: d = (0, 10, 0)
        // gives pi / 2, or 16384 units.
        angles[2] = Angle<double>(std::atan2(d[1], d[0]) * StationUnitsPerRadian);
        Vector<3, double> scale, translation;
        Vector<3, Angle<double>> reference_angles;
        reference_frame.decompose(scale, reference_angles, translation);
        for (unsigned i = 0; i < 3; ++i)
            angles[i] = Angle<double>(angles[i].value() + reference_angles[i].value());
        ui->relative_heading_edit->setUnitValue(angles[2].value());
        // The slope of d against the horizontal plane: d = (3, 4, 5) has a horizontal length of 5,
        // so atan2(5, 5) gives 8192 units, an eighth of a turn. A negative d[2] gives a negative
        // incline.
        angles[1] = Angle<double>(std::atan2(d[2], std::sqrt(d[0] * d[0] + d[1] * d[1])) * StationUnitsPerRadian);
        ui->relative_incline_edit->setUnitValue(angles[1].value());
        // The straight-line length, height included: d = (3, 4, 12) gives 13, not the horizontal
        // 5.
        distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        ui->relative_distance_edit->setUnitValue(distance);
    }
    // Reference, angles and distance are stored together before the placement runs, since
    // updateLocation works from the stored values and not from the fields.
    lo.setReferenceObject(reference_model, angles, distance, true);
    // Relative before the placement runs: the placement moves relative stations only, so a station made
    // relative just now lands on its typed place too.
    lo.setLocationType(LocationOperations::RELATIVE_LOCATION);
    lo.updateLocation(objects);
    station.updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
