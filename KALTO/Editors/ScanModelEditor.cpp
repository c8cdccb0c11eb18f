/*
 * Binds a pane of Qt fields to one scan in a managed scene. setupEditor wires the fields and ends
 * in updateValues, which copies the scan's state under the read lock and fills the fields after
 * releasing it. Location, depth and orientation edits meet in postScanTransform, which posts the
 * new transform within the parent; drift and ring edits post their own commands, while calibration
 * is written in place. The location and orientation are remembered as the fields read them back,
 * so that the handlers can tell a real change from a mere confirmation.
 */
#include "KALTO/Editors/ScanModelEditor.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectPaneTable.h"
#include "KALTO/Properties/DesignObjectStringWidget.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Design/Survey/Scan.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomToolBox.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"

#include "ui_ScanModelEditorUI.h"

#include <cmath>

namespace KALTO
{
namespace
{
// Constructing the one static instance below fills the table's scan slot while the program's
// statics are initialised, so no other code here has to register the pane. The factory ignores the
// dialog and creates the editor without a parent.
struct ScanPaneRegistrar
{
    ScanPaneRegistrar()
    {
        DesignObjectPaneTable::Fill(DesignObjectPaneTable::Get().scan_editor,
                                    DesignObjectPaneTable::EditorSlot(
                                        [](DesignObjectDialog&, DynamicPointer<QTDesignObject> const& target) -> Editor*
                                        { return new ScanModelEditor(target, nullptr); }));
    }
};
ScanPaneRegistrar const scan_pane_registrar;

// Half a turn in angle units: 16384 units are 90 degrees.
constexpr double HalfTurn = 32768.0;
// One tolerance per component, used both for world coordinates and for angle units.
constexpr double NoChange = 0.0001;
// Design property numbers. The start time is read from the scan itself; the three ring numbers are
// set on the ring objects through commands.
constexpr unsigned ScanStartTime = 8;
constexpr unsigned RingShown = 15;
constexpr unsigned RingLabelShown = 16;
constexpr unsigned RingHidden = 27;

QString ScanQString(String const& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}

/// The target as a scan, an empty one when the lookup has none; the caller holds a lock.
Scan ScanOf(DynamicPointer<QTDesignObject> const& target)
{
    if (target.isNull() || target->manager() == nullptr)
        return Scan();
    DesignObject const object = target->manager()->object(target->id());
    return object.isValid() ? Scan(Model(object)) : Scan();
}

/// The deployment the scan hangs in; empty when its parent is none.
Deployment DeploymentOf(Scan const& scan)
{
    Model const parent = scan.getParent();
    return parent.isValid() && parent.isOfType(Deployment::TypeName()) ? Deployment(parent) : Deployment();
}


// Gives the raw angle units, the same scale in which the orientation field is filled and read.
Vector<3, double> AngleUnits(Matrix<double, 4, 4> const& m)
{
    Vector<3, Angle<double>> const angles = m.toAngles();
    return Vector<3, double>(angles[0].value(), angles[1].value(), angles[2].value());
}

// The negated comparison makes NaN count as a change, which the NaN starting values of the shown
// members rely on.
bool Unchanged(Vector<3, double> const& a, Vector<3, double> const& b)
{
    for (unsigned i = 0; i < 3; ++i)
    {
        if (!(std::fabs(a[i] - b[i]) < NoChange))
            return false;
    }
    return true;
}

// Tests all 16 elements, since a single NaN or infinity would spoil the posted transform.
bool Finite(Matrix<double, 4, 4> const& m)
{
    for (unsigned i = 0; i < 16; ++i)
    {
        if (!std::isfinite(m[i]))
            return false;
    }
    return true;
}

/// The difference a - b in degrees, taken the short way.
double ShortDifference(double a, double b)
{
    // fmod leaves a value strictly between -360 and 360, so one correction is enough. For 170 and
    // -170 the remainder is 340, which becomes -20.
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0)
        d -= 360.0;
    else if (d < -180.0)
        d += 360.0;
    return d;
}
} // namespace

