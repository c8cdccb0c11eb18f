#include "Outside/Widgets/Style/KALTOProxyStyle.h"

#include "Base/Application/FileResource.h"
#include "Base/Settings/INIObject.h"

#include <QApplication>
#include <QPointer>

namespace KALTO
{
namespace
{
File StyleSettingsFile()
{
    File file = FileResource::PathToUserSettings();
    file += String("style_settings.ini");
    return file;
}
} // namespace

KALTOProxyStyle::KALTOProxyStyle() : INIInterface(StyleSettingsFile()) {}

KALTOProxyStyle::~KALTOProxyStyle() = default;

KALTOProxyStyle* KALTOProxyStyle::GlobalStyle()
{
    // Guarded: the application deletes the style with itself.
    static QPointer<KALTOProxyStyle> style;
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr)
        return nullptr;
    if (style.isNull())
    {
        style = new KALTOProxyStyle;
        style->setParent(application);
    }
    return style.data();
}

String KALTOProxyStyle::ColorThemeIcon(KALTOLightingTheme theme)
{
    return theme == e_dark_theme ? String("dark_theme") : String("light_theme");
}

void KALTOProxyStyle::setLightingTheme(KALTOLightingTheme theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    emit lightingThemeChangedSignal(theme);
}

void KALTOProxyStyle::setLightingThemeAnimated(KALTOLightingTheme theme)
{
    setLightingTheme(theme);
}

void KALTOProxyStyle::getINI(INIFactory& factory)
{
    m_read_theme = m_theme;
    factory.addINIOption("lighting_theme", new INIFactory::INIObject<KALTOLightingTheme>(m_read_theme));
}

void KALTOProxyStyle::finishReadingINI(INIFactory& factory)
{
    INIInterface::finishReadingINI(factory);
    setLightingTheme(m_read_theme);
}
} // namespace KALTO
