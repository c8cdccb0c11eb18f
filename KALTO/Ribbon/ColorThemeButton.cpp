#include "KALTO/Ribbon/ColorThemeButton.h"

#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"

#include <QTimer>

namespace KALTO
{
ColorThemeButton::ColorThemeButton(Button* button, bool alternate_icon)
    : QObject(button), m_button(button), m_alternate_icon(alternate_icon)
{
    m_button->setFunction(
        [](Button*)
        {
            KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle();
            if (style == nullptr)
                return;
            // 0 and 1 swap; any other theme falls back to dark.
            auto const next = KALTOLightingTheme((style->lightingTheme() - 1) & 1);
            style->setLightingThemeAnimated(next);
        });
    themeChangedSlot();
    followStyle();
    m_button->setToolTip(TranslatedString("theme_button_tooltip", "Toggle between light and dark interface themes"));
}

void ColorThemeButton::themeChangedSlot()
{
    KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle();
    if (style == nullptr)
        return;
    KALTOLightingTheme const theme = style->lightingTheme();
    String icon = KALTOProxyStyle::ColorThemeIcon(theme);
    if (m_alternate_icon)
        icon.append("_1");
    m_button->setIconName(icon);
    TranslatedString title;
    StringStream<KALTOLightingTheme>::toDisplayString(theme, title);
    m_button->setTitle(title);
}

void ColorThemeButton::styleDestroyed()
{
    // The old style is still being torn down and its successor may not exist yet: subscribe once control
    // is back in the event loop. The timer dies with this object.
    QTimer::singleShot(0, this, [this]() { followStyle(); });
}

void ColorThemeButton::followStyle()
{
    KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle();
    if (style == nullptr)
        return;
    connect(style, &KALTOProxyStyle::lightingThemeChangedSignal, this, &ColorThemeButton::themeChangedSlot,
            Qt::UniqueConnection);
    connect(style, &QObject::destroyed, this, &ColorThemeButton::styleDestroyed, Qt::UniqueConnection);
}
} // namespace KALTO