// Both shown vectors start as NaN, which compares equal to nothing. They keep that value until
// updateValues finds a valid scan and stores what the fields read back.
ScanModelEditor::ScanModelEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, parent), ui(std::make_unique<Ui_ScanModelEditorUI>()),
      m_shown_location(Vector<3, double>::Filled(std::nan(""))),
      m_shown_orientation(Vector<3, double>::Filled(std::nan("")))
{
    setupEditor();
}

ScanModelEditor::~ScanModelEditor() = default;

// Units, validators and titles are set before the closing updateValues call puts numbers into the
// fields. The kind, start time and duration are filled here and are not refreshed by updateValues.
void ScanModelEditor::setupEditor()
{
    ui->setupUi(this);
    setWindowTitle(ScanQString(_t("Scan").translation()));
    ui->name_edit->setTarget(target());
    ui->name_edit->setDesignProperty(DesignObject::DesignProperty(5));
    ui->location_widget->setUnitToApplicationSpatialUnit();
    ui->location_widget->setNumberOfLines(3);

    ui->deployment_depth->setup<double>(_t("Deployment Depth"));
    ui->deployment_depth->setUnitType(UnitCategory::DISTANCE, 255);
    // Read in the field's unit, so that its limits (0 to the deployment's length) hold.
    ui->deployment_depth->customValidator()->mode = QCustomValidator::e_unit_value;
    ui->deployment_depth->customValidator()->setRegex(String());
    ui->deployment_depth->customValidator()->minimum = 0.0;
    connect(ui->deployment_depth, &QCustomLineEdit::editingFinishedSignal, this, [this]() { depthEdited(); });
    connect(ui->location_widget, &PointWidget::editingFinished, this,
            [this]()
            {
                // Compared with the shown value and not with the scan's exact location, because
                // the field may show fewer decimals than the scan holds.
                Vector<3, double> const typed = ui->location_widget->getPoint();
                if (!Unchanged(typed, m_shown_location))
                    setScanLocation(typed);
            });

    ui->orientation_correction->setUnitToApplicationAngleUnit();
    ui->orientation_widget->setUnitToApplicationOrientationUnit();
    ui->orientation_widget->setNumberOfLines(3);
    connect(ui->orientation_widget, &PointWidget::editingFinished, this, [this]() { orientationEdited(); });

    struct Field
    {
        QCustomLineEdit* edit;
        char const* title;
        UnitCategory category;
    };
    // One table drives setup and wiring; all six fields end in the same slot, which writes the
    // whole calibration record at once.
    Field const fields[] = {
        {ui->beam_angle, "Beam Angle", UnitCategory::ANGLE},
        {ui->head_tilt, "Head Tilt", UnitCategory::ANGLE},
        {ui->laser_tilt, "Laser Tilt", UnitCategory::ANGLE},
        {ui->head_offset, "Head Offset", UnitCategory::DISTANCE},
        {ui->lens_offset, "Lens Offset", UnitCategory::DISTANCE},
        {ui->emitter_offset, "Emitter Offset", UnitCategory::DISTANCE},
    };
    for (Field const& field : fields)
    {
        field.edit->setup(_t(field.title), field.category, 255);
        if (field.edit == ui->emitter_offset)
            connect(field.edit, &QLineEdit::editingFinished, this, &ScanModelEditor::updateCalibrationFromUI);
        else
            connect(field.edit, &QCustomLineEdit::editingFinishedSignal, this,
                    &ScanModelEditor::updateCalibrationFromUI);
    }

    ui->show_calibration_rings->setup(_t("Show Alignment Rings"), String(),
                                      [this](Button* button) { ringsClicked(button); });
    ui->show_calibration_rings->setCheckable(true);
    ui->show_calibration_rings->setButtonState(Button::e_text_beside_icon_flat);

    bool has_rings = false;
    if (!target().isNull() && target()->manager() != nullptr)
    {
        // ScanOf needs the lock held by its caller, and the scan is read until the end of this
        // block.
        auto const lock = target()->manager()->readLock();
        Scan const scan = ScanOf(target());
        if (scan.isValid())
        {
            String mode;
            StringStream<ScanMode>::toString(scan.scanMode(), mode);
            ui->scan_type->setText(ScanQString(mode.formatAsTitleString()));
            Time const start = scan.getProperty<Time>(ScanStartTime);
            ui->scan_time->setText(ScanQString(start.toString(true, "YY-MM-DD HH:mm")));
            ui->scan_duration->setText(ScanQString(scan.scanDuration().getTimeString("mmm:ss")));
            has_rings = scan.hasCalibrationRing(0) || scan.hasCalibrationRing(1);
        }
    }
    // Stays hidden unless the scan has at least one of the two rings, and so also when there is no
    // valid scan.
    ui->orientation_correction->setVisible(has_rings);
    connect(ui->orientation_correction, &PointWidget::editingFinished, this, [this]() { driftEdited(); });

    if (InterfaceOrientationController* const controller = orientationController())
    {
        controller->run(ui->main_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
        controller->run(ui->orientation_correction, 2, 3);
    }
    updateValues();
}

// Works in degrees only for the comparison and returns angle units. Both the first and the third
// angle must be at least 90 degrees away; a large difference in just one leaves the triple as it
// is. With (170, 10, 170) degrees against a shown (0, 0, 0), both differ by 170 and the result is
// (-10, 170, -10).
Vector<3, double> ScanModelEditor::AdjustedAngles(Vector<3, double> const& angles, Vector<3, double> const& shown)
{
    auto const degrees = [](double units) { return units * 180.0 / HalfTurn; };
    double const first = std::fabs(ShortDifference(degrees(angles[0]), degrees(shown[0])));
    double const third = std::fabs(ShortDifference(degrees(angles[2]), degrees(shown[2])));
    // Written as a negation so that a NaN difference returns the angles unchanged.
    if (!(first >= 90.0 && third >= 90.0))
        return angles;
    // The same rotation by the other triple: a half turn less about x and z, the y turn mirrored.
    Vector<3, double> other = angles;
    other[0] -= HalfTurn;
    other[2] -= HalfTurn;
    // The sign follows the second angle, which keeps the result within half a turn: 10 degrees
    // becomes 170, and -10 becomes -170.
    other[1] = (angles[1] < 0.0 ? -HalfTurn : HalfTurn) - angles[1];
    return other;
}

// Without a managed target or a valid scan it returns early and leaves the fields and the shown
// values as they were.
void ScanModelEditor::updateValues()
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    // Plain copies of everything the fields need, so that no widget is touched while the scene is
    // locked.
    Vector<3, double> location;
    Vector<3, double> orientation;
    Vector<3, double> drift;
    Scan::ScanCalibration calibration;
    bool in_deployment = false;
    double length = 0.0;
    double depth = 0.0;
    {
        auto const lock = target()->manager()->readLock();
        Scan const scan = ScanOf(target());
        if (!scan.isValid())
            return;
        Matrix<double, 4, 4> const complete = scan.getCompleteTransform();
        location = complete.translation();
        orientation = AngleUnits(complete);
        Vector<3, Angle<double>> const offset = scan.angleCalibrationOffset();
        drift = Vector<3, double>(offset[0].value(), offset[1].value(), offset[2].value());
        calibration = scan.getCalibration();
        Deployment const deployment = DeploymentOf(scan);
        if (deployment.isValid())
        {
            in_deployment = true;
            length = deployment.deploymentLength();
            // The scan's own transform is relative to its parent, here the deployment, so its
            // translation can be looked up along the deployment directly.
            depth = deployment.locationAt(scan.getTransform().translation()).length;
        }
    }
    ui->location_widget->setPoint(location);
    // What the fields read back (their shown decimals): a confirmation left unchanged compares equal.
    m_shown_location = ui->location_widget->getPoint();
    // The field still holds the previous angles when getPoint is evaluated, which is what the new
    // triple is matched against. Reading them after setPoint would compare the angles with
    // themselves.
    ui->orientation_widget->setPoint(AdjustedAngles(orientation, ui->orientation_widget->getPoint()));
    m_shown_orientation = ui->orientation_widget->getPoint();
    ui->orientation_correction->setPoint(drift);
    ui->head_offset->setUnitValue(calibration.head_offset);
    ui->emitter_offset->setUnitValue(calibration.emitter_offset);
    ui->lens_offset->setUnitValue(calibration.lens_offset);
    ui->beam_angle->setUnitValue(calibration.beam_angle);
    ui->head_tilt->setUnitValue(calibration.head_tilt);
    ui->laser_tilt->setUnitValue(calibration.laser_tilt);
    if (in_deployment)
    {
        // The limit follows the current deployment's length and is set before the depth that it
        // has to admit.
        ui->deployment_depth->customValidator()->maximum = length;
        ui->deployment_depth->setUnitValue(depth);
        ui->deployment_depth->setEnabled(true);
    }
    else
    {
        // Outside a deployment there is no depth to edit, so the field shows a text in place of a
        // number and is disabled.
        ui->deployment_depth->setValue(ScanQString(_t("N/A").translation()).toUtf8().constData());
        ui->deployment_depth->setEnabled(false);
    }
}

