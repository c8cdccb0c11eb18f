/*
 * Runs line-of-sight calculations for a pane on worker threads, so the user interface stays
 * responsive. A press disables the action buttons, copies the inputs into a request member and
 * starts the worker; when it has finished it posts onCalculationDone to the pane, which joins the
 * thread and enables the buttons again. The worker reuses a station's last line of sight or makes
 * a new one, calculates it, and registers a new one with the lookup only afterwards. Scene locks
 * are taken in short stretches around lookups and changes, and the functions here hold none while
 * calling createLineOfSite.
 */
#include "KALTO/Editors/LineOfSightEditor.h"

#include "Base/Logging/LogManager.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/BasicThread.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Cameras/CameraAnimation.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_LineOfSightEditorUI.h"

#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
TranslatedString LineOfSightText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

/// The line of sight of the object: the object itself when it is one, else its last line-of-sight child.
/// Reads the scene under the lookup's read lock.
LineOfSight FindLineOfSightOf(DesignObjectLookup* lookup, UUID const& id)
{
    // Callers pass targetManager() straight in, so a pane without a manager ends here with an
    // invalid result.
    if (lookup == nullptr)
        return LineOfSight();
    RLock const lock = lookup->readLock();
    Model const model = lookup->model(id, false);
    if (!model.isValid())
        return LineOfSight();
    if (model.isOfType(LineOfSight::TypeName()))
        return LineOfSight(model);
    // With several such children the last one counts: of three, the third is returned. The size is
    // tested first because an empty buffer has no last element.
    ModelBuffer const children = model.getChildrenByType(LineOfSight::TypeName());
    if (children.size() > 0)
        return LineOfSight(children.last());
    return LineOfSight();
}

/// A new line-of-sight child of the model, made under the lookup's write lock; invalid when the model is not in
/// the scene. It is handed to the lookup once calculated (HandOverLineOfSight).
LineOfSight CreateLineOfSightUnder(DesignObjectLookup* lookup, UUID const& id)
{
    // Unlike FindLineOfSightOf this does not test the lookup for null; the caller has to do so.
    // The lock is released on return, so the calculation that follows can run without it.
    WLock const lock = lookup->writeLock();
    Model const parent = lookup->model(id, false);
    if (!parent.isValid())
        return LineOfSight();
    Model const child = parent.createChild();
    if (!child.isValid())
        return LineOfSight();
    return LineOfSight(child);
}

/// Registers a new line of sight with the lookup once it holds its points: the views set up what they draw from
/// what a model holds when it is handed to them, and would never draw points that came after.
void HandOverLineOfSight(DesignObjectLookup* lookup, LineOfSight const& los)
{
    // Also covers a failed creation, where the caller still arrives here but has nothing to
    // register.
    if (lookup == nullptr || !los.isValid())
        return;
    WLock const lock = lookup->writeLock();
    lookup->addModel(los);
}

void SetLineOfSightSources(LineOfSightArgs& args, DesignObjectLookup* lookup)
{
    // The lookup and the log belong to the current run, so they are set here and not taken from
    // the fields or from stored arguments. Without a lookup or a log manager the log is null.
    args.lookup = lookup;
    LogManager* logs = lookup == nullptr ? nullptr : lookup->logManager();
    args.log = logs == nullptr ? nullptr : logs->defaultLog();
}

/// A field's angle in integer angle units, truncated toward zero; the fallback for no value.
std::int32_t LineOfSightAngle(QCustomLineEdit const* field, std::int32_t fallback)
{
    double const value = field->getUnitValue(true);
    // Tested before the cast, because converting a NaN, an infinity or a value outside the 32-bit
    // range to an integer is undefined behaviour.
    if (!std::isfinite(value) || value > double(std::numeric_limits<std::int32_t>::max()) ||
        value < double(std::numeric_limits<std::int32_t>::min()))
        return fallback;
    // Truncation drops the fraction in both directions: 100.9 becomes 100 and -2.7 becomes -2.
    return static_cast<std::int32_t>(std::trunc(value));
}

double LineOfSightDistance(QCustomLineEdit const* field, double fallback)
{
    double const value = field->getUnitValue(true);
    // Just NaN counts as no value here; an infinite distance is passed on, whereas
    // LineOfSightAngle replaces infinities as well.
    return std::isnan(value) ? fallback : value;
}
} // namespace

