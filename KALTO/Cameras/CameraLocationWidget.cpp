/*
 * Builds a parentless panel with two projection buttons and six direction buttons, and keeps their
 * checks in step with a camera. setupAutoCamera() picks the camera of the pane's active viewport,
 * again whenever the pane signals a change; setCamera() moves the two listeners over and asks for
 * a refresh. Notifications run through valueChanged(), which keeps one refresh() posted at a time,
 * while clicks go to onZoom() and switchProjection(). Either the widget or its panel may be
 * destroyed first, so the panel and its buttons are checked before use.
 */
#include "KALTO/Cameras/CameraLocationWidget.h"

#include "Base/Text/Translator.h"
#include "KALTO/Cameras/CameraLocationShared.h"
#include "KALTO/Cameras/CameraPaneAccess.h"
#include "KALTO/Cameras/CameraViewDirection.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>

namespace KALTO
{
namespace
{
// The panel's buttons in layout order.
constexpr CameraViewDirection layout_order[6] = {CameraViewDirection::top,   CameraViewDirection::bottom,
                                                 CameraViewDirection::left,  CameraViewDirection::right,
                                                 CameraViewDirection::front, CameraViewDirection::back};
} // namespace

CameraLocationWidget::CameraLocationWidget(QTModelManager* manager)
    : QTResourceListener([this] { valueChanged(); }, manager), m_manager(manager)
{
    setup();
}

CameraLocationWidget::CameraLocationWidget(QTModelManager* manager, DynamicPointer<Camera> camera)
    : CameraLocationWidget(manager)
{
    // By now the delegated constructor may already follow the pane's active camera; setCamera()
    // replaces it.
    setCamera(camera);
}

CameraLocationWidget::~CameraLocationWidget()
{
    if (m_camera)
    {
        m_camera->orientationResource().removeListener(this);
        m_camera->orthographicResource().removeListener(this);
    }
    if (!m_panel.isNull())
    {
        // Deleting the panel emits destroyed, which would call deleteLater() on this widget in the
        // middle of its own destructor. A panel that has been given a parent is left to that
        // parent.
        disconnect(m_panel.data(), nullptr, this, nullptr);
        if (m_panel->parent() == nullptr)
            delete m_panel.data();
    }
}

void CameraLocationWidget::setup()
{
    setupMenu();
    QWidget* const pane = CameraPaneOf(m_manager);
    // Without a pane there is no active viewport to follow, and the panel stays as built until
    // setCamera() is called.
    if (pane == nullptr)
        return;
    setupAutoCamera();
    // Connected by name: the pane is known here only as a widget.
    if (pane->metaObject()->indexOfSignal("activeCameraChangedSignal()") >= 0)
        connect(pane, SIGNAL(activeCameraChangedSignal()), this, SLOT(setupAutoCamera()));
}

void CameraLocationWidget::setupMenu()
{
    auto* panel = new QWidget();
    m_panel = panel;
    // The panel may go first (its ribbon closed): the widget then ends with it.
    connect(panel, &QObject::destroyed, this, &QObject::deleteLater);
    auto* row = new QHBoxLayout(panel);
    auto* projection = new QVBoxLayout();
    row->addLayout(projection);
    // Radio buttons with the same parent exclude each other by default in Qt, so checking one
    // unchecks the other and no button group is needed.
    m_perspective = new QRadioButton(StringStream<QString>::fromString(_t("Perspective").translation()), panel);
    m_orthographic = new QRadioButton(StringStream<QString>::fromString(_t("Orthographic").translation()), panel);
    m_perspective->setCheckable(true);
    m_orthographic->setCheckable(true);
    projection->addWidget(m_perspective);
    projection->addWidget(m_orthographic);
    connect(m_perspective, &QRadioButton::clicked, this, [this] { switchProjection(false); });
    connect(m_orthographic, &QRadioButton::clicked, this, [this] { switchProjection(true); });

    auto* directions = new QHBoxLayout();
    row->addLayout(directions);
    QPointer<CameraLocationWidget> const self(this);
    for (int i = 0; i < 6; ++i)
    {
        // Slot i of m_directions matches slot i of layout_order, and refresh() relies on it: index
        // 2 is left in both, so directionButton(2) returns the left button.
        CameraViewDirection const direction = layout_order[i];
        SnapLocation const location = CameraViewDirectionSnap(direction, true);
        auto* button = new Button(
            CameraViewDirectionTitle(direction, true), CameraViewDirectionIcon(direction),
            [self, location](Button*)
            {
                if (!self.isNull())
                    self->onZoom(location);
            },
            panel);
        button->setCheckable(true);
        directions->addWidget(button);
        m_directions[i] = button;
    }
}

Button* CameraLocationWidget::directionButton(int index) const
{
    if (index < 0 || index >= 6)
        return nullptr;
    return m_directions[index];
}

void CameraLocationWidget::setCamera(DynamicPointer<Camera> const& camera)
{
    if (camera.get() == m_camera.get())
        return;
    if (m_camera)
    {
        m_camera->orientationResource().removeListener(this);
        m_camera->orthographicResource().removeListener(this);
    }
    m_camera = camera;
    if (m_camera)
    {
        m_camera->orientationResource().addListener(this, true);
        m_camera->orthographicResource().addListener(this, true);
    }
    // Asked for even when the camera is now empty, and harmless if a listener has already asked:
    // the pending flag folds both into one refresh.
    valueChanged();
}

void CameraLocationWidget::setupAutoCamera()
{
    setCamera(paneCamera());
}

DynamicPointer<Camera> CameraLocationWidget::paneCamera() const
{
    QWidget* const pane = CameraPaneOf(m_manager);
    if (pane == nullptr)
        return DynamicPointer<Camera>();
    UUID const id = ActiveViewportOf(pane);
    // The active viewport's id is also used as the camera's id; when the manager has no camera
    // under it, the result is empty.
    if (!m_manager->hasCamera(id))
        return DynamicPointer<Camera>();
    return m_manager->cameraManager().getCamera(id);
}

DynamicPointer<Camera> CameraLocationWidget::camera() const
{
    // The followed camera goes first. The pane is asked only when there is none, so a click can
    // still reach the active viewport's camera.
    if (m_camera)
        return m_camera;
    return paneCamera();
}

void CameraLocationWidget::onZoom(SnapLocation location)
{
    ZoomCameraTo(m_manager, camera(), targetIDs(), location);
}

void CameraLocationWidget::switchProjection(bool orthographic)
{
    DynamicPointer<Camera> const current = camera();
    if (!current)
        return;
    SwitchCameraProjection(*current, orthographic, m_animation_time);
    QRadioButton* const other = orthographic ? m_perspective.data() : m_orthographic.data();
    if (other != nullptr)
        other->setChecked(false);
}

void CameraLocationWidget::valueChanged()
{
    if (m_refresh_pending)
        return;
    m_refresh_pending = true;
    QTTools::postToThread([this] { refresh(); }, static_cast<QObject*>(this));
}

void CameraLocationWidget::refresh()
{
    // Reset before the early return, or the next valueChanged() would find the flag still set and
    // post nothing.
    m_refresh_pending = false;
    DynamicPointer<Camera> const current = camera();
    if (!current)
        return;
    bool const orthographic = current->getOrthographicFactor() == 1.0;
    CameraViewDirection const direction = CameraViewDirectionOf(current->currentSnapLocation(), false);
    QTTools::postToThread(
        [this, orthographic]
        {
            if (!m_perspective.isNull())
                m_perspective->setChecked(!orthographic);
            if (!m_orthographic.isNull())
                m_orthographic->setChecked(orthographic);
        },
        static_cast<QObject*>(this));
    // The direction buttons are put in no exclusive group, so the old check is cleared by hand; a
    // direction with no button then leaves all six unchecked.
    for (int i = 0; i < 6; ++i)
    {
        if (!m_directions[i].isNull())
            m_directions[i]->setChecked(false);
    }
    for (int i = 0; i < 6; ++i)
    {
        if (layout_order[i] == direction && !m_directions[i].isNull())
            m_directions[i]->setChecked(true);
    }
}

void CameraLocationWidget::onTargetUpdated(UUID)
{
    // The strict test is used: a single point has no extent above zero and disables the whole
    // panel, projection buttons included.
    if (!m_panel.isNull())
        m_panel->setEnabled(TargetsHaveExtent(*this, true));
}
} // namespace KALTO
