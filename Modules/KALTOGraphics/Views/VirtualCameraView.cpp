/*
 * Shows one camera's picture with a ruler along the top and left edges and a toolbar below, and
 * keeps all of them in step with that camera. The graphics window decides which camera is current,
 * and camera() asks it each time. setCamera moves a set of listeners from the old camera and its
 * mouse controller to the new ones; their callbacks then refresh title, tooltip, cursor and
 * layout. Ruler visibility, label mode and the place of the ruler button are all settled in
 * updateView, which the other paths call after changing a flag. Construction must create the child
 * widgets and listeners before a manager or camera is set.
 */
#include "Modules/KALTOGraphics/Views/VirtualCameraView.h"

#include "Base/Text/Translator.h"
#include "KALTO/Cameras/CameraToolbar.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Modules/KALTOGraphics/Windows/QTGraphicsWidget.h"
#include "Modules/KALTOGraphics/Windows/QTGraphicsWindow.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "ScenePanels/Rulers/CameraRulerMenu.h"
#include "ScenePanels/Rulers/Ruler.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QMimeData>
#include <QPointer>
#include <QStyle>
#include <utility>

namespace KALTO
{
namespace
{
// Passing the length keeps a text with an inner zero byte whole.
QString ViewQString(String const& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}

QString ViewQString(TranslatedString const& text)
{
    return ViewQString(text.translation());
}

/// The cursor identifiers that name a Qt shape directly, matched by their text's hash.
bool ViewCursorShape(String const& id, Qt::CursorShape& shape)
{
    static std::pair<char const*, Qt::CursorShape> const table[] = {
        {"up_arrow", Qt::UpArrowCursor},
        {"cross", Qt::CrossCursor},
        {"wait", Qt::WaitCursor},
        {"i_beam", Qt::IBeamCursor},
        {"size_ver", Qt::SizeVerCursor},
        {"size_hor", Qt::SizeHorCursor},
        {"size_b_diag", Qt::SizeBDiagCursor},
        {"size_f_diag", Qt::SizeFDiagCursor},
        {"size_all", Qt::SizeAllCursor},
        {"black", Qt::BlankCursor},
        {"split_v", Qt::SplitVCursor},
        {"split_h", Qt::SplitHCursor},
        {"pointing_hand", Qt::PointingHandCursor},
        {"forbidden", Qt::ForbiddenCursor},
        {"whats_this", Qt::WhatsThisCursor},
        {"open_hand", Qt::OpenHandCursor},
        {"closed_hand", Qt::ClosedHandCursor},
        {"drag_copy", Qt::DragCopyCursor},
        {"drag_move", Qt::DragMoveCursor},
        {"drag_link", Qt::DragLinkCursor},
    };
    // Equal hashes count as equal identifiers. On a miss the shape is left as it was and the
    // caller turns to an icon of that name.
    std::uint64_t const hash = id.hash();
    for (auto const& [name, value] : table)
        if (String(name).hash() == hash)
        {
            shape = value;
            return true;
        }
    return false;
}

String ViewObjectName(DesignObject const& object)
{
    return object.getProperty<TranslatedString>(DesignProperty::NAME).translation();
}
} // namespace

// --- Construction ------------------------------------------------------------------------------------------

VirtualCameraView::VirtualCameraView(QTGraphicsWidget* widget, DynamicPointer<Camera> const& camera,
                                     QTModelManager* manager, QWidget* parent)
    : CameraView(parent), m_graphics_widget(widget)
{
    // The order matters: the first call makes the toolbar and button that init() arranges, and
    // init() makes the menu and listeners that the two setters use. The manager precedes the
    // camera, so the graphics widget has its manager when it is given a camera id.
    commonConstruction();
    init();
    setModelManager(manager, true);
    setCamera(camera);
}

// Leaves the view without a manager or camera of its own choosing; setModelManager and setCamera
// supply them later.
VirtualCameraView::VirtualCameraView(QTGraphicsWidget* widget, QWidget* parent)
    : CameraView(parent), m_graphics_widget(widget)
{
    commonConstruction();
    init();
}

void VirtualCameraView::commonConstruction()
{
    m_graphics_window = m_graphics_widget ? m_graphics_widget->graphicsWindow() : nullptr;
    m_toolbar = new CameraToolbar(this);
    // Made without a parent, because the button moves between the grid and the toolbar during its
    // life; the destructor deletes it explicitly.
    m_ruler_button = new Button(_td("lock", "Lock"), "lock");
    // The options are read once. Changing them later does not reach a view that exists, and
    // toggleRulers changes only this view's copies.
    m_show_y_spacing = ViewportOptions::default_show_y_spacing_ruler_virtual.value.get();
    m_show_inclination = ViewportOptions::default_show_inclination_ruler_virtual.value.get();
    m_show_x_spacing = ViewportOptions::default_show_x_spacing_ruler_virtual.value.get();
    m_show_heading = ViewportOptions::default_show_heading_ruler_virtual.value.get();
}

VirtualCameraView::~VirtualCameraView()
{
    // The listeners' callbacks use the toolbar and the ruler button, so they go before the button
    // does.
    delete m_title_listener;
    m_title_listener = nullptr;
    delete m_cursor_listener;
    m_cursor_listener = nullptr;
    delete m_update_listener;
    m_update_listener = nullptr;
    delete m_tooltip_listener;
    m_tooltip_listener = nullptr;
    m_custom_menus.clear();
    // The toolbar would hand the button to another window when it goes: take it back and end it here.
    if (m_ruler_button)
    {
        m_ruler_button->hide();
        // The toolbar still exists here, since Qt deletes child widgets in the base destructor,
        // after this body.
        m_toolbar->removeWidget(QPointer<QWidget>(m_ruler_button));
        delete m_ruler_button;
        m_ruler_button = nullptr;
    }
}

void VirtualCameraView::init()
{
    setWindowTitle(ViewQString(_t("View")));
    m_ruler_button->setButtonState(Button::e_icon_only);
    m_ruler_button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_toolbar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    m_ruler_menu = new CameraRulerMenu(m_ruler_button, nullptr);
    // With the view as parent, the menu's life does not depend on where the button currently sits.
    m_ruler_menu->setParent(this);
    connect(m_ruler_menu, &CameraRulerMenu::requestShowRuler, this,
            [this](bool first, bool second) { toggleRulers(first, second); });

    // Ruler labels show only while the mouse is over the picture. The rulers are tested on each
    // signal because they are not made until updateView first needs one.
    if (m_graphics_widget)
        connect(m_graphics_widget, &QTGraphicsWidget::mouseInScreenSignal, this,
                [this](bool inside)
                {
                    if (m_top_ruler)
                        m_top_ruler->setLabelsVisible(inside);
                    if (m_left_ruler)
                        m_left_ruler->setLabelsVisible(inside);
                });

    m_graphics_window = m_graphics_widget ? m_graphics_widget->graphicsWindow() : nullptr;
    m_cursor_listener = new QTResourceListener([this]() { updateCursor(); }, this);
    m_tooltip_listener = new QTResourceListener([this]() { updateTooltip(); }, this);
    m_update_listener = new QTResourceListener([this]() { updateView(); }, this);
    m_title_listener = new QTResourceListener([this]() { updateTitle(); }, this);

    auto* grid = new QGridLayout();
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    // The picture covers rows 1 and 2 and columns 1 and 2. The top ruler goes to row 0, column 2,
    // the left one to row 2, column 0, and the ruler button to column 0 in row 0 or 1. Only row 2
    // and column 2 stretch, so the cells around them stay as small as their contents allow.
    if (m_graphics_widget)
        grid->addWidget(m_graphics_widget, 1, 1, 2, 2);
    grid->addWidget(m_toolbar, 3, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(2, 1);
    setLayout(grid);
    setMinimumSize(0, 0);

    if (m_graphics_window)
    {
        // Connections written with SIGNAL and SLOT are matched by text at run time: after a rename
        // the code still compiles, and the connection fails with just a warning. The two toolbar
        // connections below share this.
        connect(m_graphics_window, SIGNAL(requestContextMenu(const QPoint&)), this,
                SLOT(showContextMenu(const QPoint&)));
        // id() is read on each emission, so the signal names the camera shown at that moment and
        // not the one present when the view was built.
        connect(
            m_graphics_window, &QTGraphicsWindow::onSelectedSignal, m_graphics_window,
            [this](Buffer<UUID> ids) { emit viewportSelectionSignal(id(), ids); }, Qt::DirectConnection);
        connect(m_graphics_window, &QTGraphicsWindow::renderShowing, this, &CameraView::viewportShowing);
    }

    connect(m_toolbar, SIGNAL(layerSelected()), this, SLOT(editOverrideMaterial()));
    connect(m_toolbar, SIGNAL(linkSelected(bool)), this, SLOT(requestCameraLink(bool)));
    connect(m_toolbar, &CameraToolbar::swapRequestSignal, this, [this]() { emit requestSwapSignal(id()); });

    updateView();
    setTouchTheme(WidgetOptions::IsTouchOptimized());
    setAcceptDrops(true);
}

// Makes both rulers together, so elsewhere a test of m_left_ruler also answers for m_top_ruler.
// updateView calls this once, when a ruler is first wanted; views that never show one do without
// them.
void VirtualCameraView::setupRulers()
{
    m_left_ruler = new Ruler(false, true, this);
    m_top_ruler = new Ruler(true, true, this);
    m_left_ruler->setLabelsVisible(false);
    m_top_ruler->setLabelsVisible(false);
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    {
        grid->addWidget(m_left_ruler, 2, 0);
        grid->addWidget(m_top_ruler, 0, 2);
    }
    // Hidden at first, so that updateView alone decides how they appear.
    m_left_ruler->hide();
    m_top_ruler->hide();
    m_top_ruler->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_left_ruler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    DynamicPointer<Camera> const current = camera();
    m_left_ruler->setCamera(current);
    m_top_ruler->setCamera(current);
}

// --- Camera and manager --------------------------------------------------------------------------------------

void VirtualCameraView::setCamera(DynamicPointer<Camera> const& new_camera)
{
    // Skips the work only if the listeners hang on this camera and the window shows it as well. If
    // the window has moved to another camera by itself, the same call runs through and brings it
    // back.
    if (m_graphics_window && new_camera && m_listened_camera.get() == new_camera.get() &&
        m_graphics_window->cameraID() == new_camera->uuid())
        return;
    m_ruler_menu->setCamera(new_camera);
    m_toolbar->setCamera(new_camera);
    // The old camera and controller are reachable only through these members, so the listeners
    // come off before the members are overwritten.
    if (m_listened_camera)
    {
        if (m_listened_controller)
            m_listened_controller->cursor_identifier.removeListener(m_cursor_listener);
        m_listened_camera->changedResource().removeListener(m_title_listener);
        m_listened_camera->selectionInfoResource().removeListener(m_tooltip_listener);
        m_listened_camera->orthographicWeightResource().removeListener(m_update_listener);
    }
    // A null camera leaves the view with no listeners registered, and the widget with an empty
    // camera id.
    m_listened_controller = DynamicPointer<MouseController>();
    m_listened_camera = new_camera;
    if (new_camera)
    {
        if (m_graphics_widget)
            m_graphics_widget->setCamera(new_camera->uuid());
        else if (m_graphics_window)
            m_graphics_window->setCamera(new_camera->uuid());
        if (m_graphics_window)
        {
            // Asked for once the window has its new camera, and remembered: the cursor listener
            // must later come off the very controller it was put on, whatever the window answers
            // by then.
            m_listened_controller = m_graphics_window->getMouseController();
            if (m_listened_controller)
                m_listened_controller->cursor_identifier.addListener(m_cursor_listener, false);
        }
        new_camera->changedResource().addListener(m_title_listener, false);
        new_camera->selectionInfoResource().addListener(m_tooltip_listener, true);
        new_camera->orthographicWeightResource().addListener(m_update_listener, false);
    }
    else if (m_graphics_widget)
        m_graphics_widget->setCamera(UUID());
}

void VirtualCameraView::setModelManager(QTModelManager* manager, bool follow)
{
    // Undoes the connections to the old manager while its pointer is still held. Setting the same
    // manager again disconnects and reconnects, so a handler still runs once per signal. The
    // menu's lock pointer comes from the manager and is dropped with it.
    if (m_model_manager)
    {
        disconnect(m_model_manager, &QTModelManager::onDeleteMaterial, this, &VirtualCameraView::onMaterialDeleted);
        disconnect(m_model_manager, &QTModelManager::onRefreshObject, this, &VirtualCameraView::objectRefresh);
        m_ruler_menu->setLockPointer(nullptr);
    }
    if (m_graphics_widget)
        m_graphics_widget->setModelManager(manager, follow);
    m_model_manager = manager;
    m_toolbar->setManager(manager);
    if (manager)
    {
        connect(manager, &QTModelManager::onDeleteMaterial, this, &VirtualCameraView::onMaterialDeleted);
        connect(manager, &QTModelManager::onRefreshObject, this, &VirtualCameraView::objectRefresh);
        m_ruler_menu->setLockPointer(manager->lockPtr());
    }
}

UUID VirtualCameraView::id() const
{
    ConstPointer<Camera> const current = camera();
    return current ? current->uuid() : UUID();
}

// The window's answer counts, not m_listened_camera, which only records where the listeners hang.
// Without a window the result is empty, and callers test for that.
DynamicPointer<Camera> VirtualCameraView::camera()
{
    return m_graphics_window ? m_graphics_window->getCamera() : DynamicPointer<Camera>();
}

ConstPointer<Camera> VirtualCameraView::camera() const
{
    return m_graphics_window ? ConstPointer<Camera>(m_graphics_window->getCamera()) : ConstPointer<Camera>();
}

// --- Events ---------------------------------------------------------------------------------------------------

bool VirtualCameraView::event(QEvent* event)
{
    // A change of style or visibility refreshes the layout and background colour first; the base
    // class then receives the event in every case.
    switch (event->type())
    {
    case QEvent::Show:
    case QEvent::PolishRequest:
    case QEvent::StyleChange:
        updateView();
        break;
    default:
        break;
    }
    return CameraView::event(event);
}

void VirtualCameraView::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers a drop only where the drag was accepted, so data the manager cannot process
    // never reaches dropEvent.
    if (m_model_manager && m_model_manager->canProcessMimeData(event->mimeData()))
        event->acceptProposedAction();
}

void VirtualCameraView::dropEvent(QDropEvent* event)
{
    if (!m_model_manager)
        return;
    // The event's position is relative to the view while the popup needs screen coordinates. With
    // the view's corner at (100, 50), a drop at (20, 30) gives a 1 by 1 rectangle at (120, 80).
    QPoint const global = mapToGlobal(event->position().toPoint());
    m_model_manager->processMimeData(event->mimeData(), PopupInfo(QRect(global, QSize(1, 1))));
}

// --- Rulers, title, tooltip, cursor -------------------------------------------------------------------------

void VirtualCameraView::updateView()
{
    DynamicPointer<Camera> const current = camera();
    if (!current)
        return;
    // A camera not aligned with the world grid counts as weight 0 and gets the compass, whatever
    // its real weight. Above 0.8 an aligned camera gets the ruler menu and pointer labels, so at
    // 0.5 it still has the compass and at 0.9 the ruler.
    bool const aligned = current->hasWorldGridAlignment();
    double const weight = aligned ? current->orthographicWeight() : 0.0;
    bool const plan = aligned && weight > 0.8;

    bool left = false;
    bool top = false;
    // Between the two projections a side shows if either of its flags is set. With y spacing on
    // and inclination off, the left ruler is hidden at weight 0 and shown at 0.5 and at 1, so it
    // changes once on the way and not again at 0.8.
    if (weight > 0.0 && weight < 1.0)
    {
        left = m_show_inclination || m_show_y_spacing;
        top = m_show_heading || m_show_x_spacing;
    }
    else if (plan)
    {
        // Reached only at weight 1 or more, as the branch above takes the range from 0.8 to 1.
        left = m_show_y_spacing;
        top = m_show_x_spacing;
    }
    else
    {
        left = m_show_inclination;
        top = m_show_heading;
    }

    if ((left || top) && !m_left_ruler)
        setupRulers();
    if (m_left_ruler && m_top_ruler)
    {
        // The change is animated only on a visible view; a hidden one takes its final state
        // directly.
        if (isVisible())
        {
            ResizeVisibleAnimation::run(m_left_ruler, left, false, -1, 0);
            ResizeVisibleAnimation::run(m_top_ruler, top, true, -1, 0);
        }
        else
        {
            m_left_ruler->setVisible(left);
            m_top_ruler->setVisible(top);
        }
    }

    if (plan)
    {
        // The flags go in as left, then top, the order in which the menu's request returns them to
        // toggleRulers.
        m_ruler_menu->setShowRuler(_t("Ruler"), m_show_y_spacing, m_show_x_spacing, true);
        m_ruler_button->setIconName("ruler");
        if (m_left_ruler)
        {
            m_left_ruler->setLabelMode(Ruler::pointer_location);
            m_top_ruler->setLabelMode(Ruler::pointer_location);
        }
    }
    else
    {
        m_ruler_menu->setShowRuler(_t("Compass"), m_show_inclination, m_show_heading, false);
        m_ruler_button->setIconName("compass");
        if (m_left_ruler)
        {
            m_left_ruler->setLabelMode(Ruler::camera_location);
            m_top_ruler->setLabelMode(Ruler::camera_location);
        }
    }

    auto* grid = qobject_cast<QGridLayout*>(layout());
    // The button sits in the grid only while the left ruler shows. With the top ruler alone, or
    // none, it goes to the toolbar.
    if (left && grid)
    {
        if (m_ruler_button->parentWidget() != this)
        {
            // Hidden first, so that the toolbar lets it go at once instead of animating it out.
            m_ruler_button->hide();
            m_toolbar->removeWidget(QPointer<QWidget>(m_ruler_button));
        }
        // The title rule runs this on every camera move: the button moves only when its cell changes.
        int const row = top ? 0 : 1;
        // A button not yet in the grid has index -1, so at_row stays -1, matches neither row 0 nor
        // row 1, and the button is added.
        int const index = grid->indexOf(m_ruler_button);
        int at_row = -1, at_column = -1, rows = 0, columns = 0;
        if (index >= 0)
            grid->getItemPosition(index, &at_row, &at_column, &rows, &columns);
        if (at_row != row || at_column != 0)
        {
            grid->removeWidget(m_ruler_button);
            grid->addWidget(m_ruler_button, row, 0);
        }
        // Beside a top ruler, row 0 takes its height from the ruler and the button adapts. In row
        // 1 there is no ruler to set the height, so the button asks for its own.
        m_ruler_button->setSizePolicy(QSizePolicy::Ignored, top ? QSizePolicy::Ignored : QSizePolicy::Preferred);
        m_ruler_button->show();
    }
    else
    {
        if (grid && grid->indexOf(m_ruler_button) >= 0)
            grid->removeWidget(m_ruler_button);
        m_ruler_button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Runs on each pass without a left ruler, so the toolbar is also handed a button it may
        // already hold.
        m_toolbar->addWidgetLeft(QPointer<QWidget>(m_ruler_button));
    }

    m_ruler_menu->updateFromModel();
    if (m_graphics_widget)
        m_graphics_widget->updateBackgroundColor();
}

// The menu reports only two flags; the camera's state decides whether they mean the spacing rulers
// or the angle rulers. The other pair keeps its values and applies again when the camera returns
// to that state.
void VirtualCameraView::toggleRulers(bool first, bool second)
{
    DynamicPointer<Camera> const current = camera();
    if (!current)
        return;
    Vector<3, double> const look = current->getLookat();
    if (current->isOrthographic() && look[0] * look[1] * look[2] < 0.001)
    {
        m_show_y_spacing = first;
        m_show_x_spacing = second;
    }
    else
    {
        m_show_inclination = first;
        m_show_heading = second;
    }
    updateView();
}

void VirtualCameraView::updateTitle()
{
    DynamicPointer<Camera> const current = camera();
    if (!current)
    {
        setWindowTitle(ViewQString(_t("View")));
        return;
    }
    // A camera resting at one of the six named locations takes that title; at any other it shows
    // its own name.
    switch (static_cast<int>(current->currentSnapLocation()))
    {
    case 4:
        setWindowTitle(ViewQString(_t("Top")));
        break;
    case 5:
        setWindowTitle(ViewQString(_t("Bottom")));
        break;
    case 14:
        setWindowTitle(ViewQString(_t("Front")));
        break;
    case 15:
        setWindowTitle(ViewQString(_t("Back")));
        break;
    case 17:
        setWindowTitle(ViewQString(_t("Left")));
        break;
    case 18:
        setWindowTitle(ViewQString(_t("Right")));
        break;
    default:
        setWindowTitle(ViewQString(ViewObjectName(*current)));
        break;
    }
    // The title listener fires on camera changes, so the rulers and button follow the camera
    // through this call too.
    updateView();
}

void VirtualCameraView::updateTooltip()
{
    DynamicPointer<Camera> const current = camera();
    if (!current || !m_model_manager || !m_graphics_widget)
        return;
    // A model or layer is tried first, then any other object with that id. If neither is valid the
    // tooltip is emptied, or the last object's name would stay over bare background.
    UUID const under = current->selectionInfo().nearestModel();
    if (Model const model = m_model_manager->modelOrLayer(under, false); model.isValid())
        m_graphics_widget->setToolTip(ViewQString(model.displayName()));
    else if (DesignObject const object = m_model_manager->object(under); object.isValid())
        m_graphics_widget->setToolTip(ViewQString(ViewObjectName(object)));
    else
        m_graphics_widget->setToolTip(QString());
}

// Empty when there is no window, camera or controller. The icon callback in updateCursor calls
// this again to learn whether its request still holds.
String VirtualCameraView::getCursorID() const
{
    if (!m_graphics_window || !camera())
        return String();
    DynamicPointer<MouseController> const controller = m_graphics_window->getMouseController();
    return controller ? controller->cursorIdentifier() : String();
}

// Three sources are tried in turn: the arrow for an empty identifier, a built-in Qt shape, then an
// icon of that name, with the cross as fallback if the icon turns out null.
void VirtualCameraView::updateCursor()
{
    String const cursor = getCursorID();
    if (!m_graphics_window)
        return;
    if (cursor.isEmpty())
    {
        m_graphics_window->setCursor(QCursor(Qt::ArrowCursor));
        return;
    }
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (ViewCursorShape(cursor, shape))
    {
        m_graphics_window->setCursor(QCursor(shape));
        return;
    }
    // The callback may run after this view is destroyed. A QPointer turns null then, where a
    // captured this would dangle.
    QPointer<VirtualCameraView> const self(this);
    QTIconManager::GetIconResource(
        cursor,
        [self, cursor](QIcon const& icon)
        {
            // The view may have gone, or its cursor moved on, while the icon loaded.
            if (self.isNull() || !self->m_graphics_window || self->getCursorID() != cursor)
                return;
            if (icon.isNull())
            {
                self->m_graphics_window->setCursor(QCursor(Qt::CrossCursor));
                return;
            }
            int const extent = self->style()->pixelMetric(QStyle::PM_LargeIconSize);
            // No hot spot is given, so Qt places it at the centre of the pixmap.
            self->m_graphics_window->setCursor(QCursor(icon.pixmap(QSize(extent, extent), QIcon::Normal, QIcon::Off)));
        },
        QIcon::Normal);
}

// --- Toolbar and camera operations -----------------------------------------------------------------------

void VirtualCameraView::setTouchTheme(bool touch)
{
    m_touch_theme = touch;
    // The toolbar uses its touch look if touch is on or the info display is off;
    // requestShowInfoDisplay applies the same rule when the other flag changes. The mouse
    // controller follows touch alone: with touch off and the display off, only the toolbar
    // switches.
    m_toolbar->setTouchTheme(touch || !m_show_info_display);
    if (m_graphics_window && camera())
        if (DynamicPointer<MouseController> const controller = m_graphics_window->getMouseController())
            controller->setInputMode(touch ? 0 : 8);
    updateView();
}

void VirtualCameraView::setSwapMode(SwapMode mode)
{
    // Modes 1 and 2 look alike here; an unknown mode leaves the button as it was.
    switch (static_cast<std::uint32_t>(mode))
    {
    case 0:
        m_toolbar->setSwapButton(false, "resize");
        break;
    case 1:
    case 2:
        m_toolbar->setSwapButton(true, "resize");
        break;
    default:
        break;
    }
}

void VirtualCameraView::addWidget(QPointer<QWidget> const& widget)
{
    m_toolbar->addWidget(widget);
}

void VirtualCameraView::removeWidget(QPointer<QWidget> const& widget)
{
    m_toolbar->removeWidget(widget);
}

// Returns the toolbar to the cell init() gave it, for use after cameraToolbar() let other code
// place it elsewhere. Adding it to the grid also makes this view its parent again.
void VirtualCameraView::resetToolRibbon()
{
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(m_toolbar, 3, 0, 1, 3);
}

void VirtualCameraView::showToolRibbon(bool show)
{
    m_toolbar->setVisible(show);
}

QWidget* VirtualCameraView::cameraToolbar()
{
    return m_toolbar;
}

void VirtualCameraView::addModels(Buffer<UUID> const& models)
{
    if (m_graphics_window)
        m_graphics_window->addModel(Buffer<UUID>(models));
}

void VirtualCameraView::clearModels()
{
    if (m_graphics_window)
        m_graphics_window->clearModels();
}

void VirtualCameraView::addContextCustomMenu(UUID const& key, ContextMenuCallback* callback)
{
    // A second callback under the same key takes the place of the first.
    m_custom_menus[key] = callback;
}

void VirtualCameraView::requestShowInfoDisplay(bool show)
{
    m_show_info_display = show;
    m_toolbar->setTouchTheme(m_touch_theme || !show);
}

void VirtualCameraView::requestCameraLink(bool selected)
{
    if (!m_model_manager)
        return;
    CameraManager& cameras = m_model_manager->cameraManager();
    UUID const own = id();
    for (DynamicPointer<Camera> const& other : cameras.userCameras())
    {
        if (!other)
            continue;
        UUID const other_id = other->uuid();
        if (selected)
        {
            // A camera is not linked to itself: with user cameras A, B and C and this view on A,
            // selecting links A to B and A to C.
            if (other_id != own)
                cameras.linkCameraOrientation(own, other_id);
        }
        else
            cameras.delinkCameraOrientation(own, other_id);
    }
}

void VirtualCameraView::onMaterialDeleted(UUID material)
{
    DynamicPointer<Camera> const current = camera();
    if (!current || !m_graphics_window)
        return;
    // The camera's solid material serves as the override, so only the deletion of that one resets
    // it; other deletions leave the view alone.
    Material const own = current->getMaterial(PrimitiveProperty::SOLID);
    if (own.isValid() && own.uuid() == material)
        m_graphics_window->setOverrideMaterial(UUID());
}

// Empty, but setModelManager connects and disconnects it by name.
void VirtualCameraView::objectRefresh(UUID) {}

void VirtualCameraView::editOverrideMaterial()
{
    DynamicPointer<Camera> const current = camera();
    if (!current || !m_model_manager)
        return;
    Material const material = current->getMaterial(PrimitiveProperty::SOLID);
    // Without a valid override there is nothing to edit, and no properties are opened.
    if (!material.isValid())
        return;
    m_model_manager->ShowProperties(ShowPropertiesSettings(material.uuid(), PopupInfo()));
    material.updateDesignVisible(true, nullptr);
}

void VirtualCameraView::removeOverrideMaterial()
{
    DynamicPointer<Camera> const current = camera();
    if (!current)
        return;
    // Fetched before the override is reset below, since the material is reached through the
    // camera. The reset itself runs even if no valid material was found.
    Material const material = current->getMaterial(PrimitiveProperty::SOLID);
    if (material.isValid())
    {
        if (m_model_manager)
            m_model_manager->ShowProperties(ShowPropertiesSettings(material.uuid(), PopupInfo()));
        material.updateDesignVisible(false, nullptr);
    }
    if (m_graphics_window)
        m_graphics_window->setOverrideMaterial(UUID());
}
} // namespace KALTO
