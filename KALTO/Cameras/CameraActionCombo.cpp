/*
 * Fills a toolbar button's menu with the camera's mouse modes and keeps the button's title and
 * icon in step with the followed controller. A chosen entry goes through setMode(), which writes
 * the mode number into the left button's record; the listener on that record's drag action then
 * runs updateButton(), which turns the number back into a title and icon. So the button changes
 * the same way whether the menu or other code wrote the mode. The listener must leave a
 * controller's record before that controller is let go.
 */
#include "KALTO/Cameras/CameraActionCombo.h"

#include "Base/Text/Translator.h"
#include "Outside/Design/Input/MouseEvent.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace KALTO
{
namespace
{
char const* const icon_property = "kaltoIconName";

/// The title and icon name the button shows for a drag action.
struct ModeLook
{
    TranslatedString title;
    String icon;
};

// Codes 3 to 6 are the ones the menu entries pass to setMode(), so a change here needs the same
// change there. Choosing Pan writes 4, and 4 comes back as "Pan" with "plane". Code 1 has a look
// but no menu entry; 0, 2 or anything above 6 gives an empty title and icon.
ModeLook LookOf(std::uint8_t drag_action)
{
    switch (drag_action)
    {
    case 1:
        return {_t("Info"), "pin"};
    case 3:
        return {_t("Orbit"), "orient"};
    case 4:
        return {_t("Pan"), "plane"};
    case 5:
        return {_t("Look"), "visible"};
    case 6:
        return {_t("Zoom"), "search"};
    default:
        return {TranslatedString(), String()};
    }
}
} // namespace

CameraActionCombo::CameraActionCombo(Button* button) : QObject(button), m_button(button)
{
    m_listener = new QTResourceListener([this] { updateButton(); }, button);
    setup();
    m_button->setToolTip(TooltipType::e_mouse_mode_tooltip);
    m_button->setMenu(m_menu);
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setArrowType(Qt::NoArrow);
}

CameraActionCombo::~CameraActionCombo()
{
    // The listener detaches from the drag action as it goes; the controller is released after it.
    delete m_listener.data();
    m_controller.reset();
}

void CameraActionCombo::setup()
{
    m_menu = new QMenu(m_button);
    struct Entry
    {
        QAction*& action;
        char const* text;
        char const* icon;
    };
    Entry const entries[] = {{m_orbit, "Orbit", "orient"},
                             {m_pan, "Pan", "plane"},
                             {m_look, "Look", "visible"},
                             {m_zoom, "Zoom", "search"},
                             {m_advanced, "Advanced", "settings"}};
    // Weak, since the icon callbacks below are handed to the icon manager and may run after the
    // combo or its menu is gone.
    QPointer<CameraActionCombo> const self(this);
    for (Entry const& entry : entries)
    {
        entry.action = m_menu->addAction(StringStream<QString>::fromString(_t(entry.text).translation()));
        String const name(entry.icon);
        entry.action->setProperty(icon_property, StringStream<QString>::fromString(name));
        QTIconManager::GetIconResource(
            name,
            [self, name](QIcon const& icon)
            {
                if (self.isNull() || self->m_menu.isNull())
                    return;
                for (QAction* action : self->m_menu->actions())
                {
                    if (StringStream<QString>::fromString(name).compare(action->property(icon_property).toString(),
                                                                        Qt::CaseSensitive) == 0)
                        action->setIcon(icon);
                }
            },
            QIcon::Normal);
    }
    // Advanced stays out of this list and of the group: it asks for the settings and is no mode to
    // be checked.
    for (QAction* action : {m_orbit, m_pan, m_look, m_zoom})
        action->setCheckable(true);
    connect(m_orbit, &QAction::triggered, this, [this] { setMode(3); });
    connect(m_pan, &QAction::triggered, this, [this] { setMode(4); });
    connect(m_look, &QAction::triggered, this, [this] { setMode(5); });
    connect(m_zoom, &QAction::triggered, this, [this] { setMode(6); });
    connect(m_advanced, &QAction::triggered, this, &CameraActionCombo::requestMenuSignal);
    m_group = new QActionGroup(this);
    m_group->setExclusive(true);
    for (QAction* action : {m_orbit, m_pan, m_zoom, m_look})
        m_group->addAction(action);
}

// Needs a controller: m_controller is dereferenced unchecked, so each caller tests it first.
MouseController::MouseActions& CameraActionCombo::actions() const
{
    // The left button's record: what a plain drag and click in the view do.
    return m_controller->getDefaultAction(MouseEvent::LEFT);
}

void CameraActionCombo::setMode(std::uint8_t drag_action)
{
    if (!m_controller)
        return;
    MouseController::MouseActions& record = actions();
    record.setDragAction(drag_action);
    record.setClickAction(1);
}

void CameraActionCombo::setMouseController(DynamicPointer<MouseController> const& controller)
{
    // Taken off through the old controller, before m_controller changes. Passing the same
    // controller again removes the listener and adds it back, so it is not registered twice.
    if (m_controller && !m_listener.isNull())
        actions().drag_action.removeListener(m_listener.data());
    if (controller.get() != m_controller.get())
        m_controller = controller;
    if (m_controller && !m_listener.isNull())
        actions().drag_action.addListener(m_listener.data());
}

void CameraActionCombo::updateButton()
{
    if (!m_controller)
        return;
    ModeLook const look = LookOf(actions().dragAction());
    // The title alone decides: each title in LookOf() goes with one icon, so an equal title means
    // an equal icon.
    if (look.title == m_button->title())
        return;
    m_button->setTitle(look.title);
    m_button->setIconName(look.icon);
}
} // namespace KALTO