LineOfSightEditor::LineOfSightEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, parent), ui(new Ui_LineOfSightEditorUI)
{
    // Creates the widgets that the ui pointers refer to, so it has to come before the first use of
    // any of them.
    ui->setupUi(this);
    setWindowTitle(QString::fromUtf8(LineOfSightText("Line of Sight").translation().c_str()));

    constexpr auto state = Button::ButtonState(6);
    // The unset id tells cameraToLocation to choose the camera itself.
    ui->camera_to_location->setup(LineOfSightText("Camera to Location"), String(),
                                  [this](Button*) { cameraToLocation(UUID()); });
    ui->camera_to_location->setButtonState(state);
    ui->calculate_all_button->setup(LineOfSightText("Calculate All"), String(),
                                    [this](Button*) { updateAllLineOfSights(); });
    ui->calculate_all_button->setButtonState(state);
    ui->calculate_line_of_site->setup(LineOfSightText("Calculate"), String(),
                                      [this](Button*) { updateLineOfSiteFromDialog(); });
    ui->calculate_line_of_site->setButtonState(state);
    ui->calculate_line_of_site->setDefault(true);
    ui->hide_button->setup(LineOfSightText("Hide"), String(), [this](Button*) { hideLineOfSight(); });
    ui->hide_button->setButtonState(state);
    // Sets the button's first state from the scene: it is enabled if the target already has a
    // visible line of sight.
    updateHideButton();

    ui->max_distance->setup(LineOfSightText("Max LOS Distance"), UnitCategory::DISTANCE, 255);
    ui->max_distance->setUnitValue(200.0);
    ui->min_distance->setup(LineOfSightText("Min LOS Distance"), UnitCategory::DISTANCE, 255);
    ui->min_distance->setUnitValue(3.0);
    ui->horz_fov_min->setup(LineOfSightText("Min Horizontal FOV"), UnitCategory::ANGLE, 255);
    ui->horz_fov_min->setUnitValue(0.0);
    ui->horz_fov_max->setup(LineOfSightText("Max Horizontal FOV"), UnitCategory::ANGLE, 255);
    ui->horz_fov_max->setUnitValue(65536.0);
    ui->vert_fov_min->setup(LineOfSightText("Min Vertical FOV"), UnitCategory::ANGLE, 255);
    ui->vert_fov_min->setUnitValue(0.0);
    ui->vert_fov_max->setup(LineOfSightText("Max Vertical FOV"), UnitCategory::ANGLE, 255);
    ui->vert_fov_max->setUnitValue(32768.0);

    ui->offset_widget->setPoint(Vector<3, double>{0.0, 0.0, 0.0});
    ui->offset_widget->setUnitToApplicationSpatialUnit();
}

// The worker functions capture this pane and read its request members, so both threads have to end
// before the form and the members are destroyed. The stop request precedes the join; otherwise
// closing the pane would wait for Calculate All to go through its remaining stations.
LineOfSightEditor::~LineOfSightEditor()
{
    // A running calculation finishes its current step; its completion then finds no pane and is dropped.
    for (std::unique_ptr<BasicThread>* thread : {&m_single_thread, &m_all_thread})
    {
        if (*thread)
        {
            (*thread)->requestStopThread();
            (*thread)->join();
            thread->reset();
        }
    }
    delete ui;
}

QTModelManager* LineOfSightEditor::targetManager() const
{
    // Null has two causes, no target or a target without a manager, and callers treat them alike.
    return target().isNull() ? nullptr : target()->manager();
}

LineOfSight LineOfSightEditor::lineOfSight() const
{
    if (target().isNull())
        return LineOfSight();
    return FindLineOfSightOf(targetManager(), target()->id());
}

