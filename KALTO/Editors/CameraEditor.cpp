/*
 * Edits one camera through a form that follows the camera and writes back to it. Changes of angle,
 * orientation and position come in through resource listeners, while the plane limits, name and
 * background are read again when the form is shown. User edits go the other way through slots and
 * listeners that change the camera under the manager's write lock. Signal blockers, the
 * m_refreshing flag and copies that skip equal values work together so that a displayed value does
 * not return as an edit. The light goes one way, from the knob to the camera.
 */
#include "KALTO/Editors/CameraEditor.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "KALTO/Cameras/CameraLocationCombo.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectPaneTable.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_CameraEditorUI.h"

#include <QShowEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace KALTO
{
namespace
{
// Fills the table's camera editor slot from its constructor, so one static object is enough to
// register the factory. The factory finds the camera by the target's id in the target's own
// manager.
struct CameraEditorPaneRegistrar
{
    CameraEditorPaneRegistrar()
    {
        DesignObjectPaneTable::Fill(DesignObjectPaneTable::Get().camera_editor,
                                    DesignObjectPaneTable::EditorSlot(
                                        [](DesignObjectDialog&, DynamicPointer<QTDesignObject> const& target) -> Editor*
                                        {
                                            QTModelManager* const manager = target->manager();
                                            return new CameraEditor(manager, manager->getCamera(target->id()), nullptr);
                                        }));
    }
};
// Constructing this object during static initialisation does the work. Nothing reads it
// afterwards, yet removing it would drop the registration.
CameraEditorPaneRegistrar const camera_editor_pane_registrar;

TranslatedString CameraEditorText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

// Turns one value into a range whose ends are equal: 5 becomes 5 to 5. After an edit,
// showPlaneLimits therefore gets the same number from the minimum, which it shows, and from the
// maximum, which limits the other plane's field.
Bounds<1, double> CameraEditorSingleBounds(double value)
{
    Vertex<1, double> const point{Vector<1, double>(value)};
    return Bounds<1, double>(point, point);
}

// Takes arguments instead of reading members because it runs in the initialiser of the Editor
// base, before m_manager and m_camera are set. Without a manager or a camera the target is null.
DynamicPointer<QTDesignObject> CameraEditorTarget(QTModelManager* manager, DynamicPointer<Camera> const& camera)
{
    if (manager == nullptr || camera.isNull())
        return DynamicPointer<QTDesignObject>();
    return manager->getQTObject(camera->uuid());
}

/// The camera's field of view; without a horizontal angle of its own (not a number), the one it uses, which
/// follows its vertical angle and its window's shape.
Vector<2, double> CameraEditorFieldOfView(Camera const& camera)
{
    Vector<2, double> const own = camera.fieldOfViewResource().get();
    return std::isnan(own[0]) ? camera.getFieldOfView() : own;
}

/// Copies the value into the resource only when it differs (listeners are told of real changes only).
template <class T> void CameraEditorCopy(Resource<T>& resource, T const& value)
{
    if (!(resource.get() == value))
        resource.set(value);
}
} // namespace

CameraEditor::CameraEditor(QTModelManager* manager, DynamicPointer<Camera> const& camera, QWidget*)
    : Editor(CameraEditorTarget(manager, camera), nullptr), m_manager(manager), m_camera(camera),
      m_ui(new Ui_CameraEditorUI())
{
    m_ui->setupUi(this);
    QTIconManager::SetWindowIcon("camera_settings", this);
    setWindowTitle(QString::fromUtf8(CameraEditorText("View Editor").translation().c_str()));
    if (InterfaceOrientationController* const controller = orientationController())
        controller->run(m_ui->main_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);

    OrientationEditor* const orientation = m_ui->orientation_widget;
    // All three dials with their fields; a camera has no size of its own.
    orientation->dial_mask.set(BitFlag(7));
    orientation->rotation_mask.set(BitFlag(7));
    orientation->setSizeMode(0);
    // The dials are filled before the edited signal is connected further down, so the starting
    // values are not taken for user edits.
    showOrientation();
    showPlaneLimits();

    m_ui->horizontal_fov->setup(TranslatedString(Translator::DefaultLabel("horizontal_fov"), "Horizontal FOV"),
                                UnitCategory::ANGLE, 0);
    if (!m_camera.isNull())
    {
        // The listeners capture a plain pointer, which stays usable because the destructor deletes
        // them before it lets go of m_camera.
        Camera const* const cam = m_camera.get();
        // Unlike the orientation and position listeners, this one also updates a hidden form,
        // because updateValues does not refresh the angle on the next show.
        auto* const fov_listener = new QTResourceListener(
            [this, cam]() { m_ui->horizontal_fov->setUnitValue(CameraEditorFieldOfView(*cam)[0]); }, this);
        cam->fieldOfViewResource().addListener(fov_listener);
    }
    connect(m_ui->horizontal_fov, &QCustomLineEdit::editingFinishedSignal, this, &CameraEditor::editFieldOfView);

    if (!m_camera.isNull())
    {
        Camera const* const cam = m_camera.get();
        auto* const rotation_listener = new QTResourceListener(
            [this, cam]()
            {
                // A hidden form skips the change; showEvent catches up through updateValues.
                if (isVisible())
                    CameraEditorCopy(m_ui->orientation_widget->rotation, cam->getOrientation());
            },
            this);
        cam->orientationResource().addListener(rotation_listener);
        auto* const offset_listener = new QTResourceListener(
            [this, cam]()
            {
                if (isVisible())
                    CameraEditorCopy(m_ui->orientation_widget->offset, cam->getPosition());
            },
            this);
        cam->positionResource().addListener(offset_listener);
    }
    auto* const knob_listener = new QTResourceListener([this]() { applyKnob(); }, this);
    m_ui->lighting_position->position.addListener(knob_listener, true);
    m_ui->lighting_position->setBackgroundColor(QColor(132, 179, 213, 255), QColor(0, 0, 0, 255));

    connect(orientation, &OrientationEditor::edited, this, &CameraEditor::updateOrientation);
    connect(m_ui->near_plane, &QDoubleSpinBox::valueChanged, this, &CameraEditor::updateNear);
    connect(m_ui->far_plane, &QDoubleSpinBox::valueChanged, this, &CameraEditor::updateFar);
    connect(m_ui->camera_name_box, &QCustomLineEdit::editedSignal, this, &CameraEditor::updateName);

    m_location_combo = new CameraLocationCombo(m_manager, m_camera, m_ui->perspective_box, true);
    m_ui->perspective_box->setButtonState(Button::ButtonState(1));

    auto* const background_listener = new QTResourceListener([this]() { applyBackground(); }, this);
    m_ui->background_color_chooser->color.addListener(background_listener, true);
}

CameraEditor::~CameraEditor()
{
    // The listeners hold on to the camera's values: they go before the camera reference does.
    qDeleteAll(findChildren<QTResourceListener*>(Qt::FindDirectChildrenOnly));
    m_camera = DynamicPointer<Camera>();
    // Goes last because the listeners' callbacks reach the widgets through m_ui. The struct only
    // holds pointers; the widgets are children of this editor and are deleted by the QWidget
    // destructor.
    delete m_ui;
}

void CameraEditor::showEvent(QShowEvent* event)
{
    Editor::showEvent(event);
    if (isVisible())
        updateValues();
}

void CameraEditor::showOrientation()
{
    if (m_camera.isNull())
        return;
    // Values are copied out under the read lock and shown after it is released, so a listener
    // called by the widget's resources does not run inside this lock.
    Vector<3, double> rotation, offset;
    {
        auto const lock = m_manager->readLock();
        rotation = m_camera->getOrientation();
        offset = m_camera->getPosition();
    }
    CameraEditorCopy(m_ui->orientation_widget->rotation, rotation);
    CameraEditorCopy(m_ui->orientation_widget->offset, offset);
}

void CameraEditor::showPlaneLimits()
{
    if (m_camera.isNull())
        return;
    Bounds<1, double> near_bounds, far_bounds;
    double near_plane = 0, far_plane = 0;
    {
        auto const lock = m_manager->readLock();
        near_bounds = m_camera->nearPlaneBounds();
        far_bounds = m_camera->farPlaneBounds();
        near_plane = m_camera->nearPlane();
        far_plane = m_camera->farPlane();
    }
    // Values and limits are shown with the signals held: only the user's edits reach the camera.
    QSignalBlocker const block_near(m_ui->near_plane);
    QSignalBlocker const block_far(m_ui->far_plane);
    auto const finite = [](double value) { return std::isfinite(value); };
    if (finite(far_bounds.maximum()[0]))
        m_ui->far_plane->setValue(far_bounds.maximum()[0]);
    // The limit goes in before the near value because a spin box clamps values to its range: with
    // an old maximum of 5, a near value of 8 would be shown as 5.
    if (finite(far_bounds.minimum()[0]))
        m_ui->near_plane->setMaximum(far_bounds.minimum()[0]);
    if (finite(near_bounds.minimum()[0]))
        m_ui->near_plane->setValue(near_bounds.minimum()[0]);
    if (finite(near_bounds.maximum()[0]))
        m_ui->far_plane->setMinimum(near_bounds.maximum()[0]);
    // Planes without bounds of their own are shown as the camera uses them.
    if (!finite(far_bounds.maximum()[0]) && finite(far_plane))
        m_ui->far_plane->setValue(far_plane);
    if (!finite(near_bounds.minimum()[0]) && finite(near_plane))
        m_ui->near_plane->setValue(near_plane);
}

void CameraEditor::updateValues()
{
    if (m_camera.isNull())
        return;
    // The earlier flag is put back at the end instead of false, so a nested call does not end the
    // refresh of its caller.
    bool const was_refreshing = m_refreshing;
    m_refreshing = true;
    showOrientation();
    showPlaneLimits();
    String name;
    RGBColor background;
    {
        auto const lock = m_manager->readLock();
        m_camera->getProperty(DesignProperty::NAME, name);
        background = m_camera->backgroundColor();
    }
    // A name the user is typing is left alone; a refresh would otherwise replace the unfinished
    // text.
    if (!m_ui->camera_name_box->hasUserFocus())
        m_ui->camera_name_box->_setText(name, false);
    CameraEditorCopy(m_ui->background_color_chooser->color, background);
    m_refreshing = was_refreshing;
}

void CameraEditor::updateOrientation()
{
    if (m_camera.isNull())
        return;
    Vector<3, double> const rotation = m_ui->orientation_widget->rotation.get();
    Vector<3, double> const offset = m_ui->orientation_widget->offset.get();
    // Comparing and applying share one write lock, so no other holder of the lock can change the
    // camera between the two.
    auto const lock = m_manager->writeLock();
    // Through the camera's own setters, which write under the lock its render threads read with: a turn
    // about the look-at point, and a move that keeps the view's direction. Unchanged values stay NaN, so
    // only what differs is written and told.
    ViewportFormat change = m_camera->format();
    change.name = String();
    change.orientation = Vector<3, double>::Filled(std::numeric_limits<double>::quiet_NaN());
    // Copies the NaN vector, so it must come before orientation can receive the real rotation;
    // later, it would pass the rotation on as a position.
    change.position = change.orientation;
    if (!(m_camera->getOrientation() == rotation))
        change.orientation = rotation;
    if (!(m_camera->getPosition() == offset))
        change.position = offset;
    m_camera->applyFormat(change);
}

void CameraEditor::updateNear(double value)
{
    if (m_camera.isNull() || m_refreshing)
        return;
    // The far plane never comes nearer than the near one: a value past it is refused.
    if (value > m_ui->far_plane->value())
    {
        // Putting the stored value back would otherwise emit valueChanged and enter this slot
        // again. With far at 100, a near value of 120 ends here, while exactly 100 is accepted.
        QSignalBlocker const block(m_ui->near_plane);
        m_ui->near_plane->setValue(m_camera->nearPlaneBounds().minimum()[0]);
        return;
    }
    {
        auto const lock = m_manager->writeLock();
        m_camera->setNearPlaneBounds(CameraEditorSingleBounds(value));
    }
    // The value is at most the far field's value here, so the new minimum narrows the range
    // without moving the far plane.
    QSignalBlocker const block(m_ui->far_plane);
    m_ui->far_plane->setMinimum(value);
}

void CameraEditor::updateFar(double value)
{
    if (m_camera.isNull() || m_refreshing)
        return;
    // Mirror of the test in updateNear: with near at 5, a far value of 3 is refused and the
    // camera's stored maximum is shown again.
    if (value < m_ui->near_plane->value())
    {
        QSignalBlocker const block(m_ui->far_plane);
        m_ui->far_plane->setValue(m_camera->farPlaneBounds().maximum()[0]);
        return;
    }
    {
        auto const lock = m_manager->writeLock();
        m_camera->setFarPlaneBounds(CameraEditorSingleBounds(value));
    }
    QSignalBlocker const block(m_ui->near_plane);
    m_ui->near_plane->setMaximum(value);
}

void CameraEditor::updateName()
{
    if (m_camera.isNull())
        return;
    String const name = m_ui->camera_name_box->getValue();
    auto const lock = m_manager->writeLock();
    m_camera->setProperty(DesignProperty::NAME, name);
    // Stamped under the same lock as the name, so a reader holding the lock sees both changes or
    // neither.
    m_camera->updateModifiedTime(Time::SystemTime());
}

// Scales both angles by the same factor: with 60 by 40 degrees in use, entering 90 gives a factor
// of 1.5 and so 90 by 60. An entry that is zero, negative or not finite changes nothing, and the
// field goes back to the angle in use.
void CameraEditor::editFieldOfView()
{
    if (m_camera.isNull())
        return;
    double const x = m_ui->horizontal_fov->getUnitValue(true);
    Vector<2, double> current;
    {
        auto const lock = m_manager->writeLock();
        current = CameraEditorFieldOfView(*m_camera);
        double const h = current[0];
        // The vertical angle scales with the horizontal one; without a usable angle there is nothing to scale.
        if (std::isfinite(h) && h > 0.0 && std::isfinite(x) && x > 0.0)
        {
            // Written under the camera's lock and told only on a change.
            m_camera->setFieldOfView(Vector<2, double>(x / h * h, x / h * current[1]));
            return;
        }
    }
    m_ui->horizontal_fov->setUnitValue(current[0], true);
}

// Maps a knob position to a light position and colour. The centre gives a white light straight
// along z; towards the rim, where x and y have length 1, the light sinks to z = 0 and darkens,
// with blue falling off fastest and red slowest.
void CameraEditor::LightForKnob(Vector<2, float> const& knob, Vector<3, float>& position, RGBColor& color)
{
    constexpr float pi = std::numbers::pi_v<float>;
    float const x = knob[0];
    float const y = knob[1];
    float const r = std::sqrt(x * x + y * y);
    // Height is 1 at the centre and 0 at the rim. Knob (0.5, 0) has r = 0.5 and z = 1 - cos(pi/4),
    // about 0.293, so the light sits near (5000, 0, 2929).
    float const z = 1.0f - std::cos((1.0f - r) * pi / 2.0f);
    position = Vector<3, float>(10000.0f * x, 10000.0f * y, 10000.0f * z);
    float const length = std::sqrt(x * x + y * y + z * z);
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // nz is the share of the direction that points along z, from 0 at the rim to 1 at the centre.
    // The centre has z = 1, so its length is not zero.
    float const nz = length == 0.0f ? nan : z / length;
    float const s = std::min(nz + 0.3f, 1.0f);
    float const f = std::max(0.0f, 1.0f / (11.0f * std::max(0.0f, s) + 1.0f));
    float const coefficients[3] = {0.020036949f, 0.135855973f, 0.293469518f};
    // The two branches meet without a jump: at nz = 0.5, sin(pi/6) + 0.5 is 1.
    float const k = nz > 0.5f ? 1.0f : std::sin(nz * pi / 3.0f) + nz;
    float values[3];
    for (int c = 0; c < 3; ++c)
    {
        float const h = std::max(0.0f, 1.0f - 4.0f * f * coefficients[c]);
        // Clamps each channel to 0.01 through 1, so the rim, where k is 0, still gives 0.01. At nz
        // = 0.1, k is about 0.205 and f about 0.185, which gives roughly 0.81, 0.74 and 0.64.
        values[c] = std::max(0.01f, std::min(1.0f, 4.0f * k * h));
    }
    color = RGBColor(values[0], values[1], values[2], 1.0f);
}

// Needs no m_refreshing test, unlike applyBackground, because updateValues does not touch the
// knob.
void CameraEditor::applyKnob()
{
    if (m_camera.isNull())
        return;
    Vector<3, float> position;
    RGBColor color;
    LightForKnob(m_ui->lighting_position->position.get(), position, color);
    {
        auto const lock = m_manager->writeLock();
        m_camera->setLightPosition(Vector<3, double>(position[0], position[1], position[2]));
        m_camera->setLightColor(color);
    }
    QColor const fill = QTTools::convert(color);
    QColor darker;
    // Each channel, alpha included, drops by 0.1 but not below 0: 0.8 becomes 0.7 and 0.05 becomes
    // 0.
    darker.setRgbF(std::max(0.0f, fill.redF() - 0.1f), std::max(0.0f, fill.greenF() - 0.1f),
                   std::max(0.0f, fill.blueF() - 0.1f), std::max(0.0f, fill.alphaF() - 0.1f));
    m_ui->lighting_position->setKnobColor(fill, darker);
}

void CameraEditor::applyBackground()
{
    // While updateValues copies the camera's colour into the chooser, the flag stops that colour
    // from being written back as an edit.
    if (m_camera.isNull() || m_refreshing)
        return;
    auto const lock = m_manager->writeLock();
    m_camera->setBackgroundColor(m_ui->background_color_chooser->color.get());
}
} // namespace KALTO
