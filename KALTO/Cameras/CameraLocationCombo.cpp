/*
 * Ties a button and its menu to one camera in both directions. User input goes from a menu entry
 * or click to onZoom() or switchProjection(), which act on the camera and leave the button alone;
 * camera changes come back through valueChanged(), which posts refresh() to set the title, icon
 * and check marks. setup() builds the menu from the camera held at that moment, so setCamera()
 * runs it again after a switch. Targets decide whether a click zooms or opens the menu.
 */
#include "KALTO/Cameras/CameraLocationCombo.h"

#include "Base/Text/Translator.h"
#include "KALTO/Cameras/CameraLocationShared.h"
#include "KALTO/Cameras/CameraViewDirection.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace KALTO
{
namespace
{
char const* const icon_property = "kaltoIconName";
}

CameraLocationCombo::CameraLocationCombo(QTModelManager* manager, Button* button, bool show_menu)
    : QTResourceListener([this] { valueChanged(); }, button), m_button(button), m_manager(manager)
{
    setup(show_menu);
}

CameraLocationCombo::CameraLocationCombo(QTModelManager* manager, DynamicPointer<Camera> camera, Button* button,
                                         bool show_menu)
    : QTResourceListener([this] { valueChanged(); }, button), m_camera(std::move(camera)), m_button(button),
      m_manager(manager)
{
    // setup() looks at m_camera to decide on the projection and Settings entries, so the camera
    // has to be in place before this call.
    setup(show_menu);
    if (m_camera)
        listenTo(*m_camera);
}

CameraLocationCombo::~CameraLocationCombo()
{
    // Detached before the members go, so that no notification reaches a half-destroyed combo.
    if (m_camera)
        leave(*m_camera);
    // The menu is created without a parent, so it is deleted by hand; its entries and both action
    // groups are its children and go with it.
    delete m_menu;
}

void CameraLocationCombo::listenTo(Camera const& camera)
{
    camera.orientationResource().addListener(this, true);
    // The immediate notification schedules the first refresh.
    camera.orthographicResource().addListener(this);
}

void CameraLocationCombo::leave(Camera const& camera)
{
    camera.orientationResource().removeListener(this);
    camera.orthographicResource().removeListener(this);
}

void CameraLocationCombo::setup(bool show_menu)
{
    m_show_menu = show_menu;
    if (m_button.isNull())
        return;
    QPointer<CameraLocationCombo> const self(this);
    m_button->setup(_t("Zoom To"), "zoom",
                    [self](Button*)
                    {
                        if (!self.isNull())
                            self->onZoom(SnapLocation::NO_DIRECTION);
                    });
    if (show_menu)
    {
        setupMenu();
        m_button->setMenu(m_menu);
        m_button->setPopupMode(QToolButton::InstantPopup);
        m_button->setArrowType(Qt::NoArrow);
    }
    else
    {
        m_button->setMenu(nullptr);
        delete m_menu;
        m_menu = nullptr;
        clearEntries();
    }
    m_button->setEnabled(true);
}

// Only forgets the pointers. Both callers have just deleted the menu, which destroyed the entries
// and groups; a pointer left set would make refresh() touch a freed action.
void CameraLocationCombo::clearEntries()
{
    m_perspective = m_orthographic = nullptr;
    m_top = m_bottom = m_front = m_back = m_left = m_right = nullptr;
    m_settings = nullptr;
    m_projection_group = m_direction_group = nullptr;
}

// Stores the new action through the reference, so the field passed in is filled here. The icon
// name is kept as a property on the action, since the icon arrives through a callback that looks
// the entry up by that name; a null icon asks for none.
void CameraLocationCombo::addMenuEntry(QAction*& entry, TranslatedString const& text, char const* icon)
{
    entry = m_menu->addAction(StringStream<QString>::fromString(text.translation()));
    if (icon == nullptr)
        return;
    String const name(icon);
    entry->setProperty(icon_property, StringStream<QString>::fromString(name));
    QPointer<CameraLocationCombo> const self(this);
    QTIconManager::GetIconResource(
        name,
        [self, name](QIcon const& image)
        {
            // The entry that has the name now: a menu built again in the meantime has new entries.
            if (self.isNull() || self->m_menu == nullptr)
                return;
            QString const wanted = StringStream<QString>::fromString(name);
            for (QAction* action : self->m_menu->actions())
            {
                if (action->property(icon_property).toString() == wanted)
                    action->setIcon(image);
            }
        },
        QIcon::Normal);
}

void CameraLocationCombo::setupMenu()
{
    // The button must not hold the menu that is deleted next. The new one is hung by setup(), so a
    // caller that runs setupMenu() alone has to hang it on the button itself.
    if (!m_button.isNull() && m_button->menu() == m_menu)
        m_button->setMenu(nullptr);
    delete m_menu;
    clearEntries();
    m_menu = new QMenu();
    bool const relative = m_relative_names;
    if (m_camera)
    {
        addMenuEntry(m_perspective, _t("Perspective"), nullptr);
        addMenuEntry(m_orthographic, _t("Orthographic"), nullptr);
        m_perspective->setCheckable(true);
        m_orthographic->setCheckable(true);
        m_projection_group = new QActionGroup(m_menu);
        m_projection_group->setExclusive(true);
        m_projection_group->addAction(m_perspective);
        m_projection_group->addAction(m_orthographic);
        connect(m_perspective, &QAction::triggered, this, [this] { switchProjection(false); });
        connect(m_orthographic, &QAction::triggered, this, [this] { switchProjection(true); });
    }
    m_menu->addSeparator();
    struct Entry
    {
        QAction*& action;
        CameraViewDirection direction;
    };
    Entry const entries[] = {{m_top, CameraViewDirection::top},     {m_bottom, CameraViewDirection::bottom},
                             {m_front, CameraViewDirection::front}, {m_back, CameraViewDirection::back},
                             {m_left, CameraViewDirection::left},   {m_right, CameraViewDirection::right}};
    for (Entry const& entry : entries)
    {
        String const icon = CameraViewDirectionIcon(entry.direction);
        addMenuEntry(entry.action, CameraViewDirectionTitle(entry.direction, relative), icon.c_str());
        entry.action->setCheckable(true);
        // Title and location take the same flag, so that an entry leads where its name says; both
        // are fixed when the menu is built.
        SnapLocation const location = CameraViewDirectionSnap(entry.direction, relative);
        connect(entry.action, &QAction::triggered, this, [this, location] { onZoom(location); });
    }
    m_direction_group = new QActionGroup(m_menu);
    m_direction_group->setExclusive(true);
    for (QAction* action : {m_top, m_bottom, m_left, m_right, m_front, m_back})
        m_direction_group->addAction(action);
    m_menu->addSeparator();
    if (m_camera)
    {
        addMenuEntry(m_settings, _t("Settings"), "camera_settings");
        connect(m_settings, &QAction::triggered, this,
                [this]
                {
                    // Tested when the entry is chosen, since setManager() can replace the manager,
                    // even with null, without rebuilding the menu.
                    if (m_manager != nullptr && m_camera)
                        m_manager->ShowProperties(ShowPropertiesSettings(m_camera->uuid(), PopupInfo()));
                });
    }
}

void CameraLocationCombo::setCamera(DynamicPointer<Camera> const& camera)
{
    if (camera.get() == m_camera.get())
        return;
    if (m_camera)
        leave(*m_camera);
    m_camera = camera;
    // The menu's entries depend on having a camera.
    setup(m_show_menu);
    if (m_camera)
        listenTo(*m_camera);
}

void CameraLocationCombo::setManager(QTModelManager* manager)
{
    m_manager = manager;
}

void CameraLocationCombo::onZoom(SnapLocation location)
{
    if (m_manager == nullptr)
        return;
    ZoomCameraTo(m_manager, m_camera, targetIDs(), location);
}

void CameraLocationCombo::switchProjection(bool orthographic)
{
    if (m_camera)
        SwitchCameraProjection(*m_camera, orthographic, m_animation_time);
}

void CameraLocationCombo::valueChanged()
{
    // While one refresh waits, later notifications return here: a turn that sends ten changes
    // before the posted call runs costs one refresh.
    if (m_refresh_pending)
        return;
    m_refresh_pending = true;
    QTTools::postToThread([this] { refresh(); }, static_cast<QObject*>(this));
}

void CameraLocationCombo::refresh()
{
    // Cleared before the camera is read, so a change during the reads posts a new refresh rather
    // than being lost. It also comes before the early return, or a combo without a camera would
    // stay pending and ignore the changes of its next one.
    m_refresh_pending = false;
    if (!m_camera)
        return;
    // Only a factor of exactly 1.0 counts as orthographic; halfway through a switch, at 0.5, the
    // view still counts as perspective.
    bool const orthographic = m_camera->getOrthographicFactor() == 1.0;
    CameraViewDirection const direction = CameraViewDirectionOf(m_camera->currentSnapLocation(), true);
    TranslatedString title = CameraViewDirectionTitle(direction, m_relative_names);
    String const icon = CameraViewDirectionIcon(direction);
    if (direction == CameraViewDirection::none)
        title = orthographic ? _t("Orthographic") : _t("Perspective");
    // The entries are read when the posted call runs, so a menu rebuilt in between gets its own
    // new entries set. setChecked() does not emit triggered, so this does not start
    // switchProjection().
    QTTools::postToThread(
        [this, orthographic]
        {
            if (m_perspective != nullptr)
                m_perspective->setChecked(!orthographic);
            if (m_orthographic != nullptr)
                m_orthographic->setChecked(orthographic);
        },
        static_cast<QObject*>(this));
    if (m_button.isNull())
        return;
    if (m_button->title() == title && m_button->iconName() == icon)
        return;
    m_button->setTitle(title);
    m_button->setIconName(icon + "+shadow+move");
    QAction* const chosen = direction == CameraViewDirection::top      ? m_top
                            : direction == CameraViewDirection::bottom ? m_bottom
                            : direction == CameraViewDirection::front  ? m_front
                            : direction == CameraViewDirection::back   ? m_back
                            : direction == CameraViewDirection::left   ? m_left
                            : direction == CameraViewDirection::right  ? m_right
                                                                       : nullptr;
    // Checking one entry makes the exclusive group uncheck the previous one. Null means a
    // direction without an entry, or no menu at all; the loop below then clears whatever was
    // checked.
    if (chosen != nullptr)
    {
        chosen->setChecked(true);
        return;
    }
    for (QAction* action : {m_top, m_bottom, m_front, m_back, m_left, m_right})
    {
        if (action != nullptr)
            action->setChecked(false);
    }
}

void CameraLocationCombo::setPopupMode(bool menu_button)
{
    if (m_menu == nullptr || m_button.isNull())
        return;
    m_button->setArrowType(Qt::DownArrow);
    m_button->setPopupMode(menu_button ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
    m_button->setArrowType(Qt::NoArrow);
}

void CameraLocationCombo::addTarget(DynamicPointer<QTDesignObject> const& target)
{
    DesignObjectWidgetInterface::addTarget(target);
    setPopupMode(true);
}

void CameraLocationCombo::removeTarget(DynamicPointer<QTDesignObject> const& target)
{
    DesignObjectWidgetInterface::removeTarget(target);
    // With two targets, taking one away keeps click-to-zoom; the last one gone gives the click
    // back to the menu.
    if (targets().empty())
        setPopupMode(false);
}

// The id goes unused, because the extent test takes the bounds of the widget as a whole. It is not
// strict, so a single point, with extent 0 on each axis, leaves the button enabled.
void CameraLocationCombo::onTargetUpdated(UUID)
{
    if (m_button.isNull())
        return;
    bool const targeted = !targets().empty();
    m_button->setEnabled(TargetsHaveExtent(*this, false));
    if (m_menu != nullptr)
        m_button->setPopupMode(targeted ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
}
} // namespace KALTO