LineOfSightArgs LineOfSightEditor::argsFromFields() const
{
    // Starts with the default arguments, and each distance or angle passes its own default as the
    // fallback, so an unusable field leaves that one value as it was.
    LineOfSightArgs args;
    args.max_distance = LineOfSightDistance(ui->max_distance, args.max_distance);
    args.min_distance = LineOfSightDistance(ui->min_distance, args.min_distance);
    args.min_vertical = LineOfSightAngle(ui->vert_fov_min, args.min_vertical);
    args.max_vertical = LineOfSightAngle(ui->vert_fov_max, args.max_vertical);
    args.min_horizontal = LineOfSightAngle(ui->horz_fov_min, args.min_horizontal);
    args.max_horizontal = LineOfSightAngle(ui->horz_fov_max, args.max_horizontal);
    Vector<3, double> const offset = ui->offset_widget->getPoint();
    args.offset = Vertex<3, double>{offset[0], offset[1], offset[2]};
    return args;
}

void LineOfSightEditor::setBusy(bool busy)
{
    // The completion hands back all three, Hide included: a calculation has made a line of sight to hide.
    ui->calculate_line_of_site->setEnabled(!busy);
    ui->calculate_all_button->setEnabled(!busy);
    ui->hide_button->setEnabled(!busy);
}

void LineOfSightEditor::updateHideButton()
{
    LineOfSight const los = lineOfSight();
    bool visible = false;
    if (los.isValid())
    {
        // Cannot be null here: a valid line of sight is found only through a manager. The lock
        // inside lineOfSight() has already been released, so reading the visibility takes a new
        // one.
        QTModelManager* manager = targetManager();
        RLock const lock = manager->readLock();
        visible = los.isVisible();
    }
    ui->hide_button->setEnabled(visible);
}

void LineOfSightEditor::onCalculationDone(BasicThread* thread)
{
    // The completion is the worker's last step: waiting for its end here is brief, and a press after the
    // buttons come back always finds the worker ready to start again.
    if (thread != nullptr)
        thread->join();
    setBusy(false);
}

void LineOfSightEditor::updateLineOfSiteFromDialog()
{
    setBusy(true);
    // The worker reads this member by reference, so it is filled completely before the start, and
    // the disabled buttons keep another press from changing it during the run.
    m_single_request.manager = targetManager();
    m_single_request.target = target().isNull() ? UUID() : target()->id();
    m_single_request.args = argsFromFields();
    // The thread object is made on the first press and started again on later ones. Its function
    // refers to the request member and not to a copy, so each run sees the inputs of its own
    // press.
    if (!m_single_thread)
    {
        m_single_thread = std::make_unique<BasicThread>(
            String("Line Of Site Calc"), false,
            [this]()
            {
                CalculateOne(m_single_request);
                // Posted and not called directly, because the completion touches widgets and joins
                // this very thread; run on the worker, the join would wait for itself.
                QTTools::postToThread([this]() { onCalculationDone(m_single_thread.get()); }, this);
            });
    }
    m_single_thread->start();
}

void LineOfSightEditor::updateAllLineOfSights()
{
    setBusy(true);
    // The fields are not read for this request: each station is calculated with the arguments of
    // its own line of sight or with the defaults.
    m_all_request.manager = targetManager();
    m_all_request.target = target().isNull() ? UUID() : target()->id();
    if (!m_all_thread)
    {
        m_all_thread = std::make_unique<BasicThread>(String("Line Of Site Calc"), false,
                                                     [this]()
                                                     {
                                                         CalculateAll(m_all_request);
                                                         QTTools::postToThread(
                                                             [this]() { onCalculationDone(m_all_thread.get()); }, this);
                                                     });
    }
    m_all_thread->start();
}

void LineOfSightEditor::CalculateOne(Request const& request)
{
    // A copy, because the request is const and the lookup and log still have to be filled in.
    LineOfSightArgs args = request.args;
    DesignObjectLookup* lookup = request.manager;
    LineOfSight los = FindLineOfSightOf(lookup, request.target);
    SetLineOfSightSources(args, lookup);
    // Recorded before the creation, which makes the line of sight valid and would hide the
    // difference. An existing one must not be registered a second time.
    bool const made = !los.isValid() && lookup != nullptr;
    if (made)
        los = CreateLineOfSightUnder(lookup, request.target);
    los.createLineOfSite(args);
    if (made)
        HandOverLineOfSight(lookup, los);
    // Shows a result that was hidden earlier, so Calculate always asks for a visible line.
    // CalculateStation makes no such call. The scene's lock is handed over, so none is held here.
    if (los.isValid() && lookup != nullptr)
        los.updateDesignVisible(true, lookup->lockPtr());
}

