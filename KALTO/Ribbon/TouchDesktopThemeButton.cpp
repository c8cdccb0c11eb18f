/*
 * Switches the global widget mode on a press and keeps the button's look in step with it. The
 * press handler only changes the mode and notifies its listeners; the title, icon and tooltip
 * follow through the listener that calls updateIcon, so a mode change made elsewhere updates the
 * button too.
 */
#include "KALTO/Ribbon/TouchDesktopThemeButton.h"

#include "Base/Text/Translator.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

namespace KALTO
{
TouchDesktopThemeButton::TouchDesktopThemeButton(WindowManager* window_manager, Button* button)
    : QObject(button), m_button(button), m_window_manager(window_manager)
{
    m_button->setFunction(
        [](Button*)
        {
            Resource<WidgetMode>& mode = WidgetOptions::widget_mode.value;
            // Tablet goes to desktop; desktop and mobile both go to tablet.
            WidgetMode const target = mode.get() == e_tablet ? e_desktop : e_tablet;
            if (target == mode.get())
                return;
            // Written directly, then every listener of the mode is told once.
            mode.value = target;
            mode.refreshListeners();
        });
    // The listener captures this and is its Qt child, so it goes with the helper.
    WidgetOptions::widget_mode.value.addListener(new QTResourceListener([this]() { updateIcon(); }, this), false);
}

void TouchDesktopThemeButton::updateIcon()
{
    if (WidgetOptions::widget_mode.value.get() == e_tablet)
    {
        m_button->setTitle(_t("Desktop"));
        m_button->setIconName(alternate_mouse_icon ? "mouse_1" : "mouse");
        m_button->setToolTip(e_desktop_mode_tooltip);
    }
    else
    {
        m_button->setTitle(_t("Tablet"));
        m_button->setIconName("touch");
        m_button->setToolTip(e_touch_mode_tooltip);
    }
}
} // namespace KALTO
