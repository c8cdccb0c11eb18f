/*
 * Gives a button a menu of five viewport layouts and shows the current one on it. A chosen action
 * only sets the default layout theme on the camera manager; the button's title, icon and check
 * mark change when the manager notifies the listener, which calls showLayout. The table of choices
 * and the five action members share one order, and code here pairs them by index. A language
 * change builds a new menu with fresh texts.
 */
#include "KALTO/Ribbon/ViewportLayoutButton.h"

#include "Base/Text/Translator.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <array>

namespace KALTO
{
namespace
{
// The menu and the button have separate texts: both three-panel rows read "3-Panel" on the button,
// where only the icon tells right from left.
struct Choice
{
    char const* label;
    ViewportLayoutTheme theme;
    char const* menu_icon;
    char const* title;
    char const* button_icon;
};

// Menu order. Theme 3 lays the companions out on the right, theme 4 on the left.
constexpr std::array<Choice, 5> c_choices{{
    {"1-Panel", ONE_PANEL, "window", "1-Panel", "window"},
    {"2-Panel", TWO_PANELS, "two_window", "2-Panel", "two_window"},
    {"3-Panel Right", THREE_PANELS_RIGHT, "three_window_right", "3-Panel", "three_window_right"},
    {"3-Panel Left", THREE_PANELS_LEFT, "three_window_left", "3-Panel", "three_window_left"},
    {"4-Panel", FOUR_PANELS, "four_window", "4-Panel", "four_window"},
}};
} // namespace

ViewportLayoutButton::ViewportLayoutButton(CameraManager* camera_manager, Button* button)
    : QObject(button), m_button(button), m_menu(new QMenu(button)), m_camera_manager(camera_manager)
{
    // Must come before the listener is added, because showLayout uses the actions without a null
    // check.
    setup();
    m_camera_manager->addListener(new QTResourceListener([this]() { showLayout(m_camera_manager->layout()); }, this));
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setArrowType(Qt::NoArrow);
    m_button->setMenu(m_menu);
}

// Fills the menu in m_menu, which has to be new and empty: the constructor and the language change
// each create one first. The action members and m_group are overwritten.
void ViewportLayoutButton::setup()
{
    // Same order as c_choices, so entry i receives the action of row i.
    std::array<QAction**, 5> const members{&m_one_panel, &m_two_panels, &m_three_panels_right, &m_three_panels_left,
                                           &m_four_panels};
    // The icon callback may run after this object is gone; the guard turns null then, where a
    // plain this would dangle.
    QPointer<ViewportLayoutButton> guard(this);
    for (std::size_t i = 0; i < c_choices.size(); ++i)
    {
        Choice const& choice = c_choices[i];
        QAction* const action = m_menu->addAction(StringStream<QString>::fromString(_t(choice.label).translation()));
        *members[i] = action;
        ViewportLayoutTheme const theme = choice.theme;
        CameraManager* const cameras = m_camera_manager;
        // The action is the context object, so the connection ends with it when an old menu is
        // deleted. The lambda holds the camera manager and not this.
        connect(
            action, &QAction::triggered, action, [cameras, theme]() { cameras->setDefaultLayoutTheme(theme); },
            Qt::DirectConnection);
        String const icon_name(choice.menu_icon);
        QTIconManager::GetIconResource(
            icon_name,
            [guard, icon_name](QIcon const& icon)
            {
                if (guard.isNull())
                    return;
                // The icon goes to the current choice of that name (the menu may have been rebuilt since).
                std::array<QAction*, 5> const actions{guard->m_one_panel, guard->m_two_panels,
                                                      guard->m_three_panels_right, guard->m_three_panels_left,
                                                      guard->m_four_panels};
                for (std::size_t j = 0; j < c_choices.size(); ++j)
                {
                    if (String(c_choices[j].menu_icon).hash() == icon_name.hash() && actions[j] != nullptr)
                    {
                        actions[j]->setIcon(icon);
                        return;
                    }
                }
            },
            QIcon::Normal);
        action->setCheckable(true);
    }
    // The group is a child of this object and not of the menu, so replacing the menu does not
    // remove it; event deletes the old one separately.
    m_group = new QActionGroup(this);
    m_group->setExclusive(true);
    for (QAction** member : members)
        m_group->addAction(*member);
    m_button->setMenu(m_menu);
}

bool ViewportLayoutButton::event(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
    {
        // The old menu and group go once the button has taken the new ones.
        QMenu* const old_menu = m_menu;
        QActionGroup* const old_group = m_group;
        m_menu = new QMenu(m_button);
        // setup also hands the new menu to the button, so the old one is no longer attached when
        // it is scheduled for deletion.
        setup();
        if (old_group != nullptr)
            old_group->deleteLater();
        if (old_menu != nullptr)
            old_menu->deleteLater();
    }
    return QObject::event(event);
}

void ViewportLayoutButton::showLayout(ViewportLayout const& layout)
{
    // A theme missing from the table falls back to row 0, the 1-Panel entry.
    std::size_t row = 0;
    for (std::size_t i = 0; i < c_choices.size(); ++i)
    {
        if (c_choices[i].theme == layout.theme)
            row = i;
    }
    std::array<QAction*, 5> const actions{m_one_panel, m_two_panels, m_three_panels_right, m_three_panels_left,
                                          m_four_panels};
    // The exclusive group unchecks the previous action. setChecked does not emit triggered, so
    // showing a layout never sets the theme again.
    actions[row]->setChecked(true);
    m_button->setTitle(_t(c_choices[row].title));
    m_button->setIconName(c_choices[row].button_icon);
}
} // namespace KALTO