void LineOfSightEditor::CalculateAll(Request const& request)
{
    DesignObjectLookup* lookup = request.manager;
    if (lookup == nullptr)
        return;
    ModelBuffer stations;
    {
        // The stations are collected under the read lock, which is then released, because
        // CalculateStation takes the write lock when it has to add a line of sight. Stations added
        // after this point wait for the next run.
        RLock const lock = lookup->readLock();
        stations = lookup->getModelsByType(StationModel::TypeName());
    }
    for (Model const& station : stations)
    {
        // A closing pane asks the worker to stop: the stations left wait for the next press.
        if (!Thread::CurrentThread().isRunning())
            return;
        CalculateStation(lookup, station);
    }
}

void LineOfSightEditor::CalculateStation(DesignObjectLookup* lookup, Model const& station)
{
    if (lookup == nullptr)
        return;
    LineOfSightArgs args;
    LineOfSight los;
    {
        // Covers just the search for an existing child, and ends before CreateLineOfSightUnder
        // asks for the write lock.
        RLock const lock = lookup->readLock();
        ModelBuffer const children = station.getChildrenByType(LineOfSight::TypeName());
        if (children.size() > 0)
            los = LineOfSight(children.last());
    }
    bool const made = !los.isValid();
    // A station without a line of sight gets a new one with default arguments. A station with two
    // keeps both, and the second is recalculated with the arguments it already holds.
    if (made)
        los = CreateLineOfSightUnder(lookup, station.uuid());
    else
        args = los.currentArgs();
    // Has to follow the assignment from currentArgs(), which replaces the whole structure and
    // would overwrite the lookup and log set here.
    SetLineOfSightSources(args, lookup);
    los.createLineOfSite(args);
    if (made)
        HandOverLineOfSight(lookup, los);
}

void LineOfSightEditor::hideLineOfSight()
{
    LineOfSight const los = lineOfSight();
    if (!los.isValid())
        return;
    // Written under the scene's write lock and stamped, so that the views follow.
    los.updateDesignVisible(false, targetManager()->lockPtr());
}

void LineOfSightEditor::cameraToLocation(UUID const& camera)
{
    // A manager that is not null also proves that there is a target, so target() is used below
    // without another test.
    QTModelManager* manager = targetManager();
    if (manager == nullptr)
        return;
    Vector<3, double> position;
    {
        RLock const lock = manager->readLock();
        Model const model = manager->model(target()->id(), false);
        if (!model.isValid())
            return;
        Matrix<double, 4, 4> const transform = model.getCompleteTransform();
        // Elements 12 to 14 of the flat matrix hold the translation: a station placed at (10, 20,
        // 5) gives exactly that position, and its rotation and scale are ignored.
        position = Vector<3, double>{transform[12], transform[13], transform[14]};
    }
    // Stops before a camera is touched, since a NaN position would carry over into the camera's
    // movement.
    if (std::isnan(position[0]) || std::isnan(position[1]) || std::isnan(position[2]))
        return;

    CameraManager& cameras = manager->cameraManager();
    UUID id = camera;
    // The search applies to the unset id alone; a camera named by the caller is used even if it is
    // hidden or orthographic.
    if (id == UUID())
    {
        bool found = false;
        RLock const lock = manager->readLock();
        for (DynamicPointer<Camera> const& candidate : cameras.userCameras())
        {
            // The null test comes first because the other two use the pointer. Given a hidden, an
            // orthographic and then a visible perspective camera, the third is chosen and the loop
            // ends.
            if (!candidate.isNull() && candidate->isVisible() && !candidate->isOrthographic())
            {
                id = candidate->uuid();
                found = true;
                break;
            }
        }
        if (!found)
            return;
    }
    // The search's read lock has been released by now. The id may still name no camera, so the
    // result is tested before use.
    DynamicPointer<Camera> const chosen = cameras.getCamera(id);
    if (chosen.isNull())
        return;
    CameraAnimation animation;
    animation.position = position;
    chosen->addAnimation(animation, true);
    // A camera may have no mouse controller; it is still moved, and just the change of input mode
    // is left out.
    DynamicPointer<MouseController> const controller = cameras.mouseController(id);
    if (!controller.isNull())
        controller->setInputMode(5);
}
} // namespace KALTO
