/*
 * Draws the application in a light or dark palette and keeps the chosen theme in a settings file.
 * One shared style, owned by the QApplication, serves the program. Reading goes through a separate
 * field: getINI() offers it to the factory, and finishReadingINI() hands the result to
 * setLightingTheme(), so a theme from the file is applied and signalled like one chosen while
 * running.
 */
#include "Outside/Widgets/Style/KALTOProxyStyle.h"

#include "Base/Application/FileResource.h"
#include "Base/Settings/INIObject.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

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

KALTOProxyStyle::KALTOProxyStyle(File const& settings) : INIInterface(settings) {}

KALTOProxyStyle::~KALTOProxyStyle() = default;

KALTOProxyStyle* KALTOProxyStyle::GlobalStyle()
{
    // Guarded: the application deletes the style with itself.
    static QPointer<KALTOProxyStyle> style;
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr)
        return nullptr;
    // Null on first use and again after an earlier application took its style with it, so a new
    // application gets a fresh one.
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
    // Stored first, because standardPalette() and the receivers of the signal work with the new
    // theme.
    m_theme = theme;
    // A style that is not the application's own still records the theme and signals, but leaves
    // the application's palette alone.
    if (QApplication::instance() != nullptr && QApplication::style() == this)
        QApplication::setPalette(standardPalette());
    emit lightingThemeChangedSignal(theme);
}

QPalette KALTOProxyStyle::standardPalette() const
{
    return themePalette(m_theme);
}

QPalette KALTOProxyStyle::themePalette(KALTOLightingTheme theme) const
{
    // The dark theme starts from the inherited palette too, so roles not set below keep its
    // colours.
    QPalette colors = QProxyStyle::standardPalette();
    if (theme != e_dark_theme)
        return colors;
    QColor const window(45, 45, 48);
    QColor const base(30, 30, 32);
    QColor const text(230, 230, 230);
    QColor const dimmed(130, 130, 130);
    colors.setColor(QPalette::Window, window);
    colors.setColor(QPalette::WindowText, text);
    colors.setColor(QPalette::Base, base);
    colors.setColor(QPalette::AlternateBase, window);
    colors.setColor(QPalette::Text, text);
    colors.setColor(QPalette::Button, window);
    colors.setColor(QPalette::ButtonText, text);
    colors.setColor(QPalette::ToolTipBase, base);
    colors.setColor(QPalette::ToolTipText, text);
    colors.setColor(QPalette::PlaceholderText, dimmed);
    colors.setColor(QPalette::Mid, QColor(80, 80, 84));
    colors.setColor(QPalette::Highlight, QColor(42, 130, 218));
    colors.setColor(QPalette::HighlightedText, Qt::white);
    // The calls above set a role in all colour groups at once, so the Disabled entries must come
    // after them or be overwritten.
    for (QPalette::ColorRole const role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colors.setColor(QPalette::Disabled, role, dimmed);
    return colors;
}

void KALTOProxyStyle::setToDefaultColors()
{
    if (QApplication::instance() != nullptr)
        QApplication::setPalette(standardPalette());
}

void KALTOProxyStyle::setToDefaultSizes()
{
    if (QApplication::instance() == nullptr)
        return;
    for (QWidget* widget : QApplication::allWidgets())
    {
        // Widgets that were given another style are left alone.
        if (widget->style() != this)
            continue;
        // Taking the style off and putting it on again repeats its set-up of the widget;
        // updateGeometry() then tells the layout that the size hint may have changed.
        unpolish(widget);
        polish(widget);
        widget->updateGeometry();
    }
}

void KALTOProxyStyle::setLightingThemeAnimated(KALTOLightingTheme theme)
{
    setLightingTheme(theme);
}

void KALTOProxyStyle::getINI(INIFactory& factory)
{
    // The option is bound to a separate field: read straight into m_theme, a new theme would look
    // unchanged to setLightingTheme(), which would skip the palette and the signal. Starting from
    // the current theme keeps it when the file names none.
    m_read_theme = m_theme;
    factory.addINIOption("lighting_theme", new INIFactory::INIObject<KALTOLightingTheme>(m_read_theme));
}

void KALTOProxyStyle::finishReadingINI(INIFactory& factory)
{
    INIInterface::finishReadingINI(factory);
    setLightingTheme(m_read_theme);
}
} // namespace KALTO