void ScanModelEditor::updateCalibrationFromUI()
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    QTModelManager* const manager = target()->manager();
    // One write lock covers reading the record, changing it and storing it, so no other holder of
    // the lock can alter the calibration in between.
    auto const lock = manager->writeLock();
    Scan const scan = ScanOf(target());
    if (!scan.isValid())
        return;
    // Starts from the stored record so that anything in it besides the six fields below is carried
    // over.
    Scan::ScanCalibration record = scan.getCalibration();
    record.head_offset = ui->head_offset->getUnitValue(true);
    record.emitter_offset = ui->emitter_offset->getUnitValue(true);
    record.lens_offset = ui->lens_offset->getUnitValue(true);
    record.beam_angle = ui->beam_angle->getUnitValue(true);
    record.head_tilt = ui->head_tilt->getUnitValue(true);
    record.laser_tilt = ui->laser_tilt->getUnitValue(true);
    scan.setCalibration(record, manager->lockPtr());
}

// Compares against the scan's current world location and not the shown one, because depthEdited
// also comes through here with a computed point.
void ScanModelEditor::setScanLocation(Vector<3, double> const& location)
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    postScanTransform(
        [&location](Scan const& scan, Matrix<double, 4, 4> const& complete) -> std::optional<Matrix<double, 4, 4>>
        {
            Vector<3, double> const current = complete.translation();
            if (Unchanged(current, location))
                return std::nullopt;
            // The move is applied in world space after the complete transform, then the parent's
            // inverse brings the result back into the parent's frame. With the parent at x = 10
            // and the scan at x = 5 within it, the world x is 15; a wanted 20 gives a move of 5
            // and a new local x of 10.
            Matrix<double, 4, 4> const move = Matrix<double, 4, 4>::Translation(location - current);
            return scan.getParentTransform().invert() * move * complete;
        });
}

// Turns a depth into a world point and leaves the rest to setScanLocation. A depth that is not
// finite, or a scan outside a deployment, changes nothing.
void ScanModelEditor::depthEdited()
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    double const depth = ui->deployment_depth->getUnitValue(true);
    if (!std::isfinite(depth))
        return;
    // Declared outside the block so that the read lock is released before setScanLocation, which
    // takes the lock again through postScanTransform.
    Vector<3, double> world;
    {
        auto const lock = target()->manager()->readLock();
        Deployment const deployment = DeploymentOf(ScanOf(target()));
        if (!deployment.isValid())
            return;
        // The point is in the deployment's own frame, so the deployment's complete transform
        // carries it into the world.
        Vector<3, double> const p = deployment.pointAtLength(depth);
        Vertex<3, double> const moved = deployment.getCompleteTransform() * Vertex<3, double>(p[0], p[1], p[2]);
        world = Vector<3, double>(moved[0], moved[1], moved[2]);
    }
    setScanLocation(world);
}

// Compares with the angles as shown, which may be the alternative triple from AdjustedAngles;
// comparing with the scan's own triple could report a change where the rotation is the same.
void ScanModelEditor::orientationEdited()
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    Vector<3, double> const typed = ui->orientation_widget->getPoint();
    if (Unchanged(typed, m_shown_orientation))
        return;
    postScanTransform(
        [&typed](Scan const& scan, Matrix<double, 4, 4> const& complete) -> std::optional<Matrix<double, 4, 4>>
        {
            Vector<3, Angle<double>> const angles{Angle<double>(typed[0]), Angle<double>(typed[1]),
                                                  Angle<double>(typed[2])};
            // Only the rotation is replaced: the world translation and scale are taken from the
            // current complete transform.
            Matrix<double, 4, 4> const wanted =
                Matrix<double, 4, 4>::compose(complete.translation(), angles, complete.scaleVector());
            return scan.getParentTransform().invert() * wanted;
        });
}

void ScanModelEditor::postScanTransform(
    std::function<std::optional<Matrix<double, 4, 4>>(Scan const&, Matrix<double, 4, 4> const&)> const& placed)
{
    // The result outlives the locked block, so both the posting and the refresh below run without
    // the read lock; updateValues takes that lock itself.
    Matrix<double, 4, 4> transform;
    {
        auto const lock = target()->manager()->readLock();
        Scan const scan = ScanOf(target());
        if (!scan.isValid())
            return;
        std::optional<Matrix<double, 4, 4>> const result = placed(scan, scan.getCompleteTransform());
        if (!result)
            return;
        transform = *result;
    }
    // Inverting a singular parent leaves values that are not finite. Refreshing the fields then
    // replaces the typed value with the scan's real placement.
    if (!Finite(transform))
    {
        updateValues();
        return;
    }
    target()->postCommand(ManagedDesignCommand::SetTransform(transform));
}

void ScanModelEditor::driftEdited()
{
    if (target().isNull())
        return;
    // Only the first component is used as the drift angle; the other two do not reach the command.
    double const angle = ui->orientation_correction->getPoint()[0];
    if (!std::isfinite(angle))
        return;
    target()->postCommand(
        ManagedDesignCommand::CalibrateScan(Angle<double>(angle), false, InterpolationValues::LINEAR));
}

// Posts three separate commands, one for each property, because a command carries a single
// property and value for all its targets.
void ScanModelEditor::ringsClicked(Button* button)
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    QTModelManager* const manager = target()->manager();
    bool const on = button->isChecked();
    struct Change
    {
        unsigned property;
        bool value;
    };
    // The third property has the opposite sense: switching on sends true, true and false,
    // switching off sends false, false and true.
    Change const changes[] = {{RingShown, on}, {RingLabelShown, on}, {RingHidden, !on}};
    for (Change const& change : changes)
    {
        String value;
        StringStream<bool>::toString(change.value, value);
        auto* const command = new ManagedDesignCommand(DesignObject::DesignProperty(change.property), value);
        {
            // The lock covers only the collecting of ring ids and ends before the command is
            // posted.
            auto const lock = manager->readLock();
            Scan const scan = ScanOf(target());
            for (std::uint32_t ring = 0; ring < 2; ++ring)
            {
                // Each ring is tested by itself, so a scan with only the second ring yields one
                // target.
                if (scan.isValid() && scan.hasCalibrationRing(ring))
                    command->target_ids.add(scan.calibrationRing(ring).uuid());
            }
        }
        manager->postCommand(DynamicPointer<DesignCommand>(command));
    }
}
} // namespace KALTO
